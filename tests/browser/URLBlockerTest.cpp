// Blocking of pages and popups in the main window: the reports (counters, status
// pane, caption flash, verbose log lines), the switches and the commands with
// their two dialogs. Pages come from the engine fake.

#include "PreparedSettings.h"
#include "ScriptedDialogs.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/FakeWebView.h"
#include "browser/shell/ActionRegistry.h"
#include "browser/shell/BlockURLForm.h"
#include "browser/shell/CaptionFlash.h"
#include "browser/shell/EditBlockForm.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/StatusLog.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The address contains "ads.example.test", so the mask "*ads.example.test*" that Start puts into
// the list blocks it. The news page below matches neither of Start's two patterns and opens
// normally until a test changes the list.
const QString kAds = QStringLiteral("http://ads.example.test/banner.gif");
const QString kPage = QStringLiteral("http://news.test/index.html");

// Each test calls Start itself, so it can store its own settings before the window reads them.
// Members are destroyed in reverse order: the window goes first, then the dialogs and the factory
// that were handed to its constructor. Keep that order when adding members.
class URLBlockerTest : public ::testing::Test {
protected:
    TFakeWebViewFactory Factory;
    TScriptedDialogs Dialogs;
    std::unique_ptr<TMainForm> Form;

    // Tests that call this in a loop reset Form at the end of each round. Without the reset,
    // make_unique would build the new window while the old one still exists, because the
    // assignment destroys the old one only afterwards.
    void Start(bool verbose = false)
    {
        // Settings that a test prepared earlier must survive this call: the switch test stores its
        // counters first and expects to see 7 and 3 in the panes after Start.
        KivoTest::PrepareSettings({{"Options", "RestoreOpenSites", QStringLiteral("2")},
                                   {"Logging", "Verbose", KivoTest::Flag(verbose)},
                                   {"Options", "BlockSound", QStringLiteral("0")},
                                   {"Options", "BlockPopupSound", QStringLiteral("0")}});
        Form = std::make_unique<TMainForm>(Factory, Dialogs);
        Form->show();
        // Set in memory after the window is built, so the test begins with exactly these two
        // patterns, whatever list an earlier round left in the settings.
        Settings().BlockedURLs = {QStringLiteral("*ads.example.test*"), QStringLiteral("http://exact.test/page")};
    }

    TXIniClass& Settings() { return Form->MutableSettings(); }
    QString Pane(const char* name) const { return Form->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    // The newest line is the first one. Everything up to the first ";  " (a semicolon and two
    // spaces) is cut off, and later separators stay: "a;  b;  c" gives "b;  c". An empty log gives
    // an empty string.
    QString NewestLogLine() const
    {
        const QStringList& lines = Form->StatusLog().Lines();
        return lines.isEmpty() ? QString() : lines.first().section(QStringLiteral(";  "), 1);
    }
    // Returns null when the address is blocked, so callers that expect a page may check for that.
    // The title passed to FinishLoad is the one that later block reports name as the parent page.
    TFakeWebView* OpenPage(const QString& address, const QString& title)
    {
        Form->Action(QStringLiteral("OpenInNewWindowAction"))->setChecked(true);
        auto* view = static_cast<TFakeWebView*>(Form->BrowserList().AddNewBrowserInstance(address));
        if (view)
            view->FinishLoad(title);
        return view;
    }
    // The addresses come in the order of the browser list, which the tests compare as well, and
    // they show where each page is now, not where it was first opened.
    QStringList OpenAddresses() const
    {
        QStringList addresses;
        for (int i = 0; i < Form->BrowserList().Count(); ++i)
            addresses.append(Form->BrowserList().GetList(i)->WebBrowser()->Url().toString());
        return addresses;
    }
};

TEST_F(URLBlockerTest, ABlockedPageIsReportedInTheStatusBarTheCaptionAndTheLog)
{
    // One report: the blocked address and the parent title as passed in, and the exact text that
    // the status pane and the caption must then show.
    struct TCase {
        const char* Address;
        const char* ParentTitle;
        const char* Pane;
    };
    // The first four rows cover each combination of present and empty parts: an empty part loses
    // its label, and the " -- " appears only between two parts. The last row carries markup in
    // both parts, which must come out letter for letter.
    const TCase cases[] = {
        {"http://a.test/x", "Nachrichten", "Seite wurde geblockt (URL: http://a.test/x -- Elternseite: Nachrichten)"},
        {"http://a.test/x", "", "Seite wurde geblockt (URL: http://a.test/x)"},
        {"", "Nachrichten", "Seite wurde geblockt (Elternseite: Nachrichten)"},
        {"", "", "Seite wurde geblockt ()"},
        {"http://a.test/<b>", "<b>fett</b>", "Seite wurde geblockt (URL: http://a.test/<b> -- Elternseite: <b>fett</b>)"},
    };
    for (const bool verbose : {true, false}) {
        Start(verbose);
        Settings().BlockedCount = 41;
        // Runs along with the setting: five cases raise it from 41 to 46, the number looked for in
        // the settings file at the end of the round.
        int count = 41;
        for (const TCase& c : cases) {
            const QString address = QString::fromUtf8(c.Address);
            const QString title = QString::fromUtf8(c.ParentTitle);
            // Taken before the report, because with verbose logging off the newest line must still
            // be this one afterwards.
            const QString before = NewestLogLine();
            Form->ThisURLWasBlocked(address, title);
            ++count;
            EXPECT_EQ(Settings().BlockedCount, count);
            EXPECT_EQ(Pane("BlockedCountPane"), QString::number(count));
            EXPECT_EQ(Pane("StatusTextPane"), QString::fromUtf8(c.Pane));
            EXPECT_EQ(Form->windowTitle(), QString::fromUtf8(c.Pane));
            EXPECT_EQ(Form->LastBlockedURL(), address);
            // The command needs an address to open, so a report without one switches it off again,
            // even directly after a report that had one.
            EXPECT_EQ(Form->Action(QStringLiteral("ShowLastBlockedWinAction"))->isEnabled(), !address.isEmpty());
            const QString expectedLine = QStringLiteral("Seite wurde geblockt (Count: %1' - URL: '%2' - ParentSiteName: '%3')")
                                             .arg(count)
                                             .arg(address, title);
            EXPECT_EQ(NewestLogLine(), verbose ? expectedLine : before) << c.Pane;
        }
        EXPECT_EQ(Form->findChild<QLabel*>(QStringLiteral("StatusTextPane"))->textFormat(), Qt::PlainText)
            << "page titles are never shown as rich text";
        EXPECT_EQ(Form->findChild<QLabel*>(QStringLiteral("BlockedCountPane"))->toolTip(),
                  QStringLiteral("Anzahl der bisher geblockten Seiten"));
        // The window has to be gone before the file is read: by then the counter must have been
        // written, and the next round needs a free place for its own window.
        Form.reset();
        EXPECT_EQ(TSettingFile(TSettingsPaths::GetSettingsFile())
                      .GetInteger(QStringLiteral("Settings"), QStringLiteral("BlockedCount"), 0),
                  46)
            << "the counter is kept across runs";
    }
}

TEST_F(URLBlockerTest, ABlockedPopupIsReported)
{
    for (const bool verbose : {true, false}) {
        // Sets the count back for each round; otherwise a count of 2 kept from the first round
        // could make the second one start there instead of at 0.
        KivoTest::PrepareSettings({{"Options", "BlockedPopupsCount", QStringLiteral("0")}});
        Start(verbose);
        Settings().BlockPopupSound = true;  // silent without an audio output, never in the way
        EXPECT_EQ(Pane("BlockedPopupsCountPane"), QStringLiteral("0"));
        const QString before = NewestLogLine();
        Form->ThisPopupWasBlocked(QStringLiteral("Werbung"));
        Form->ThisPopupWasBlocked(QStringLiteral("Werbung"));
        EXPECT_EQ(Settings().BlockedPopupsCount, 2);
        EXPECT_EQ(Pane("BlockedPopupsCountPane"), QStringLiteral("2"));
        EXPECT_EQ(Form->findChild<QLabel*>(QStringLiteral("BlockedPopupsCountPane"))->toolTip(),
                  QStringLiteral("Anzahl der bisher geblockten Popups"));
        // For a popup the pane and the caption carry the bare text. The parent title "Werbung"
        // appears only in the verbose log line, and no address is remembered for the command that
        // reopens blocked pages.
        EXPECT_EQ(Pane("StatusTextPane"), QStringLiteral("Seite wurde geblockt"));
        EXPECT_EQ(Form->windowTitle(), QStringLiteral("Seite wurde geblockt"));
        EXPECT_TRUE(Form->LastBlockedURL().isEmpty());
        EXPECT_EQ(NewestLogLine(),
                  verbose ? QStringLiteral("Popup wurde geblock (Count: 2' - ParentSiteName: 'Werbung')") : before);
        Form.reset();
    }
}

TEST_F(URLBlockerTest, TheCaptionFlashRestoresTheCaptionOnTheFourthTick)
{
    Start();
    TCaptionFlash& flash = Form->CaptionFlash();
    OpenPage(kPage, QStringLiteral("Nachrichten"));
    const QString pageCaption = Form->windowTitle();
    // Makes sure the saved caption differs from the block text; otherwise the comparisons below
    // could not tell a restored caption from a flashing one.
    ASSERT_FALSE(pageCaption.startsWith(QStringLiteral("Seite wurde geblockt")));

    // Two blocks in a row: the first saves the page's caption. If the second saved again, it would
    // store the first block's text, and the end of the flash would bring that back instead of the
    // page's caption.
    Form->ThisPopupWasBlocked(QString());
    Form->ThisURLWasBlocked(kAds, QStringLiteral("Nachrichten"));
    EXPECT_EQ(flash.SavedCaption, pageCaption) << "the second block keeps the first saved caption";
    EXPECT_EQ(flash.FlashCaption, Form->windowTitle());
    // A caption of the page while the flash runs waits for its end.
    Form->ShowWindowCaption(QStringLiteral("Kivo-Browser -- Neu"));
    EXPECT_EQ(Form->windowTitle(), flash.FlashCaption);
    // The ticks are called by hand instead of waiting for the clock. Three of them leave the flash
    // text in place; the fourth ends the flash and shows the caption that was waiting, not the
    // older saved one.
    for (int tick = 1; tick <= 3; ++tick) {
        flash.Tick();
        EXPECT_EQ(Form->windowTitle(), flash.FlashCaption) << tick;
    }
    flash.Tick();
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Kivo-Browser -- Neu"));
    EXPECT_FALSE(flash.IsRunning());
    Form->ShowWindowCaption(QStringLiteral("Kivo-Browser -- Danach"));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Kivo-Browser -- Danach"));

    // A caption changed meanwhile by someone else stays.
    Form->ThisPopupWasBlocked(QString());
    // This goes past ShowWindowCaption, so the flash is not told of the change. At its end the
    // title no longer equals the flash text, and for that reason it must not be overwritten.
    Form->setWindowTitle(QStringLiteral("Anders"));
    for (int tick = 0; tick < 4; ++tick)
        flash.Tick();
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Anders"));
    EXPECT_FALSE(flash.IsRunning());

    // Left alone, the window's own clock ends the flash after about four seconds.
    Form->ThisPopupWasBlocked(QString());
    // Six seconds leave about two to spare on a slow machine. The caption to come back is
    // "Anders", the one on the window when this block began.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !flash.IsRunning(); }, 6000));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Anders"));
}

TEST_F(URLBlockerTest, BlockedAddressesOpenNothingAndCloseThePageThatNavigatesThere)
{
    for (const bool blockURLs : {true, false}) {
        Start();
        Settings().BlockURLs = blockURLs;
        Settings().BlockedCount = 0;
        TFakeWebView* view = OpenPage(kPage, QStringLiteral("Nachrichten"));
        ASSERT_NE(view, nullptr);
        // The listed pattern has no slash at the end and the address has one, yet it counts as a
        // match. With blocking on, no page is created and null comes back.
        EXPECT_EQ(Form->BrowserList().AddNewBrowserInstance(QStringLiteral("http://exact.test/page/")) != nullptr,
                  !blockURLs);
        // A navigation of the page (as a frame or redirect would ask for it).
        view->Load(QUrl(kAds));
        // The page is not checked right after Load: pending events are delivered first, so that
        // the navigation and the closing of the page have taken effect.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (blockURLs) {
            // One count for the refused second page and one for the navigation. The navigation
            // came later, so its address is the last blocked one, and the page that asked for it
            // is closed, which leaves the list empty.
            EXPECT_EQ(Settings().BlockedCount, 2);
            EXPECT_EQ(Form->LastBlockedURL(), kAds);
            EXPECT_EQ(Pane("StatusTextPane"),
                      QStringLiteral("Seite wurde geblockt (URL: ") + kAds + QStringLiteral(" -- Elternseite: Nachrichten)"));
            EXPECT_TRUE(OpenAddresses().isEmpty()) << OpenAddresses().join(QLatin1Char(' ')).toStdString();
        } else {
            EXPECT_EQ(Settings().BlockedCount, 0);
            // With blocking off the first page has really moved on to the ad address and keeps its
            // place ahead of the second page.
            EXPECT_EQ(OpenAddresses(), (QStringList{kAds, QStringLiteral("http://exact.test/page/")}));
            EXPECT_FALSE(Form->Action(QStringLiteral("ShowLastBlockedWinAction"))->isEnabled());
        }
        Form.reset();
    }
}

TEST_F(URLBlockerTest, ACommandOpensTheLastBlockedAddressAlthoughItMatches)
{
    Start();
    // The refused opening raises the counter to 1 and leaves the address behind for the command.
    // The counter is still 1 after the command, so its opening was not reported as another block.
    EXPECT_EQ(Form->BrowserList().AddNewBrowserInstance(kAds), nullptr);
    Form->Action(QStringLiteral("ShowLastBlockedWinAction"))->trigger();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(OpenAddresses(), QStringList{kAds});
    EXPECT_EQ(Settings().BlockedCount, 1);

    // Later navigations of that page are checked again.
    auto* view = static_cast<TFakeWebView*>(Form->BrowserList().GetList(0)->WebBrowser());
    // The same address in the same page, but this time without the command: it is blocked, counted
    // as the second, and the page closes. The exception holds for the command's own opening only.
    view->Load(QUrl(kAds));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Settings().BlockedCount, 2);
    EXPECT_TRUE(OpenAddresses().isEmpty());
}

TEST_F(URLBlockerTest, TheSwitchesToggleTheirSettingsAndFollowThemAtLoad)
{
    // Stored before Start so that the window finds them while loading. Both switches are set to
    // different values, so an action that followed the wrong setting would show up.
    KivoTest::PrepareSettings({{"Options", "BlockURLs", QStringLiteral("0")},
                               {"Options", "BlockPopups", QStringLiteral("1")},
                               {"Settings", "BlockedCount", QStringLiteral("7")},
                               {"Options", "BlockedPopupsCount", QStringLiteral("3")}});
    Start();
    QAction* enable = Form->Action(QStringLiteral("EnableBlockingAction"));
    QAction* popups = Form->Action(QStringLiteral("BlockPopupsAction"));
    EXPECT_FALSE(enable->isChecked());
    EXPECT_TRUE(popups->isChecked());
    EXPECT_EQ(Pane("BlockedCountPane"), QStringLiteral("7"));
    EXPECT_EQ(Pane("BlockedPopupsCountPane"), QStringLiteral("3"));

    // Each trigger flips its own switch: page blocking goes from off to on, popup blocking from on
    // to off. Setting and check mark must agree afterwards.
    enable->trigger();
    popups->trigger();
    EXPECT_TRUE(Settings().BlockURLs);
    EXPECT_TRUE(enable->isChecked());
    EXPECT_FALSE(Settings().BlockPopups);
    EXPECT_FALSE(popups->isChecked());

    struct TCase {
        const char* Name;
        const char* Shortcut;
    };
    // An empty text stands for a command without a shortcut, since a key sequence made from it is
    // empty too.
    for (const TCase& c : {TCase{"EnableBlockingAction", "Shift+F6"}, TCase{"BlockPopupsAction", "Shift+F7"},
                           TCase{"BlockThisURLAction", "Ctrl+B"}, TCase{"DontBlockThisURLAction", ""},
                           TCase{"EditBlackWhiteListAction", ""}, TCase{"ShowLastBlockedWinAction", ""}}) {
        QAction* action = Form->Action(QString::fromLatin1(c.Name));
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(c.Shortcut))) << c.Name;
        EXPECT_EQ(action->property(TActionRegistry::CategoryProperty).toString(), QStringLiteral("Seitenblocker"));
    }
}

TEST(BlockURLForm, OKNeedsAnAddressOtherThanTheBlankPage)
{
    struct TCase {
        const char* Text;
        bool Enabled;
    };
    // The blank page is recognized in upper and lower case alike, but only as the whole text: one
    // more slash makes it an ordinary address. Even the lone mask "*" is accepted.
    const TCase cases[] = {
        {"", false},           {"about:blank", false}, {"ABOUT:BLANK", false}, {"About:Blank", false},
        {"about:blank/", true}, {"*", true},           {"http://a.test/", true},
    };
    TBlockURLForm form;
    auto* edit = form.findChild<QLineEdit*>(QStringLiteral("URLEdit"));
    auto* ok = form.findChild<QPushButton*>(QStringLiteral("OKButton"));
    for (const TCase& c : cases) {
        edit->setText(QString::fromUtf8(c.Text));
        EXPECT_EQ(ok->isEnabled(), c.Enabled) << c.Text;
    }
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Diese URL künftig blocken ..."));
}

TEST_F(URLBlockerTest, BlockThisURLAppendsTheEditedTextAfterOK)
{
    Start();
    OpenPage(kPage, QStringLiteral("Nachrichten"));
    const QStringList before = Settings().BlockedURLs;
    // Escape comes first and must leave the list alone. If it added the text too, the list would
    // hold the new pattern twice after the second round, and the comparison below would fail.
    for (const bool accept : {false, true}) {
        Form->Action(QStringLiteral("BlockThisURLAction"))->trigger();
        auto* form = Form->findChild<TBlockURLForm*>();
        ASSERT_NE(form, nullptr);
        auto* edit = form->findChild<QLineEdit*>(QStringLiteral("URLEdit"));
        EXPECT_EQ(edit->text(), kPage);
        edit->setText(QStringLiteral("http://news.test/*"));
        if (accept)
            QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
        else
            QTest::keyClick(edit, Qt::Key_Escape);
        // Deleted at once so that findChild in the next round meets the new dialog and not the
        // closed one.
        delete form;  // closed dialogs delete themselves later
    }
    EXPECT_EQ(Settings().BlockedURLs, before + QStringList{QStringLiteral("http://news.test/*")});
    EXPECT_TRUE(TSettingFile(TSettingsPaths::GetSettingsFile())
                    .GetSectionLines(QStringLiteral("BlockedURLs"))
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("http://news.test/*")))
        << "the list is stored when the dialog closes";
    EXPECT_TRUE(Form->BrowserList().AddNewBrowserInstance(QStringLiteral("http://news.test/other")) == nullptr);
}

TEST_F(URLBlockerTest, DontBlockThisURLRemovesOnlyExactPatterns)
{
    Start();
    OpenPage(kPage, QStringLiteral("Nachrichten"));
    // Beside the page's address stand a mask that matches it, the same address in capitals, and
    // the address with one more character. Only the first and the third count as the same address,
    // as case makes no difference.
    Settings().BlockedURLs = {kPage, QStringLiteral("*news.test*"), kPage.toUpper(), kPage + QStringLiteral("?")};
    // Used up in order: Yes removes the first pattern, No keeps the one in capitals. Both
    // questions name the page's address, not the spelling in the list, so their texts are equal.
    Dialogs.Answers = {QMessageBox::Yes, QMessageBox::No};
    Form->Action(QStringLiteral("DontBlockThisURLAction"))->trigger();
    const QString question = QStringLiteral("Diese URL '") + kPage + QStringLiteral("' künftig nicht mehr blocken?");
    EXPECT_EQ(Dialogs.Questions, (QStringList{question, question}));
    EXPECT_EQ(Settings().BlockedURLs,
              (QStringList{QStringLiteral("*news.test*"), kPage.toUpper(), kPage + QStringLiteral("?")}));

    // Only masks are left that match the address: they stay, and the box says so.
    Settings().BlockedURLs = {QStringLiteral("*news.test*")};
    Dialogs.Questions.clear();
    Form->Action(QStringLiteral("DontBlockThisURLAction"))->trigger();
    EXPECT_EQ(Dialogs.Questions, QStringList{QStringLiteral("Diese URL wird zur Zeit nicht oder aufgrund einer Maske "
                                                            "geblockt. Eine Maske mußt Du manuell entfernen!")});
    EXPECT_EQ(Settings().BlockedURLs, QStringList{QStringLiteral("*news.test*")});
}

TEST_F(URLBlockerTest, EditBlackWhiteListReplacesTheListOnlyOnOK)
{
    Start();
    Settings().BlockedCount = 12;
    Settings().BlockURLs = true;
    Settings().BlockSound = true;
    Settings().BlockPopups = false;
    Settings().BlockedURLs = {QStringLiteral("*eins*"), QStringLiteral("*zwei*"), QStringLiteral("*drei*")};
    // Both rounds make the same edits. Cancel comes first, and the count of three rows and the
    // label at the start of the second round show that nothing of it was kept.
    for (const bool accept : {false, true}) {
        Form->Action(QStringLiteral("EditBlackWhiteListAction"))->trigger();
        auto* form = Form->findChild<TEditBlockForm*>();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("BlockedCountLabel"))->text(),
                  QStringLiteral("12 Seiten bisher geblockt"));
        auto* grid = form->findChild<QTableWidget*>(QStringLiteral("BlockedURLsGrid"));
        ASSERT_EQ(grid->rowCount(), 3);
        form->findChild<QCheckBox*>(QStringLiteral("BlockedURLsCheckBox"))->setChecked(false);
        form->findChild<QCheckBox*>(QStringLiteral("BlockSoundCheckBox"))->setChecked(false);
        grid->setCurrentCell(1, 0);
        // Traced through the steps: eins, zwei, drei becomes eins, drei; then eins, empty, drei;
        // then eins, empty, empty, drei. Row 2 finally gets the vier address. Insert puts the new
        // row before the current one.
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);  // "*zwei*" goes
        grid->setCurrentCell(1, 0);
        QTest::keyClick(grid, Qt::Key_Insert);  // an empty row before "*drei*"
        grid->setCurrentCell(2, 0);
        QTest::keyClick(grid, Qt::Key_Insert);
        grid->item(2, 0)->setText(QStringLiteral("http://vier.test/"));
        const char* button = accept ? "OKButton" : "CancelButton";
        QTest::mouseClick(form->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
        delete form;
    }
    // The row left empty is kept as an empty entry in its place; it is not dropped when the dialog
    // closes.
    EXPECT_EQ(Settings().BlockedURLs, (QStringList{QStringLiteral("*eins*"), QString(),
                                                   QStringLiteral("http://vier.test/"), QStringLiteral("*drei*")}));
    EXPECT_FALSE(Settings().BlockURLs);
    EXPECT_FALSE(Settings().BlockSound);
    EXPECT_FALSE(Form->Action(QStringLiteral("EnableBlockingAction"))->isChecked());
    // The test changed this setting directly, without the action. After OK the check mark follows
    // the setting all the same.
    EXPECT_FALSE(Form->Action(QStringLiteral("BlockPopupsAction"))->isChecked());
    // The address matches "*eins*", but with the switch off nothing is blocked. Once it is on
    // again, the address from the new row is blocked, while the deleted "*zwei*" no longer has any
    // effect and the empty entry does not match everything.
    EXPECT_FALSE(Form->CheckForBlockedURLs(nullptr, QStringLiteral("http://eins.test/")));
    Settings().BlockURLs = true;
    EXPECT_TRUE(Form->CheckForBlockedURLs(nullptr, QStringLiteral("http://vier.test/")))
        << "the new list is prepared for the next check";
    EXPECT_FALSE(Form->CheckForBlockedURLs(nullptr, QStringLiteral("http://zwei.test/")));
}

}  // namespace
