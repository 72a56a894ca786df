/*
 * Holds the browser window together: it builds the parts, binds commands to them, and keeps page
 * list, tabs and status bar in step. The constructor runs FormCreate; the first showing runs
 * FormShow, which loads the settings and opens the start pages; CompleteStartUp does the slower
 * work once a page has painted or a time limit has passed. Closing goes through closeEvent and
 * FormClose, and the destructor saves and takes the parts down in FormDestroy. The flags
 * m_startUpComplete, m_startPagesOpened, Closing and m_destroyed tell the methods which phase they
 * run in.
 */
#include "browser/shell/MainForm.h"

#include "ui_MainForm.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebView.h"
#include "browser/settings/LanguagePack.h"
#include "browser/settings/LanguageTranslator.h"
#include "browser/settings/ChooseLangForm.h"
#include "browser/settings/OptionsForm.h"
#include "browser/settings/OpenSitesForm.h"
#include "browser/settings/SettingsPaths.h"
#include "browser/shell/ActionRegistry.h"
#include "browser/shell/DataMenu.h"
#include "browser/shell/DataMenus.h"
#include "browser/shell/ToolbarLayout.h"
#include "browser/shell/KeyHook.h"
#include "common/GlobeAnimation.h"
#include "browser/shell/MenuBuilder.h"
#include "browser/shell/ShellCommands.h"
#include "browser/shell/HistoryStore.h"
#include "browser/shell/DocumentCommands.h"
#include "browser/pagetools/PageTools.h"
#include "browser/pagetools/LinkAndPictureTools.h"
#include "browser/shell/OpenPagesGroup.h"
#include "browser/pages/engine/EngineProfile.h"
#include "browser/shell/AddressBar.h"
#include "browser/shell/AddressInput.h"
#include "browser/shell/FastSearch.h"
#include "browser/shell/FindBar.h"
#include "browser/shell/FTPClientControl.h"
#include "browser/systools/HTTrackControl.h"
#include "browser/systools/ToolsControl.h"
#include "browser/systools/AboutForm.h"
#include "browser/systools/NetworkTools.h"
#include "browser/systools/UpdateReminder.h"
#include "Version.h"
#include "browser/systools/SystemFacts.h"
#include "browser/pages/engine/EngineVersion.h"
#include "browser/shell/HistoryCombo.h"
#include "browser/shell/SearchForm.h"
#include "browser/shell/SidePanel.h"
#include "browser/shell/SideViews.h"
#include "browser/systools/NewsFeeds.h"
#include "browser/systools/NewVersionForm.h"
#include "browser/shell/GetURLForm.h"
#include "browser/sites/AliasForm.h"
#include "browser/sites/ProxyController.h"
#include "browser/sites/UserAgent.h"
#include "browser/sites/AliasList.h"
#include "browser/shell/CaptionFlash.h"
#include "browser/shell/DesktopShortcuts.h"
#include "common/DesktopServices.h"
#include "browser/shell/ExceptionReport.h"
#include "browser/shell/StatusLog.h"
#include "browser/shell/SystemCommands.h"
#include "browser/shell/TemporaryFiles.h"
#include "browser/shell/URLBlocker.h"
#include "browser/shell/StatusArea.h"
#include "browser/sites/Autologin.h"
#include "browser/sites/Groups.h"
#include "browser/shell/GlobalHotKey.h"
#include "browser/shell/Housekeeping.h"
#include "browser/shell/TrayIcon.h"
#include "common/PrivateFolder.h"
#include "common/StartupTrace.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QStyle>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QSplitter>
#include <QScopeGuard>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <malloc.h>

const QString TMainForm::ApplicationTitle = QStringLiteral("Kivo-Browser");

namespace {
// The start-up completes at the latest this long after the first showing,
// also when the first page never paints (a failed load, scripts switched off).
constexpr int kStartUpPaintWaitMs = 4000;
// How long the desktop may take to activate a window brought to the front.
constexpr int kActivationWaitMs = 500;
}  // namespace

TMainForm::TMainForm(IWebViewFactory& factory, IDialogService& dialogs, TStartOptions start, QWidget* parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::MainForm>())
    , m_factory(factory)
    , m_dialogs(dialogs)
    , m_start(std::move(start))
{
    // The form's widgets have to exist before FormCreate, which hands them to the parts it builds.
    m_ui->setupUi(this);
    FormCreate();
}

TMainForm::~TMainForm()
{
    // Runs here, while m_ui and the child objects are still alive; the destructors of the members
    // and of the base class come afterwards.
    FormDestroy();
}

// ---------------------------------------------------------------- life cycle

void TMainForm::FormCreate()
{
    // A monotonic reading, handed to the about box later as the start tick; changes of the system
    // clock do not move it. Taken first, so the building of the window counts as running time.
    m_startTick = SystemFacts::MonotonicMs();
    // The flash, the log and its area are built before the guarded part below, whose reports go
    // through LogSink into m_statusLog. While that pointer is null, AddToLittleMemo drops what it
    // is given.
    m_captionFlash = new TCaptionFlash(this);
    m_statusLog = new TStatusLog(this);
    m_statusArea = new TStatusArea({m_ui->StatusPanel, m_ui->StatusPageControl, m_ui->StatusMemo, m_ui->MainSplitter},
                                   *m_statusLog, m_dialogs, m_settings, this);
    connect(m_statusArea, &TStatusArea::JumpToUrl, this, &TMainForm::StatusMemoJumpToUrl);
    connect(m_statusArea, &TStatusArea::StandardFontChanged, this, &TMainForm::SaveSettingsModel);

    Kivo::Guarded(LogSink(), "TMainForm.FormCreate", [&] {
        // Has to happen before LoadSettings, which runs later from FormShow and reads the
        // settings.
        TSettingsPaths::MoveSettingsFilesToNewDir([this](const QString& text) { ShowErrorBox(text); });
        Closing = false;
        m_tempFiles = std::make_unique<TTemporaryFiles>();

        m_actions = std::make_unique<TActionRegistry>(this);
        // The list gets this window as its host. It is built before the parts below because
        // several of them take the raw pointer from get() and keep working with it.
        m_browserList = std::make_unique<TBrowserList>(*this, m_factory, this);
        connect(m_browserList.get(), &TBrowserList::LastPagesChanged, this, &TMainForm::UpdateLastClosedAction);

        m_proxyController = std::make_unique<TProxyController>(
            [this](std::function<void()> done) { m_factory.RefreshProxy(std::move(done)); }, LogSink(),
            [this](const QString& text) { ShowErrorBox(text); });
        // The box works on this window's TypedURLs. LoadSettings fills that list later and then
        // calls ReloadList to bring the box in line.
        m_addressBar = new TAddressBar(TypedURLs, this);
        auto* urlLabel = new QLabel(LangText(331), this);
        urlLabel->setObjectName(QStringLiteral("URLLabel"));
        m_ui->AddressToolBar->addWidget(urlLabel);
        m_ui->AddressToolBar->addWidget(m_addressBar->Combo());
        connect(m_addressBar, &TAddressBar::EnterPressed, this, &TMainForm::URLEditKeyDown);
        // A return that reaches the line edit itself (not a key press) opens the text too.
        connect(m_addressBar->LineEdit(), &QLineEdit::returnPressed, this,
                [this] { URLEditKeyDown(Qt::NoModifier); });
        m_fastSearch = new TFastSearch(
            SearchWords, m_settings, [this](const QString& address) { return m_browserList->AddNewBrowserInstance(address); },
            LogSink(), this);
        m_ui->SidePanel->Attach(m_ui->PageSplitter, m_ui->CentralPanel);
        m_ui->SidePanel->SetGroupBody(TSidePanel::QuickSearchGroup, m_fastSearch->Group());
        // Takes a lookup instead of a page, so a search goes to the page that is active at that
        // moment.
        m_findBar = new TFindBar([this] { return m_browserList->GetActive(); }, this);
        m_ui->CentralLayout->addWidget(m_findBar);
        m_historyCombo = new THistoryCombo(this);
        // Index 0 puts the history panel above what the layout already holds, while the find bar
        // was appended below it.
        m_ui->CentralLayout->insertWidget(0, m_historyCombo->Panel());
        connect(m_historyCombo, &THistoryCombo::OpenRequested, this, [this](const QString& address) {
            Kivo::Guarded(LogSink(), "TMainForm.BrowserPathEditSelect",
                          [&] { m_browserList->AddNewBrowserInstance(address); });
        });
        // Escape in the search box gives the keyboard back to the active page; without a page the
        // focus stays where it is.
        connect(m_fastSearch, &TFastSearch::Escaped, this, [this] {
            if (IWebView* view = m_browserList->GetActive())
                view->Widget()->setFocus();
        });

        m_statusText = new QLabel(this);
        m_statusText->setObjectName(QStringLiteral("StatusTextPane"));
        // It shows page titles and addresses: never as rich text.
        m_statusText->setTextFormat(Qt::PlainText);
        m_progressBar = new QProgressBar(this);
        m_progressBar->setObjectName(QStringLiteral("ProgressBar"));
        m_progressBar->setRange(0, 100);
        m_progressBar->setMaximumWidth(120);
        m_progressBar->setTextVisible(false);
        m_datePane = new QLabel(this);
        m_datePane->setObjectName(QStringLiteral("DatePane"));
        m_ui->StatusBar->addWidget(m_statusText, 1);
        // The braces fill the parts structure by position, so their order has to match its
        // declaration. The label, the flash, the actions and the page list go in as pointers and
        // must be built by now.
        m_urlBlocker = new TURLBlocker({this, m_ui->StatusBar, m_statusText, m_captionFlash, m_actions.get(),
                                        m_browserList.get()},
                                       m_settings, m_dialogs, LogSink(), [this] { SaveSettingsModel(); });
        m_autologin = new TAutologin({this, m_actions.get(), m_browserList.get()}, Logins, m_dialogs, LogSink(),
                                     [this] { RefreshAutoLoginActions(); }, this);
        m_groups = new TGroups({this, m_browserList.get()}, Groups, m_settings, m_dialogs, LogSink(),
                               [this] { RefreshGroupActions(); }, [this] { SaveSettingsModel(); }, this);
        m_documentCommands = new TDocumentCommands({this, m_actions.get(), m_browserList.get()}, m_dialogs, LogSink(), this);
        m_ftpClients = new TFTPClientControl({this, m_actions.get(), m_ui->FTPMenu}, m_settings,
                                             LogSink(), [this] { return Closing; }, this);
        // What does not exist yet is reached through lambdas: m_sideViews is still null at this
        // point, and Desktop() makes its object on first use. The dynamic_cast gives null when the
        // factory does not implement IEngineProfile.
        m_pageTools = new TPageTools(
            {this, m_actions.get(), m_browserList.get(), &m_settings, [this] { return Closing; },
             [this] { SaveSettingsModel(); },
             [this] { m_settings.LoadFromRegistry(SearchWords, TypedURLs, Proxies, Groups, Logins); },
             dynamic_cast<IEngineProfile*>(&m_factory),
             [this]() -> THistoryStore* { return m_sideViews ? &m_sideViews->History() : nullptr; },
             [this]() -> IDesktopServices& { return Desktop(); }},
            m_dialogs, LogSink(), this);
        connect(m_browserList.get(), &TBrowserList::Updated, m_pageTools, &TPageTools::RefreshHTMLCode);
        m_sideViews = new TSideViews({this, m_ui->SidePanel, m_ui->BrowserItemsListBox, m_browserList.get(), m_actions.get()},
                                     m_settings, m_dialogs, [this]() -> IDesktopServices& { return Desktop(); },
                                     LogSink(), this);
        // A double-click on an open page (which makes it the active one) opens its page options.
        connect(&m_sideViews->OpenPages(), &TOpenPagesGroup::PageOptionsRequested, m_pageTools,
                &TPageTools::BrowserIEOptionsActionExecute);
        // Comes after the side views because it takes the address of their Favorites.
        m_linkAndPictureTools = new TLinkAndPictureTools(
            {this, m_actions.get(), m_browserList.get(), &m_settings, &m_sideViews->Favorites(),
             dynamic_cast<IEngineProfile*>(&m_factory)},
            m_dialogs, LogSink(), this);
        connect(m_pageTools, &TPageTools::PageOptionsApplied, &m_sideViews->OpenPages(),
                &TOpenPagesGroup::BrowserPopupMenuPopup);
        {
            auto* toolsMenu = m_ui->MainMenuBar->addMenu(LangText(181));
            toolsMenu->setObjectName(QStringLiteral("ToolsMenu"));
            toolsMenu->addAction(Action(QStringLiteral("ModifyToolsAction")));
            toolsMenu->addSeparator();
            m_tools = new TToolsControl({this, m_actions.get(), toolsMenu}, m_settings, m_dialogs,
                                        [this]() -> IDesktopServices& { return Desktop(); }, LogSink(), this);
            // Set after construction: the tools control stores its changes through this window,
            // which owns the lists that are saved along with the settings. The HTTrack control and
            // the update reminder below get the same callback.
            m_tools->SaveSettings = [this] { SaveSettingsModel(); };
            m_httrack = new THTTrackControl({this, m_actions.get(), [this] { return m_browserList->GetActive(); },
                                             [this](const QString& address) { OpenInNewPage(address); }},
                                            m_settings, m_dialogs, [this]() -> IDesktopServices& { return Desktop(); },
                                            LogSink(), this);
            m_httrack->SaveSettings = [this] { SaveSettingsModel(); };
            m_networkTools = new TNetworkTools(this, *m_actions, m_dialogs, LogSink(), this);
            m_updateReminder = new TUpdateReminder(this, m_settings,
                                                   [this]() -> IDesktopServices& { return Desktop(); }, LogSink(), this);
            m_updateReminder->SaveSettings = [this] { SaveSettingsModel(); };
            // Shown once an update program is found, after start-up.
            Action(QStringLiteral("WindowsUpdateAction"))->setVisible(false);
        }
        // Permanent widgets sit at the right end in the order they are added: progress, time,
        // date. The status text was added with stretch 1 and takes the room left over.
        m_ui->StatusBar->addPermanentWidget(m_progressBar);
        m_timePane = new QLabel(this);
        m_timePane->setObjectName(QStringLiteral("TimeStatusPane"));
        m_ui->StatusBar->addPermanentWidget(m_timePane);
        m_ui->StatusBar->addPermanentWidget(m_datePane);

        // Stretch 0 and 1 mean that a wider window gives the extra room to the pages while the
        // side panel keeps its width. The sizes 180 and 840 are a starting point until saved
        // values are applied.
        m_ui->PageSplitter->setStretchFactor(0, 0);
        m_ui->PageSplitter->setStretchFactor(1, 1);
        m_ui->PageSplitter->setSizes({180, 840});

        // Belongs after the parts above, because it connects commands to their methods and calls
        // into m_tools, m_pageTools and others.
        BindActions();
        Action(QStringLiteral("OpenInNewWindowAction"))->setChecked(m_settings.OpenInNewWindow);
        // No page is open yet, so there is nothing to go back to, stop or reopen. SetToolButtons
        // switches the first three later, and UpdateLastClosedAction the fourth.
        for (const char* name : {"BrowserBackAction", "BrowserNextAction", "BrowserStopAction", "OpenLastClosedAction"})
            Action(QString::fromLatin1(name))->setEnabled(false);
        setWindowTitle(ApplicationTitle);
        // Last, because it starts the clock, whose ticks use the page list and the panes made
        // above.
        FormCreateHousekeeping();
    });
}

void TMainForm::FormCreateHousekeeping()
{
    setWindowIcon(QIcon(QStringLiteral(":/icons/MainIcon.png")));
    // The address box takes the width its toolbar leaves free.
    m_addressBar->Combo()->setSizePolicy(QSizePolicy::Expanding, m_addressBar->Combo()->sizePolicy().verticalPolicy());
    m_busyGlobe = new TGlobeAnimation(this);
    m_busyGlobe->setObjectName(QStringLiteral("AniGlobeAnimate"));
    m_busyGlobe->setPalette(m_ui->AddressToolBar->palette());  // no panel of its own here
    m_ui->AddressToolBar->addWidget(m_busyGlobe);
    THousekeeping::TParts parts;
    parts.Pages = m_browserList.get();
    parts.Flash = m_captionFlash;
    parts.TimePane = m_timePane;
    parts.DatePane = m_datePane;
    // Asked at the tick instead of copied now, because Closing changes during the life of the
    // window.
    parts.Closing = [this] { return Closing; };
    parts.DateText = [this](const QDate& date) { return DatePaneText(date); };
    parts.SetGlobeRunning = [this](bool running) { running ? m_busyGlobe->Start() : m_busyGlobe->Stop(); };
    parts.ReorganizeMemory = [this] { ReorganizeMemory(); };
    // The clock runs from its construction, so the parts have to be filled in before. It keeps a
    // reference to m_settings, which means that changed options show at the next tick without a
    // new object.
    m_housekeeping = new THousekeeping(std::move(parts), m_settings, LogSink(), this);
    m_hotKey = new TGlobalHotKey(LogSink(), this);
    connect(m_hotKey, &TGlobalHotKey::Pressed, this, &TMainForm::WMHotKey);
    // This state belongs to the application and not to this window, so it also changes when the
    // program comes to the front through another of its windows.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            ApplicationEventsActivate();
    });
}

void TMainForm::BindActions()
{
    // Commands are found by name and tied to a member function of the object that does the work. A
    // new command needs an entry in the table of its class; the names have to match those in the
    // action registry.
    const TActionBinding<TMainForm> handlers[] = {
        {"CloseCurrentAction", &TMainForm::CloseCurrentActionExecute},
        {"CloseAllAction", &TMainForm::CloseAllActionExecute},
        {"MultiCloseAction", &TMainForm::MultiCloseActionExecute},
        {"OpenLastClosedAction", &TMainForm::OpenLastClosedActionExecute},
        {"ShowStatusAction", &TMainForm::ShowStatusActionExecute},
        {"ChooseKivoLangAction", &TMainForm::ChooseKivoLangActionExecute},
        {"OptionenAction", &TMainForm::OptionenActionExecute},
        {"StartToBrowseAction", &TMainForm::StartToBrowseActionExecute},
        {"DelURLListAction", &TMainForm::DelURLListActionExecute},
        {"DelSearchWordsAction", &TMainForm::DelSearchWordsActionExecute},
        {"EnableFastSearchAction", &TMainForm::EnableFastSearchActionExecute},
        {"GetURLAction", &TMainForm::GetURLActionExecute},
        {"EditAliasAction", &TMainForm::EditAliasActionExecute},
        {"BrowserSearchAction", &TMainForm::BrowserSearchActionExecute},
        {"SearchAction", &TMainForm::SearchActionExecute},
        {"CheckForNewVersionAction", &TMainForm::CheckForNewVersionActionExecute},
    };
    m_actions->Bind(this, handlers);
    const TActionBinding<TAutologin> autoLoginHandlers[] = {
        {"ModifyAutoLoginDataAction", &TAutologin::ModifyAutoLoginDataActionExecute},
        {"GetAutoLoginDataFromCurrentPageAction", &TAutologin::GetAutoLoginDataFromCurrentPageActionExecute},
        {"ExecuteAutoLoginAction", &TAutologin::ExecuteAutoLoginActionExecute},
    };
    m_actions->Bind(m_autologin, autoLoginHandlers);
    const TActionBinding<TGroups> groupHandlers[] = {
        {"ModifyGroupsAction", &TGroups::ModifyGroupsActionExecute},
        {"AddCurrentSitesToGroupAction", &TGroups::AddCurrentSitesToGroupActionExecute},
        {"AddSiteToGroupAction", &TGroups::AddSiteToGroupActionExecute},
        {"ExportGroupAction", &TGroups::ExportGroupActionExecute},
        {"ImportGroupAction", &TGroups::ImportGroupActionExecute},
    };
    m_actions->Bind(m_groups, groupHandlers);
    const TActionBinding<TDocumentCommands> documentHandlers[] = {
        {"PhotographBrowserAction", &TDocumentCommands::PhotographBrowserActionExecute},
        {"SetBrowserDesignModeAction", &TDocumentCommands::SetBrowserDesignModeActionExecute},
        {"HighlightBrowserTextAction", &TDocumentCommands::HighlightBrowserTextActionExecute},
    };
    m_actions->Bind(m_documentCommands, documentHandlers);
    const TActionBinding<TFTPClientControl> ftpHandlers[] = {
        {"CreateNewFTPClientAction", &TFTPClientControl::CreateNewFTPClientActionExecute},
        {"FTPQuickConnectAction", &TFTPClientControl::FTPQuickConnectActionExecute},
        {"CloseAllFTPClientsAction", &TFTPClientControl::CloseAllFTPClientsActionExecute},
        {"FTPConnectionManagerAction", &TFTPClientControl::FTPConnectionManagerExecute},
        {"UseInternalFTPAction", &TFTPClientControl::UseInternalFTPActionExecute},
    };
    m_actions->Bind(m_ftpClients, ftpHandlers);
    // These three parts hold their own tables and bind themselves, so their commands are not
    // listed here.
    m_pageTools->BindActions();
    m_linkAndPictureTools->BindActions();
    m_networkTools->BindActions();
    connect(Action(QStringLiteral("ModifyToolsAction")), &QAction::triggered, m_tools,
            &TToolsControl::ModifyToolsActionExecute);
    connect(Action(QStringLiteral("WindowsUpdateAction")), &QAction::triggered, m_updateReminder,
            &TUpdateReminder::WindowsUpdateActionExecute);
    // The name is captured by value because the loop's variable is gone by the time the command is
    // triggered.
    for (const QString& name : m_tools->WindowsToolNames())
        connect(Action(name), &QAction::triggered, m_tools, [this, name] { m_tools->WindowsToolExecute(name); });
    connect(Action(QStringLiteral("AboutAction")), &QAction::triggered, this, &TMainForm::AboutActionExecute);
    connect(Action(QStringLiteral("HTTrackThisPageAction")), &QAction::triggered, m_httrack,
            &THTTrackControl::HTTrackThisPageActionExecute);
    connect(Action(QStringLiteral("LocalHTTrackPagesAction")), &QAction::triggered, m_httrack,
            &THTTrackControl::LocalHTTrackPagesActionExecute);

    // Goes through close() and therefore through closeEvent, so the question before closing
    // applies here too.
    connect(Action(QStringLiteral("ShutdownAction")), &QAction::triggered, this, &QWidget::close);
    connect(Action(QStringLiteral("ManualMemReorgAction")), &QAction::triggered, this, [this] {
        Kivo::Guarded(LogSink(), "TMainForm.ManualMemReorgActionExecute", [&] { ReorganizeMemory(); });
    });
    // The flag means "down the list": the next command passes false and goes one entry up, the
    // previous command passes true and goes one entry down. ChangeActivePage wraps round at both
    // ends.
    connect(Action(QStringLiteral("NextKivoPageAction")), &QAction::triggered, this, [this] { ChangeActivePage(false); });
    connect(Action(QStringLiteral("PrevKivoPageAction")), &QAction::triggered, this, [this] { ChangeActivePage(true); });
    connect(Action(QStringLiteral("RefreshAllAction")), &QAction::triggered, this, [this] { m_browserList->RefreshAll(); });
    connect(Action(QStringLiteral("DeleteLastPagesAction")), &QAction::triggered, this,
            [this] { m_browserList->ClearLastPageArray(); });
    connect(Action(QStringLiteral("NewPageAction")), &QAction::triggered, this,
            [this] { OpenInNewPage(QStringLiteral("about:blank")); });
    // Makes a slot from a member function of IWebView. The active page is looked up when the
    // command runs, so one connection serves whichever page is in front, and without a page
    // nothing happens.
    const auto onActive = [this](void (IWebView::*operation)()) {
        return [this, operation] {
            if (IWebView* view = m_browserList->GetActive())
                (view->*operation)();
        };
    };
    connect(Action(QStringLiteral("BrowserBackAction")), &QAction::triggered, this, onActive(&IWebView::Back));
    connect(Action(QStringLiteral("BrowserNextAction")), &QAction::triggered, this, onActive(&IWebView::Forward));
    connect(Action(QStringLiteral("BrowserStopAction")), &QAction::triggered, this, onActive(&IWebView::Stop));
    connect(Action(QStringLiteral("BrowserRefreshAction")), &QAction::triggered, this, onActive(&IWebView::Reload));
    BindShellCommands();
    // A shortcut in Qt works through the widget its action belongs to. Adding the actions to the
    // window lets them react even when no visible menu or toolbar holds them.
    for (QAction* action : m_actions->All())
        addAction(action);
    const struct {
        const char* Name;
        QStyle::StandardPixmap Icon;
    } icons[] = {
        {"BrowserBackAction", QStyle::SP_ArrowBack},     {"BrowserNextAction", QStyle::SP_ArrowForward},
        {"BrowserStopAction", QStyle::SP_BrowserStop},   {"BrowserRefreshAction", QStyle::SP_BrowserReload},
        {"CloseCurrentAction", QStyle::SP_DialogCloseButton}, {"OpenLastClosedAction", QStyle::SP_DialogResetButton},
        {"ShowStatusAction", QStyle::SP_FileDialogDetailedView}, {"OpenInNewWindowAction", QStyle::SP_TitleBarNormalButton},
    };
    // The icons come from the current widget style, so they follow the look of the desktop.
    for (const auto& entry : icons)
        Action(QString::fromLatin1(entry.Name))->setIcon(style()->standardIcon(entry.Icon));
    m_ui->MainToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    BuildToolbars();

    connect(m_ui->BrowserPageControl, &QTabWidget::currentChanged, this, &TMainForm::BrowserPageControlChange);
    // The index is -1 for a double-click beside the tabs. The tab is made current first, because
    // CloseCurrentActionExecute closes the current one.
    connect(m_ui->BrowserPageControl, &QTabWidget::tabBarDoubleClicked, this, [this](int index) {
        if (!m_settings.UseTabs || index < 0)
            return;
        m_ui->BrowserPageControl->setCurrentIndex(index);
        CloseCurrentActionExecute();
    });
    // A click raises the first signal, the Enter key the second. One action may raise both; the
    // second call then selects the same page again.
    connect(m_ui->BrowserItemsListBox, &QTreeWidget::itemClicked, this, &TMainForm::SetActiveBrowserItem);
    connect(m_ui->BrowserItemsListBox, &QTreeWidget::itemActivated, this, &TMainForm::SetActiveBrowserItem);
}

// Lets a caller do the work of the first showing ahead of time. The later showEvent calls FormShow
// again, which finds its flag set and returns.
void TMainForm::PrepareShow()
{
    FormShow();
    // The settings just applied (bars, panes, splitter handles) left layout
    // requests behind; settled now, the window is laid out once, in its final
    // form, when it appears, instead of moving the page's view a second time.
    ensurePolished();
    // With a null receiver the waiting layout requests of all objects are delivered, not just
    // those of this window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QSplitter* splitter : {m_ui->MainSplitter, m_ui->PageSplitter})
        splitter->refresh();
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    FormShow();  // once: it keeps to the first showing itself
}

void TMainForm::FormShow()
{
    // The flag is set before the work starts, so a show event that arrives during the method
    // cannot begin it a second time.
    if (std::exchange(m_formShown, true))
        return;
    Kivo::Guarded(LogSink(), "TMainForm.FormShow", [&] {
        Kivo::StartupTrace::Mark("FormShow");
        DeleteAllTempFiles();
        // Comes before the geometry and the start pages, since both are decided by the loaded
        // values.
        LoadSettings();
        // The window has its final size before it first appears.
        if (m_settings.StartMaximized)
            setWindowState(windowState() | Qt::WindowMaximized);
        else if (m_settings.FormWidth > 0 && m_settings.FormHeight > 0)
            setGeometry(m_settings.FormLeft, m_settings.FormTop, m_settings.FormWidth, m_settings.FormHeight);
        m_datePane->setText(DatePaneText(QDate::currentDate()));
        m_ui->StatusPageControl->setCurrentIndex(0);
        OpenStartPages();
        if (m_browserList->Count() > 0)
            m_ui->BrowserPageControl->setCurrentIndex(m_ui->BrowserPageControl->currentIndex());
        // Counted after the load, which would otherwise overwrite the new number. It reaches the
        // file with the next save.
        ++m_settings.NumberOfStarts;
    });
    // Nothing to wait for: no page, or none that will paint (a choice is open).
    if (!m_firstPage) {
        // A zero timer fires once control is back in the event loop, so the start-up does not
        // complete inside the show event.
        QTimer::singleShot(0, this, &TMainForm::CompleteStartUp);
        return;
    }
    // The timer and the first painted frame both lead to CompleteStartUp; the earlier one does the
    // work and the later one finds it done.
    QTimer::singleShot(kStartUpPaintWaitMs, this, &TMainForm::CompleteStartUp);
}

// Remembers the first page opened during the start-up and waits for its first frame. FormShow also
// reads m_firstPage: when it is still null there, no page is on its way and the start-up completes
// without waiting.
void TMainForm::WatchFirstPage(IWebView* view)
{
    if (m_firstPage || m_startUpComplete || !view)
        return;
    m_firstPage = view;
    // The connection drops itself after the first frame, so later paints cost nothing here.
    connect(view, &IWebView::FirstFramePainted, this, &TMainForm::CompleteStartUp, Qt::SingleShotConnection);
}

void TMainForm::CompleteStartUp()
{
    // Reached from the painted frame, the time limit or the zero timer; the first to arrive wins.
    // The second flag turns away a call that comes while the window is being taken down.
    if (m_startUpComplete || m_destroyed)
        return;
    // Set before the work, because methods called from here read it: OpenSavedPage stops deferring
    // pages and ApplySettings no longer leaves out the slower steps.
    m_startUpComplete = true;
    Kivo::StartupTrace::Mark("start-up: complete");
    Kivo::Guarded(LogSink(), "TMainForm.CompleteStartUp", [&] {
        // From here on comes what FormShow left out so that the first page could appear sooner:
        // the font of the log, FTP sites, the system tools, the remaining pages, tray, hot key and
        // side views.
        m_statusArea->ApplyFont(m_settings.StatusFontName, m_settings.StatusFontSize);
        m_ftpClients->EnsureListening();
        m_ftpClients->LoadSites();
        m_tools->ApplyWindowsTools();
        m_httrack->EnableHTTrackActions();
        m_updateReminder->Start();
        Action(QStringLiteral("WindowsUpdateAction"))->setVisible(m_updateReminder->Available());
        // The other saved pages load behind the first one, which stays active.
        IWebView* active = m_browserList->GetActive();
        {
            // While the flag is set, BListAddInstance adds a page without bringing it to the
            // front. With no active page it stays off, so that the first page opened here becomes
            // the active one. The scope guard clears it on an exception too.
            m_openInBackground = active != nullptr;
            const auto restore = qScopeGuard([this] { m_openInBackground = false; });
            // The exchange empties m_deferredPages before the first page opens. SelectFirstPage
            // depends on that: it puts itself off for as long as the list holds anything.
            for (const QString& url : std::exchange(m_deferredPages, {})) {
                if (Closing)
                    break;
                OpenInNewPage(url);
            }
        }
        // Set when SelectFirstPage was called while pages were still waiting. They are open now,
        // so the call is made up for, and the session counts as restored.
        if (std::exchange(m_selectFirstPageLater, false))
            SelectFirstPage();
        // The tray and the hot key talk to the desktop: after the first frame.
        ApplyNotifySettings();
        RegisterMyHotKey();
        if (m_settings.ShowCPUInStatusBar)
            GetProcessorCount();
        m_pageTools->ReopenTools();
        m_sideViews->StartUpCompleted();
        CompleteViewStartUp();
        if (m_settings.ShowDrivesInPopup)
            m_dataMenus->RefreshDrivePopupList();
        // The dialog comes last, when the parts it changes, such as the side panel, have finished
        // their own start-up.
        if (m_settings.FirstRun)
            ShowFirstRunForm();
    });
}

void TMainForm::ShowFirstRunForm()
{
    // After the first frame, and without a loop of its own: the start page
    // paints and loads behind the dialog.
    m_dialogs.ShowFirstRun(this, [self = QPointer<TMainForm>(this)](const TFirstRunAnswer& answer) {
        // A program ending with the dialog open leaves "FirstRun" for the next start.
        if (!self || self->m_destroyed || self->Closing)
            return;
        // One answer sets two things with the opposite sense: hiding the side panel automatically
        // means it is neither pinned nor shown at the start. FirstRun is cleared here, after an
        // answer, and saved at once.
        Kivo::Guarded(self->LogSink(), "TMainForm.ShowFirstRunForm", [&] {
            self->m_settings.DisableScriptErrorWins = answer.DisableScriptErrorWins;
            self->m_sideViews->Panel().SetPinned(!answer.AutoHideSideChannel);
            self->m_settings.ShowSideChannel = !answer.AutoHideSideChannel;
            self->m_settings.FirstRun = false;
            self->SaveSettingsModel();
        });
    });
}

// Loads the model first and then brings the parts in line with it. The order matters: the lists
// before the boxes that show them, the language before the texts, and ApplySettings at the end,
// when bars and side views have taken their values.
void TMainForm::LoadSettings()
{
    Kivo::Guarded(LogSink(), "TMainForm.LoadSettings", [&] {
        m_settings.LoadFromRegistry(SearchWords, TypedURLs, Proxies, Groups, Logins);
        m_addressBar->ReloadList();
        LoadFastSearchCombo();
        QStringList languageProblems;
        // Problems are collected and logged afterwards, so a flawed language file shows up in the
        // status log without stopping the load.
        LanguagePack().UseLanguage(m_settings.UseLanguage, &languageProblems);
        for (const QString& problem : languageProblems)
            AddToLittleMemo(problem, true);
        InitializeLanguage();
        LoadToolbarLayouts();
        // FormCreate set this mark from the values before loading; the loaded one replaces it
        // here.
        Action(QStringLiteral("OpenInNewWindowAction"))->setChecked(m_settings.OpenInNewWindow);
        m_statusArea->SetVisible(m_settings.ShowStatusPageControl);
        m_sideViews->LoadSettings();
        ApplySettings();
    });
}

// Brings the running parts in line with m_settings. LoadSettings calls it before the first page
// opens, the options dialog while pages are open; the dialog passes true when the look of the tabs
// has changed, and InitializeTabState may then ask about the open pages.
void TMainForm::ApplySettings(bool askForTabs)
{
    Kivo::Guarded(LogSink(), "TMainForm.ApplySettings", [&] {
        m_historyCombo->Panel()->setVisible(m_settings.ShowHistCombo);
        ApplyProxySettings();
        if (m_settings.UseUserAgent)
            SetUserAgent();
        else
            RemoveUserAgent();
        // The FTP client is used only where it was installed with the browser.
        m_ftpClients->LoadSettings();
        m_tools->RefreshToolsActions();
        // It searches PATH: not before the first page has painted.
        if (m_startUpComplete)
            m_httrack->EnableHTTrackActions();
        m_statusLog->SetSettings({m_settings.DisableAllStatusInformation, m_settings.ExceptionBeep,
                                  m_settings.ShowLogOnException});
        m_urlBlocker->ApplySettings();
        m_sideViews->ApplySettings();
        m_dataMenus->RefreshBabelPopupList();
        m_dataMenus->RefreshAutoLoginActions();
        m_dataMenus->RefreshGroupActions();
        // Switched off, the drive entries are removed. Switched on, they are read just when the
        // menu is still empty and the start-up is over; during the start-up CompleteStartUp does
        // it.
        if (!m_settings.ShowDrivesInPopup)
            m_dataMenus->DeleteDriveActions();
        else if (m_startUpComplete && m_dataMenus->DrivesList().Actions().isEmpty())
            m_dataMenus->RefreshDrivePopupList();
        // Comes before the loop over the tab names, because it may close the pages and open
        // others, and the names are then set on the pages that remain.
        InitializeTabState(askForTabs);
        for (int i = 0; i < m_browserList->Count(); ++i)
            m_browserList->GetList(i)->SetTabName();
    });
}

// Hands the options dialog a copy of the settings and a set of callbacks, and returns while the
// dialog is still open. Changes come back as TOptionsData through the callback given to Ask, and
// m_settings is not touched by the edited fields before that.
void TMainForm::OptionenActionExecute()
{
    Kivo::Guarded(LogSink(), "TMainForm.OptionenActionExecute", [&] {
        QStringList groupNames;
        for (const TGroupData& group : Groups)
            groupNames.append(group.Name);
        TOptionsForm::TActions actions;
        actions.DeleteSearchWords = [this] { DelSearchWordsActionExecute(); };
        actions.DeleteTypedURLs = [this] { DelURLListActionExecute(); };
        actions.HotKeyUnavailable = TGlobalHotKey::UnavailableReason();
        // Made the first time the dialog opens and kept for later; it refers to the path of the
        // running program.
        if (!m_shortcuts)
            m_shortcuts = new TDesktopShortcuts(QCoreApplication::applicationFilePath(), this);
        // Called for its effect: it creates m_desktop, which the callback for the standard browser
        // uses directly.
        Desktop();
        // Translates the dialog's own places into those of TDesktopShortcuts, so the two classes
        // need not know each other. The desktop case leaves the switch and shares the last return,
        // which also gives a result for a value outside the list.
        const auto place = [](TOptionsForm::TShortcutPlace place) {
            switch (place) {
            case TOptionsForm::TShortcutPlace::StartMenu:
                return TDesktopShortcuts::TPlace::StartMenu;
            case TOptionsForm::TShortcutPlace::Autostart:
                return TDesktopShortcuts::TPlace::Autostart;
            case TOptionsForm::TShortcutPlace::Desktop:
                break;
            }
            return TDesktopShortcuts::TPlace::Desktop;
        };
        actions.ShortcutExists = [this, place](TOptionsForm::TShortcutPlace where) {
            return m_shortcuts->Exists(place(where));
        };
        actions.SetShortcut = [this, place](TOptionsForm::TShortcutPlace where, bool present) {
            // A failed change is told in the log, together with the file concerned.
            if (!m_shortcuts->Set(place(where), present))
                AddToLittleMemo(LangText(249) + QStringLiteral(" (") + m_shortcuts->FileOf(place(where)) + QLatin1Char(')'),
                                true);
        };
        actions.RegisterAsStandardBrowser = [this](std::function<void(bool)> done) {
            m_shortcuts->RegisterAsStandardBrowser(*m_desktop, std::move(done));
        };
        actions.RebuildIconCache = [this](std::function<void(bool)> done) { m_systemCommands->IconCache(std::move(done)); };
        actions.ScriptDebuggerOn = [this] { return m_systemCommands->GetScriptDebugStatus(); };
        actions.SetStandardEditor = [this] { Action(QStringLiteral("SetStandardEditorAction"))->trigger(); };
        actions.SetScriptDebugger = [this](bool on) {
            m_systemCommands->ToggleScriptDebugger(on);
            SaveSettingsModel();
        };
        TOptionsForm* form = TOptionsForm::Ask(this, m_dialogs, std::move(actions), TOptionsData::FromSettings(m_settings, Proxies),
                          groupNames, m_ftpClients->ProgramPresent(), [this](const TOptionsData& data) {
                              Kivo::Guarded(LogSink(), "TMainForm.OptionenActionExecute", [&] {
                                  // Compared before ToSettings overwrites the old values;
                                  // afterwards both sides would be equal and a changed look would
                                  // go unnoticed.
                                  const bool tabLook = data.UseTabs != m_settings.UseTabs
                                                       || data.UseTabButtons != m_settings.UseTabButtons;
                                  // From here the order is model, file, then running parts:
                                  // ApplySettings, the tray and the hot key read m_settings and
                                  // need the new values.
                                  data.ToSettings(m_settings, Proxies);
                                  SaveSettingsModel();
                                  ApplySettings(tabLook);
                                  ApplyNotifySettings();
                                  RegisterMyHotKey();
                                  if (m_settings.ShowCPUInStatusBar)
                                      GetProcessorCount();
                                  // The clock writes the date at the start of an hour. Without
                                  // this line a pane that has just stopped showing memory would
                                  // keep its last figure until then.
                                  if (!m_settings.ShowMemInStatusBar)
                                      m_datePane->setText(DatePaneText(QDate::currentDate()));
                                  RefreshRootNews();
                              });
                          });
        // Without an update program there is nothing to remind of.
        if (auto* reminder = form->findChild<QWidget*>(QStringLiteral("WindowsUpdateRememberIntervallComboBox"));
            reminder && !m_updateReminder->Available()) {
            reminder->setEnabled(false);
            reminder->setToolTip(LangText(917));
        }
    });
}

// Applies the look of the tabs. When asked to and pages are open, the user decides first: No
// leaves without changing the strip, Yes closes the pages, Ignore closes them and opens their
// addresses again in the new look.
void TMainForm::InitializeTabState(bool ask)
{
    Kivo::Guarded(LogSink(), "TMainForm.InitializeTabState", [&] {
        QStringList reopen;
        if (ask && m_browserList->Count() > 0) {
            const auto answer = ShowDialogBox(LangText(264) + LangText(265) + LangText(266), TDialogType::Question,
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Ignore);
            if (answer == QMessageBox::No)
                return;
            if (answer == QMessageBox::Ignore) {
                // The addresses are read before CloseAll, since the views they come from are gone
                // afterwards.
                for (int i = 0; i < m_browserList->Count(); ++i)
                    reopen.append(m_browserList->GetList(i)->WebBrowser()->Url().toString());
            }
            if (answer == QMessageBox::Ignore || answer == QMessageBox::Yes)
                m_browserList->CloseAll();
        }
        // Tabs (0) are the tab widget's own look; buttons (1) and flat buttons
        // (2) become its flat document look. Without tabs the strip is hidden and
        // each page's tab keeps the visibility it was made with.
        QTabWidget* tabs = m_ui->BrowserPageControl;
        // For example, tabs on with UseTabButtons 0 gives the normal frame, with 1 or 2 the flat
        // one. With tabs off the flat look is used as well, and the next line hides the strip.
        tabs->setDocumentMode(!m_settings.UseTabs || m_settings.UseTabButtons != 0);
        tabs->tabBar()->setVisible(m_settings.UseTabs);
        if (m_settings.UseTabs) {
            for (int i = 0; i < tabs->count(); ++i)
                tabs->setTabVisible(i, true);
        }
        for (const QString& address : reopen)
            OpenInNewPage(address);
    });
}

void TMainForm::InitializeLanguage()
{
    Kivo::Guarded(LogSink(), "TMainForm.InitializeLanguage", [&] {
        TLanguageTranslator::InstallLanguage();
        const QString code = TLanguageTranslator::EngineLanguageCode(LanguagePack().LanguageCode());
        // A language without a code for the engine leaves the engine and m_acceptLanguage at their
        // previous value.
        if (!code.isEmpty()) {
            m_factory.SetAcceptLanguage(code);
            m_acceptLanguage = code;
        }
    });
}

// Offers the built-in language ahead of the packs found. The choice arrives in a callback after
// this method has returned, which is why that callback has a guard of its own.
void TMainForm::ChooseKivoLangActionExecute()
{
    Kivo::Guarded(LogSink(), "TMainForm.ChooseKivoLangActionExecute", [&] {
        const QStringList languages = QStringList{TLanguagePack::BuiltInName} + TLanguagePack::AvailableLanguages();
        TChooseLangForm::Ask(this, languages, m_settings.UseLanguage, [this](const QString& language) {
            Kivo::Guarded(LogSink(), "TMainForm.ChooseKivoLangActionExecute", [&] { ChangeLanguage(language); });
        });
    });
}

// Loads the new language into a local pack and replaces the shared one after it has succeeded, so
// a failed load shows an error and leaves texts and settings as they were.
bool TMainForm::ChangeLanguage(const QString& language)
{
    TLanguagePack pack;
    // The built-in name is compared without regard to case and needs no file: the freshly made
    // pack is used as it is.
    if (language.compare(TLanguagePack::BuiltInName, Qt::CaseInsensitive) != 0) {
        const QString fileName = TLanguagePack::PackFileName(language);
        QStringList problems;
        // The name is checked first, and the && keeps a name that is not plain from reaching the
        // file loader at all.
        const bool loaded = TLanguagePack::IsPlainName(language) && pack.LoadLanguageFile(fileName, &problems);
        for (const QString& problem : problems)
            AddToLittleMemo(problem, true);
        if (!loaded) {
            ShowDialogBox(LanguagePack().Format(340, {fileName}), TDialogType::Error, QMessageBox::Ok);
            return false;
        }
    }
    // Replaced before InitializeLanguage, which reads the language code from the shared pack.
    LanguagePack() = pack;
    m_settings.UseLanguage = language;
    InitializeLanguage();
    // The caption of the page list; the bare program title holds no text of the pack.
    if (windowTitle() != ApplicationTitle)
        m_browserList->Update(m_browserList->GetActive());
    return true;
}

void TMainForm::changeEvent(QEvent* event)
{
    // Change events can reach the window while it is still being built; without the registry the
    // parts used below do not exist yet.
    if (event->type() == QEvent::LanguageChange && m_actions) {
        Kivo::Guarded(LogSink(), "TMainForm.InitializeLanguage", [&] {
            // The form's own texts come first. It sets the captions known to the form file, and
            // the calls after it put the texts of the language pack in their place; the other way
            // round those would be lost.
            m_ui->retranslateUi(this);
            m_actions->ApplyTexts();
            m_menuBuilder->ApplyTexts();
            m_ftpClients->SetAllFTPClientsAction();
            m_urlBlocker->ApplyTexts();
            if (auto* urlLabel = findChild<QLabel*>(QStringLiteral("URLLabel")))
                urlLabel->setText(LangText(331));
            m_fastSearch->ApplyTexts();
            m_tools->ApplyTexts();
            if (auto* historyLabel = findChild<QLabel*>(QStringLiteral("HistoryLabel")))
                historyLabel->setText(LangText(527));
            if (!m_settings.ShowMemInStatusBar)
                m_datePane->setText(DatePaneText(QDate::currentDate()));
            if (m_trayIcon)
                m_trayIcon->ApplyTexts();
            UpdateLastClosedAction();
            for (int i = 0; i < m_browserList->Count(); ++i)
                m_browserList->GetList(i)->SetTabName();
        });
    }
    if (event->type() == QEvent::WindowStateChange && m_housekeeping) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        // Old and new state are compared so that just a change of the minimized bit counts:
        // maximizing a normal window calls neither method, minimizing a maximized one calls the
        // first.
        if (isMinimized() && !(change->oldState() & Qt::WindowMinimized))
            ApplicationEventsMinimize();
        else if (!isMinimized() && (change->oldState() & Qt::WindowMinimized))
            ApplicationEventsRestore();
    }
    QMainWindow::changeEvent(event);
}

// Gathers what lives in the widgets, such as bars, side views and the window's place, into
// m_settings and then writes the file. The result stays false unless the last step was reached and
// succeeded; FormDestroy uses that to decide about the log file.
bool TMainForm::SaveSettings()
{
    bool saved = false;
    Kivo::Guarded(LogSink(), "TMainForm.SaveSettings", [&] {
        m_settings.OpenInNewWindow = Action(QStringLiteral("OpenInNewWindowAction"))->isChecked();
        m_settings.ShowStatusPageControl = m_statusArea->IsShown();
        m_sideViews->SaveSettings();
        SaveToolbarLayouts();
        // A maximized window would store the size of the screen as its normal size. The values
        // from before are kept instead, so the window can later return to them.
        if (!isMaximized()) {
            m_settings.FormLeft = x();
            m_settings.FormTop = y();
            m_settings.FormWidth = width();
            m_settings.FormHeight = height();
        }
        saved = SaveSettingsModel();
    });
    return saved;
}

bool TMainForm::SaveSettingsModel()
{
    // Writes the model as it stands, together with the five lists this window owns, and does not
    // read the widgets; that is the part of SaveSettings.
    return m_settings.SaveToINI(SearchWords, TypedURLs, Proxies, Groups, Logins);
}

// Opens the address given at the program's start and then what RestoreOpenSites asks for: 0 a home
// page, 1 and 4 the saved pages, 3 a blank page, 5 a group. With 2 nothing is added, and the
// window may stay without a page.
void TMainForm::OpenStartPages()
{
    if (!m_start.Address.isEmpty() && !RefuseScriptFromOutside(m_start.Address))
        m_browserList->AddNewBrowserInstance(m_start.Address);
    switch (m_settings.RestoreOpenSites) {
    case 0:
        if (IWebView* view = m_browserList->AddNewBrowserInstance(QString()))
            view->GoHome(QUrl(QStringLiteral("about:blank")));
        break;
    case 1:
    case 4:
        // Ends in SelectFirstPage, with 4 once the choice dialog has closed.
        m_settings.RestoreURLs();
        // Leaves before the flag below is set, because the saved pages are not open yet;
        // SelectFirstPage sets it for these two cases and adds the blank page if none came.
        return;
    case 3:
        m_browserList->AddNewBrowserInstance(QStringLiteral("about:blank"));
        break;
    case 5:
        OpenStartUpGroup(m_settings.StartUpGroup);
        break;
    default:
        break;
    }
    m_startPagesOpened = true;
    // Covers a group that opened nothing: except with 2, the window ends up asking for at least a
    // blank page.
    if (m_browserList->Count() == 0 && m_settings.RestoreOpenSites != 2)
        m_browserList->AddNewBrowserInstance(QStringLiteral("about:blank"));
}

// ---------------------------------------------------------------- settings model

void TMainForm::ExportToFile()
{
    // Until the start pages are open, an export would replace the stored list of pages with one
    // that is still incomplete.
    if (m_startPagesOpened)
        m_settings.ExportToFile();
}

QList<QAction*> TMainForm::ShortCutActions() const
{
    QList<QAction*> actions = m_actions ? m_actions->All() : QList<QAction*>();
    // Sorted by object name, so the result does not depend on the order in which the registry
    // holds the commands.
    std::sort(actions.begin(), actions.end(),
              [](const QAction* a, const QAction* b) { return a->objectName() < b->objectName(); });
    return actions;
}

QList<TSavedPage> TMainForm::OpenPages() const
{
    QList<TSavedPage> pages;
    for (int i = 0; i < m_browserList->Count(); ++i) {
        if (const IWebView* view = m_browserList->GetList(i)->WebBrowser())
            pages.append({view->Title(), view->Url().toString()});
    }
    return pages;
}

// True means the page was taken, though not necessarily opened. With three saved pages and none
// open, the first opens at once and the other two wait in m_deferredPages for CompleteStartUp. If
// the program was started with an address, that page is the first and all three wait.
bool TMainForm::OpenSavedPage(const QString& url)
{
    // Before the first page is on screen, only the first one opens.
    if (!m_startUpComplete && m_browserList->Count() > 0) {
        m_deferredPages.append(url);
        return true;
    }
    return OpenInNewPage(url) != nullptr;
}

// Ends the restoring of saved pages. While some are still waiting it leaves a note in
// m_selectFirstPageLater, and CompleteStartUp calls it again once they are open.
void TMainForm::SelectFirstPage()
{
    // The saved pages count as open (and may be stored) only once all are.
    if (!m_deferredPages.isEmpty()) {
        m_selectFirstPageLater = true;
        return;
    }
    m_startPagesOpened = true;
    if (m_browserList->Count() == 0)
        m_browserList->AddNewBrowserInstance(QStringLiteral("about:blank"));
    if (m_browserList->Count() > 0)
        m_browserList->SetSelectedBrowserInstance(m_browserList->GetList(0)->WebBrowser());
}

void TMainForm::ChooseSavedPages(const QStringList& lines, const QString& captionSuffix, TChoiceDone done)
{
    TOpenSitesForm::Ask(this, lines, captionSuffix, std::move(done));
}

void TMainForm::LogError(const QString& line)
{
    // A failed save while closing has no window left to tell it: the log (and
    // the log file written at the end) keeps it.
    if (Closing && m_statusLog)
        m_statusLog->AddAtShutdown(line, true);
    else
        AddToLittleMemo(line, true);
}

void TMainForm::ShowErrorBox(const QString& text)
{
    ShowDialogBox(text, TDialogType::Error, QMessageBox::Ok);
}

// Opens the address on a page of its own, whatever the user's choice. The command is ticked for
// the length of the call, so OpenInNewWindowChecked answers true, and is then put back; the
// blocker keeps handlers of its signals from seeing the change.
IWebView* TMainForm::OpenInNewPage(const QString& address)
{
    QAction* inNewWindow = Action(QStringLiteral("OpenInNewWindowAction"));
    const QSignalBlocker quiet(inNewWindow);
    const bool wasChecked = inNewWindow->isChecked();
    inNewWindow->setChecked(true);
    IWebView* view = m_browserList->AddNewBrowserInstance(address);
    inNewWindow->setChecked(wasChecked);
    return view;
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // The question is skipped when CloseWithoutAsking set the flag. Ignoring the event keeps the
    // window open, and nothing has been changed up to that point.
    if (!m_closeWithoutAsking && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    Q_EMIT Closed();
}

bool TMainForm::FormCloseQuery()
{
    // Closing is allowed unless the user is asked and gives an answer other than Yes.
    bool canClose = true;
    Kivo::Guarded(LogSink(), "TMainForm.FormCloseQuery", [&] {
        if (m_settings.AskForClose)
            canClose = ShowDialogBox(LangText(209), TDialogType::Question, QMessageBox::Yes | QMessageBox::No)
                       == QMessageBox::Yes;
    });
    return canClose;
}

void TMainForm::FormClose()
{
    Kivo::Guarded(LogSink(), "TMainForm.FormClose", [&] {
        CloseViewCommands();
        // From here on the clock's ticks, handed-over addresses and resize handling turn back at
        // their first check.
        Closing = true;
        m_statusLog->SetClosing();
    });
}

void TMainForm::FormDestroy()
{
    if (m_destroyed)
        return;
    // Set before the work begins: closing the pages calls back into this window, and the methods
    // for history, blocking and menus use this flag to turn such calls away.
    m_destroyed = true;
    // The stamp first: it names the log file also when a later step fails.
    QString stamp;
    // This runs from the destructor, where an exception that got out would end the program, so the
    // steps share one try block.
    try {
        stamp = TStatusLog::LogFileStamp(QDateTime::currentDateTime());
        // Repeated for a window that is destroyed without having been closed first.
        Closing = true;
        m_statusLog->SetClosing();
        if (m_ftpClients)
            m_ftpClients->DeleteAllFTPClients();
        DeleteAllTempFiles();
        m_proxyController->RestoreAtExit();
        RemoveUserAgent();
        m_pageTools->CloseAll();
        m_linkAndPictureTools->CloseAll();
        // A save that failed now has no one to tell but the log: the log
        // file is then written too.
        const bool saved = SaveSettings();
        // The ticks stop before the pages are closed below, because a tick walks through the page
        // list.
        m_housekeeping->StopTimer();
        m_hotKey->Unregister();
        if (m_trayIcon)
            m_trayIcon->SetShown(false);
        // Written after the save, so that a message about a failed save is in the file. Without a
        // failure the user's SaveLog setting decides.
        if (m_settings.SaveLog || !saved)
            SaveLogAsTXT(LogFolder() + QLatin1Char('/') + TStatusLog::LogFileName(stamp));
        m_browserList->CloseAll();
        m_dataMenus->CleanActions();
        m_tempFiles.reset();
    } catch (...) {
        // One failed step skips the steps after it, but the log is still written under the name
        // made from the stamp. The inner catch keeps a second failure from leaving the destructor.
        LogError(Kivo::ExceptionLine("TMainForm.FormDestroy", Kivo::CurrentExceptionMessage()));
        try {
            m_statusLog->SaveToFile(LogFolder() + QLatin1Char('/') + TStatusLog::LogFileName(stamp));
        } catch (...) {
        }
    }
    // Pages must go before the window's widgets they live in.
    m_browserList.reset();
}

void TMainForm::CloseWithoutAsking()
{
    // close() still goes through closeEvent, so FormClose and the Closed signal happen as usual;
    // just the question is left out.
    m_closeWithoutAsking = true;
    close();
}

// ---------------------------------------------------------------- status log

Kivo::TLogSink TMainForm::LogSink()
{
    // The function keeps a pointer to this window and looks up m_statusLog when it is called, so
    // it can be handed out early but must not be used after the window is gone.
    return [this](const QString& message, bool error) { AddToLittleMemo(message, error); };
}

void TMainForm::AddToLittleMemo(const QString& message, bool error)
{
    if (!m_statusLog)
        return;
    // Handled on its own instead of through Guarded: Guarded is given LogSink, which leads back to
    // this method, and a failing log could then call itself over and over.
    try {
        m_statusLog->Add(message, error);
    } catch (...) {
        if (m_settings.ExceptionBeep) {
            QApplication::beep();
            QApplication::beep();
        }
        ShowDialogBox(QStringLiteral("Exception - TMainForm.AddToLittleMemo: \n") + Kivo::CurrentExceptionMessage(),
                      TDialogType::Error, QMessageBox::Ok);
    }
}

QString TMainForm::LogFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                           + QStringLiteral("/Larkwood/KivoBrowser");
    Kivo::EnsurePrivateFolder(folder);
    return folder;
}

bool TMainForm::SaveLogAsTXT(const QString& fileName)
{
    return m_statusArea->SaveLogAsTXT(fileName);
}

bool TMainForm::IsStatusPanelShown() const
{
    return m_statusArea->IsShown();
}

void TMainForm::ShowStatusActionExecute()
{
    Kivo::Guarded(LogSink(), "TMainForm.ShowStatusActionExecute",
                  [&] {
                      m_statusArea->Toggle();
                  });
}

void TMainForm::StatusMemoJumpToUrl(const QString& address)
{
    Kivo::Guarded(LogSink(), "TMainForm.StatusMemoJumpToURL",
                  [&] { m_browserList->AddNewBrowserInstance(address); });
}

// Tag 0 opens the font choice; other tags make the current font of the log the standard one.
void TMainForm::SchriftartStatusPopupMenuItemClick(int tag)
{
    Kivo::Guarded(LogSink(), "TMainForm.Schriftart1Click", [&] {
        if (tag == 0)
            m_statusArea->ChooseFont();
        else
            m_statusArea->SetFontAsStandard();
    });
}

void TMainForm::AlsTXTDateispeichern1Click()
{
    Kivo::Guarded(LogSink(), "TMainForm.AlsTXTDateiSpeichern1Click", [&] { m_statusArea->SaveFromDialog(); });
}

QMessageBox::StandardButton TMainForm::ShowDialogBox(const QString& text, TDialogType type,
                                                     QMessageBox::StandardButtons buttons)
{
    return m_dialogs.ShowDialogBox(this, ApplicationTitle, text, type, buttons);
}

// remember works in both directions: when it is already set, the default answer is given without a
// box; otherwise the dialog can set it for the next call. An empty caption is replaced by the
// program's title.
QMessageBox::StandardButton TMainForm::AskWithRemember(const QString& caption, const QString& text, TDialogType type,
                                                       QMessageBox::StandardButtons buttons,
                                                       QMessageBox::StandardButton defaultAnswer, bool& remember)
{
    if (remember)
        return defaultAnswer;
    return m_dialogs.AskWithRemember(this, caption.isEmpty() ? ApplicationTitle : caption, text, type, buttons,
                                     defaultAnswer, remember);
}

// Qt counts the days from Monday as 1 to Sunday as 7, and the remainder by 7 moves Sunday to the
// front: Sunday gives 210, Monday 211 and Saturday 216.
QString TMainForm::DatePaneText(const QDate& date) const
{
    // Texts 210 to 216: Sunday to Saturday.
    return LangText(210 + date.dayOfWeek() % 7) + QStringLiteral(", ") + LangText(208) + QLatin1Char(' ')
           + date.toString(QStringLiteral("dd.MM.yyyy"));
}

// ---------------------------------------------------------------- hand-over

void TMainForm::QueueOpenURL(const QString& text)
{
    const QString address = text.trimmed();
    if (address.isEmpty())
        return;
    m_pendingOpenURLs.append(address);
    // The first entry starts the timer; while more are waiting, WMOpenURL sets the next one
    // itself. Starting one for each entry would open pages faster than one per turn.
    if (m_pendingOpenURLs.size() == 1)
        QTimer::singleShot(0, this, &TMainForm::WMOpenURL);
}

bool TMainForm::RefuseScriptFromOutside(const QString& address)
{
    // True means the address was refused and the caller must not open it. The address given at the
    // program's start and those from QueueOpenURL both pass through here.
    if (!IsScriptAddress(address))
        return false;
    // Logged, never run: it would act in the open page with that page's rights.
    constexpr qsizetype kShownLength = 200;
    AddToLittleMemo(LanguagePack().Format(693, {address.left(kShownLength)}), true);
    return true;
}

void TMainForm::WMOpenURL()
{
    // One page per turn of the event loop: with many addresses handed over at
    // once, the later starts are answered between the pages.
    Kivo::Guarded(LogSink(), "TMainForm.WMOpenURL", [&] {
        if (m_pendingOpenURLs.isEmpty() || Closing)
            return;
        // Taken out of the list before it is opened, so an address that fails is not tried again
        // on the next turn.
        const QString address = m_pendingOpenURLs.takeFirst();
        if (!RefuseScriptFromOutside(address))
            m_browserList->AddNewBrowserInstance(address);
        // The window is brought forward once, after the last address, and not again for each page.
        if (m_pendingOpenURLs.isEmpty())
            BringAppToFront();
    });
    // Placed outside the guarded part, so the rest of the list still gets its turn after a failed
    // page. When the window is closing, the waiting addresses are dropped.
    if (!m_pendingOpenURLs.isEmpty() && !Closing)
        QTimer::singleShot(0, this, &TMainForm::WMOpenURL);
    else
        m_pendingOpenURLs.clear();
}

// ---------------------------------------------------------------- housekeeping, tray and foreground

void TMainForm::ClockTimerTimer()
{
    m_housekeeping->ClockTimerTimer();
}

int TMainForm::GetProcessorCount()
{
    // The answer is 1 unless the reader supplies another number.
    int count = 1;
    Kivo::Guarded(LogSink(), "TMainForm.GetProcessorCount",
                  [&] { count = m_housekeeping->ProcessorReader().GetProcessorCount(); });
    return count;
}

// malloc_trim is a glibc call that gives free heap memory back to the system; the argument 0 asks
// it to keep no spare room at the top of the heap. The clock calls this hourly when MemMan is 3,
// and a menu command calls it directly.
void TMainForm::ReorganizeMemory()
{
    // The browser process only: the engine's processes manage their own memory.
    Kivo::Guarded(LogSink(), "TMainForm.ReorganizeMemory", [] { ::malloc_trim(0); });
}

void TMainForm::ApplyNotifySettings()
{
    Kivo::Guarded(LogSink(), "TMainForm.ApplyNotifySettings", [&] {
        // The icon is made the first time it is wanted; after that it is shown or hidden, so its
        // connections are made once.
        if (m_settings.UseNotify && !m_trayIcon) {
            m_trayIcon = new TTrayIcon(windowIcon(), ApplicationTitle, Action(QStringLiteral("ShutdownAction")), this);
            connect(m_trayIcon, &TTrayIcon::RestoreRequested, this, &TMainForm::BringAppToFront);
        }
        if (m_trayIcon)
            m_trayIcon->SetShown(m_settings.UseNotify);
        // Without the icon a window hidden into the tray would be unreachable.
        if (!m_settings.UseNotify && !isVisible() && m_formShown && !Closing)
            ForceForegroundWindow(this);
    });
}

void TMainForm::RegisterMyHotKey()
{
    Kivo::Guarded(LogSink(), "TMainForm.RegisterMyHotKey", [&] {
        // The old key is given up first. A changed key then replaces it, and a hot key that was
        // switched off leaves none behind.
        m_hotKey->Unregister();
        if (m_settings.HotKeyEnabled)
            m_hotKey->Register(m_settings.HotKey);
    });
}

void TMainForm::WMHotKey(int id)
{
    Kivo::Guarded(LogSink(), "TMainForm.WMHotKey", [&] {
        // An id of 0 is turned away by itself, so it cannot count as a match even if no key is
        // registered and Id() gives 0 too.
        if (id != 0 && id == m_hotKey->Id())
            BringAppToFront();
    });
}

void TMainForm::ApplicationEventsMinimize()
{
    Kivo::Guarded(LogSink(), "TMainForm.ApplicationEventsMinimize", [&] {
        // Into the tray only when there is one to come back from.
        if (Closing || !m_settings.UseNotify || !m_trayIcon || !m_trayIcon->IsShown() || !TTrayIcon::IsAvailable())
            return;
        // Hiding waits for the next turn of the event loop, because the change of state is still
        // being handled here. The state is tested again then: the window may have been restored,
        // or the icon taken away, in the meantime.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized() && m_trayIcon && m_trayIcon->IsShown())
                hide();
        });
    });
}

void TMainForm::ApplicationEventsRestore()
{
    Kivo::Guarded(LogSink(), "TMainForm.ApplicationEventsRestore", [&] {
        // Focus goes to the sheet of the current tab, since the widget that had it before
        // minimizing may no longer have it.
        if (QWidget* sheet = m_ui->BrowserPageControl->currentWidget())
            sheet->setFocus();
    });
}

void TMainForm::ApplicationEventsActivate()
{
    // A failure to move the focus is dropped without an entry in the log; the page can still be
    // clicked.
    try {
        if (Closing || !m_browserList)
            return;
        if (IWebView* view = m_browserList->GetActive())
            view->Widget()->setFocus();
    } catch (...) {
    }
}

void TMainForm::BringAppToFront()
{
    Kivo::Guarded(LogSink(), "TMainForm.BringAppToFront", [&] { ForceForegroundWindow(this); });
}

// The result is the state right after the request and can be false for a window that becomes
// active a moment later. A null window does nothing and gives false.
bool TMainForm::ForceForegroundWindow(QWidget* window)
{
    bool active = false;
    Kivo::Guarded(LogSink(), "TMainForm.ForceForegroundWindow", [&] {
        if (!window)
            return;
        // Out of the tray and out of the minimized state; a maximized window stays maximized.
        if (window->isMinimized())
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        if (!window->isVisible())
            window->show();
        window->raise();
        window->activateWindow();
        active = window->isActiveWindow();
        // The desktop may refuse the focus (activation arrives a little later
        // on X11): then ask for the user's attention instead.
        if (!active) {
            // The window is the timer's context object, so the callback is cancelled if the window
            // is destroyed during the wait. If it has become active by then, no alert is raised.
            QTimer::singleShot(kActivationWaitMs, window, [window] {
                if (!window->isActiveWindow())
                    QApplication::alert(window);
            });
        }
    });
    return active;
}

int TMainForm::SidePanelOpenWidth() const
{
    // A saved width under 130 is raised to 130, so the panel cannot open too narrow to use.
    return std::max(130, m_settings.LeftPanelSize);
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TMainForm::FormResize()
{
    // The window can be resized before FormCreate has built its parts; the address bar serves as
    // the sign that they exist.
    if (Closing || !m_addressBar)
        return;
    // The window can not become narrower than the open side panel plus 21 pixels: a saved width of
    // 180 gives 201, one of 100 gives 151.
    Kivo::Guarded(LogSink(), "TMainForm.FormResize", [&] { setMinimumWidth(SidePanelOpenWidth() + 21); });
}

// ---------------------------------------------------------------- temporary files

QString TMainForm::GetTemporaryFileName()
{
    // Gives an empty name before the object is made and after FormDestroy has let it go, so
    // callers have to expect one.
    return m_tempFiles ? m_tempFiles->GetTemporaryFileName() : QString();
}

void TMainForm::DeleteAllTempFiles()
{
    if (m_tempFiles)
        m_tempFiles->DeleteAllTempFiles();
}

// ---------------------------------------------------------------- pages

QAction* TMainForm::Action(const QString& name) const
{
    return m_actions->Action(name);
}

bool TMainForm::OpenInNewWindowChecked() const
{
    return Action(QStringLiteral("OpenInNewWindowAction"))->isChecked();
}

QTabWidget* TMainForm::BrowserPageControl()
{
    return m_ui->BrowserPageControl;
}

QTreeWidget* TMainForm::BrowserItemsListBox()
{
    return m_ui->BrowserItemsListBox;
}

// Adds the list entry for a new page and, unless pages open in the background, brings it to the
// front. During the start-up the page is also offered to WatchFirstPage.
void TMainForm::BListAddInstance(IWebView* view, const QString& address, TBrowserClass*)
{
    Kivo::Guarded(LogSink(), "TMainForm.BListAddInstance", [&] {
        ++m_pagesOpened;
        // A negative index means the view has no entry yet; a view that is already listed gets no
        // second one.
        if (m_browserList->GetBrowserPageControlIndex(view) >= 0)
            return;
        if (!m_startUpComplete)
            WatchFirstPage(view);
        auto* item = new QTreeWidgetItem(QStringList{address});
        // The entry carries its view, and TBrowserList::ViewOfNode reads it back; the selection
        // code relies on this instead of on the text, which can be the same for two pages.
        item->setData(0, Qt::UserRole, TBrowserList::NodeData(view));
        m_ui->BrowserItemsListBox->addTopLevelItem(item);
        if (m_openInBackground) {
            // The page in front stays in front, so the list is updated for that page and not for
            // the new one.
            m_browserList->Update(m_browserList->GetActive());
            return;
        }
        m_ui->BrowserItemsListBox->setCurrentItem(item);
        // Without the blocker, changing the tab would run BrowserPageControlChange while the page
        // is still being added. The row of the entry is used as the tab's index, so entries and
        // tabs have to keep the same order.
        const QSignalBlocker quiet(m_ui->BrowserPageControl);
        m_ui->BrowserPageControl->setCurrentIndex(m_ui->BrowserItemsListBox->indexOfTopLevelItem(item));
        m_browserList->Update(view);
    });
}

void TMainForm::BListDeleteInstance(IWebView* view, const QString&, QWidget* tabSheet)
{
    Kivo::Guarded(LogSink(), "TMainForm.BListDeleteInstance", [&] {
        // takeTopLevelItem removes the entry from the tree and leaves its ownership to the caller,
        // hence the delete. A view without an entry is skipped.
        const int index = m_browserList->GetBrowserPageControlIndex(view);
        if (index >= 0)
            delete m_ui->BrowserItemsListBox->takeTopLevelItem(index);
        // Removing a tab makes another one current. The blocker keeps that from selecting a new
        // page in the middle of the removal.
        const QSignalBlocker quiet(m_ui->BrowserPageControl);
        const int tab = m_ui->BrowserPageControl->indexOf(tabSheet);
        if (tab >= 0)
            m_ui->BrowserPageControl->removeTab(tab);
        UpdateLastClosedAction();
    });
}

// Follows a click on a tab: it finds the page by its sheet and selects its entry in the list, and
// SetActiveBrowserItem does the rest. With tabs switched off the list alone decides.
void TMainForm::BrowserPageControlChange(int index)
{
    Kivo::Guarded(LogSink(), "TMainForm.BrowserPageControlChange",
                  [&] {
                      if (!m_settings.UseTabs || index < 0)
                          return;
                      QWidget* sheet = m_ui->BrowserPageControl->widget(index);
                      for (int i = 0; i < m_browserList->Count(); ++i) {
                          TBrowserClass* page = m_browserList->GetList(i);
                          if (page->TabSheet() != sheet)
                              continue;
                          QTreeWidgetItem* item = m_ui->BrowserItemsListBox->topLevelItem(
                              m_browserList->GetBrowserPageControlIndex(page->WebBrowser()));
                          // Does nothing when the entry is already current, which stops tabs and
                          // list from setting each other off in a circle.
                          if (item && m_ui->BrowserItemsListBox->currentItem() != item) {
                              m_ui->BrowserItemsListBox->setCurrentItem(item);
                              SetActiveBrowserItem();
                          }
                          return;
                      }
                  });
}

// The common end of the ways to select a page. The current entry of the list decides; the tab, the
// order of use, the display and the focus are brought in line with it, so callers set the entry
// first and then call this.
void TMainForm::SetActiveBrowserItem()
{
    Kivo::Guarded(LogSink(), "TMainForm.SetActiveBrowserItem", [&] {
        IWebView* view = TBrowserList::ViewOfNode(m_ui->BrowserItemsListBox->currentItem());
        if (!view)
            return;
        const int index = m_browserList->GetBrowserPageControlIndex(view);
        {
            const QSignalBlocker quiet(m_ui->BrowserPageControl);
            m_ui->BrowserPageControl->setCurrentIndex(index);
        }
        m_browserList->OrderAdd(view);
        m_browserList->Update(view);
        view->Widget()->setFocus();
    });
}

void TMainForm::ChangeActivePage(bool down)
{
    Kivo::Guarded(LogSink(), "TMainForm.ChangeActivePage", [&] {
        const int count = m_ui->BrowserItemsListBox->topLevelItemCount();
        if (count == 0)
            return;
        const int current = m_ui->BrowserItemsListBox->indexOfTopLevelItem(m_ui->BrowserItemsListBox->currentItem());
        // Wraps at both ends, and adding count keeps the number from going negative. With three
        // pages, up from entry 0 gives (0 - 1 + 3) % 3 = 2, and down from entry 2 gives (2 + 1 +
        // 3) % 3 = 0.
        const int next = ((current < 0 ? 0 : current) + (down ? 1 : -1) + count) % count;
        m_ui->BrowserItemsListBox->setCurrentItem(m_ui->BrowserItemsListBox->topLevelItem(next));
        SetActiveBrowserItem();
    });
}

void TMainForm::CloseCurrentActionExecute()
{
    Kivo::Guarded(LogSink(), "TMainForm.CloseCurrentActionExecute",
                  [&] {
                      const int index = m_ui->BrowserPageControl->currentIndex();
                      // The tab's index is used as the index in the page list, so it is checked
                      // against both ends first; without a tab it is -1.
                      if (index >= 0 && index < m_browserList->Count())
                          m_browserList->DeleteSelectedBrowserInstance(index);
                  });
}

void TMainForm::CloseAllActionExecute()
{
    Kivo::Guarded(LogSink(), "TMainForm.CloseAllActionExecute", [&] {
        // With one page or none there is nothing to ask about; a single page is closed with the
        // command for the current one.
        if (m_browserList->Count() <= 1)
            return;
        if (ShowDialogBox(LangText(332), TDialogType::Question,
                          QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes)
            m_browserList->CloseAll();
    });
}

void TMainForm::MultiCloseActionExecute()
{
    Kivo::Guarded(LogSink(), "TMainForm.MultiCloseActionExecute", [&] {
        QTreeWidget* tree = m_ui->BrowserItemsListBox;
        QStringList entries;
        // Guarded pointers, because pages can close while the dialog is open; such a view reads as
        // null afterwards.
        QList<QPointer<IWebView>> views;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            entries.append(tree->topLevelItem(i)->text(0));
            views.append(TBrowserList::ViewOfNode(tree->topLevelItem(i)));
        }
        const auto checked = m_dialogs.SelectEntries(this, LangText(232), entries);
        if (!checked)
            return;
        for (const int entry : *checked) {
            const QPointer<IWebView>& view = views.value(entry);
            // The index is looked up again for each page, since an earlier deletion moves the
            // later ones down. Deleting by the rows of the dialog would hit the wrong pages: after
            // row 1 is gone, the old row 2 is row 1.
            const int index = view ? m_browserList->GetBrowserIndex(view) : -1;
            if (index >= 0)
                m_browserList->DeleteSelectedBrowserInstance(index);
        }
        // The first remaining page is made active, because the page that was in front may be among
        // those closed.
        if (tree->topLevelItemCount() > 0) {
            tree->setCurrentItem(tree->topLevelItem(0));
            SetActiveBrowserItem();
        }
    });
}

void TMainForm::OpenLastClosedActionExecute()
{
    Kivo::Guarded(LogSink(), "TMainForm.OpenLastClosedActionExecute",
                  [&] {
                      const TLastPageInformation last = m_browserList->GetLastPage(1);
                      if (!last.URL.trimmed().isEmpty())
                          m_browserList->AddNewBrowserInstance(last.URL);
                  });
}

void TMainForm::UpdateLastClosedAction()
{
    // An empty address stands for no closed page, and the command is then off. Title and address
    // go into the tooltip so that the user sees what would be opened.
    const TLastPageInformation last = m_browserList->GetLastPage(1);
    QAction* action = Action(QStringLiteral("OpenLastClosedAction"));
    action->setEnabled(!last.URL.isEmpty());
    action->setToolTip(LangText(76) + QLatin1Char('\n') + last.Title + QLatin1Char('\n') + last.URL);
}

// ---------------------------------------------------------------- address bar and search

QLineEdit* TMainForm::URLEdit() const
{
    return m_addressBar->LineEdit();
}

// Built anew for each input, so it carries the current settings. The pairs stand in the order
// Ctrl, Shift, Ctrl+Shift. The callbacks keep a pointer to this window and open pages themselves
// when a name is known.
TAddressLookups TMainForm::AddressLookups()
{
    TAddressLookups lookups;
    lookups.UseInternalFTP = m_settings.UseInternalFTP;
    lookups.Completion = {{m_settings.ComplCtrl1, m_settings.ComplCtrl2},
                          {m_settings.ComplShift1, m_settings.ComplShift2},
                          {m_settings.ComplCtrlShift1, m_settings.ComplCtrlShift2}};
    lookups.OpenAutoLoginperName = [this](const QString& name) { return OpenAutoLoginperName(name); };
    lookups.OpenGroupperName = [this](const QString& name) { return OpenGroupperName(name); };
    lookups.OpenFTPperName = [this](const QString& name) { return OpenFTPperName(name); };
    lookups.CheckForAlias = [this](const QString& text) { return CheckForAlias(text); };
    return lookups;
}

void TMainForm::OpenTypedInput(const TAddressInput& input)
{
    switch (input.Kind) {
    case TAddressInput::Address:
        m_browserList->AddNewBrowserInstance(input.Text);
        break;
    case TAddressInput::Search:
        SearchForThisTopic(input.Text, m_settings.StandardSearchEngine);
        break;
    // Opened needs no page here: the lookups have done it during the classification, for instance
    // CheckForAlias, which opens the targets of an alias itself.
    case TAddressInput::Nothing:
    case TAddressInput::Opened:
        break;
    }
}

void TMainForm::URLEditKeyDown(Qt::KeyboardModifiers modifiers)
{
    Kivo::Guarded(LogSink(), "TMainForm.URLEditKeyDown", [&] {
        const TAddressInput input = ClassifyInput(m_addressBar->Text(), modifiers, true, AddressLookups());
        // A completed text is put back into the box before Commit, so the box is committed with
        // the text that is really opened. An unchanged text is left alone.
        if (input.FieldText != m_addressBar->Text())
            m_addressBar->SetText(input.FieldText);
        m_addressBar->Commit();
        OpenTypedInput(input);
    });
}

void TMainForm::StartToBrowseActionExecute()
{
    // Works like the Enter key but without modifiers, so no completion by Ctrl or Shift applies,
    // and it tells ClassifyInput that the input came from this command.
    Kivo::Guarded(LogSink(), "TMainForm.StartToBrowseActionExecute", [&] {
        m_addressBar->Commit();
        OpenTypedInput(ClassifyInput(m_addressBar->Text(), Qt::NoModifier, true, AddressLookups(),
                                     TInputSource::StartToBrowse));
    });
}

void TMainForm::GetURLActionExecute()
{
    Kivo::Guarded(LogSink(), "TMainForm.GetURLActionExecute", [&] {
        const TAddressLookups lookups = AddressLookups();
        // The dialog gets the pairs for completion now. When its answer arrives the lookups are
        // built again, because settings may have changed while it was open.
        TGetURLForm::Ask(this, TypedURLs, lookups.Completion, [this](const QString& text) {
            Kivo::Guarded(LogSink(), "TMainForm.GetURLActionExecute", [&] {
                // The dialog has completed the text already.
                OpenTypedInput(ClassifyInput(text, Qt::NoModifier, false, AddressLookups(),
                                             TInputSource::AddressDialog));
            });
        });
    });
}

void TMainForm::EditAliasActionExecute()
{
    Kivo::Guarded(LogSink(), "TMainForm.EditAliasActionExecute", [&] {
        // The edited lines replace the whole alias list in the model; the file follows with the
        // next save.
        TAliasForm::Ask(this, m_settings.Aliases, [this](const QStringList& lines) { m_settings.Aliases = lines; });
    });
}

void TMainForm::ApplyProxySettings(std::function<void()> done)
{
    m_proxyController->ApplyChangedSettings(m_settings.UseProxy, m_settings.SelectedProxy, Proxies, std::move(done));
}

void TMainForm::SetProxy()
{
    m_proxyController->SetProxy(m_settings.UseProxy, m_settings.SelectedProxy, Proxies);
}

void TMainForm::SetUserAgent()
{
    Kivo::Guarded(LogSink(), "TMainForm.SetUserAgent", [&] {
        // The token is added to the engine's default text and not to the current one, so repeated
        // calls from ApplySettings do not add it twice.
        m_factory.SetUserAgent(
            UserAgentWithToken(m_factory.DefaultUserAgent(), UserAgentToken(TXIniClass::CurrentVersion())));
        m_userAgentSet = true;
    });
}

void TMainForm::RemoveUserAgent()
{
    Kivo::Guarded(LogSink(), "TMainForm.RemoveUserAgent", [&] {
        // Resets the engine just when this window has set a text of its own, and clears the note
        // in the same step, so a second call does nothing.
        if (std::exchange(m_userAgentSet, false))
            m_factory.SetUserAgent({});
    });
}

void TMainForm::BrowserSearchActionExecute()
{
    Kivo::Guarded(LogSink(), "TMainForm.BrowserSearchActionExecute", [&] {
        if (m_browserList->GetActive())
            m_findBar->Open();
    });
}

void TMainForm::SearchActionExecute()
{
    Kivo::Guarded(LogSink(), "TMainForm.SearchActionExecute", [&] {
        TSearchForm::Ask(this, SearchWords, m_settings.SearchNames, m_settings.StandardSearchEngine,
                         [this](const QString& words, const QList<int>& engines) {
                             // One search is started for each chosen engine, so several engines
                             // open several results for the same words.
                             for (const int engine : engines)
                                 SearchForThisTopic(words, engine);
                         });
    });
}

void TMainForm::DocumentCompletedAt(const QString& address)
{
    m_historyCombo->Add(QDateTime::currentDateTime(), address);
    m_pageTools->RefreshHTMLCode();
    if (m_sideViews && !Closing)
        m_sideViews->DocumentCompletedAt(address);
}

void TMainForm::RefreshRootNews()
{
    m_sideViews->News().RefreshRootNews();
}

void TMainForm::CheckForNewVersionActionExecute()
{
    Kivo::Guarded(LogSink(), "TMainForm.CheckForNewVersionActionExecute", [&] {
        const QUrl updateFile(m_settings.UpdateCheckURL.trimmed());
        // The address is copied into the callback, which can run long after this method has
        // returned.
        TNewVersionForm::Ask(this, updateFile, TXIniClass::CurrentVersion(), m_dialogs, [this, updateFile] {
            Kivo::Guarded(LogSink(), "TMainForm.CheckForNewVersionActionExecute", [&] {
                m_browserList->AddNewBrowserInstance(TNewVersionForm::DownloadPage(updateFile).toString());
            });
        });
    });
}

void TMainForm::AddToHistory(const QString& address, const QString& title)
{
    // Pages can report before the side views exist and while the window is being taken down; in
    // both cases the visit is not recorded.
    if (m_sideViews && !m_destroyed)
        m_sideViews->DocumentCompleted(address, title, true);
}

void TMainForm::UpdateHistoryTitle(const QString& address, const QString& title)
{
    if (m_sideViews && !m_destroyed)
        m_sideViews->TitleChanged(address, title);
}

void TMainForm::InsertInURLList(const QString& address)
{
    Kivo::Guarded(LogSink(), "TMainForm.InsertInURLList",
                  [&] { m_addressBar->InsertInURLList(address, m_settings.MaxURLEditList); });
}

// Opens the targets as well as looking them up: an alias with three addresses opens three pages.
// True tells ClassifyInput that the text has been dealt with.
bool TMainForm::CheckForAlias(const QString& text)
{
    bool found = false;
    Kivo::Guarded(LogSink(), "TMainForm.CheckForAlias", [&] {
        const QStringList targets = AliasTargets(m_settings.Aliases, text);
        for (const QString& address : targets)
            m_browserList->AddNewBrowserInstance(address);
        found = !targets.isEmpty();
    });
    return found;
}

void TMainForm::SearchForThisTopic(const QString& words, int engine)
{
    m_fastSearch->SearchForThisTopic(words, engine);
}

void TMainForm::LoadFastSearchCombo()
{
    m_fastSearch->LoadFastSearchCombo();
}

void TMainForm::DelURLListActionExecute()
{
    Kivo::Guarded(LogSink(), "TMainForm.DelURLListActionExecute", [&] { m_addressBar->ClearList(); });
}

void TMainForm::DelSearchWordsActionExecute()
{
    Kivo::Guarded(LogSink(), "TMainForm.DelSearchWordsActionExecute", [&] { m_fastSearch->ClearSearchWords(); });
}

void TMainForm::EnableFastSearchActionExecute()
{
    Kivo::Guarded(LogSink(), "TMainForm.EnableFastSearchActionExecute", [&] { m_fastSearch->Focus(); });
}

// ---------------------------------------------------------------- following the active page

void TMainForm::ShowWindowCaption(const QString& caption)
{
    m_captionFlash->ShowWindowCaption(caption);
}

void TMainForm::ShowAddress(const QString& address)
{
    // The field follows the active page. What the user is typing into it
    // stays while that page goes on loading; it gives way once it was sent
    // or when another page became active.
    IWebView* active = m_browserList->GetActive();
    // Compared before m_addressPage takes the new value; afterwards the two would be equal in any
    // case.
    const bool samePage = active == m_addressPage;
    m_addressPage = active;
    if (samePage && m_addressBar->IsBeingEdited())
        return;
    m_addressBar->SetText(address);
}

// A null page means that none is active, and the commands that act on a page are then switched
// off. The commands for changing pages need at least two.
void TMainForm::SetToolButtons(TBrowserClass* page)
{
    const int count = m_browserList->Count();
    Action(QStringLiteral("PrevKivoPageAction"))->setEnabled(count > 1);
    Action(QStringLiteral("NextKivoPageAction"))->setEnabled(count > 1);
    Action(QStringLiteral("CloseCurrentAction"))->setEnabled(m_ui->BrowserPageControl->count() > 0);
    Action(QStringLiteral("MultiCloseAction"))->setEnabled(m_ui->BrowserPageControl->count() > 0);
    // While closing, the page and the parts below are on their way out, so just the counts above
    // are brought up to date.
    if (Closing)
        return;
    Action(QStringLiteral("BrowserBackAction"))->setEnabled(page && page->CanGoBack);
    Action(QStringLiteral("BrowserNextAction"))->setEnabled(page && page->CanGoForward);
    Action(QStringLiteral("BrowserStopAction"))->setEnabled(page && page->Busy);
    if (m_autologin)
        m_autologin->UpdateActions(page);
    if (m_documentCommands)
        m_documentCommands->UpdateActions(page);
}

void TMainForm::ShowProgress(int percent)
{
    m_progressBar->setValue(percent);
    // arg replaces %1 and leaves the last percent sign, so 40 reads "40%".
    m_progressBar->setToolTip(QStringLiteral("%1%").arg(percent));
}

// ---------------------------------------------------------------- blocking

bool TMainForm::CheckForBlockedURLs(IWebView* view, const QString& address)
{
    // Before the blocker exists and once the teardown has begun the answer is false, and the
    // address counts as not blocked.
    return m_urlBlocker && !m_destroyed && m_urlBlocker->CheckForBlockedURLs(view, address);
}

void TMainForm::ThisURLWasBlocked(const QString& address, const QString& parentTitle)
{
    m_urlBlocker->ThisURLWasBlocked(address, parentTitle);
}

void TMainForm::ThisPopupWasBlocked(const QString& parentTitle)
{
    if (m_urlBlocker)
        m_urlBlocker->ThisPopupWasBlocked(parentTitle);
}

const QString& TMainForm::LastBlockedURL() const
{
    return m_urlBlocker->LastBlockedURL();
}

void TMainForm::OpenFTPperURL(const QString& address)
{
    m_ftpClients->OpenFTPperURL(address);
}

bool TMainForm::OpenFTPperName(const QString& name)
{
    return m_ftpClients->OpenFTPperName(name);
}

int TMainForm::FTPNameExists(const QString& name)
{
    return m_ftpClients->FTPNameExists(name);
}

void TMainForm::RefreshFTPActions()
{
    m_ftpClients->RefreshFTPActions();
}

void TMainForm::DeleteAllFTPClients()
{
    m_ftpClients->DeleteAllFTPClients();
}

void TMainForm::ShowStatusText(const QString& text)
{
    m_statusText->setTextFormat(Qt::PlainText);
    m_statusText->setText(text);
    m_statusText->setToolTip(text);
}

QMessageBox::StandardButton TMainForm::ShowScriptDialog(const QString& text, TDialogType type,
                                                        QMessageBox::StandardButtons buttons)
{
    // The engine waits for the answer of a script box, so the box is modal.
    return ShowDialogBox(text, type, buttons);
}

std::optional<QString> TMainForm::AskScriptText(const QString& text, const QString& defaultText)
{
    return m_dialogs.AskText(this, ApplicationTitle, text, defaultText);
}

// Passes the question for a name and password as a callback, so the controller can answer without
// a box when it has what it needs. While closing, the request is returned as it came.
void TMainForm::AnswerProxyLogin(TProxyLoginRequest& request)
{
    if (Closing || !m_proxyController)
        return;
    m_proxyController->AnswerLogin(
        request, [this](const QString& proxyHost, const QString& user) -> std::optional<TProxyLogin> {
            const TLoginQuestion question{LangText(528), LanguagePack().Format(529, {proxyHost}), LangText(530),
                                          LangText(531), user};
            const std::optional<TLoginAnswer> answer = m_dialogs.AskLogin(this, question);
            // A cancelled box gives no value, which is different from a login with empty fields.
            if (!answer)
                return std::nullopt;
            return TProxyLogin{answer->User, answer->Password};
        });
}

// Gives the chosen file, or an empty text while the window is closing. A negative size means it is
// not known and is left out of the caption; without a folder the home folder is proposed.
QString TMainForm::AskDownloadTarget(const QString& proposedName, const QString& folder, qint64 bytes)
{
    if (Closing)
        return {};
    QString caption = LangText(1020);
    if (bytes >= 0)
        caption += QStringLiteral(" (") + locale().formattedDataSize(bytes) + u')';
    int filter = 0;
    return m_dialogs.AskSaveFileNameAndFilter(this, caption, {QStringLiteral("* (*)")},
                                              QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(proposedName),
                                              filter);
}

// ---------------------------------------------------------------- sites

void TMainForm::AutoLoginDocumentComplete(TBrowserClass* page, bool ok)
{
    if (!Closing && m_autologin)
        m_autologin->DocumentCompleted(page, ok);
}

bool TMainForm::OpenAutoLoginperName(const QString& name)
{
    return m_autologin->OpenAutoLoginperName(name);
}

void TMainForm::AutoLoginActionExecute(int index)
{
    m_autologin->AutoLoginActionExecute(index);
}

bool TMainForm::IsActualPageAutoLoginPage(TBrowserClass* page) const
{
    // While closing the answer is no, and the autologin part is not asked any more.
    return !Closing && m_autologin->IsActualPageAutoLoginPage(page);
}

void TMainForm::RefreshAutoLoginActions()
{
    // TAutologin is given this method as its callback for changed data. The menus may not be built
    // yet or may be going away, and there is then nothing to refresh.
    if (m_dataMenus && !m_destroyed)
        m_dataMenus->RefreshAutoLoginActions();
}

bool TMainForm::OpenGroupperName(const QString& name)
{
    return m_groups->OpenGroupperName(name);
}

void TMainForm::GroupActionsExecute(int index)
{
    m_groups->GroupActionsExecute(index);
}

void TMainForm::OpenStartUpGroup(int index)
{
    m_groups->OpenStartUpGroup(index);
}

void TMainForm::RefreshGroupActions()
{
    if (m_dataMenus && !m_destroyed)
        m_dataMenus->RefreshGroupActions();
}

IDesktopServices& TMainForm::Desktop()
{
    // Made on first use, which leaves time for SetDesktop to put another object in. SetDesktop
    // destroys the one before it, so the reference should be fetched anew for each use and not
    // kept.
    if (!m_desktop)
        m_desktop = std::make_unique<TQtDesktopServices>();
    return *m_desktop;
}

void TMainForm::SetDesktop(std::unique_ptr<IDesktopServices> desktop)
{
    m_desktop = std::move(desktop);
}

void TMainForm::AboutActionExecute()
{
    Kivo::Guarded(LogSink(), "TMainForm.AboutActionExecute", [&] {
        TAboutForm::TFacts facts;
        facts.StartTickMs = m_startTick;
        facts.NumberOfStarts = m_settings.NumberOfStarts;
        // Pages still open plus pages already closed gives the number for this session: three open
        // and five closed make eight.
        facts.SessionPages = m_browserList->Count() + m_browserList->CloseCount();
        facts.Version = QStringLiteral(KIVO_VERSION_STRING);
        facts.EngineVersion = EngineVersionText();
        const int proxy = m_settings.SelectedProxy;
        // The saved index is checked against the list, which may have become shorter since.
        // Without a proxy chosen here, the one from the environment variable http_proxy is shown,
        // if there is one.
        if (m_settings.UseProxy && proxy >= 0 && proxy < Proxies.size()) {
            facts.ProxyText = Proxies.at(proxy).Host + QLatin1Char(':') + Proxies.at(proxy).Port;
            facts.ProxyEnabled = true;
        } else {
            facts.ProxyText = qEnvironmentVariable("http_proxy");
            facts.ProxyEnabled = !facts.ProxyText.isEmpty();
        }
        facts.OpenSite = [this](const QUrl& site) { Desktop().OpenUrl(site); };
        // Not waited for: the window stays usable behind the box.
        auto* form = new TAboutForm(facts, this);
        // open() returns at once, so the box cannot live on the stack; this attribute deletes it
        // when the user closes it.
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->open();
    });
}
