// The command set of the main window: menus, drop-downs, the keyboard hook,
// the commands the window carries out itself and the states that follow the
// active page.

#include "browser/shell/MainForm.h"

#include "ui_MainForm.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/EngineProfile.h"
#include "browser/pages/engine/WebView.h"
#include "browser/pagetools/PageTools.h"
#include "browser/settings/LanguagePack.h"
#include "browser/shell/ActionRegistry.h"
#include "browser/shell/DataMenu.h"
#include "browser/shell/DataMenus.h"
#include "browser/shell/HistoryStore.h"
#include "browser/shell/KeyHook.h"
#include "browser/shell/MenuBuilder.h"
#include "browser/shell/PrintCommands.h"
#include "browser/shell/ShellCommands.h"
#include "browser/shell/OpenPagesGroup.h"
#include "browser/shell/SideViews.h"
#include "browser/shell/TemporaryFiles.h"
#include "browser/shell/ToolbarLayout.h"
#include "browser/shell/CustomizeToolbarForm.h"
#include "browser/systools/HTTrackControl.h"
#include "browser/settings/SettingsPaths.h"
#include "common/SettingFiles.h"

#include <QAction>
#include <QFileInfo>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

// Wires up the main window's command set and keeps it in step with the open pages.
// BindShellCommands comes first: it creates the command objects, the menus, the pop-up menus and
// the key hook, which BuildToolbars then hangs on the toolbar buttons. The toolbar layouts can be
// loaded or saved only after that, because both work through m_toolbars. Later, a change in the
// list of last pages leads to IsPageLoaded, which recomputes what is visible and enabled from the
// active page and the page count.
void TMainForm::BindShellCommands()
{
    TShellCommands::TParts parts;
    parts.Window = this;
    // The parts carry plain pointers into objects the window keeps, so those objects must outlive
    // the command objects that receive them.
    parts.Actions = m_actions.get();
    parts.Pages = m_browserList.get();
    parts.Settings = &m_settings;
    // Passed as a call, so the desktop services are fetched when a command needs them and not
    // while the commands are being bound.
    parts.Desktop = [this]() -> IDesktopServices& { return Desktop(); };
    parts.OpenInNewPage = [this](const QString& address) { return OpenInNewPage(address); };
    parts.TemporaryFileName = [this] { return GetTemporaryFileName(); };
    // The value is kept twice: the factory gets it for the engine, and m_acceptLanguage is what
    // the AcceptLanguage part reads back. Setting only one would let the two drift apart.
    parts.SetAcceptLanguage = [this](const QString& languages) {
        m_acceptLanguage = languages;
        m_factory.SetAcceptLanguage(languages);
    };
    parts.AcceptLanguage = [this] { return m_acceptLanguage; };
    parts.ClearHistory = [this] {
        m_sideViews->History().Clear();
        // The factory need not implement IEngineProfile. If it doesn't, the cast gives null and
        // only the window's own history is cleared.
        if (auto* profile = dynamic_cast<IEngineProfile*>(&m_factory))
            profile->ClearVisitedLinks();
    };
    parts.ClearCache = [this] { m_pageTools->DeleteIECacheActionExecute(false); };
    // The parts are moved from here and must not be used afterwards. Passing this as parent leaves
    // deletion to Qt's object tree.
    m_shellCommands = new TShellCommands(std::move(parts), m_dialogs, LogSink(), this);
    m_shellCommands->BindActions();
    m_printCommands = new TPrintCommands({this, m_actions.get(), m_browserList.get()}, m_dialogs, LogSink(), this);
    m_printCommands->BindActions();
    // Creates m_viewCommands, which BuildToolbars needs later through AttachViewControls.
    BindViewCommands();

    m_menuBuilder = std::make_unique<TMenuBuilder>(m_ui->MainMenuBar, *m_actions);
    m_menuBuilder->Build();
    // The context menu of the open pages, in the tree and on the tabs.
    m_sideViews->OpenPages().BuildMenu(*m_menuBuilder);
    QTabBar* tabBar = m_ui->BrowserPageControl->tabBar();
    tabBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tabBar, &QWidget::customContextMenuRequested, this, [this, tabBar](const QPoint& position) {
        // The position arrives in the tab bar's own coordinates and a menu needs screen
        // coordinates. A click at (10, 5) opens the menu at the screen point of (12, 7).
        m_sideViews->OpenPages().PopupAt(tabBar->mapToGlobal(position + QPoint(2, 2)));
    });

    TDataMenus::TParts menuParts;
    menuParts.Tree = m_ui->BrowserItemsListBox;
    menuParts.Pages = m_browserList.get();
    menuParts.Settings = &m_settings;
    menuParts.Logins = &Logins;
    menuParts.Groups = &Groups;
    // Goes from view to page index to the tree row with the same index, so the top-level rows must
    // stay in the order of the pages. For an index outside the tree topLevelItem returns null, and
    // nothing is activated.
    menuParts.ActivatePage = [this](IWebView* view) {
        const int index = m_browserList->GetBrowserPageControlIndex(view);
        if (QTreeWidgetItem* node = m_ui->BrowserItemsListBox->topLevelItem(index)) {
            m_ui->BrowserItemsListBox->setCurrentItem(node);
            SetActiveBrowserItem();
        }
    };
    menuParts.OpenAddress = [this](const QString& address) { m_browserList->AddNewBrowserInstance(address); };
    menuParts.OpenLogin = [this](int index) { AutoLoginActionExecute(index); };
    menuParts.OpenGroup = [this](int index) { GroupActionsExecute(index); };
    m_dataMenus = new TDataMenus(std::move(menuParts), LogSink(), this);
    m_dataMenus->AttachWins(m_menuBuilder->Menu(QStringLiteral("WindowListMenu")));
    m_dataMenus->AttachLastPages(m_menuBuilder->Menu(QStringLiteral("LastPagesMenu")));
    m_dataMenus->AttachAutoLogin(m_menuBuilder->Menu(QStringLiteral("AutoLoginMenu")),
                                 TMenuBuilder::FixedEntries(QStringLiteral("AutoLoginMenu")));
    m_dataMenus->AttachGroups(m_menuBuilder->Menu(QStringLiteral("GroupsMenu")),
                              TMenuBuilder::FixedEntries(QStringLiteral("GroupsMenu")));
    const auto popup = [this](const char* name) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    QMenu* wins = popup("WinsPopupMenu");
    QMenu* travel = popup("TravelPopupMenu");
    QMenu* drives = popup("DrivePopupMenu");
    QMenu* babel = popup("BabelPopupMenu");
    // The same window list is attached a second time: once for the menu bar above, and here for
    // the pop-up of the toolbar buttons.
    m_dataMenus->AttachWins(wins);
    m_dataMenus->AttachBack(travel);
    m_dataMenus->AttachDrives(drives);
    m_dataMenus->AttachBabel(babel);
    // m_dataMenus is the context object, so Qt drops this connection when it is destroyed and the
    // lambda can't run on a dead pointer. IsPageLoaded sits outside the check because it tests
    // Closing itself.
    connect(m_browserList.get(), &TBrowserList::LastPagesChanged, m_dataMenus, [this] {
        if (!Closing)
            m_dataMenus->RebuildLastPageMenu();
        IsPageLoaded();
    });

    // Kept for BuildToolbars, which attaches these menus to their buttons.
    m_wins = wins;
    m_travel = travel;
    m_drives = drives;
    m_babel = babel;
    // UseNumToZoom is read through a call, so a changed setting counts without making the hook
    // again.
    m_keyHook = new TKeyHook({this, m_actions.get(), [this] { return m_settings.UseNumToZoom; },
                              [this] { Action(QStringLiteral("CloneInstanceAction"))->trigger(); },
                              [this](bool forward) { ChangeActivePage(forward); }},
                             this);
    m_actions->ApplyKinds();
}

void TMainForm::IsPageLoaded()
{
    // m_dataMenus is assigned after the shell commands, the print commands and the menu builder,
    // so once it is set those can be used below as well.
    if (Closing || !m_dataMenus)
        return;
    Kivo::Guarded(LogSink(), "TMainForm.IsPageLoaded", [&] {
        IWebView* active = m_browserList->GetActive();
        const int count = m_browserList->Count();
        // Hiding the menu's own action removes the whole entry from the menu bar: with 0 pages it
        // disappears, with 1 it is back.
        m_menuBuilder->Menu(QStringLiteral("WindowListMenu"))->menuAction()->setVisible(count > 0);
        // Entry 1 alone decides: if its URL is empty, the menu is hidden.
        m_menuBuilder->Menu(QStringLiteral("LastPagesMenu"))
            ->menuAction()
            ->setVisible(!m_browserList->GetLastPage(1).URL.isEmpty());
        m_actions->ApplyPageStates(active != nullptr, count);
        m_httrack->UpdateActions(active != nullptr);
        for (QAction* translation : m_dataMenus->Babel().Actions())
            translation->setEnabled(active != nullptr);
        // Going back is only switched off here. With an active page this block leaves the action's
        // state alone.
        if (!active) {
            // The status pane keeps its last report (a blocked page closes the page it reports on).
            Action(QStringLiteral("BrowserBackAction"))->setEnabled(false);
            ShowProgress(0);
        }
        // These run after the general page states, so where both set the same action, the later
        // call decides.
        m_shellCommands->UpdateActions();
        m_printCommands->UpdateActions();
        m_sideViews->OpenPages().BrowserPopupMenuPopup();
        m_dataMenus->EnumerateBack(active);
    });
}

// Does nothing until BindShellCommands has created m_dataMenus, or once the window is closing.
void TMainForm::BuildWinsMenu()
{
    if (!Closing && m_dataMenus)
        m_dataMenus->BuildWinsMenu();
}

// Needs the menus and view commands from BindShellCommands, so it must be called after it.
void TMainForm::BuildToolbars()
{
    const struct {
        const char* Name;
        QStyle::StandardPixmap Icon;
    } icons[] = {
        {"BrowserGoHomeAction", QStyle::SP_DirHomeIcon},   {"NextKivoPageAction", QStyle::SP_ArrowUp},
        {"PrevKivoPageAction", QStyle::SP_ArrowDown},      {"ViewDriveCAction", QStyle::SP_DriveHDIcon},
        {"BabelAction", QStyle::SP_MessageBoxInformation}, {"UpADirectoryAction", QStyle::SP_FileDialogToParent},
        {"AddFavAction", QStyle::SP_DialogSaveButton},     {"SearchAction", QStyle::SP_FileDialogContentsView},
        {"OptionenAction", QStyle::SP_FileDialogInfoView}, {"OpenLocalFileAction", QStyle::SP_DialogOpenButton},
        {"ShutdownAction", QStyle::SP_DialogCloseButton},  {"NewPageAction", QStyle::SP_FileIcon},
        {"BrowserPrintAction", QStyle::SP_DialogSaveButton}, {"ShowHTMLAction", QStyle::SP_FileDialogDetailedView},
        {"BrowserIEOptionsAction", QStyle::SP_FileDialogInfoView}, {"CloseAllAction", QStyle::SP_DialogDiscardButton},
        {"BlockPopupsAction", QStyle::SP_MessageBoxWarning}, {"EnableBlockingAction", QStyle::SP_MessageBoxCritical},
        {"WriteMailAction", QStyle::SP_DialogOkButton},     {"SendLinkAsMailAction", QStyle::SP_DialogYesButton},
        {"NormalFontSizeAction", QStyle::SP_FileDialogListView}, {"GetAllBrowserPicsAction", QStyle::SP_DirIcon},
        {"BrowserPreviewAction", QStyle::SP_FileDialogContentsView}, {"AutoscrollPageAction", QStyle::SP_ArrowDown},
        {"ToggleFullscreenAction", QStyle::SP_TitleBarMaxButton}, {"ScrollAwayMenuAction", QStyle::SP_TitleBarShadeButton},
        {"WindowsUpdateAction", QStyle::SP_BrowserReload}, {"compmgmtAction", QStyle::SP_ComputerIcon},
    };
    // The result of Action() is used at once, so each name in the table must belong to a
    // registered action.
    for (const auto& entry : icons)
        Action(QString::fromLatin1(entry.Name))->setIcon(style()->standardIcon(entry.Icon));
    m_toolbars = std::make_unique<TToolbarLayout>(m_ui->MainToolBar, m_ui->AddressToolBar, *m_actions);
    m_toolbars->Build();
    // Looks up the zoom box among the main toolbar's children, so it has to follow Build.
    AttachViewControls();
    m_toolbars->AttachMenu(QStringLiteral("BrowserBackToolButton"), m_travel);
    // The next and previous buttons share one menu object, so both show the same window list.
    m_toolbars->AttachMenu(QStringLiteral("NextKivoPageToolButton"), m_wins);
    m_toolbars->AttachMenu(QStringLiteral("PrevKivoPageToolButton"), m_wins);
    m_toolbars->AttachMenu(QStringLiteral("ViewDriveCToolButton"), m_drives);
    m_toolbars->AttachMenu(QStringLiteral("BabelToolButton"), m_babel);
    // This is the menu bar's own text size menu, not a separate pop-up, so a change to its entries
    // shows in both places.
    m_toolbars->AttachMenu(QStringLiteral("FontSizeToolButton"), m_menuBuilder->Menu(QStringLiteral("TextSizeMenu")));
    // A right click on either bar opens the customize dialog. The slot takes no arguments, so the
    // click position is ignored.
    for (QToolBar* bar : {m_ui->MainToolBar, m_ui->AddressToolBar}) {
        bar->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(bar, &QWidget::customContextMenuRequested, this, &TMainForm::ShowCustomizeDlgActionExecute);
    }
    connect(Action(QStringLiteral("ShowCustomizeDlgAction")), &QAction::triggered, this,
            &TMainForm::ShowCustomizeDlgActionExecute);
}

void TMainForm::ShowCustomizeDlgActionExecute()
{
    Kivo::Guarded(LogSink(), "TMainForm.ShowCustomizeDlgActionExecute", [&] {
        TCustomizeToolbarForm::Ask(
            this, [this](const QString& name) { return m_toolbars->Caption(name); },
            TToolbarLayout::StandardMainLayout(), m_toolbars->MainLayout(), [this](const QStringList& layout) {
                // The callback has a guard of its own, so it doesn't rely on the outer one still
                // being active when the dialog calls it.
                Kivo::Guarded(LogSink(), "TMainForm.ShowCustomizeDlgActionExecute",
                              [&] { m_toolbars->ApplyMain(layout); });
            });
    });
}

void TMainForm::LoadToolbarLayouts()
{
    Kivo::Guarded(LogSink(), "TMainForm.LoadToolbarLayouts", [&] {
        const QString fileName = TSettingsPaths::GetKivoToolbarSettingsFile();
        TSettingFile file(fileName);
        // The standard layout when there is none yet ("FirstRun" stays set until
        // a first-run dialog clears it, so it cannot decide here).
        if (!QFileInfo::exists(fileName) || !file.HasSection(QStringLiteral("MainToolbar"))) {
            // Reached when the file is missing, and also when it exists without a MainToolbar
            // section. The standard layout goes into the same file object that Load reads below,
            // so a first start and a later one end on the same path.
            m_toolbars->CreateStdLayoutForFirstRun(file);
            file.WriteFile();
        }
        m_toolbars->Load(file);
    });
}

void TMainForm::SaveToolbarLayouts()
{
    Kivo::Guarded(LogSink(), "TMainForm.SaveToolbarLayouts", [&] {
        TSettingFile file(TSettingsPaths::GetKivoToolbarSettingsFile());
        // Save only fills the file object; WriteFile has to follow to store it.
        m_toolbars->Save(file);
        file.WriteFile();
    });
}
