// The settings model inside the main window: what the first showing loads and
// applies, the start modes, the open pages stored while the browser runs, and
// what the end of the program writes back.

#include "PreparedSettings.h"
#include "ScriptedDialogs.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BlockPatternList.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/FakeWebView.h"
#include "browser/settings/OpenSitesForm.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/SidePanel.h"
#include "browser/shell/SideViews.h"
#include "support/EventWait.h"

#include <QAction>
#include <QFile>
#include <QListWidget>

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Both the order in the file and the order expected of the opened pages; the tests pick single
// addresses by index.
const QStringList kSaved{QStringLiteral("http://eins.test/"), QStringLiteral("http://zwei.test/"),
                         QStringLiteral("http://drei.test/")};

// Each test writes a settings file, starts a main window on it, and checks the open pages or what
// the file holds afterwards.
class MainFormSettingsTest : public ::testing::Test {
protected:
    // Factory and Dialogs are declared before Form and so outlive it; the window is built on both.
    TFakeWebViewFactory Factory;
    TScriptedDialogs Dialogs;
    std::unique_ptr<TMainForm> Form;

    // Writes the start mode and the three saved pages. It adds to a settings file that is already
    // there, so tests may call PrepareSettings again afterwards to set further values.
    static void PrepareSavedPages(const QString& restoreOpenSites)
    {
        KivoTest::PrepareSettings({{"Version", "Version", TXIniClass::CurrentVersion()},
                                   {"Options", "RestoreOpenSites", restoreOpenSites},
                                   {"LastURLs", "Seite eins|||", kSaved[0]},
                                   {"LastURLs", "Seite zwei|||", kSaved[1]},
                                   {"LastURLs", "Seite drei|||", kSaved[2]}});
    }

    // The settings must be prepared before this call: showing the window is what loads them and
    // opens the pages.
    void Start(TStartOptions start = {})
    {
        Form = std::make_unique<TMainForm>(Factory, Dialogs, std::move(start));
        Form->show();
    }

    // The addresses in the order of the page list, so a comparison checks the order as well as the
    // contents.
    QStringList OpenAddresses() const
    {
        QStringList addresses;
        for (int i = 0; i < Form->BrowserList().Count(); ++i)
            addresses.append(Form->BrowserList().GetList(i)->WebBrowser()->Url().toString());
        return addresses;
    }

    // A new object for each call, so a check does not work with one made before the browser wrote
    // its settings.
    static TSettingFile File() { return TSettingFile(TSettingsPaths::GetSettingsFile()); }

    // Reads the saved pages from the file, not from the running window, and keeps only the address
    // of each line.
    static QStringList SavedAddresses()
    {
        QStringList addresses;
        for (const QString& line : File().GetSectionLines(QStringLiteral("LastURLs")))
            addresses.append(TXIniClass::SplitSavedPageLine(line, true).URL);
        return addresses;
    }
};

// Modes 0 and 3 open one blank page, mode 1 the saved pages in their order, and mode 2 nothing.
// Mode 4, which asks the user, has its own tests below.
TEST_F(MainFormSettingsTest, StartModes)
{
    struct TCase {
        const char* Mode;
        QStringList Expected;
    };
    const TCase cases[] = {
        {"0", {QStringLiteral("about:blank")}},
        {"1", kSaved},
        {"2", {}},
        {"3", {QStringLiteral("about:blank")}},
    };
    for (const TCase& c : cases) {
        // Without this, the new values would be added to the file the previous round left behind,
        // with the pages its window stored at its end.
        QFile::remove(TSettingsPaths::GetSettingsFile());
        PrepareSavedPages(QString::fromLatin1(c.Mode));
        Start();
        EXPECT_EQ(OpenAddresses(), c.Expected) << "RestoreOpenSites " << c.Mode;
        // Mode 2 has no first page to compare with.
        if (!c.Expected.isEmpty()) {
            // With three pages opened one after the other, the first is the active one and not the
            // last.
            EXPECT_EQ(Form->BrowserList().GetActive(), Form->BrowserList().GetList(0)->WebBrowser());
        }
        // The window writes its settings when it goes, so it must be gone before the next round
        // prepares the file.
        Form.reset();
    }
}

TEST_F(MainFormSettingsTest, TheChoiceOpensTheCheckedPagesAfterTheDialog)
{
    PrepareSavedPages(QStringLiteral("4"));
    Start();
    auto* choice = Form->findChild<TOpenSitesForm*>();
    // Stops here if no dialog was opened, since the following lines use it.
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->windowTitle(), QStringLiteral("Kivo-Browser -- Seiten öffnen ... (3 Seiten)"));
    // No page may open before the user has answered.
    EXPECT_EQ(Form->BrowserList().Count(), 0);
    // Takes out the second of the three; the other two are left as the dialog shows them, so the
    // result also proves that entries start checked.
    choice->findChild<QListWidget*>(QStringLiteral("SiteList"))->item(1)->setCheckState(Qt::Unchecked);
    choice->accept();
    // The extra parentheses keep the macro from taking the comma inside the braces for one between
    // its arguments.
    EXPECT_EQ(OpenAddresses(), (QStringList{kSaved[0], kSaved[2]}));
    EXPECT_EQ(Form->BrowserList().GetActive(), Form->BrowserList().GetList(0)->WebBrowser());
}

// Unlike mode 2, a choice that is cancelled ends with one blank page rather than an empty window.
TEST_F(MainFormSettingsTest, ACancelledChoiceStillLeavesAPage)
{
    PrepareSavedPages(QStringLiteral("4"));
    Start();
    auto* choice = Form->findChild<TOpenSitesForm*>();
    ASSERT_NE(choice, nullptr);
    choice->reject();
    EXPECT_EQ(OpenAddresses(), QStringList{QStringLiteral("about:blank")});
}

TEST_F(MainFormSettingsTest, ThePageLimitAppliesAtStart)
{
    PrepareSavedPages(QStringLiteral("1"));
    // Adds the limit to the file written in the line before; the saved pages stay in it.
    KivoTest::PrepareSettings({{"Options", "EnableMaxOpenPages", QStringLiteral("1")},
                               {"Options", "MaxOpenPages", QStringLiteral("2")}});
    Start();
    // A limit of 2 with three saved pages keeps the first two and drops the third.
    EXPECT_EQ(OpenAddresses(), kSaved.mid(0, 2));
}

TEST_F(MainFormSettingsTest, AnAddressFromTheCommandLineDoesNotReplaceTheSavedPages)
{
    PrepareSavedPages(QStringLiteral("1"));
    TStartOptions start;
    start.Address = QStringLiteral("http://neu.test/");
    Start(start);
    // Four pages: the address from the command line first, then the three saved ones.
    EXPECT_EQ(OpenAddresses(), QStringList{start.Address} + kSaved);
}

// The option decides only whether the list is stored while the browser runs; at the end it is
// written in both cases.
TEST_F(MainFormSettingsTest, OpenPagesAreStoredAfterEachDocument)
{
    struct TCase {
        bool SaveOften;
        QStringList ExpectedWhileRunning;
    };
    for (const TCase& c : {TCase{true, {QStringLiteral("about:blank"), QStringLiteral("http://a.test/")}},
                           TCase{false, {}}}) {
        // Mode 3 starts with one blank page, which is why about:blank stands first in the stored
        // lists.
        KivoTest::PrepareSettings({{"Options", "RestoreOpenSites", QStringLiteral("3")},
                                   {"Options", "SaveOpenLinksOften", KivoTest::Flag(c.SaveOften)}});
        Start();
        Form->Action(QStringLiteral("OpenInNewWindowAction"))->setChecked(true);
        // The cast is valid because the fixture's factory makes the views. A null result stays
        // null through the cast, so the next line can test for it.
        auto* view = static_cast<TFakeWebView*>(Form->BrowserList().AddNewBrowserInstance(QStringLiteral("http://a.test/")));
        ASSERT_NE(view, nullptr);
        view->FinishLoad(QStringLiteral("Seite A"));
        QCoreApplication::processEvents();  // the completion is handled after the engine's event
        // With the option off, the file must hold no saved page yet, although the document has
        // finished.
        EXPECT_EQ(SavedAddresses(), c.ExpectedWhileRunning) << c.SaveOften;
        Form.reset();
        EXPECT_EQ(SavedAddresses(), (QStringList{QStringLiteral("about:blank"), QStringLiteral("http://a.test/")}));
        // Otherwise the second case would find the pages stored by the first and its empty list
        // could not be expected.
        QFile::remove(TSettingsPaths::GetSettingsFile());
    }
}

// Prepares values that differ in kind, checks that they are applied, closes the window as a user
// would, and reads the file again.
TEST_F(MainFormSettingsTest, TheEndWritesTheSettingsBack)
{
    PrepareSavedPages(QStringLiteral("1"));
    KivoTest::PrepareSettings({{"Options", "StartMaximized", QStringLiteral("0")},
                               {"Settings", "FormLeft", QStringLiteral("30")},
                               {"Settings", "FormTop", QStringLiteral("40")},
                               {"Settings", "FormWidth", QStringLiteral("700")},
                               {"Settings", "FormHeight", QStringLiteral("500")},
                               {"Settings", "NumberOfStarts", QStringLiteral("6")},
                               {"Options", "TabCaptionSize", QStringLiteral("40")},
                               {"Options", "AskForClose", QStringLiteral("1")},
                               {"ShortCuts", "CloseCurrentAction", QStringLiteral("Strg+W")},
                               {"FTPOptions", "FromTheFTPClient", QStringLiteral("1")}});
    Start();
    EXPECT_EQ(Form->Settings().TabCaptionSize, 40);
    EXPECT_FALSE(Form->isMaximized());
    // Needs StartMaximized set to 0 above; a maximized window would not have the stored size.
    EXPECT_EQ(Form->size(), QSize(700, 500));
    // The file holds the German key name "Strg", which has to be read as Ctrl.
    EXPECT_EQ(Form->Action(QStringLiteral("CloseCurrentAction"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));

    // Must be set before closing, which asks the question and needs the answer at once.
    Dialogs.Answers = {QMessageBox::Yes};
    ASSERT_TRUE(Form->close());
    EXPECT_EQ(Dialogs.Questions.size(), 1) << "AskForClose was applied";
    Form.reset();

    const TSettingFile file = File();
    // The file began with 6 starts, and this run makes it 7.
    EXPECT_EQ(file.GetInteger(QStringLiteral("Settings"), QStringLiteral("NumberOfStarts"), 0), 7);
    EXPECT_EQ(file.GetInteger(QStringLiteral("Settings"), QStringLiteral("FormWidth"), 0), 700);
    EXPECT_EQ(file.GetInteger(QStringLiteral("Settings"), QStringLiteral("FormHeight"), 0), 500);
    EXPECT_EQ(file.GetInteger(QStringLiteral("Options"), QStringLiteral("TabCaptionSize"), 0), 40);
    EXPECT_TRUE(file.GetBool(QStringLiteral("Options"), QStringLiteral("AskForClose"), false));
    EXPECT_EQ(file.GetString(QStringLiteral("ShortCuts"), QStringLiteral("CloseCurrentAction"), QString()),
              QStringLiteral("Strg+W"));
    // This shortcut was not prepared, so F5 is the default, written out along with the changed
    // one.
    EXPECT_EQ(file.GetString(QStringLiteral("ShortCuts"), QStringLiteral("BrowserRefreshAction"), QString()),
              QStringLiteral("F5"));
    // A value that was only put into the file must still be there after the settings are written
    // back.
    EXPECT_EQ(file.GetString(QStringLiteral("FTPOptions"), QStringLiteral("FromTheFTPClient"), QString()),
              QStringLiteral("1"));
    EXPECT_EQ(file.GetString(QStringLiteral("Version"), QStringLiteral("Version"), QString()),
              TXIniClass::CurrentVersion());
    EXPECT_EQ(SavedAddresses(), kSaved);
}

// The first-run dialog opens once the start-up is complete; its answer is
// applied and stored with "FirstRun" cleared, and the next start shows no dialog.
TEST_F(MainFormSettingsTest, TheFirstRunDialogIsAnsweredOnce)
{
    // The order is DisableScriptErrorWins, then AutoHideSideChannel. The third case differs in its
    // two values, so it would show if they were swapped.
    const struct {
        TFirstRunAnswer Answer;
    } cases[] = {{{true, true}}, {{false, false}}, {{true, false}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Answer.DisableScriptErrorWins << c.Answer.AutoHideSideChannel);
        QFile::remove(TSettingsPaths::GetSettingsFile());
        // Both options start as the opposite of what the answer should leave. For the answer
        // {true, false} both begin as 0 and must end as 1, so a dialog whose answer is ignored
        // cannot pass.
        KivoTest::PrepareSettings({{"Options", "RestoreOpenSites", QStringLiteral("3")},
                                   {"Options", "DisableScriptErrorWins", KivoTest::Flag(!c.Answer.DisableScriptErrorWins)},
                                   {"Options", "ShowSideChannel", KivoTest::Flag(c.Answer.AutoHideSideChannel)}});
        // The service lives through all the cases, so its count has to start again.
        Dialogs.FirstRunShown = 0;
        Dialogs.FirstRunAnswer = c.Answer;
        Start();
        // The dialog comes only when the start-up is complete, which takes a running event loop;
        // showing the window is not enough.
        ASSERT_TRUE(KivoTest::WaitUntil([&] { return Form->IsStartUpComplete(); }, 10000));
        EXPECT_EQ(Dialogs.FirstRunShown, 1);
        EXPECT_EQ(Form->SideViews().Panel().IsPinned(), !c.Answer.AutoHideSideChannel);
        {
            // Read while the window is still open, so the answer must have been stored right away
            // and not only at the end of the program.
            const auto stored = KivoTest::StoredSettings();
            EXPECT_FALSE(stored->FirstRun);
            EXPECT_EQ(stored->DisableScriptErrorWins, c.Answer.DisableScriptErrorWins);
            EXPECT_EQ(stored->ShowSideChannel, !c.Answer.AutoHideSideChannel);
        }
        Form->CloseWithoutAsking();
        Form.reset();

        // The same file again, without preparing it: only the stored "FirstRun" can keep the
        // dialog away.
        Start();
        ASSERT_TRUE(KivoTest::WaitUntil([&] { return Form->IsStartUpComplete(); }, 10000));
        // The count was not reset between the two starts, so 1 means that the second showed
        // nothing.
        EXPECT_EQ(Dialogs.FirstRunShown, 1) << "shown again";
        EXPECT_EQ(Form->SideViews().Panel().IsPinned(), !c.Answer.AutoHideSideChannel);
        Form->CloseWithoutAsking();
        Form.reset();
        // The end of the second run writes the settings once more and must not set the flag again.
        EXPECT_FALSE(KivoTest::StoredSettings()->FirstRun);
    }
}

}  // namespace

namespace {

// Checks the default block list against the program's own defaults, so a new pattern that is too
// broad fails here as soon as it hits a search, news or translation address.
TEST(DefaultBlockedURLs, BlockAdvertisingAndLeaveTheDefaultServicesAlone)
{
    TXIniClass model;
    model.SetDefaultBlockedURLs();
    model.SetDefaultSearchEngines();
    model.SetDefaultNews();
    model.SetDefaultTranslations();
    const TBlockPatternList list(model.BlockedURLs);
    for (const char* address : {"http://example.org/pop.htm", "http://example.org/advertising/",
                                "https://ad.doubleclick.net/ddm/x", "https://pagead2.googlesyndication.com/pagead/js",
                                "https://cdn.taboola.com/libtrc/loader.js"})
        EXPECT_TRUE(list.Matches(QString::fromLatin1(address))) << address;
    // "popular.htm" begins like the blocked "pop.htm", so a pattern matching just the beginning of
    // the name would be caught.
    QStringList allowed{QStringLiteral("https://www.heise.de/"), QStringLiteral("http://example.org/popular.htm")};
    for (const QStringList* urls : {&model.SearchURLs, &model.NewsURLs, &model.TranslationURLs})
        allowed += *urls;
    // The word takes the place of "%s", so the address is tested as it would be called up. The
    // copy is needed because replace changes the string it is called on.
    for (const QString& address : allowed)
        EXPECT_FALSE(list.Matches(QString(address).replace(QStringLiteral("%s"), QStringLiteral("wort"))))
            << address.toStdString();
}

}  // namespace
