#include "browser/pages/BrowserClass.h"

#include "browser/pages/BrowserList.h"
#include "browser/pages/BrowserListHost.h"
#include "browser/pages/engine/WebView.h"
#include "browser/shell/ExceptionReport.h"
#include "browser/shell/ShellSettings.h"

#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kLoading = QStringLiteral("Lade ...");
const QString kApplicationTitle = QStringLiteral("Kivo-Browser");
}  // namespace

TBrowserClass::TBrowserClass(TBrowserList& list, IBrowserListHost& host, IWebViewFactory& factory,
                             QWidget* tabSheet)
    : m_list(list)
    , m_host(host)
    , m_tabSheet(tabSheet)
    , m_webBrowser(factory.CreateView(tabSheet))
{
    auto* layout = new QVBoxLayout(tabSheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webBrowser->Widget());

    IWebView* view = m_webBrowser.get();
    connect(view, &IWebView::NavigationRequested, this, &TBrowserClass::WebBrowserBeforeNavigate2);
    connect(view, &IWebView::UrlChanged, this, &TBrowserClass::WebBrowserNavigateComplete2);
    connect(view, &IWebView::LoadProgressChanged, this, [this](int percent) { WebBrowserProgressChange(percent, 100); });
    connect(view, &IWebView::TitleChanged, this, &TBrowserClass::WebBrowserTitleChange);
    connect(view, &IWebView::LoadFinished, this, &TBrowserClass::WebBrowserDocumentComplete);
    connect(view, &IWebView::CloseRequested, this, &TBrowserClass::WebBrowserWindowClosing);
    connect(view, &IWebView::NewWindowRequested, this, &TBrowserClass::WebBrowserNewWindow2);
    connect(view, &IWebView::NavigationStateChanged, this, &TBrowserClass::WebBrowserCommandStateChange);
    connect(view, &IWebView::ScriptDialogRequested, this, &TBrowserClass::WebBrowserShowMessage);
    connect(view, &IWebView::ConsoleError, this, &TBrowserClass::WebBrowserScriptError);
}

TBrowserClass::~TBrowserClass()
{
    // The view goes first: its events must not reach a half-destroyed page.
    if (m_webBrowser)
        m_webBrowser->disconnect(this);
    m_webBrowser.reset();
}

void TBrowserClass::Log(const QString& message, bool error) const
{
    m_host.AddToLittleMemo(message, error);
}

Kivo::TLogSink TBrowserClass::LogSink() const
{
    return [this](const QString& message, bool error) { Log(message, error); };
}

bool TBrowserClass::IsActive() const
{
    return m_list.IsActive(m_webBrowser.get());
}

QTreeWidgetItem* TBrowserClass::ListEntry() const
{
    const int index = m_list.GetBrowserPageControlIndex(m_webBrowser.get());
    return index < 0 ? nullptr : m_host.BrowserItemsListBox()->topLevelItem(index);
}

bool TBrowserClass::IsBusy() const
{
    return m_webBrowser && m_webBrowser->IsLoading();
}

QString TBrowserClass::TabCaption(const QString& title, int tabCaptionSize)
{
    if (title.isEmpty())
        return kLoading;
    QString caption = title.size() > tabCaptionSize ? title.left(qMax(0, tabCaptionSize - 4)) + QStringLiteral(" ...")
                                                    : title;
    const qsizetype amp = caption.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        caption.remove(amp, 1);
    return caption;
}

void TBrowserClass::SetTabName()
{
    Kivo::Guarded(LogSink(), "TBrowserClass.SetTabName", [&] {
        QTabWidget* tabs = m_host.BrowserPageControl();
        const int index = tabs->indexOf(m_tabSheet);
        if (index < 0)
            return;
        // Tab texts keep a single "&" as a mnemonic; double it to show it.
        QString caption = TabCaption(Title, m_host.Settings().TabCaptionSize);
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        tabs->setTabText(index, caption);
        tabs->setTabToolTip(index, Title);
    });
}

void TBrowserClass::ThrowDisableListEntryCounterEvent()
{
    Kivo::Guarded(LogSink(), "TBrowserClass.ThrowDisableListEntryCounterEvent",
                  [&] {
                      QTreeWidgetItem* entry = ListEntry();
                      if (IsBusy() || !entry || entry->text(0) == Title)
                          return;
                      entry->setText(0, Title);
                      SetTabName();
                  });
}

void TBrowserClass::WebBrowserBeforeNavigate2(TNavigationRequest& request)
{
    Kivo::Guarded(LogSink(), "TBrowserClass.WebBrowserBeforeNavigate2", [&] {
        if (SkipNextNavigation) {
            request.Cancel = true;
            SkipNextNavigation = false;
            return;
        }
        const QString address = request.Url.toString();
        request.Cancel = m_host.Settings().BlockURLs && m_host.CheckForBlockedURLs(m_webBrowser.get(), address);
        if (request.Cancel) {
            // Never closed inside its own event: the list closes it afterwards.
            m_list.ClosePageLater(this);
            return;
        }
        if (IsActive())
            m_host.ShowAddress(m_webBrowser->Url().toString());
    });
}

void TBrowserClass::WebBrowserNavigateComplete2()
{
    Kivo::Guarded(LogSink(), "TBrowserClass.WebBrowserNavigateComplete2", [&] {
        if (IsActive())
            m_host.ShowAddress(m_webBrowser->Url().toString());
    });
}

void TBrowserClass::WebBrowserProgressChange(int progress, int maximum)
{
    Kivo::Guarded(LogSink(), "TBrowserClass.WebBrowserProgressChange", [&] {
        QTreeWidgetItem* entry = ListEntry();
        if (entry && progress > 0 && progress <= maximum) {
            const QString percent = QStringLiteral("(%1%) ").arg(progress * 100 / maximum);
            if (!Title.isEmpty()) {
                entry->setText(0, percent + Title);
                SetTabName();
            } else {
                entry->setText(0, percent + kLoading);
                const int index = m_host.BrowserPageControl()->indexOf(m_tabSheet);
                if (index >= 0)
                    m_host.BrowserPageControl()->setTabText(index, percent + kLoading);
            }
        }
        if (IsActive() && maximum > 0)
            m_host.ShowProgress(progress * 100 / maximum);
    });
}

void TBrowserClass::WebBrowserTitleChange(const QString& text)
{
    Kivo::Guarded(LogSink(), "TBrowserClass.WebBrowserTitleChange", [&] {
        if (Title.isEmpty() || !KeepName)
            Title = text.trimmed();
        if (!IsActive())
            return;
        QString caption = kApplicationTitle;
        const int index = m_list.GetBrowserPageControlIndex(m_webBrowser.get());
        if (!Title.isEmpty()) {
            caption += QStringLiteral(" -- ") + Title;
            if (index >= 0) {
                m_host.BrowserItemsListBox()->topLevelItem(index)->setText(0, Title);
                SetTabName();
                caption += QStringLiteral(" ~ (%1/%2)").arg(index + 1).arg(m_list.Count());
            }
        }
        m_host.ShowWindowCaption(caption);
    });
}

void TBrowserClass::WebBrowserDocumentComplete(bool ok)
{
    Kivo::Guarded(LogSink(), "TBrowserClass.WebBrowserDocumentComplete", [&] {
        LastLoad = QDateTime::currentDateTime();
        const QString address = m_webBrowser->Url().toString();
        if (m_host.Settings().Verbose)
            Log(QStringLiteral("Lade ") + address);
        if (!ok && m_host.Settings().Verbose)
            Log(QStringLiteral("Eine Navigation ist fehlgeschlagen! (URL: ") + address + QStringLiteral(")"));
        if (QTreeWidgetItem* entry = ListEntry()) {
            entry->setText(0, Title.isEmpty() ? address : Title);
            SetTabName();
        }
        if (IsActive()) {
            m_host.ShowProgress(0);
            m_host.SetToolButtons(this);
        }
    });
}

void TBrowserClass::WebBrowserWindowClosing()
{
    Kivo::Guarded(LogSink(), "TBrowserClass.WebBrowserWindowClosing", [&] {
        if (IsActive())
            m_host.ShowProgress(0);
        m_list.ClosePageLater(this);
    });
}

void TBrowserClass::WebBrowserNewWindow2(TNewWindowRequest& request)
{
    Kivo::Guarded(LogSink(), "TBrowserClass.WebBrowserNewWindow2", [&] {
        if (m_host.IsClosing()) {
            request.Cancel = true;
            return;
        }
        // The popup rule of the blocker decides here once it exists.
        request.Target = m_list.AddNewBrowserInstance(QString());
        PopupGuard = true;
    });
}

void TBrowserClass::WebBrowserCommandStateChange()
{
    Kivo::Guarded(LogSink(), "TBrowserClass.WebBrowserCommandStateChange", [&] {
        Busy = m_webBrowser->IsLoading();
        CanGoBack = m_webBrowser->CanGoBack();
        CanGoForward = m_webBrowser->CanGoForward();
        if (IsActive())
            m_host.SetToolButtons(this);
    });
}

void TBrowserClass::WebBrowserShowMessage(TScriptDialogRequest& request)
{
    Kivo::Guarded(LogSink(), "TBrowserClass.WebBrowserShowMessage", [&] {
        Log(QStringLiteral("WebBrowserShowMessage: ") + request.Message + QStringLiteral(" (Caption: ")
            + kApplicationTitle + QStringLiteral(")"));
        m_host.ShowScriptMessage(this, request.Message);
    });
}

void TBrowserClass::WebBrowserScriptError(const QString& message, int line, const QString& source)
{
    Kivo::Guarded(LogSink(), "TBrowserClass.WebBrowserScriptError", [&] {
        // The log shows the newest line on top: the heading ends up above its details.
        Log(QString());
        Log(QStringLiteral("~~    Line = %1").arg(line));
        Log(QStringLiteral("~~    Message = ") + message);
        Log(QStringLiteral("~~    URL = ") + source);
        Log(QStringLiteral("~~ Script Error (Seite: '") + Title + QStringLiteral("' )"));
    });
}
