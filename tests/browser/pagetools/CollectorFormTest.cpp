// The collector over the real setting file.

#include "ScriptedDialogs.h"
#include "PreparedSettings.h"
#include "support/EventWait.h"

#include "browser/pages/engine/FakeWebView.h"
#include "browser/pagetools/CodeEditor.h"
#include "browser/pagetools/CollectorForm.h"
#include "browser/pagetools/PageTools.h"
#include "browser/shell/MainForm.h"

#include <QAction>
#include <QMenu>
#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace {

// Tests the collector window at two levels: its placement as a plain calculation on rectangles,
// and the window itself inside a main form with fake pages and prepared settings. The fixture
// leaves building the main form to Start, so a test can prepare the settings first and later start
// again on what the first run stored. Show goes through the menu action and then fetches the
// window from PageTools.
TEST(CollectorForm, Placement)
{
    const QRect main(100, 50, 800, 600);
    const QRect screen(0, 0, 1280, 800);
    struct TCase {
        // Limits by number: a height of 173 is raised to 180. At left 1200 only 80 of 300 pixels
        // are on the 1280 wide screen, less than 100, so left becomes 1280 - 300 = 980. Left 1180
        // and top 700 leave exactly 100 and stay.
        int Left, Top, Width, Height;
        QRect Expected;
    } cases[] = {
        // Beside the lower right corner: a quarter in, 21 further.
        {-1, -1, 274, 173, QRect(100 + 800 - 200 - 21, 50 + 600 - 150 - 21, 274, 180)},
        {300, 200, 274, 200, QRect(300, 200, 274, 200)},
        // Less than a third on the screen: pulled back to end at the edge.
        {1200, 701, 300, 300, QRect(980, 500, 300, 300)},
        {0, 700, 300, 300, QRect(0, 700, 300, 300)},
        {1180, 0, 300, 300, QRect(1180, 0, 300, 300)},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TCollectorForm::Placement(main, screen, c.Left, c.Top, c.Width, c.Height), c.Expected) << c.Left;
}

class CollectorFormTest : public ::testing::Test {
protected:
    TFakeWebViewFactory Factory;
    TScriptedDialogs Dialogs;
    // Declared last, so it is destroyed before the factory and the dialogs it was built with.
    std::unique_ptr<TMainForm> Main;

    void Start()
    {
        Main = std::make_unique<TMainForm>(Factory, Dialogs);
        Main->show();
    }

    TCollectorForm* Show()
    {
        Main->Action(QStringLiteral("ShowCollectorAction"))->trigger();
        return Main->PageTools().CollectorForm();
    }
};

TEST_F(CollectorFormTest, OpensWithItsDefaultsAndColoursAddressesOnlyForHTML)
{
    KivoTest::PrepareSettings({{"Options", "RestoreOpenSites", QStringLiteral("2")}});
    Start();
    TCollectorForm* form = Show();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::Tool));
    EXPECT_GE(form->minimumWidth(), 180);
    EXPECT_TRUE(form->Memo()->LineNumbers());
    EXPECT_FALSE(form->Memo()->WordWrap());
    EXPECT_EQ(form->Parser(), 0);
    EXPECT_FALSE(form->Memo()->HighlightURLs());
    form->ChooseParser(1);
    EXPECT_TRUE(form->Memo()->HighlightURLs());
    EXPECT_EQ(form->Memo()->Lexer(), TCodeEditor::TLexer::HTML);
    form->ChooseParser(2);
    EXPECT_FALSE(form->Memo()->HighlightURLs());
    EXPECT_EQ(Main->Settings().CollectorParser, 2);
    // A number outside the known parsers falls back to parser 0.
    form->ChooseParser(9);
    EXPECT_EQ(form->Parser(), 0);
    // The parser entries exclude each other: after three choices and one fallback exactly one may
    // still be checked.
    int checked = 0;
    for (QAction* action : form->PopupMenu()->actions())
        checked += action->isCheckable() && action->isChecked() && action->text().contains(QStringLiteral("Parser"));
    EXPECT_EQ(checked, 1);
}

TEST_F(CollectorFormTest, TextWithSectionLinesSurvivesARestart)
{
    KivoTest::PrepareSettings({{"Options", "RestoreOpenSites", QStringLiteral("2")}});
    Start();
    // The text imitates the setting file's own syntax, with section lines, a key with a value and
    // a literal backslash n, so it comes back whole only if storing escapes it.
    const QString text = QStringLiteral("[Options]\r\nCollectorContent=x\r\n \\n kein Umbruch\r\n[Ende]");
    Show()->Memo()->setText(text);
    Main->CloseWithoutAsking();
    Main.reset();
    Start();
    TCollectorForm* form = Main->PageTools().CollectorForm();
    // The window is reopened some time after the start, so the condition fetches the pointer anew
    // each time until it is set.
    ASSERT_TRUE(KivoTest::WaitUntil([&] { return (form = Main->PageTools().CollectorForm()) != nullptr; }, 5000));
    EXPECT_EQ(form->Memo()->text(), text);
    form->close();
    // Carries out the posted deletion of the closed window now instead of waiting for the event
    // loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Main->Settings().CollectorWasVisible);
}

}  // namespace
