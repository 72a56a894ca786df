// The command set of the main window: every command once with its caption,
// category, shortcut and a handler or a reason; the menu table; the captions
// of the data-built menus; the enabled states that follow the pages.

#include "PreparedSettings.h"
#include "ScriptedDialogs.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/FakeWebView.h"
#include "browser/shell/ActionRegistry.h"
#include "browser/shell/CommandSet.h"
#include "browser/shell/DataMenu.h"
#include "browser/shell/DataMenus.h"
#include "browser/shell/HistoryStore.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/MenuBuilder.h"
#include "browser/shell/MenuCaptions.h"
#include "browser/settings/LanguagePack.h"
#include "browser/shell/SideViews.h"
#include "browser/shell/CustomizeToolbarForm.h"
#include "browser/shell/ToolbarLayout.h"
#include "common/SettingFiles.h"
#include "browser/settings/SettingsPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QListWidget>
#include <QPixmap>
#include <QToolBar>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QSet>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The command names of the main window, as the documents of the command set list them.
const char* const kNames =
    "ShutdownAction GetAllBrowserPicsAction OpenLocalFileAction SaveBrowserContentAsAction NewPageAction "
    "BrowserSearchAction PagePropertiesAction ShowStatusAction BrowserCopyToClipboardAction "
    "OptionenAction BrowserIEOptionsAction SearchAction BabelAction SetBrowserDesignModeAction "
    "EditAliasAction ManualMemReorgAction LanguageDialogAction ChooseKivoLangAction BrowserBackAction "
    "BrowserNextAction BrowserStopAction BrowserRefreshAction BrowserViewSourceAction NextKivoPageAction "
    "PrevKivoPageAction OpenInNewWindowAction ShowHTMLAction UpADirectoryAction ScrollAwayMenuAction "
    "SaveFavIconAction ShowSidePanelManualAction CloneInstanceAction MultiCloseAction CloseAllAction "
    "CloseCurrentAction OpenLastClosedAction RefreshAllAction BrowserGoHomeAction WriteMailAction "
    "WorkOfflineAction SetAsIEStandardSiteAction GetURLAction OpenURLFromClipboardAction "
    "SendLinkAsMailAction StartToBrowseAction HTTrackThisPageAction LocalHTTrackPagesAction "
    "CopyURLToClipboardAction AutoscrollPageAction IPToHostAction TraceRouteAction "
    "ShowMSInternetOptionsAction SetStandardEditorAction ReloadIESettingsAction BrowserPrintAction "
    "BrowserPreviewAction BrowserPrintWithOptionsAction NormalFontSizeAction VerySmallFontSizeAction "
    "SmallFontSizeAction BigFontSizeAction VeryBigFontSizeAction Set100ZoomAction ZoomMinus10Action "
    "ZoomPlus10Action ZoomPlus100Action ZoomMinus100Action ToggleFullscreenAction "
    "ShowStatusBarInFullScreenAction ShowButtonsInFullScreenAction AddFavAction FavInExplorerAction "
    "OrganizeFavAction DeleteFavAction FavImportAction FavExportAction ViewDriveCAction ShowCacheAction "
    "ZoneInformationAction ShowNewsClientAction ShowAdressBookAction ShowCalendarClientAction "
    "ShowMessengerClientAction DeleteIECacheAction DeleteCookiesAction DeleteHistoryAction "
    "ShowCollectorAction LinkCheckerAction HighlightBrowserTextAction PhotographBrowserAction "
    "BlockThisURLAction EnableBlockingAction DontBlockThisAction EditBlackWhiteListAction "
    "ShowLastBlockedWinAction BlockPopupsAction RefreshIn1MinAction RefreshIn5MinAction "
    "RefreshIn5SecAction RefreshIn15SecAction RefreshIn30SecAction NoAutoRefreshAction "
    "GetAutoLoginDataFromCurrentPageAction ModifyAutoLoginDataAction AutoLoginDummyAction "
    "ExecuteAutoLoginAction AddCurrentSitesToGroupAction ModifyGroupsAction GroupAction "
    "AddSiteToGroupAction ImportGroupAction ExportGroupAction FTPDummyAction CreateNewFTPClientAction "
    "FTPQuickConnectAction CloseAllFTPClientsAction FTPConnectionManagerAction UseInternalFTPAction "
    "ModifyToolsAction ToolsAction AboutAction ShowKeysAction NetHelpAction ShowCustomizeDlgAction "
    "CheckForNewVersionAction ShowTipsAction EnableFastSearchAction WindowListAction LastPagesListAction "
    "FillLinkListAction FavRefreshAction RefreshHistoryTreeAction SetAsStandardBrowserAction "
    "DisableScriptDebuggerAction DelURLListAction DelSearchWordsAction SlowAutoScrollAction "
    "MedAutoScrollAction FastAutoScrollAction DeleteLastPagesAction DelAllVerlaufslistenAction "
    "GotoArbeitsplatzAction SystemsteuerungAction EigeneDateienAction DesktopAction ProgrammeAction "
    "AutostartAction StartmenuAction NetwerkumgebungAction DruckerAction SchriftartenAction "
    "PapierkorbAction GotoFavoritenAction GotoSendToAction GotoStartMenuAllUsersAction "
    "GotoProgramsAlluserAction GotoAutostartAllUsersAction GotoDesktopAllUsersAction GotoRecentAction "
    "GotoVorlagenAction GotoAnwendungsdatenAction GotoDruckumgebungAction GotoTempIntAction "
    "GotoCookiesAction GotoVerlaufAction certmgrAction ciadvAction compmgmtAction devmgmtAction "
    "dfrgAction diskmgmtAction eventvwrAction fsmgmtAction gpeditAction lusrmgrAction ntmsmgrAction "
    "ntmsoprqAction perfmonAction rsopAction secpolAction servicesAction wmimgmtAction comexpAction "
    "RegEditAction ShowDosAction CalcAction ExFindAction NetSendAction MSSystemInformationAction "
    "ProgramAccessAndDefaultsAction WindowsUpdateAction ShowXPKeyMgrAction GotoControlPanelAction "
    "ReloadControlPanelAppletsAction MouseControlPanelAction KeyboardControlPanelAction "
    "EingabehilfenAction SoftwareControlPanelAction ViewControlPanelAction CountryControlPanelAction "
    "GameControllerAction SoundsMultimediaControlPanelAction TelefonControlPanelAction "
    "SystemControlPanelAction DateTimeAction InfoboxAction TelnetAction OpenWithBoxAction "
    "GotoDirektXNewsAction GotoDasGibtsDochNichtAction Stop1984Action GotoGlobalResearchAction "
    "GlobalSecurityOrgAction GotoNTVAction GotoAdAwareAction GotoKivoBrowserAction "
    "GotoKivoBrowserForumAction GotoStadtPlanAction HeiseAction TelepolisAction GotoWinFAQAction "
    "NotZionAction GotoWinHTTrackAction GotoHTMLValidatorAction GotoRezepteAction WhoIsAction "
    "LarkwoodAction GotoGWarsAction GotoWarcraft3deAction GotoWar3BlizzardAction GotoDasJobportalAction "
    "GotoKunstdruckgalerieAction GotoWetterComAction GotoWetterdeAction ";

// Asks whether anything listens to a signal of an object.
struct TSignalProbe : QObject {
    static bool Connected(const QObject* object, const QMetaMethod& signal)
    {
        // isSignalConnected is protected in QObject, so it has to be named through a derived
        // class. The resulting pointer still has the type of a QObject member, so it can be
        // applied to an action that is no TSignalProbe, without a cast.
        return (object->*(&TSignalProbe::isSignalConnected))(signal);
    }
};

// Holds the main window together with the fake web views and scripted dialogs it is built on. Form
// is declared last and is therefore destroyed first, while the factory and the dialogs handed to
// its constructor still exist.
class CommandSetTest : public ::testing::Test {
protected:
    TFakeWebViewFactory Factory;
    TScriptedDialogs Dialogs;
    std::unique_ptr<TMainForm> Form;

    // Kept apart from the fixture's construction so that a test can write or remove setting files
    // before the window reads them. A second call imitates a restart; reset Form first, because
    // otherwise the new window is built before the old one is destroyed.
    void Start()
    {
        Form = std::make_unique<TMainForm>(Factory, Dialogs);
        Form->show();
    }
    // Needs a started form and an existing command name, since the returned action is used without
    // a check.
    bool Enabled(const char* name) const { return Form->Action(QString::fromLatin1(name))->isEnabled(); }
};

// Checks the command table in both directions: each listed name must lead to one complete command,
// and the table may hold nothing beyond the list.
TEST_F(CommandSetTest, EveryCommandOnceWithCaptionShortcutAndHandlerOrReason)
{
    Start();
    // The name list ends with a blank, which would yield an empty last name if empty parts were
    // kept.
    const QStringList names = QString::fromLatin1(kNames).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QSet<QString> seen;
    QHash<QString, QString> shortcutOwner;
    const QMetaMethod triggered = QMetaMethod::fromSignal(&QAction::triggered);
    for (const QString& listed : names) {
        // The list may hold a command's older name, so everything below works with the name
        // CurrentName returns. Two listed names that lead to the same command then fail the
        // duplicate check.
        const QString name = CommandSet::CurrentName(listed);
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(seen.contains(name));
        seen.insert(name);
        const TCommandData* data = CommandSet::Find(name);
        // Stops the test here, as data is dereferenced from now on.
        ASSERT_NE(data, nullptr);
        ASSERT_NE(data->Category, nullptr);
        // A caption comes from a text number, for which 0 is valid too, or from a literal that
        // must not be empty.
        EXPECT_TRUE(data->TextNumber >= 0 || (data->Caption && *data->Caption));
        QAction* action = Form->Action(name);
        EXPECT_FALSE(action->text().isEmpty());
        // This text would pass the check for an empty caption, so it is ruled out separately.
        EXPECT_FALSE(action->text().startsWith(QLatin1String("Invalid LangID")));
        if (data->Shortcut) {
            const QKeySequence shortcut(QString::fromLatin1(data->Shortcut));
            EXPECT_FALSE(shortcut.isEmpty());
            // A QKeySequence can hold up to four key presses in a row; "Ctrl+K, Ctrl+C" would
            // count as 2. The commands use single combinations.
            EXPECT_EQ(shortcut.count(), 1);
            EXPECT_EQ(action->shortcut(), shortcut);
            // Qt treats a combination shared by two active shortcuts as ambiguous and triggers
            // neither action. The hash remembers the first owner so that the failure message can
            // name it.
            EXPECT_FALSE(shortcutOwner.contains(shortcut.toString())) << shortcutOwner.value(shortcut.toString()).toStdString();
            shortcutOwner.insert(shortcut.toString(), name);
        }
        // The kind decides what a command owes: a handler needs a listener on triggered, a menu
        // holder is not checked further, and the two kinds without a function need a reason and
        // must be disabled.
        switch (data->Kind) {
        case TCommandKind::Handler:
            EXPECT_TRUE(TSignalProbe::Connected(action, triggered));
            break;
        case TCommandKind::MenuHolder:
            break;
        case TCommandKind::NoEquivalent:
        case TCommandKind::Pending:
            EXPECT_TRUE(data->Reason && *data->Reason);
            EXPECT_FALSE(action->isEnabled());
            // A command without an equivalent has to stay visible although it is disabled; a
            // pending one may be hidden.
            EXPECT_TRUE(action->isVisible() || data->Kind == TCommandKind::Pending);
            break;
        }
    }
    // Each listed name was found in the table, so equal counts leave no room for a command that
    // the list does not name.
    EXPECT_EQ(qsizetype(CommandSet::All().size()), seen.size());
    // The menus name only commands that exist.
    for (const QString& name : TMenuBuilder::CommandNames())
        EXPECT_NE(CommandSet::Find(name), nullptr) << name.toStdString();
    // Thirteen menus in the bar, in order.
    QStringList bar;
    // An entry without a menu adds an empty string, so it shows up as a difference in the
    // comparison instead of a null access.
    for (QAction* entry : Form->findChild<QMenuBar*>(QStringLiteral("MainMenuBar"))->actions())
        bar.append(entry->menu() ? entry->menu()->objectName() : QString());
    EXPECT_EQ(bar, TMenuBuilder::BarOrder());
    EXPECT_EQ(bar.size(), 13);
}

// Triggers the same command twice, first refused and then confirmed, so the entry count goes 1, 1,
// 0.
TEST_F(CommandSetTest, DeletingTheHistoryAsksFirst)
{
    Start();
    Form->AddToHistory(QStringLiteral("http://127.0.0.1:1/a"), QStringLiteral("A"));
    THistoryStore& history = Form->SideViews().History();
    ASSERT_EQ(history.Count(), 1);
    // The scripted answer has to be in place before the trigger, because the question is asked
    // while the action runs.
    Dialogs.Answers = {QMessageBox::No};
    Form->Action(QStringLiteral("DeleteHistoryAction"))->trigger();
    // Comparing the whole list also proves that the question came exactly once.
    EXPECT_EQ(Dialogs.Questions, QStringList{LangText(560)});
    EXPECT_EQ(history.Count(), 1) << "No keeps the history";
    Dialogs.Answers = {QMessageBox::Yes};
    Form->Action(QStringLiteral("DeleteHistoryAction"))->trigger();
    EXPECT_EQ(history.Count(), 0);
}

// Covers the number of fixed entries per menu and then, on a menu of its own, a data menu whose
// entry replaces the list it belongs to.
TEST_F(CommandSetTest, DataMenusKeepTheirHeadsAndSurviveARebuildFromTheirOwnEntry)
{
    Start();
    // The fixed heads of the four menus that receive entries after them.
    const std::pair<const char*, int> heads[] = {{"FTPMenu", 9}, {"GroupsMenu", 7}, {"AutoLoginMenu", 4}, {"ToolsMenu", 2}};
    for (const auto& [menu, count] : heads)
        EXPECT_EQ(TMenuBuilder::FixedEntries(QString::fromLatin1(menu)), count) << menu;

    QMenu menu;
    menu.addAction(QStringLiteral("fest"));
    menu.addSeparator();
    int runs = 0;
    // Declared before it is assigned because the handler captures the variable by reference and
    // needs the finished object when an entry runs.
    TDataMenu* list = nullptr;
    list = new TDataMenu(QStringLiteral("Test"), [&](const TDataMenu::TEntry& entry) {
        ++runs;
        // A rebuild from inside the running entry.
        list->Rebuild({{entry.Caption + QStringLiteral("!"), {}, {}, 0, false}});
    }, &menu);
    // The 2 stands for the fixed entry and the separator above, which a rebuild must leave alone.
    list->AddContainer(&menu, 2);
    // Two fixed actions and two data entries make the 4 checked next; the data entries start at
    // index 2.
    list->Rebuild({{QStringLiteral("a"), {}, {}, 0, false}, {QStringLiteral("b&c"), {}, {}, 1, false}});
    ASSERT_EQ(menu.actions().size(), 4);
    // A single & in an action's text marks the mnemonic letter and would not be displayed, so the
    // caption has to be doubled to "b&&c".
    EXPECT_EQ(menu.actions().at(3)->text(), QStringLiteral("b&&c"));
    // Runs entry "a", whose handler replaces the entries while the signal of that very action is
    // still being delivered. Deleting the action at once would pull it away from under its own
    // signal.
    menu.actions().at(2)->trigger();
    // Carries out pending deleteLater calls now, since no event loop runs in this test. Entries
    // left for deferred deletion are gone before the menu is counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(runs, 1);
    // The two fixed actions plus the one entry built by the handler, "a" with "!" appended.
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions().at(0)->text(), QStringLiteral("fest"));
    EXPECT_EQ(menu.actions().at(2)->text(), QStringLiteral("a!"));
    // Forgetting empties the menu including its fixed head, and the rebuild that follows must no
    // longer reach it.
    list->Forget();
    EXPECT_TRUE(menu.actions().isEmpty());
    list->Rebuild({{QStringLiteral("x"), {}, {}, 0, false}});
    EXPECT_TRUE(menu.actions().isEmpty());
}

// Pins the length limits on both sides of their edges, as well as the trimming of window captions.
TEST(MenuCaptionsTest, WindowListAndLastPages)
{
    const QString forty2(42, QLatin1Char('x'));
    const QString forty3(43, QLatin1Char('y'));
    const std::pair<QString, QString> wins[] = {
        {forty2, forty2},
        {forty3, QString(38, QLatin1Char('y')) + QStringLiteral("...")},
        {QStringLiteral("(3) Seite"), QStringLiteral("Seite")},
        {QStringLiteral("  frei  "), QStringLiteral("frei")},
        {QStringLiteral("(offen"), QStringLiteral("(offen")},
    };
    // A caption of 42 characters stays whole, while one of 43 is cut to 38 plus "...", 41 in
    // total. A leading number in brackets such as "(3) " is removed, but "(offen" has no closing
    // bracket and is kept.
    for (const auto& [text, expected] : wins)
        EXPECT_EQ(MenuCaptions::WinsCaption(text), expected) << text.toStdString();
    EXPECT_EQ(MenuCaptions::LastPageCaption(2, QStringLiteral("Titel"), QStringLiteral("http://a.test/")),
              QStringLiteral("[2] Titel (http://a.test/)"));
    // Title and address have separate limits: 31 characters of title become 30 plus "...", and 43
    // of address become 42 plus "...".
    EXPECT_EQ(MenuCaptions::LastPageCaption(1, QString(31, QLatin1Char('t')), QString(43, QLatin1Char('a'))),
              QStringLiteral("[1] ") + QString(30, QLatin1Char('t')) + QStringLiteral("... (") + QString(42, QLatin1Char('a'))
                  + QStringLiteral("...)"));
}

TEST(MenuCaptionsTest, TranslationsEncodeTheAddressAndSkipTemplatesWithoutPlaceholder)
{
    // The language is trimmed and compared without regard to case, so " deutsch " is found in
    // "Englisch ins Deutsche" and earns the star. A language that does not match gives three
    // blanks instead, and a blank language adds no prefix at all.
    EXPECT_EQ(MenuCaptions::BabelCaption(QStringLiteral("Englisch ins Deutsche"), QStringLiteral(" deutsch ")),
              QStringLiteral("* Englisch ins Deutsche"));
    EXPECT_EQ(MenuCaptions::BabelCaption(QStringLiteral("Deutsch ins Englische"), QStringLiteral("Französisch")),
              QStringLiteral("   Deutsch ins Englische"));
    EXPECT_EQ(MenuCaptions::BabelCaption(QStringLiteral("Deutsch ins Englische"), QStringLiteral("  ")),
              QStringLiteral("Deutsch ins Englische"));
    const QUrl page(QStringLiteral("http://a.test/x?q=1&lp=y#z"));
    // The page address is encoded completely, including & and #. Otherwise its own "&lp=y" would
    // be read as a parameter of the translation service and compete with "lp=en_de". A missing
    // result turns into an empty string and fails the comparison.
    EXPECT_EQ(MenuCaptions::BabelAddress(QStringLiteral("https://t.test/?url=%s&lp=en_de"), page).value_or(QString()),
              QStringLiteral("https://t.test/?url=http%3A%2F%2Fa.test%2Fx%3Fq%3D1%26lp%3Dy%23z&lp=en_de"));
    // "%d" or a second "%s" are not format directives.
    EXPECT_EQ(MenuCaptions::BabelAddress(QStringLiteral("https://t.test/%d?u=%s&v=%s"), QUrl(QStringLiteral("http://b.test/")))
                  .value_or(QString()),
              QStringLiteral("https://t.test/%d?u=http%3A%2F%2Fb.test%2F&v=%s"));
    EXPECT_FALSE(MenuCaptions::BabelAddress(QStringLiteral("https://t.test/"), page).has_value());
}

// Feeds a mount table as text, so the result does not depend on the machine running the test.
TEST(MenuCaptionsTest, DrivesFromMountInfo)
{
    // The proc, sysfs, tmpfs and squashfs lines must not become drives, and the line with too few
    // fields is skipped. The mount table writes a space as octal \040, which has to be decoded.
    // The same mount point occurs twice and may be listed once.
    const QString mountInfo = QStringLiteral(
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "23 22 0:5 / /proc rw shared:2 - proc proc rw\n"
        "24 22 0:6 / /sys rw shared:3 - sysfs sysfs rw\n"
        "25 22 8:2 / /home/my\\040files rw shared:4 - btrfs /dev/sda2 rw\n"
        "26 22 8:2 /sub /home/my\\040files rw shared:5 - btrfs /dev/sda2 rw\n"
        "27 22 0:40 / /mnt/share rw shared:6 - nfs4 server:/export rw\n"
        "28 22 0:41 / /run/user/1000 rw shared:7 - tmpfs tmpfs rw\n"
        "29 22 7:0 / /snap/core/1 ro shared:8 - squashfs /dev/loop0 ro\n"
        "broken line\n");
    // Labels are keyed by device, so /dev/sda2 puts "(Daten)" behind its mount point in the
    // caption; the path itself stays without it.
    const QHash<QString, QString> labels{{QStringLiteral("/dev/sda2"), QStringLiteral("Daten")}};
    const QList<MenuCaptions::TDrive> expected{
        {QStringLiteral("/"), QStringLiteral("/")},
        {QStringLiteral("/home/my files  (Daten)"), QStringLiteral("/home/my files")},
        {QStringLiteral("/mnt/share"), QStringLiteral("/mnt/share")},
    };
    EXPECT_EQ(MenuCaptions::Drives(mountInfo, labels), expected);
}

// Checks the parent address for web, file and pathless addresses, then the suffix added to icon
// file names.
TEST(MenuCaptionsTest, UpADirectoryAndIconNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://a.test/eins/zwei/", "http://a.test/eins/"},
        {"http://a.test/eins/zwei", "http://a.test/eins/"},
        {"http://a.test/eins/seite.html?pfad=x/y/z", "http://a.test/eins/"},
        {"http://a.test/eins/#teil/a/b", "http://a.test/"},
        {"http://a.test/", ""},
        {"http://a.test", ""},
        {"about:blank", ""},
        {"file:///home/a/b.html", "file:///home/a/"},
    };
    // Query and fragment have to go before the last slash is searched:
    // "eins/seite.html?pfad=x/y/z" leads to "eins/", and "eins/#teil/a/b" counts as "eins/" and
    // leads to the root. A root address or one without a path has no parent and gives an empty
    // string.
    for (const auto& [address, parent] : cases)
        EXPECT_EQ(MenuCaptions::UpADirectory(QString::fromLatin1(address)), QString::fromLatin1(parent)) << address;
    EXPECT_EQ(MenuCaptions::IconFileName(QStringLiteral("/t/a.ico")), QStringLiteral("/t/a.ico"));
    // The suffix has to be the whole ending: "a.icon" merely contains ".ico", so it still gets
    // one.
    EXPECT_EQ(MenuCaptions::IconFileName(QStringLiteral("/t/a.icon")), QStringLiteral("/t/a.icon.ico"));
    EXPECT_EQ(MenuCaptions::IconFileName(QStringLiteral("/t/a.ico.txt")), QStringLiteral("/t/a.ico.txt.ico"));
}

// Follows the enabled states from no page through one page to two, then fills the list of closed
// pages.
TEST_F(CommandSetTest, StatesFollowThePagesAndLastPagesListNine)
{
    // Must run before Start so that the window finds these shortcuts. They use the German key
    // name, so "Strg+K" is expected as Ctrl+K.
    KivoTest::PrepareSettings({{"Version", "Version", TXIniClass::CurrentVersion()},
                               {"Options", "RestoreOpenSites", "2"},
                               {"ShortCuts", "DontBlockThisAction", QStringLiteral("Strg+K")},
                               {"ShortCuts", "UnbekanntAction", QStringLiteral("Strg+J")},
                               {"ShortCuts", "OptionenAction", QStringLiteral("keine Taste")}});
    Start();
    // A line under the command's older name loads; an unknown name and an unreadable key change nothing.
    EXPECT_EQ(Form->Action(QStringLiteral("DontBlockThisURLAction"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
    EXPECT_EQ(Form->Action(QStringLiteral("OptionenAction"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    TBrowserList& pages = Form->BrowserList();
    ASSERT_EQ(pages.Count(), 0);
    // Brings the states up to date for an empty list before they are checked.
    pages.Update(nullptr);
    const char* const pageBound[] = {"UpADirectoryAction", "CloneInstanceAction", "SetBrowserDesignModeAction",
                                     "BrowserSearchAction", "SaveFavIconAction", "CloseCurrentAction"};
    for (const char* name : pageBound)
        EXPECT_FALSE(Enabled(name)) << name;
    EXPECT_FALSE(Enabled("NextKivoPageAction"));
    // Commands that are pending stay off whatever the pages say.
    QByteArray pendingPageCommand;
    // Takes the first pending command that depends on a page from the table, rather than a fixed
    // name. If there is none, the name stays empty and both checks on it are skipped.
    for (const TCommandData& command : CommandSet::All())
        if (command.Kind == TCommandKind::Pending && (command.Flags & TCommandFlag::ActivePage) && pendingPageCommand.isEmpty())
            pendingPageCommand = command.Name;
    if (!pendingPageCommand.isEmpty()) {
        EXPECT_FALSE(Enabled(pendingPageCommand.constData()));
    }
    EXPECT_FALSE(Enabled("ZoomPlus10Action"));

    // The first page switches the page commands on, but moving to the next or previous page needs
    // a second one.
    pages.AddNewBrowserInstance(QStringLiteral("http://eins.test/a/b/"));
    for (const char* name : pageBound)
        EXPECT_TRUE(Enabled(name)) << name;
    EXPECT_FALSE(Enabled("NextKivoPageAction"));
    EXPECT_FALSE(Enabled("PrevKivoPageAction"));
    if (!pendingPageCommand.isEmpty()) {
        EXPECT_FALSE(Enabled(pendingPageCommand.constData()));
    }
    EXPECT_TRUE(Enabled("ZoomPlus10Action"));
    auto* windowList = Form->MenuBuilder().Menu(QStringLiteral("WindowListMenu"));
    EXPECT_TRUE(windowList->menuAction()->isVisible());
    EXPECT_EQ(windowList->actions().size(), 1);

    pages.AddNewBrowserInstance(QStringLiteral("http://zwei.test/"));
    EXPECT_TRUE(Enabled("NextKivoPageAction"));
    EXPECT_TRUE(Enabled("PrevKivoPageAction"));
    EXPECT_EQ(windowList->actions().size(), 2);
    // The page added last is the active one and carries the tick.
    EXPECT_TRUE(windowList->actions().at(1)->isChecked());

    // Ten closed pages: the menu lists nine.
    for (int i = 0; i < 10; ++i)
        pages.InsertInLastPage(QStringLiteral("http://z%1.test/").arg(i), QStringLiteral("Seite %1").arg(i));
    // The menu is rebuilt explicitly before its entries are read.
    Form->DataMenus().RebuildLastPageMenu();
    auto* lastPages = Form->MenuBuilder().Menu(QStringLiteral("LastPagesMenu"));
    // Stops at nine although ten pages were inserted, so the indexes 0 to 8 match the captions [1]
    // to [9].
    ASSERT_EQ(lastPages->actions().size(), 9);
    EXPECT_TRUE(lastPages->actions().at(0)->text().startsWith(QStringLiteral("[1] ")));
    EXPECT_TRUE(lastPages->actions().at(8)->text().startsWith(QStringLiteral("[9] ")));
}

// Takes the toolbar settings through a first run, a customized layout kept over a restart, and a
// file whose count is wrong.
TEST_F(CommandSetTest, ToolbarLayoutsFirstRunCountAndRestart)
{
    // Without the file the next start counts as a first run, so it has to be removed before the
    // window is created.
    QFile::remove(TSettingsPaths::GetKivoToolbarSettingsFile());
    Start();
    // Opened after Start, because it reads back what the window has just written.
    TSettingFile written(TSettingsPaths::GetKivoToolbarSettingsFile());
    // The first run writes the standard layout exactly.
    const QStringList standard = TToolbarLayout::StandardMainLayout();
    // The layout has 114 entries, stored as Control0 to Control113, while "Count" holds 113, one
    // less than the number of lines.
    ASSERT_EQ(standard.size(), 114);
    EXPECT_EQ(written.GetString(QStringLiteral("MainToolbar"), QStringLiteral("Count"), QString()), QStringLiteral("113"));
    EXPECT_EQ(written.GetString(QStringLiteral("MainToolbar"), QStringLiteral("TextOptions"), QString()), QStringLiteral("0"));
    for (int i = 0; i < standard.size(); ++i)
        EXPECT_EQ(written.GetString(QStringLiteral("MainToolbar"), QStringLiteral("Control%1").arg(i), QString()), standard.at(i));
    TToolbarLayout& bars = Form->Toolbars();
    EXPECT_EQ(bars.MainCount(), 113);
    // "##" hides the button, not the command nor its menu entry.
    EXPECT_FALSE(bars.Entry(QStringLiteral("NewPageToolButton"))->isVisible());
    EXPECT_TRUE(Form->Action(QStringLiteral("NewPageAction"))->isVisible());
    EXPECT_TRUE(bars.Entry(QStringLiteral("BrowserBackToolButton"))->isVisible());

    // A customized layout: the new page button first and shown, the back button hidden.
    QStringList custom = bars.MainLayout();
    // The "##" mark is part of the entry, so each button has to be removed in its current
    // spelling. Both are put back with the mark switched, which keeps the number of entries
    // unchanged.
    custom.removeAll(QStringLiteral("##NewPageToolButton"));
    custom.removeAll(QStringLiteral("BrowserBackToolButton"));
    custom.prepend(QStringLiteral("##BrowserBackToolButton"));
    // Prepended last and therefore first in the layout, ahead of the hidden back button.
    custom.prepend(QStringLiteral("NewPageToolButton"));
    bars.ApplyMain(custom);
    EXPECT_EQ(bars.MainLayout(), custom);
    // Hiding the button leaves the command visible, so its menu entry remains usable.
    EXPECT_TRUE(Form->Action(QStringLiteral("BrowserBackAction"))->isVisible());
    // The first window is closed and destroyed before the next Start, so that the new one has to
    // take the layout from the settings.
    Form->CloseWithoutAsking();
    Form.reset();
    Start();
    EXPECT_EQ(Form->Toolbars().MainLayout(), custom);
    Form->CloseWithoutAsking();
    Form.reset();

    // A layout whose "Count" does not match the toolbar is ignored.
    {
        // The inner block destroys the file object before the window starts again, and WriteFile
        // puts the changed count on disk first.
        TSettingFile file(TSettingsPaths::GetKivoToolbarSettingsFile());
        file.PutString(QStringLiteral("MainToolbar"), QStringLiteral("Count"), QStringLiteral("112"));
        file.WriteFile();
    }
    Start();
    // The customized layout began with the new page button. The back button in first place,
    // without "##", shows that the stored layout was passed over.
    QStringList shown = Form->Toolbars().MainLayout();
    EXPECT_EQ(shown.first(), QStringLiteral("BrowserBackToolButton"));
}

// Saves a picture of each menu, the customize dialog and the main window, and checks the dialog's
// list on the way.
TEST_F(CommandSetTest, MenusAndCustomizeDialogScreenshots)
{
    Start();
    // Set the variable to keep the pictures; otherwise they go to a temporary folder that is
    // deleted at the end of the test.
    QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
    QTemporaryDir temporary;
    if (folder.isEmpty())
        folder = temporary.path();
    QDir().mkpath(folder);
    int index = 0;
    for (const QString& name : TMenuBuilder::BarOrder()) {
        QMenu* menu = Form->MenuBuilder().Menu(name);
        ASSERT_NE(menu, nullptr);
        // Unlike exec, popup returns at once, so the menu can be grabbed while it is open and
        // hidden before the next one.
        menu->popup(Form->mapToGlobal(QPoint(10, 10)));
        const QPixmap picture = menu->grab();
        menu->hide();
        // An empty menu ("Letzte Seiten" before a page closed) shows nothing.
        EXPECT_EQ(picture.isNull(), menu->actions().isEmpty()) << name.toStdString();
        // The running number is padded to two digits, "menu01" to "menu13", so the files sort in
        // the order of the bar.
        picture.save(QStringLiteral("%1/menu%2-%3.png").arg(folder).arg(++index, 2, 10, QLatin1Char('0')).arg(name));
    }
    Form->Action(QStringLiteral("ShowCustomizeDlgAction"))->trigger();
    // The dialog is still there after the trigger has returned, as a child of the main window, and
    // can be found by its type.
    auto* dialog = Form->findChild<TCustomizeToolbarForm*>();
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("ControlList"));
    ASSERT_EQ(list->count(), 113);
    // Spacers and the zoom box show captions, not their names.
    for (int i = 0; i < list->count(); ++i) {
        // An entry whose caption falls back to the control's internal name would fail here.
        EXPECT_FALSE(list->item(i)->text().startsWith(QLatin1String("Spacer"))) << i;
        EXPECT_NE(list->item(i)->text(), QStringLiteral("ZoomComboBox"));
    }
    dialog->grab().save(folder + QStringLiteral("/customize.png"));
    Form->grab().save(folder + QStringLiteral("/mainwindow.png"));
    // Moving the first control down and confirming puts it second.
    dialog->Move(1);
    // The back button stood first, so finding it at index 1 shows that the move was made and that
    // confirming passed the new order on to the toolbar.
    dialog->accept();
    EXPECT_EQ(Form->Toolbars().MainLayout().at(1), QStringLiteral("BrowserBackToolButton"));
}

// Uses two pages to show that the refresh interval belongs to the page and not to the window, then
// lets a print fail and another be cancelled.
TEST_F(CommandSetTest, AutoRefreshCommandsFollowTheActivePageAndAFailedPrintIsShown)
{
    KivoTest::PrepareSettings({{"Version", "Version", TXIniClass::CurrentVersion()}, {"Options", "RestoreOpenSites", "2"}});
    Start();
    TBrowserList& pages = Form->BrowserList();
    pages.AddNewBrowserInstance(QStringLiteral("http://eins.test/"));
    // Remembered so that the later page change can be checked against it.
    IWebView* first = pages.GetActive();
    pages.AddNewBrowserInstance(QStringLiteral("http://zwei.test/"));
    ASSERT_NE(pages.GetActive(), first);
    // The context menu of the pages shows the commands and its own entries.
    QMenu* popup = Form->findChild<QMenu*>(QStringLiteral("BrowserPopupMenu"));
    ASSERT_NE(popup, nullptr);
    // Searched below the popup, so a menu of the same name elsewhere in the window cannot be
    // picked up.
    QMenu* refresh = popup->findChild<QMenu*>(QStringLiteral("RefreshPopupMenu"));
    ASSERT_NE(refresh, nullptr);
    QStringList names;
    for (QAction* entry : refresh->actions())
        names.append(entry->objectName());
    // Comparing the joined names checks the order as well as the content; the last one is the
    // menu's own entry and no command.
    EXPECT_EQ(names.join(QLatin1Char(' ')), QStringLiteral("RefreshIn5SecAction RefreshIn15SecAction RefreshIn30SecAction "
                                                           "RefreshIn1MinAction RefreshIn5MinAction NoAutoRefreshAction "
                                                           "CustomRefreshPopup"));
    EXPECT_EQ(popup->actions().size(), 5);

    Form->Action(QStringLiteral("RefreshIn15SecAction"))->trigger();
    // The interval is kept in seconds: 15 here, 300 for the five minutes below, and -1 rather than
    // 0 when refreshing is off.
    EXPECT_EQ(pages.GetActiveRefreshInterval(), 15);
    EXPECT_TRUE(Form->Action(QStringLiteral("RefreshIn15SecAction"))->isChecked());
    // The other page has none: its tick follows it.
    Form->ChangeActivePage(true);
    ASSERT_EQ(pages.GetActive(), first);
    // The second page still has its 15 seconds, but the tick has to show the state of the page now
    // in front.
    EXPECT_TRUE(Form->Action(QStringLiteral("NoAutoRefreshAction"))->isChecked());
    Form->Action(QStringLiteral("RefreshIn5MinAction"))->trigger();
    EXPECT_EQ(pages.GetActiveRefreshInterval(), 300);
    Form->Action(QStringLiteral("NoAutoRefreshAction"))->trigger();
    EXPECT_EQ(pages.GetActiveRefreshInterval(), -1);

    // A print the engine reports as failed is shown, and the commands come back.
    auto* view = static_cast<TFakeWebView*>(pages.GetActive());
    view->PrintAnswer = false;
    // Stands in for the print dialog: returning true confirms it, while an empty function below
    // acts as a cancelled one.
    Dialogs.Printer = [](QPrinter&) { return true; };
    Form->Action(QStringLiteral("BrowserPrintAction"))->trigger();
    // The print did reach the view once, so the message that follows reports the engine's failure
    // and not a cancelled dialog.
    EXPECT_EQ(view->PrintCount, 1);
    EXPECT_EQ(Dialogs.Questions, QStringList{QStringLiteral("Der Druck ist fehlgeschlagen!")});
    // A failed print must not leave the command disabled, or no second attempt would be possible.
    EXPECT_TRUE(Enabled("BrowserPrintAction"));
    // Cancelled print dialog: nothing printed.
    Dialogs.Printer = nullptr;
    Form->Action(QStringLiteral("BrowserPrintWithOptionsAction"))->trigger();
    // The count is still 1 from the first attempt, so the cancelled dialog never reached the view.
    EXPECT_EQ(view->PrintCount, 1);
}

}  // namespace
