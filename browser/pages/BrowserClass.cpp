/*
 * Runs one browser page: it puts an engine view into a tab sheet and turns the view's signals into
 * changes of the list entry, the tab, the address, the history and the log. Requests such as a
 * navigation, a new window or a download are answered by filling in the request object before the
 * handler returns. The start of a load raises a serial number and resets the limits per load,
 * which later handlers check. Script dialogs, the proxy login and the download question share one
 * depth counter, so that one is open at a time. The page never deletes itself in an event; it asks
 * the list to close it later.
 */
#include "browser/pages/BrowserClass.h"

#include "browser/settings/LanguagePack.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/ZoomTable.h"
#include "browser/pages/BrowserListHost.h"
#include "browser/pages/PageDocument.h"
#include "browser/pages/engine/WebView.h"
#include "browser/shell/ExceptionReport.h"
#include "browser/settings/XIniClass.h"

#include <QGuiApplication>
#include <QJsonValue>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

namespace {
const QString kApplicationTitle = QStringLiteral("Kivo-Browser");

// Addresses that the FTP client takes instead of a page.
bool IsFtpAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("ftp") || scheme == QStringLiteral("ftps");
}

// A tab bar lays itself out and repaints on every text or icon it is given, also
// an unchanged one, and with it the window (the engine view makes the whole window
// compose as one picture); page loads set the same caption at each progress step.
void SetTabText(QTabWidget* tabs, int index, const QString& text)
{
    if (tabs->tabText(index) != text)
        tabs->setTabText(index, text);
}

void SetTabIcon(QTabWidget* tabs, int index, const QIcon& icon)
{
    // Icons have no comparison of their own, so the cache key stands for them: copies of one icon
    // share it, and two null icons both give 0. The same picture loaded twice counts as a change,
    // which costs a repaint and nothing else.
    if (tabs->tabIcon(index).cacheKey() != icon.cacheKey())
        tabs->setTabIcon(index, icon);
}

}  // namespace

// Builds the view inside the tab sheet, connects its signals, sets up the three timers and applies
// the settings last. GetStandardOptions needs the view and the host, so it cannot move ahead of
// them.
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
    connect(view, &IWebView::LoadProgressChanged, this, &TBrowserClass::QueueProgress);
    connect(view, &IWebView::TitleChanged, this, &TBrowserClass::WebBrowserTitleChange);
    connect(view, &IWebView::LoadFinished, this, &TBrowserClass::WebBrowserDocumentComplete);
    view->SetDeveloperTools(m_host.Settings().ScriptDebugger);
    // The engine may drop its zoom with a new document (another site): every
    // document of the page gets the page's zoom.
    connect(view, &IWebView::UrlChanged, this, [this] { ApplyZoom(); });
    // Qt calls the slots of a signal in the order they were connected. WebBrowserDocumentComplete,
    // connected earlier, merely queues its work, so the zoom is applied before DocumentCompleted
    // runs.
    connect(view, &IWebView::LoadFinished, this, [this] { ApplyZoom(); });
    connect(view, &IWebView::CloseRequested, this, &TBrowserClass::WebBrowserWindowClosing);
    connect(view, &IWebView::NewWindowRequested, this, &TBrowserClass::WebBrowserNewWindow2);
    connect(view, &IWebView::NavigationStateChanged, this, &TBrowserClass::WebBrowserCommandStateChange);
    connect(view, &IWebView::ScriptDialogRequested, this, &TBrowserClass::WebBrowserShowMessage);
    connect(view, &IWebView::ProxyLoginRequested, this, &TBrowserClass::WebBrowserProxyLogin);
    connect(view, &IWebView::ConsoleError, this, &TBrowserClass::WebBrowserScriptError);
    connect(view, &IWebView::NavigationFailed, this, &TBrowserClass::WebBrowserNavigateError);
    connect(view, &IWebView::LinkHovered, this, &TBrowserClass::WebBrowserStatusTextChange);
    connect(view, &IWebView::LoadStarted, this, &TBrowserClass::WebBrowserLoadStarted);
    connect(view, &IWebView::UserClicked, this, &TBrowserClass::BrowserClick);
    // Lowers the guard for a window opened from the menu. Unlike BrowserClick it starts no timer,
    // since a menu may stay open for longer than 250 ms; the next window that opens raises the
    // guard again.
    connect(view, &IWebView::ContextMenuOpened, this, [this] { PopupGuard = false; });
    connect(view, &IWebView::IconChanged, this, [this](const QIcon& icon) {
        m_favIcon = icon;
        ShowFavIcon();
    });
    connect(view, &IWebView::DownloadRequested, this, &TBrowserClass::WebBrowserFileDownload);
    connect(view, &IWebView::DownloadStarted, this, [this](const QString& filePath) {
        Log(QStringLiteral("Download: ") + filePath);
        // Puts the plain title back where the list entry still shows a percentage such as "(40%)
        // ", unless the page is still loading.
        ThrowDisableListEntryCounterEvent();
    });
    connect(view, &IWebView::DownloadFinished, this, [this](const QString& filePath, bool ok, const QString& reason) {
        if (!ok)
            Log(QStringLiteral("Download abgebrochen: ") + filePath + QStringLiteral(" (") + reason + u')', true);
    });

    m_clickTimer.setSingleShot(true);
    // The guard goes up again 250 ms after the last click, because BrowserClick restarts this
    // single-shot timer each time. A window that a page opens later than that counts as a popup.
    m_clickTimer.setInterval(250);
    connect(&m_clickTimer, &QTimer::timeout, this, [this] { PopupGuard = true; });
    m_progressTimer.setSingleShot(true);
    m_progressTimer.setInterval(kProgressStepMs);
    connect(&m_progressTimer, &QTimer::timeout, this, [this] {
        // Taking the value also clears it, so a step is shown once. While steps keep coming the
        // timer restarts itself; when none is waiting it rests, and the next step shows at once
        // through QueueProgress.
        if (const int percent = std::exchange(m_pendingProgress, -1); percent >= 0) {
            WebBrowserProgressChange(percent, 100);
            m_progressTimer.start();
        }
    });
    m_scrollTimer.setInterval(50);
    connect(&m_scrollTimer, &QTimer::timeout, this, &TBrowserClass::ScrollTimerTimer);
    GetStandardOptions();
}

const QStringList& TBrowserClass::DownloadOptionsWithoutEffect()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QStringList options = [] {
        QStringList keys;
        for (const TDownloadOptionKey& key : TDownloadOptionSet::Keys()) {
            if (!key.HasEffect)
                keys.append(QString::fromLatin1(key.Key));
        }
        return keys;
    }();
    return options;
}

void TBrowserClass::GetStandardOptions()
{
    Kivo::Guarded(LogSink(), "TBrowserClass.GetStandardOptions",
                  [&] { SetDownloadOptions(TDownloadOptionSet::FromSettings(m_host.Settings())); });
}

// The options are kept because ApplyAppearance derives the page options from them again.
// NoScrollbars is read at the moment of the call: changing it has no effect on the view until this
// method or ApplyAppearance runs.
void TBrowserClass::SetDownloadOptions(TDownloadOptions options)
{
    m_downloadOptions = options;
    m_webBrowser->ApplyPageOptions(TDownloadOptionSet::PageOptions(options, NoScrollbars));
}

void TBrowserClass::ApplyAppearance()
{
    m_webBrowser->ApplyPageOptions(TDownloadOptionSet::PageOptions(m_downloadOptions, NoScrollbars));
    m_webBrowser->Reload();
}

void TBrowserClass::ShouldWeRefresh()
{
    Kivo::Guarded(LogSink(), "TBrowserClass.ShouldWeRefresh", [&] {
        const QDateTime now = QDateTime::currentDateTime();
        // The comparison is strict: with 60 seconds and a last load at 12:00:00, a call at
        // 12:01:00 does nothing and one just after it reloads.
        if (AutoRefresh && now > LastLoad.addSecs(AutoRefreshSeconds)) {
            m_webBrowser->Reload();
            // Set at once, so that further calls while the reload is running do not start another.
            // DocumentCompleted sets it again, so the interval then counts from the end of the
            // load.
            LastLoad = now;
        }
    });
}

void TBrowserClass::SetAutoScroll(bool on)
{
    if (on)
        m_scrollTimer.start();
    else
        m_scrollTimer.stop();
}

// A value out of range is clamped, not refused. The result is kept in m_zoom because ApplyZoom
// needs it again for later documents.
void TBrowserClass::SetZoom(int percent)
{
    m_zoom = std::clamp(percent, ZoomTable::MinZoom, ZoomTable::MaxZoom);
    ApplyZoom();
}

void TBrowserClass::SetTextSize(int level)
{
    // The level is an index into the text sizes, so the highest one allowed is TextSizeCount - 1.
    m_textSize = std::clamp(level, 0, ZoomTable::TextSizeCount - 1);
    m_webBrowser->SetDefaultFontSize(ZoomTable::DefaultFontPixels(m_textSize));
}

// Splits the zoom into a factor the engine takes and a rest that a script sets as CSS on the page.
// It runs on every address change and load end, so it must be cheap when nothing has changed.
void TBrowserClass::ApplyZoom()
{
    const ZoomTable::TSplit split = ZoomTable::Split(m_zoom);
    // The factor is a floating-point number that comes back from the engine, hence the fuzzy
    // comparison; an equal one is not set again.
    if (!qFuzzyCompare(m_webBrowser->ZoomFactor(), split.Engine))
        m_webBrowser->SetZoomFactor(split.Engine);
    // A blank page without a document has nothing to zoom; the next document
    // gets it when it is there.
    if (split.Css != 1.0 || m_cssZoomed) {
        // Remembers that the page carries a CSS zoom, so that going back to 1.0 still runs the
        // script once to undo it. With 1.25 and then 1.0 the script runs both times; with 1.0
        // after that it is skipped.
        m_cssZoomed = split.Css != 1.0;
        m_webBrowser->RunScript(QStringLiteral(":/js/RootZoom.js"), ZoomTable::CssNumber(split.Css),
                                [](const TScriptResult&) {}, 5000);
    }
}

void TBrowserClass::ScrollTimerTimer()
{
    Kivo::Guarded(LogSink(), "TBrowserClass.ScrollTimerTimer", [&] {
        // The interval doubles as the speed switch: at the 50 ms set in the constructor the step
        // is 1, at exactly 49 ms it is 3. Changing the interval can therefore change the step as
        // well.
        const int step = m_scrollTimer.interval() == 49 ? 3 : 1;
        m_webBrowser->RunScript(QStringLiteral(":/js/AutoScroll.js"), step, [](const TScriptResult&) {}, 1000);
    });
}

// A click lets the page open a window for the next 250 ms. It also drops a pending
// SkipNextNavigation, which would otherwise swallow the navigation the user has just asked for.
void TBrowserClass::BrowserClick()
{
    Kivo::Guarded(LogSink(), "TBrowserClass.BrowserClick", [&] {
        PopupGuard = false;
        m_clickTimer.start();
        SkipNextNavigation = false;
    });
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

// The returned function holds a plain pointer to this page and must not be called once the page is
// gone.
Kivo::TLogSink TBrowserClass::LogSink() const
{
    return [this](const QString& message, bool error) { Log(message, error); };
}

bool TBrowserClass::IsActive() const
{
    return m_list.IsActive(m_webBrowser.get());
}

// The page's index in m_list is also its row in the list box, so the two must be kept in the same
// order. The result is null when the list does not know the view, and callers have to check for
// that.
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
        return LangText(338);
    // The limit includes the four characters of " ...": with a limit of 20, a title of 30
    // characters keeps its first 16. A limit below 4 leaves just the dots, and a title that fits
    // exactly is not cut.
    QString caption = title.size() > tabCaptionSize ? title.left(qMax(0, tabCaptionSize - 4)) + QStringLiteral(" ...")
                                                    : title;
    // Takes out the first "&"; SetTabName doubles those that remain. "A&B&C" becomes "AB&C" here
    // and "AB&&C" as the tab text.
    const qsizetype amp = caption.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        caption.remove(amp, 1);
    return caption;
}

void TBrowserClass::SetTabName()
{
    Kivo::Guarded(LogSink(), "TBrowserClass.SetTabName", [&] {
        QTabWidget* tabs = m_host.BrowserPageControl();
        // Looked up by the sheet each time, since tabs can move; -1 means that the sheet is in no
        // tab, and then there is nothing to name.
        const int index = tabs->indexOf(m_tabSheet);
        if (index < 0)
            return;
        // Tab texts keep a single "&" as a mnemonic; double it to show it.
        QString caption = TabCaption(Title, m_host.Settings().TabCaptionSize);
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        SetTabText(tabs, index, caption);
        // The tooltip holds the whole title, which the caption may have cut.
        tabs->setTabToolTip(index, Title);
    });
}

void TBrowserClass::ThrowDisableListEntryCounterEvent()
{
    Kivo::Guarded(LogSink(), "TBrowserClass.ThrowDisableListEntryCounterEvent",
                  [&] {
                      QTreeWidgetItem* entry = ListEntry();
                      // During a load the percentage belongs in the entry and stays. An entry that
                      // already shows the title is left alone, which also spares the tab a
                      // repaint.
                      if (IsBusy() || !entry || entry->text(0) == Title)
                          return;
                      entry->setText(0, Title);
                      SetTabName();
                  });
}

// The checks run in a fixed order and the first that applies decides: the one-time skip, the block
// list, the FTP client, schemes the engine cannot show, and the reload of a blank page. A request
// that passes them all goes ahead with Cancel false.
void TBrowserClass::WebBrowserBeforeNavigate2(TNavigationRequest& request)
{
    Kivo::Guarded(LogSink(), "TBrowserClass.WebBrowserBeforeNavigate2", [&] {
        // Works for one navigation: the flag is cleared as it is used, so the next one goes
        // through the other checks.
        if (SkipNextNavigation) {
            request.Cancel = true;
            SkipNextNavigation = false;
            return;
        }
        const QString address = request.Url.toString();
        // The block list is not searched at all while BlockURLs is off. The assignment also sets
        // Cancel to false for an address that is not blocked.
        request.Cancel = m_host.Settings().BlockURLs && m_host.CheckForBlockedURLs(m_webBrowser.get(), address);
        if (request.Cancel) {
            // Never closed inside its own event: the list closes it afterwards.
            m_list.ClosePageLater(this);
            return;
        }
        if (IsFtpAddress(request.Url) && m_host.Settings().UseInternalFTP) {
            // The FTP client takes the address; the page stays where it is. A
            // client starts only for an address of the main page that the user
            // asked for (a click, a typed address, a favorite), once per action.
            request.Cancel = true;
            // The frame is checked first, so that a request from a subframe does not use up the
            // user's action that the main page may still need.
            if (request.IsMainFrame && m_webBrowser->TakeUserGesture(request.Url))
                m_host.OpenFTPperURL(address);
            else
                ReportRefusal(QStringLiteral("FTP-Adresse ohne Aktion des Benutzers nicht geöffnet: ")
                              + request.Url.toString(QUrl::RemoveUserInfo));
            return;
        }
        // Comes after the FTP check, so an ftp address gets here when the internal client is
        // switched off.
        if (!EngineShowsScheme(request.Url)) {
            request.Cancel = true;
            Log(QStringLiteral("Die Adresse kann nicht angezeigt werden: ") + request.Url.toString(QUrl::RemovePassword));
            return;
        }
        // A blank page has nothing to load again. Only a reload of the main frame is stopped;
        // other navigations away from the blank page pass.
        if (request.Kind == TNavigationKind::Reload && request.IsMainFrame
            && m_webBrowser->Url().toString().toUpper() == QStringLiteral("ABOUT:BLANK")) {
            request.Cancel = true;
            return;
        }
        // Shows the address the view has now, not the requested one, which may still fail or be
        // cancelled. WebBrowserNavigateComplete2 shows the new address once the view reports it.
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

void TBrowserClass::QueueProgress(int percent)
{
    // The engine reports progress in bursts, and each step repaints the list
    // entry, the tab and the status bar, and with them the whole window (the
    // page's own frames wait meanwhile): a step shows at once when none showed
    // in the last kProgressStepMs, else the latest one shows when that is over.
    // The start and the end of a load always show at once.
    if (percent <= 0 || percent >= 100 || !m_progressTimer.isActive()) {
        // Drops a waiting step, so that the timer cannot show an older percentage after a newer
        // one or after the end of the load.
        m_pendingProgress = -1;
        WebBrowserProgressChange(percent, 100);
        if (percent > 0 && percent < 100)
            m_progressTimer.start();
        else
            m_progressTimer.stop();
        return;
    }
    // Overwrites what was waiting: if 10 was shown and 20 and 35 follow within the same step time,
    // the timer shows 35 and 20 never appears.
    m_pendingProgress = percent;
}

void TBrowserClass::WebBrowserProgressChange(int progress, int maximum)
{
    Kivo::Guarded(LogSink(), "TBrowserClass.WebBrowserProgressChange", [&] {
        QTreeWidgetItem* entry = ListEntry();
        // A progress of 0 leaves the entry as it is. The two comparisons together also make
        // maximum at least 1, so the division below cannot be by zero.
        if (entry && progress > 0 && progress <= maximum) {
            const QString percent = QStringLiteral("(%1%) ").arg(progress * 100 / maximum);
            if (!Title.isEmpty()) {
                entry->setText(0, percent + Title);
                // The tab of a page with a title shows the title without the percentage; for a
                // page without one, the branch below puts the percentage on the tab too.
                SetTabName();
            } else {
                entry->setText(0, percent + LangText(338));
                const int index = m_host.BrowserPageControl()->indexOf(m_tabSheet);
                if (index >= 0)
                    SetTabText(m_host.BrowserPageControl(), index, percent + LangText(338));
            }
        }
        // Kept apart from the entry's condition, so that a progress of 0 still reaches the display
        // of the active page.
        if (IsActive() && maximum > 0)
            m_host.ShowProgress(progress * 100 / maximum);
    });
}

void TBrowserClass::WebBrowserTitleChange(const QString& text)
{
    Kivo::Guarded(LogSink(), "TBrowserClass.WebBrowserTitleChange", [&] {
        // With KeepName set, a title once given stays, but an empty one is still filled. The
        // history below gets the page's own title in either case.
        if (Title.isEmpty() || !KeepName)
            Title = text.trimmed();
        // The title may arrive after the address was entered in the history. Before that there is
        // no entry of this load to update, and DocumentCompleted passes the title itself.
        if (m_inHistory)
            m_host.UpdateHistoryTitle(m_webBrowser->Url().toString(), text.trimmed());
        if (!IsActive())
            return;
        QString caption = kApplicationTitle;
        const int index = m_list.GetBrowserPageControlIndex(m_webBrowser.get());
        if (!Title.isEmpty()) {
            // For the second of five pages, titled News, the caption becomes "Kivo-Browser -- News
            // ~ (2/5)"; without a title it is just the program name.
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

void TBrowserClass::WebBrowserLoadStarted()
{
    // A completion still queued from the load before carries the old number and is dropped when it
    // runs. The lines below give the new load its full number of dialogs and reported refusals,
    // and let it enter the history once.
    ++m_loadSerial;
    m_dialogsThisLoad = 0;
    m_refusalsThisLoad = 0;
    m_inHistory = false;
}

void TBrowserClass::WebBrowserDocumentComplete(bool ok)
{
    // Handled after the engine's event has returned, and only while the page is
    // still on the load it belongs to: a page closed or gone on meanwhile drops it.
    QTimer::singleShot(0, this, [this, ok, serial = m_loadSerial] {
        if (serial != m_loadSerial || !m_webBrowser)
            return;
        DocumentCompleted(ok);
    });
}

void TBrowserClass::DocumentCompleted(bool ok)
{
    Kivo::Guarded(LogSink(), "TBrowserClass.WebBrowserDocumentComplete", [&] {
        // Restarts the wait of ShouldWeRefresh, for a failed load too.
        LastLoad = QDateTime::currentDateTime();
        const QString address = m_webBrowser->Url().toString();
        if (m_host.Settings().Verbose)
            Log(QStringLiteral("Lade ") + address);
        m_host.DocumentCompletedAt(address);
        // A failed load is not entered. The flag holds until the next load starts, so a second
        // completion of the same load adds no second entry.
        if (ok && !m_inHistory) {
            m_inHistory = true;
            m_host.AddToHistory(address, m_webBrowser->Title().trimmed());
        }
        if (QTreeWidgetItem* entry = ListEntry()) {
            // Replaces the percentage left by the progress steps; a page without a title is listed
            // by its address.
            entry->setText(0, Title.isEmpty() ? address : Title);
            SetTabName();
        }
        if (IsActive()) {
            m_host.ShowProgress(0);
            m_host.SetToolButtons(this);
        }
        m_host.ExportToFile();
    });
    // Called for a failed load as well, with ok false, and after the history and the list entry
    // are up to date.
    m_host.AutoLoginDocumentComplete(this, ok);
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
        if (m_host.Settings().BlockPopups) {
            // Holding Shift lets this one window through; the guard is raised again at the end.
            if (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier)
                PopupGuard = false;
            if (PopupGuard) {
                request.Cancel = true;
                m_host.ThisPopupWasBlocked(m_webBrowser->Title());
                return;
            }
        }
        if (!m_host.OpenInNewWindowChecked()) {
            // The address loads in the active page; the new window's own document
            // would replace that page's history. An ftp: address would start the
            // FTP client: only for an action of the user.
            request.Cancel = true;
            if (IsFtpAddress(request.RequestedUrl) && !m_webBrowser->TakeUserGesture(request.RequestedUrl)) {
                ReportRefusal(QStringLiteral("FTP-Adresse ohne Aktion des Benutzers nicht geöffnet: ")
                              + request.RequestedUrl.toString(QUrl::RemoveUserInfo));
                return;
            }
            if (request.RequestedUrl.isValid() && !request.RequestedUrl.isEmpty())
                m_list.AddNewBrowserInstance(request.RequestedUrl.toString());
        } else {
            // The new page is made without an address, because the engine loads the document into
            // the view it is given here.
            request.Target = m_list.AddNewBrowserInstance(QString());
        }
        // One action opens one window: with popups blocked, a second request is refused even if
        // the 250 ms after the click are not over.
        PopupGuard = true;
    });
}

void TBrowserClass::WebBrowserCommandStateChange()
{
    Kivo::Guarded(LogSink(), "TBrowserClass.WebBrowserCommandStateChange", [&] {
        // Copied before the host is called, because SetToolButtons is handed this page and should
        // find the new state.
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
        // Set first, so that each early return below answers the script as if the dialog had been
        // dismissed.
        request.Accepted = false;
        // A modal box runs its own event loop, in which the page can ask again. Such a request is
        // turned down instead of stacking a second box on the first.
        if (m_host.IsClosing() || m_dialogDepth > 0)
            return;
        if (m_dialogsThisLoad >= MaxScriptDialogsPerLoad) {
            // The count moves past the limit as it is compared, so the notice is logged once per
            // load and later dialogs are dropped silently.
            if (m_dialogsThisLoad++ == MaxScriptDialogsPerLoad)
                Log(QStringLiteral("Weitere Skript-Meldungen dieser Seite werden unterdrückt (Seite: '") + Title
                    + QStringLiteral("')"));
            return;
        }
        ++m_dialogsThisLoad;
        Log(QStringLiteral("WebBrowserShowMessage: ") + request.Message + QStringLiteral(" (Caption: ")
            + kApplicationTitle + QStringLiteral(")"));
        const bool confirm = request.Kind == TScriptDialogKind::Confirm;
        ++m_dialogDepth;
        try {
            if (request.Kind == TScriptDialogKind::Prompt) {
                const std::optional<QString> text = m_host.AskScriptText(request.Message, request.DefaultText);
                // Tells a cancelled prompt from one confirmed with an empty text: both give an
                // empty Text, but only the second is accepted.
                request.Accepted = text.has_value();
                request.Text = text.value_or(QString());
            } else {
                const QMessageBox::StandardButton answer = m_host.ShowScriptDialog(
                    request.Message, confirm ? TDialogType::Question : TDialogType::Information,
                    confirm ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
                request.Accepted = answer == QMessageBox::Ok;
            }
        } catch (...) {
            // Without this the counter would stay above zero after an exception, and the page
            // would refuse every later dialog, login and download.
            --m_dialogDepth;
            throw;
        }
        --m_dialogDepth;
        // A close asked for while the box was open had to wait, since the page was still in use by
        // this call; it is passed on now.
        if (m_closeAfterDialog)
            m_list.ClosePageLater(this);
    });
}

void TBrowserClass::WebBrowserProxyLogin(TProxyLoginRequest& request)
{
    Kivo::Guarded(LogSink(), "TBrowserClass.WebBrowserProxyLogin", [&] {
        // Stays false unless the host changes it, so a login turned down here or left unanswered
        // is not sent.
        request.Accepted = false;
        if (m_host.IsClosing() || m_dialogDepth > 0)
            return;
        // The login box is modal: a close of the page meanwhile waits for it.
        ++m_dialogDepth;
        try {
            m_host.AnswerProxyLogin(request);
        } catch (...) {
            --m_dialogDepth;
            throw;
        }
        --m_dialogDepth;
        if (m_closeAfterDialog)
            m_list.ClosePageLater(this);
    });
}

// Shared by refused downloads and FTP addresses. With a limit of 5, the first five messages of a
// load are logged, the sixth call logs the notice instead, and the counter then stays at 6 and
// keeps the rest silent.
void TBrowserClass::ReportRefusal(const QString& message)
{
    if (m_refusalsThisLoad > MaxReportedRefusalsPerLoad)
        return;
    if (m_refusalsThisLoad++ == MaxReportedRefusalsPerLoad) {
        Log(QStringLiteral("Weitere abgewiesene Downloads und Adressen dieser Seite werden nicht gemeldet (Seite: '") + Title
            + QStringLiteral("')"));
        return;
    }
    Log(message);
}

void TBrowserClass::WebBrowserFileDownload(TDownloadRequest& request)
{
    Kivo::Guarded(LogSink(), "TBrowserClass.WebBrowserFileDownload", [&] {
        request.Accepted = false;
        // The user name and password of the address are left out, as this text goes to the log.
        const QString what = request.ProposedName + QStringLiteral(" (") + request.Url.toString(QUrl::RemoveUserInfo)
                             + u')';
        // Only an action of the user may start a download, one per action, one
        // question at a time, and a page cannot keep many running.
        if (!request.UserGesture) {
            ReportRefusal(QStringLiteral("Download ohne Aktion des Benutzers abgewiesen: ") + what);
            return;
        }
        if (m_host.IsClosing() || m_dialogDepth > 0 || request.Running >= MaxRunningDownloads) {
            ReportRefusal(QStringLiteral("Download abgewiesen: ") + what);
            return;
        }
        ++m_dialogDepth;
        QString path;
        try {
            path = m_host.AskDownloadTarget(request.ProposedName, request.Folder, request.TotalBytes);
        } catch (...) {
            --m_dialogDepth;
            throw;
        }
        --m_dialogDepth;
        // The list closes the page later, not here, so the request can still be answered below.
        if (m_closeAfterDialog)
            m_list.ClosePageLater(this);
        // An empty path means that no target was chosen; Accepted is still false then, and the
        // download does not start.
        if (path.isEmpty())
            return;
        request.Accepted = true;
        request.FilePath = path;
    });
}

void TBrowserClass::WebBrowserNavigateError(const QUrl& url, int statusCode, const QString& error)
{
    Kivo::Guarded(LogSink(), "TBrowserClass.WebBrowserNavigateError", [&] {
        if (!m_host.Settings().Verbose)
            return;
        Log(QStringLiteral("Eine Navigation ist fehlgeschlagen! (URL: ") + url.toString()
            + QStringLiteral(" -- StatusCode: ") + QString::number(statusCode)
            + (error.isEmpty() ? QString() : QStringLiteral(" -- ") + error) + QStringLiteral(")"));
    });
}

void TBrowserClass::WebBrowserStatusTextChange(const QString& text)
{
    Kivo::Guarded(LogSink(), "TBrowserClass.WebBrowserStatusTextChange", [&] {
        if (text.trimmed().isEmpty() || !IsActive())
            return;
        // The address of a link under the mouse; a password in it is never shown.
        const QUrl url(text.trimmed(), QUrl::TolerantMode);
        // The text is passed on as the engine gave it unless it holds a password; only then is it
        // replaced by the address written anew without it.
        m_host.ShowStatusText(url.isValid() && !url.password().isEmpty() ? url.toString(QUrl::RemovePassword) : text);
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

void TBrowserClass::ShowFavIcon()
{
    Kivo::Guarded(LogSink(), "TBrowserClass.ShowFavIcon", [&] {
        // With the setting off, a null icon clears the tab and the entry. m_favIcon keeps the
        // page's icon, so a later call with the setting on shows it without a new load.
        const QIcon icon = m_host.Settings().LoadFavIcon ? m_favIcon : QIcon();
        QTabWidget* tabs = m_host.BrowserPageControl();
        const int tab = tabs->indexOf(m_tabSheet);
        if (tab >= 0)
            SetTabIcon(tabs, tab, icon);
        // An item takes every icon as a change (icons do not compare).
        QTreeWidgetItem* entry = ListEntry();
        if (entry && entry->icon(0).cacheKey() != icon.cacheKey())
            entry->setIcon(0, icon);
    });
}

void TBrowserClass::GetHTMLTree(QTreeWidget* tree)
{
    Kivo::Guarded(LogSink(), "TBrowserClass.GetHTMLTree", [&] {
        // The answer may come after this method has returned, so the callback carries its own copy
        // of the log sink and reports a failure itself.
        TPageDocument::GetHTMLTree(m_webBrowser.get(), tree, [log = LogSink()](bool ok) {
            if (!ok)
                log(Kivo::ExceptionLine("TBrowserClass.GetHTMLTree", QStringLiteral("the page did not answer")), true);
        });
    });
}
