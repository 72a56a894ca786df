/*
 * Creates the contents of the side panel's groups, puts them into their slots and connects the
 * registered actions to them. Addresses chosen in the history, favourites, news and links views go
 * back to the page list as new pages, while finished documents and changed titles flow from the
 * pages into the history and the link list. Start-up has two steps: LoadSettings arranges the
 * panel, and StartUpCompleted later does the reading of folders and history that was held back.
 * The flag m_startUpCompleted separates the two and is checked wherever a view could load too
 * early.
 */
#include "browser/shell/SideViews.h"

#include "browser/pages/BrowserList.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/ActionRegistry.h"
#include "browser/pages/engine/WebView.h"
#include "browser/shell/ExplorerGroup.h"
#include "browser/shell/FavoritesGroup.h"
#include "browser/shell/HTMLTreeGroup.h"
#include "browser/shell/LinksGroup.h"
#include "browser/shell/FavoritesStore.h"
#include "browser/shell/HistoryGroup.h"
#include "browser/shell/HistoryStore.h"
#include "browser/shell/OpenPagesGroup.h"
#include "browser/shell/SidePanel.h"
#include "browser/systools/NewsFeeds.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QTreeWidget>

TSideViews::TSideViews(const TParts& parts, TXIniClass& settings, IDialogService& dialogs, TDesktop desktop,
                       Kivo::TLogSink log, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
    , m_settings(settings)
    , m_dialogs(dialogs)
    , m_desktop(std::move(desktop))
    , m_log(std::move(log))
{
    // The panel and the page list must exist already, as both are dereferenced here. The views are
    // created without a parent; SetGroupBody puts them into a group's layout, which makes them
    // children of the panel's group and not of this object.
    TSidePanel& panel = *m_parts.Panel;
    m_openPages = new TOpenPagesGroup(m_parts.PagesTree, *m_parts.List, settings, m_log);
    panel.SetGroupBody(TSidePanel::OpenPagesGroup, m_openPages);

    m_history = new THistoryStore(THistoryStore::DefaultFileName(), this);
    m_historyGroup = new THistoryGroup(
        *m_history, [this](const QString& address) { m_parts.List->AddNewBrowserInstance(address); }, m_log);
    panel.SetGroupBody(TSidePanel::HistoryGroup, m_historyGroup);
    // Connected before LoadSettings opens any group, so the opening at start-up arrives here too
    // and is passed over; StartUpCompleted catches up on it. Later each opening reads the history.
    connect(panel.Group(TSidePanel::HistoryGroup), &TSidePanelGroup::OpenChanged, this, [this](bool open) {
        // Opened at start-up: the history is read once the first page is on screen.
        if (open && m_startUpCompleted)
            m_historyGroup->VerlaufGroupOpen();
    });

    m_favorites = std::make_unique<TFavoritesStore>();
    m_favoritesGroup = new TFavoritesGroup(
        *m_favorites, settings, dialogs, m_desktop,
        [this](const QString& address) { m_parts.List->AddNewBrowserInstance(address); }, m_log);
    panel.SetGroupBody(TSidePanel::FavoritesGroup, m_favoritesGroup);

    m_news = new TNewsFeeds(settings, [this](const QString& address) { m_parts.List->AddNewBrowserInstance(address); },
                            m_log);
    panel.SetGroupBody(TSidePanel::NewsGroup, m_news);

    // The page is looked up at each call, so the views work on whichever page is active at that
    // moment. It can be null when no page is active.
    const auto active = [this] { return m_parts.List->GetActive(); };
    const auto open = [this](const QString& address) { m_parts.List->AddNewBrowserInstance(address); };
    m_explorer = new TExplorerGroup(m_desktop, m_log);
    panel.SetGroupBody(TSidePanel::ExplorerGroup, m_explorer);
    m_htmlTree = new THTMLTreeGroup(active, m_log);
    panel.SetGroupBody(TSidePanel::HTMLTreeGroup, m_htmlTree);
    m_links = new TLinksGroup(settings, active, open, m_log);
    panel.SetGroupBody(TSidePanel::LinksGroup, m_links);

    const auto action = [this](const char* name) { return m_parts.Actions->Action(QString::fromLatin1(name)); };
    connect(action("ShowSidePanelManualAction"), &QAction::triggered, this,
            [this] { Kivo::Guarded(m_log, "TMainForm.ShowSidePanelManualActionExecute", [&] { m_parts.Panel->SlideIn(); }); });
    // With m_links as the context object the connection ends when that view is destroyed, so the
    // lambda cannot run on a deleted view.
    connect(action("FillLinkListAction"), &QAction::triggered, m_links, [this] { m_links->FillLinkListAction(); });
    m_links->OnlyLinksListBox()->addAction(action("FillLinkListAction"));
    connect(action("RefreshHistoryTreeAction"), &QAction::triggered, m_historyGroup,
            &THistoryGroup::RefreshHistoryTreeActionExecute);
    connect(action("FavRefreshAction"), &QAction::triggered, m_favoritesGroup, &TFavoritesGroup::FavRefreshActionExecute);
    connect(action("AddFavAction"), &QAction::triggered, this, [this] {
        // Without an active page the command does nothing.
        if (IWebView* view = m_parts.List->GetActive())
            m_favoritesGroup->AddFavorite(view->Title(), view->Url().toString());
    });
    connect(action("DeleteFavAction"), &QAction::triggered, m_favoritesGroup, &TFavoritesGroup::DeleteFavActionExecute);
    connect(action("OrganizeFavAction"), &QAction::triggered, m_favoritesGroup, &TFavoritesGroup::OrganizeFavActionExecute);
    // Shares its handler with OrganizeFavAction, so a change there affects both commands.
    connect(action("FavInExplorerAction"), &QAction::triggered, m_favoritesGroup,
            &TFavoritesGroup::OrganizeFavActionExecute);
    connect(action("FavImportAction"), &QAction::triggered, m_favoritesGroup, &TFavoritesGroup::FavImportActionExecute);
    connect(action("FavExportAction"), &QAction::triggered, m_favoritesGroup, &TFavoritesGroup::FavExportActionExecute);
}

// Defined here because the owning pointer to the favourites store needs the complete type to
// delete it.
TSideViews::~TSideViews() = default;

// The panel comes first, as it sets which groups are open and how high they are. Calling this
// again after start-up closes and reopens the groups, so an open history group is read once more.
void TSideViews::LoadSettings()
{
    Kivo::Guarded(m_log, "TMainForm.OpenNecessaryGroups", [&] {
        m_parts.Panel->LoadSettings(m_settings);
        m_openPages->ApplyPreview();
        m_news->RefreshRootNews();
        m_links->MoreInformationCheckBox()->setChecked(m_settings.MoreLinkInformation);
    });
}

void TSideViews::StartUpCompleted()
{
    // Sets the flag and tests its old value in one step, so a second call returns at once. The
    // flag must be set before ApplySettings below, which otherwise would leave the explorer
    // untouched.
    if (std::exchange(m_startUpCompleted, true))
        return;
    // The folders are read once the first page is on screen.
    m_favoritesGroup->FavRefreshActionExecute();
    // The group was opened by LoadSettings while the flag was still false, so its OpenChanged did
    // not read anything.
    if (m_parts.Panel->Group(TSidePanel::HistoryGroup)->IsOpen())
        m_historyGroup->VerlaufGroupOpen();
    ApplySettings();
}

// Usable before and after start-up. Visibility and handle width take effect at once; the explorer
// is only filled or cleared once start-up is complete, and each later call with the setting on
// starts it at the home folder again.
void TSideViews::ApplySettings()
{
    Kivo::Guarded(m_log, "TMainForm.ShowLocalExplorer", [&] {
        m_parts.Panel->Group(TSidePanel::ExplorerGroup)->SetAvailable(m_settings.ShowLocalExplorer);
        m_parts.Panel->SetSplitterSize(m_settings.BigSplitter);
        // Leaves only the lambda, which is enough as nothing follows it.
        if (!m_startUpCompleted)
            return;
        if (m_settings.ShowLocalExplorer)
            m_explorer->ShowLocalExplorer(QDir::homePath());
        else
            m_explorer->HideLocalExplorer();
    });
}

void TSideViews::DocumentCompletedAt(const QString& address)
{
    Kivo::Guarded(m_log, "TMainForm.FillLinkListActionExecute", [&] {
        IWebView* view = m_parts.List->GetActive();
        // A page that finishes in the background is ignored, because the link list shows the
        // active page. The comparison is exact, so the address must have the form that
        // Url().toString() gives.
        if (m_settings.AutoGenerateLinks && view && view->Url().toString() == address)
            m_links->FillLinkListAction();
    });
}

// Counterpart of LoadSettings: it reads the state from the widgets, so it has to run while the
// panel and the links view still exist.
void TSideViews::SaveSettings()
{
    m_parts.Panel->SaveSettings(m_settings);
    m_settings.MoreLinkInformation = m_links->MoreInformationCheckBox()->isChecked();
}

void TSideViews::DocumentCompleted(const QString& address, const QString& title, bool ok)
{
    Kivo::Guarded(m_log, "TMainForm.AddToHistory", [&] {
        // Failed loads, empty addresses and the blank page stay out of the history. The comparison
        // ignores case, so "About:Blank" is left out as well.
        if (ok && !address.isEmpty() && address.compare(QStringLiteral("about:blank"), Qt::CaseInsensitive) != 0)
            m_history->AddToHistory(address, title);
    });
}

void TSideViews::TitleChanged(const QString& address, const QString& title)
{
    Kivo::Guarded(m_log, "TMainForm.AddToHistory", [&] {
        // A page may report an empty title, which must not replace one already recorded.
        if (!address.isEmpty() && !title.isEmpty())
            m_history->UpdateTitle(address, title);
    });
}
