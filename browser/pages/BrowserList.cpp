/*
 * Keeps the open browser pages and carries out what is done to them as a set: opening, selecting,
 * closing, reloading and reading their documents. The pages are owned by m_pages, while the host's
 * tree decides which one is active: its current node holds the address of the page's view, and
 * lookups go from node to view to index to page. Opening and closing go through the host, which
 * shows the nodes, tabs, address field and caption, and closing ends by selecting another page.
 * The document calls at the end pass the view on to TPageDocument or TPageSnapshot and report
 * through a callback.
 */
#include "browser/pages/BrowserList.h"

#include "browser/settings/LanguagePack.h"
#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserListHost.h"
#include "browser/pages/PageDocument.h"
#include "browser/pages/PageSnapshot.h"
#include "browser/pages/engine/WebView.h"
#include "browser/settings/XIniClass.h"
#include "common/WaitCursor.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>


namespace {

const QString kApplicationTitle = QStringLiteral("Kivo-Browser");

}  // namespace

TBrowserList::TBrowserList(IBrowserListHost& host, IWebViewFactory& factory, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_factory(factory)
{
}

// Defined here because the unique_ptr elements of m_pages need the complete TBrowserClass to
// delete the pages.
TBrowserList::~TBrowserList() = default;

// The returned sink captures this list, so whoever stores a copy may call it only while the list
// exists.
Kivo::TLogSink TBrowserList::LogSink() const
{
    return [this](const QString& message, bool error) { m_host.AddToLittleMemo(message, error); };
}

// Reads back the address stored by NodeData. A null node, or one without that data, gives null
// because an empty QVariant converts to 0. The node does not own the view or notice its end, so a
// node must not outlive its page.
IWebView* TBrowserList::ViewOfNode(const QTreeWidgetItem* node)
{
    return node ? reinterpret_cast<IWebView*>(node->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

// Takes IWebView* on purpose: ViewOfNode casts back to exactly this type, and storing the address
// of a derived class could give a different pointer with multiple inheritance.
QVariant TBrowserList::NodeData(IWebView* view)
{
    return QVariant::fromValue(reinterpret_cast<quintptr>(view));
}

// fromUserInput also accepts text without a scheme. With the working directory given, a relative
// name of an existing file becomes a file URL before the text is tried as a web address.
QUrl TBrowserList::AddressToUrl(const QString& address)
{
    return QUrl::fromUserInput(address.trimmed(), QDir::currentPath());
}

// Returns the view that took the address, new or reused. The result stays null when the address is
// blocked, when it goes to the internal FTP client, or when a page should be reused but no node is
// current.
IWebView* TBrowserList::AddNewBrowserInstance(const QString& address, bool autoLogin, int autoLoginIndex,
                                              bool skipBlockCheck)
{
    IWebView* result = nullptr;
    Kivo::Guarded(LogSink(), "TBrowserList.AddNewBrowserInstance", [&] {
        if (!skipBlockCheck && !address.isEmpty() && m_host.CheckForBlockedURLs(nullptr, address))
            return;
        // Upper case makes the prefix test independent of case; "FTP." also catches a host name
        // typed without a scheme.
        const QString upper = address.toUpper();
        if (m_host.Settings().UseInternalFTP
            && (upper.startsWith(QStringLiteral("FTP:")) || upper.startsWith(QStringLiteral("FTPS:"))
                || upper.startsWith(QStringLiteral("FTP.")))) {
            m_host.OpenFTPperURL(address);
            return;
        }
        const Kivo::TWaitCursor wait;
        // Without the new-window choice an open page is reused; the very first page is created
        // regardless of it.
        if (!m_host.OpenInNewWindowChecked() && !m_pages.empty()) {
            result = GetActive();
            if (result) {
                Go(result, address);
                result->Widget()->setFocus();
            }
            return;
        }
        QTabWidget* tabs = m_host.BrowserPageControl();
        auto* sheet = new QWidget;
        m_pages.push_back(std::make_unique<TBrowserClass>(*this, m_host, m_factory, sheet));
        TBrowserClass* page = m_pages.back().get();
        const int tabIndex = tabs->addTab(sheet, LangText(338));
        // The tab is hidden, not left out, when tabs are switched off: SetSelectedBrowserInstance
        // uses one index for both tree and tab control, so each page needs its place in both.
        tabs->setTabVisible(tabIndex, m_host.Settings().UseTabs);
        IWebView* view = page->WebBrowser();
        OrderAdd(view);
        m_host.BListAddInstance(view, address.isEmpty() ? view->Title() : address, page);
        // Set before Go, so that the login data is in place when the load starts.
        if (autoLogin && autoLoginIndex != -1) {
            page->AutoLoginPending = true;
            page->AutoLoginIndex = autoLoginIndex;
        }
        if (!address.isEmpty())
            Go(view, address);
        result = view;
    });
    return result;
}

// The view loads the converted URL, but the URL list receives the text as it was entered. For a
// page in the background the address field is left alone, since it belongs to the active page.
void TBrowserList::Go(IWebView* view, const QString& address)
{
    if (!view)
        return;
    const QUrl url = AddressToUrl(address);
    view->Load(url);
    // Until the engine reports the new address, the field shows the one asked for.
    if (IsActive(view))
        m_host.ShowAddress(url.toString());
    m_host.InsertInURLList(address);
}

TBrowserClass* TBrowserList::GetList(int index) const
{
    return index >= 0 && index < Count() ? m_pages[static_cast<size_t>(index)].get() : nullptr;
}

// Active means current in the tree, not in the tab control. Null when no node is current.
IWebView* TBrowserList::GetActive() const
{
    return ViewOfNode(m_host.BrowserItemsListBox()->currentItem());
}

TBrowserClass* TBrowserList::GetActiveClass() const
{
    return GetList(GetBrowserIndex(GetActive()));
}

bool TBrowserList::IsActive(const IWebView* view) const
{
    return view && view == GetActive();
}

// Position in m_pages, or -1 for null or for a view that is no longer in the list. Callers can
// therefore pass the result straight to GetList, which turns -1 into null.
int TBrowserList::GetBrowserIndex(const IWebView* view) const
{
    if (!view)
        return -1;
    for (int i = 0; i < Count(); ++i) {
        if (m_pages[static_cast<size_t>(i)]->WebBrowser() == view)
            return i;
    }
    return -1;
}

// Position among the tree's top-level nodes, which need not be the position in m_pages; the two
// indexes must not be exchanged.
int TBrowserList::GetBrowserPageControlIndex(const IWebView* view) const
{
    if (!view)
        return -1;
    QTreeWidget* tree = m_host.BrowserItemsListBox();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (ViewOfNode(tree->topLevelItem(i)) == view)
            return i;
    }
    return -1;
}

// Does nothing for null or a view without a node. The tree is set before Update runs, because
// Update finds the active page through the tree's current node.
void TBrowserList::SetSelectedBrowserInstance(IWebView* view)
{
    Kivo::Guarded(LogSink(), "TBrowserList.SetSelectedBrowserInstance", [&] {
        const int index = GetBrowserPageControlIndex(view);
        if (index < 0)
            return;
        QTreeWidget* tree = m_host.BrowserItemsListBox();
        tree->setCurrentItem(tree->topLevelItem(index));
        m_host.BrowserPageControl()->setCurrentIndex(index);
        Update(view);
    });
}

// Brings the window in line with the view. A null view empties the address field and the tool
// buttons. For a view that is not active, the caption is still built from the selected node, while
// progress, address and buttons stay as they are.
void TBrowserList::Update(IWebView* view)
{
    Kivo::Guarded(LogSink(), "TBrowserList.Update", [&] {
        const bool active = view && IsActive(view);
        TBrowserClass* page = GetList(GetBrowserIndex(view));
        QString caption = kApplicationTitle + QStringLiteral(" -- ") + LangText(339);
        QTreeWidgetItem* selected = m_host.BrowserItemsListBox()->currentItem();
        if (!view) {
            m_host.ShowAddress(QString());
            m_host.SetToolButtons(nullptr);
        } else {
            if (active)
                m_host.ShowProgress(0);
            if (m_pages.empty() || !selected) {
                m_host.ShowAddress(QString());
            } else {
                const int index = m_host.BrowserItemsListBox()->indexOfTopLevelItem(selected);
                // With "News" as the second of three pages the caption reads "Kivo-Browser -- News
                // ~ (2/3)".
                caption = kApplicationTitle + QStringLiteral(" -- ") + selected->text(0)
                          + QStringLiteral(" ~ (%1/%2)").arg(index + 1).arg(Count());
                if (active)
                    m_host.ShowAddress(view->Url().toString());
            }
            if (active)
                m_host.SetToolButtons(page);
        }
        m_host.ShowWindowCaption(caption);
        m_host.ExportToFile();
        if (!m_host.IsClosing()) {
            m_host.IsPageLoaded();
            m_host.BuildWinsMenu();
        }
    });
    // Sent for a null view too, so receivers must expect one.
    Q_EMIT Updated(view);
}

void TBrowserList::OrderAdd(IWebView* view)
{
    if (!m_host.IsClosing() && view)
        m_activationOrder.append(view);
}

// Takes an index into m_pages and ignores one out of range. An open script box only postpones the
// closing, so the count may be unchanged afterwards.
void TBrowserList::DeleteSelectedBrowserInstance(int index)
{
    Kivo::Guarded(LogSink(), "TBrowserList.DeleteSelectedBrowserInstance", [&] {
        if (index < 0 || index >= Count())
            return;
        TBrowserClass* closing = m_pages[static_cast<size_t>(index)].get();
        if (closing->InScriptDialog()) {
            // The engine waits inside the page for the box's answer: the page
            // goes once the box has returned.
            closing->CloseAfterDialog();
            return;
        }
        const Kivo::TWaitCursor wait;
        // The page leaves m_pages first but stays alive in this local pointer: lookups and Count
        // already ignore it, while its view, title and sheet can still be read below.
        std::unique_ptr<TBrowserClass> page = std::move(m_pages[static_cast<size_t>(index)]);
        m_pages.erase(m_pages.begin() + index);
        IWebView* view = page->WebBrowser();

        if (!m_activationOrder.isEmpty())
            m_activationOrder.removeLast();
        // Removes every remaining entry of the view, so that the selection below cannot pick a
        // freed one.
        m_activationOrder.removeAll(view);

        if (view) {
            const QString title = page->Title.isEmpty() ? view->Title() : page->Title;
            InsertInLastPage(view->Url().toString(), title);
            m_host.BListDeleteInstance(view, title, page->TabSheet());
        }
        // The sheet's pointer is fetched before the page is freed. The page goes first, so its
        // destructor still finds the sheet it refers to.
        QWidget* sheet = page->TabSheet();
        page.reset();
        delete sheet;
        if (m_pages.empty())
            m_host.BrowserItemsListBox()->clear();

        if (!m_activationOrder.isEmpty()) {
            SetSelectedBrowserInstance(m_activationOrder.last());
        } else if (!m_pages.empty()) {
            SetSelectedBrowserInstance(m_pages.front()->WebBrowser());
        } else {
            m_host.BrowserItemsListBox()->setCurrentItem(nullptr);
            Update(nullptr);
        }
        ++m_closeCount;
        ReorganizeMemoryIfDue();
    });
}

// LastLoad is set to now, so the new interval counts from this call and not from an earlier load.
void TBrowserList::SetActiveRefreshInterval(bool enabled, int seconds)
{
    if (TBrowserClass* page = GetActiveClass()) {
        page->AutoRefresh = enabled;
        page->AutoRefreshSeconds = seconds;
        page->LastLoad = QDateTime::currentDateTime();
    }
}

// Gives -1 both without an active page and with the refresh switched off.
int TBrowserList::GetActiveRefreshInterval() const
{
    const TBrowserClass* page = GetActiveClass();
    return page && page->AutoRefresh ? page->AutoRefreshSeconds : -1;
}

// The zero timer closes the page only after control is back in the event loop, so code of the page
// still running is not freed beneath itself. By then the page may be gone: the QPointer is null if
// the view was deleted, and the index is looked up afresh because other closings may have shifted
// it.
void TBrowserList::ClosePageLater(TBrowserClass* page)
{
    if (!page)
        return;
    QTimer::singleShot(0, this, [this, view = QPointer<IWebView>(page->WebBrowser())] {
        if (!view)
            return;
        const int index = GetBrowserIndex(view);
        if (index >= 0)
            DeleteSelectedBrowserInstance(index);
    });
}

// Closes from the end, so no remaining element has to move.
void TBrowserList::CloseAll()
{
    Kivo::Guarded(LogSink(), "TBrowserList.CloseAll", [&] {
        while (!m_pages.empty()) {
            const int before = Count();
            DeleteSelectedBrowserInstance(before - 1);
            // An unchanged count means the last page has a script box open. Without this break the
            // loop would never end; the pages before it stay open as well.
            if (Count() == before)
                break;
        }
    });
}

void TBrowserList::ReorganizeMemoryIfDue()
{
    int every = 0;
    switch (m_host.Settings().MemMan) {
    case 1:
        every = 20;
        break;
    case 2:
        every = 10;
        break;
    case 3:
        every = 5;
        break;
    default:
        break;
    }
    // The counter is raised before this call, so it is at least 1 here. With MemMan 2 the memory
    // is reorganized after closings 10, 20, 30 and so on; the test for 0 also prevents a division
    // by zero.
    if (every > 0 && m_closeCount % every == 0)
        m_host.ReorganizeMemory();
}

// Counts from 1, the page closed last; numbers outside 1 to 9 give an empty entry.
TLastPageInformation TBrowserList::GetLastPage(int n) const
{
    if (n >= 1 && n <= 9)
        return m_lastPages[static_cast<size_t>(n - 1)];
    return {};
}

void TBrowserList::InsertInLastPage(const QString& url, const QString& title)
{
    // Runs from the back so that each entry is copied before it is overwritten: A, B becomes C, A,
    // B when C is added, and the oldest entry of a full array drops out. The same address may
    // appear more than once.
    for (size_t i = m_lastPages.size() - 1; i > 0; --i)
        m_lastPages[i] = m_lastPages[i - 1];
    m_lastPages[0] = {url, title};
    Q_EMIT LastPagesChanged();
}

void TBrowserList::ClearLastPageArray()
{
    m_lastPages.fill({});
    Q_EMIT LastPagesChanged();
}

void TBrowserList::RefreshAll()
{
    Kivo::Guarded(LogSink(), "TBrowserList.RefreshAll", [&] {
        for (const auto& page : m_pages)
            page->WebBrowser()->Reload();
    });
}

// ---------------------------------------------------------------- document services

void TBrowserList::GetHTMLCode(IWebView* view, std::function<void(bool, const QString&)> done)
{
    Kivo::Guarded(LogSink(), "TBrowserList.GetHTMLCode", [&] { TPageDocument::GetHTMLCode(view, done); });
}

// Reports false with an empty list when the document has no form. The callback holds its own copy
// of done, which stays valid if the snapshot arrives after this method has returned.
void TBrowserList::EnumFields(IWebView* view, std::function<void(bool, const QStringList&)> done)
{
    Kivo::Guarded(LogSink(), "TBrowserList.EnumFields", [&] {
        TPageDocument::ReadFields(view, [done](const TPageDocument::TFieldSnapshot& snapshot) {
            done(snapshot.HasForm, snapshot.HasForm ? snapshot.EnumFields() : QStringList());
        });
    });
}

// Reports false, -1, -1 when the snapshot has no field of that name.
void TBrowserList::FindField(IWebView* view, const QString& name, std::function<void(bool, int, int)> done)
{
    Kivo::Guarded(LogSink(), "TBrowserList.FindField", [&] {
        TPageDocument::ReadFields(view, [done, name](const TPageDocument::TFieldSnapshot& snapshot) {
            const auto position = snapshot.FindField(name);
            done(position.has_value(), position ? position->first : -1, position ? position->second : -1);
        });
    });
}

// The flag separates a missing field from an empty one: both give an empty text, but only the
// field that exists gives true.
void TBrowserList::GetEditField(IWebView* view, const QString& name, std::function<void(bool, const QString&)> done)
{
    Kivo::Guarded(LogSink(), "TBrowserList.GetEditField", [&] {
        TPageDocument::ReadFields(view, [done, name](const TPageDocument::TFieldSnapshot& snapshot) {
            const auto value = snapshot.GetEditField(name);
            done(value.has_value(), value.value_or(QString()));
        });
    });
}

void TBrowserList::SearchAndHighlightText(IWebView* view, const QString& text)
{
    Kivo::Guarded(LogSink(), "TBrowserList.SearchAndHighlightText",
                  [&] { TPageDocument::SearchAndHighlightText(view, text); });
}

void TBrowserList::GetDesignMode(IWebView* view, std::function<void(bool)> done)
{
    Kivo::Guarded(LogSink(), "TBrowserList.GetDesignMode", [&] { TPageDocument::GetDesignMode(view, done); });
}

void TBrowserList::SetDesignMode(IWebView* view, bool on)
{
    Kivo::Guarded(LogSink(), "TBrowserList.SetDesignMode", [&] { TPageDocument::SetDesignMode(view, on); });
}

void TBrowserList::generateJPegFromBrowser(IWebView* view, const QString& fileName, QSize outputSize,
                                           QSize renderSize, std::function<void(bool)> done)
{
    Kivo::Guarded(LogSink(), "TBrowserList.generateJPegFromBrowser", [&] {
        TPageSnapshot::Take(view, fileName, outputSize, renderSize,
                            [done, log = LogSink()](bool ok, const QString& error) {
                                // A failure without an error text is passed to done but leaves no
                                // line in the log.
                                if (!ok && !error.isEmpty())
                                    log(Kivo::ExceptionLine("TBrowserList.generateJPegFromBrowser", error), true);
                                done(ok);
                            });
    });
}
