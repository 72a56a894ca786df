// The view commands: the zoom rules and their split between engine and CSS,
// the zoom box and commands on a page, the bar decision and the floating
// toolbar's place, full screen and back with the side panel's full-screen
// group, the hourglass of the cookie deletion at exit, the clipboard hint and
// the tips.

#include "ScriptedDialogs.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/ZoomTable.h"
#include "browser/pages/engine/EngineProfile.h"
#include "browser/pages/engine/FakeWebView.h"
#include "browser/settings/LanguagePack.h"
#include "browser/shell/ActionRegistry.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/SidePanel.h"
#include "browser/shell/SystemCommands.h"
#include "browser/shell/TipForm.h"
#include "browser/shell/ViewCommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLocale>
#include <QMenuBar>
#include <QStatusBar>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using ZoomTable::TStep;

// A step that would leave the range is refused with nullopt rather than cut to the limit: 2990
// plus 10 reaches 3000 exactly, while 2991 plus 10 would be 3001 and gives nothing. The same holds
// below, where 110 minus 100 lands on 10 but 109 minus 100 would be 9. Steps do not round to a
// multiple of their size, so 135 minus 10 is 125.
TEST(ZoomTable, StepsStayBetween10And3000)
{
    const struct {
        int From;
        TStep Step;
        std::optional<int> To;
    } cases[] = {
        {2990, TStep::Plus10, 3000},  {2991, TStep::Plus10, std::nullopt}, {10, TStep::Minus10, std::nullopt},
        {20, TStep::Minus10, 10},     {2900, TStep::Plus100, 3000},        {2901, TStep::Plus100, std::nullopt},
        {110, TStep::Minus100, 10},   {109, TStep::Minus100, std::nullopt}, {135, TStep::Minus10, 125},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZoomTable::Step(c.From, c.Step), c.To) << c.From;
}

// Parse() takes whole numbers from 10 to 3000, with or without a percent sign and with spaces
// around them. Values outside, such as 9 and 3001, give nullopt, and so do a decimal comma,
// letters and the empty text, so a caller has to handle the missing value.
TEST(ZoomTable, TypedValuesAndItems)
{
    const struct {
        const char* Text;
        std::optional<int> Percent;
    } cases[] = {{"150%", 150}, {" 75 ", 75}, {"10", 10}, {"3000%", 3000}, {"9", std::nullopt},
                 {"3001", std::nullopt}, {"0", std::nullopt}, {"1,5", std::nullopt}, {"abc", std::nullopt},
                 {"", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(ZoomTable::Parse(QString::fromLatin1(c.Text)), c.Percent) << c.Text;
    const QStringList items = ZoomTable::Items(QStringLiteral("Selbstdefiniert"));
    // 25% stands at index 0 and 1000% at index 11, which leaves one of the 13 places for the
    // custom entry. A percentage without an entry of its own, such as 160, maps to that one.
    ASSERT_EQ(items.size(), 13);
    EXPECT_EQ(items.first(), QStringLiteral("25%"));
    EXPECT_EQ(items.at(11), QStringLiteral("1000%"));
    EXPECT_EQ(ZoomTable::ItemIndex(125), 4);
    EXPECT_EQ(ZoomTable::ItemIndex(160), ZoomTable::CustomIndex());
}

// The two factors multiply to the zoom asked for. The engine takes what it can between 0.25 and 5
// and CSS covers the remainder: 10 percent is 0.25 * 0.4 = 0.1, and 2000 percent is 5 * 4 = 20.
// Inside the engine's range the CSS factor stays 1.
TEST(ZoomTable, EngineTakes25To500AndCssTheRestWithoutLocale)
{
    const struct {
        int Percent;
        double Engine;
        double Css;
    } cases[] = {{10, 0.25, 0.4}, {25, 0.25, 1}, {100, 1, 1}, {150, 1.5, 1}, {500, 5, 1}, {2000, 5, 4}, {3000, 5, 6}};
    for (const auto& c : cases) {
        const ZoomTable::TSplit split = ZoomTable::Split(c.Percent);
        EXPECT_DOUBLE_EQ(split.Engine, c.Engine) << c.Percent;
        EXPECT_DOUBLE_EQ(split.Css, c.Css) << c.Percent;
    }
    // A default-constructed QLocale holds the current default. It is kept to be put back below,
    // because the default is global to the process and would carry over into later tests.
    const QLocale before;
    // German writes a decimal comma, which CSS does not read as part of a number, so CssNumber()
    // must give "0.4" under this default too.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ZoomTable::CssNumber(0.4), QStringLiteral("0.4"));
    EXPECT_EQ(ZoomTable::CssNumber(1.5), QStringLiteral("1.5"));
    QLocale::setDefault(before);
}

// Hidden bars appear while the pointer is strictly inside the caption, and visible bars go once it
// is below caption and bars. With the top at 100, showing needs a Y from 101 to 119 and hiding one
// above 100 + 20 + 60 = 180. Between these edges nothing changes, so the pointer can move over the
// visible bars without hiding them.
TEST(ViewCommands, BarDecision)
{
    using C = TViewCommands::TBarChange;
    const struct {
        bool Visible;
        int PointerY;
        // A negative top is taken as 0, so with -30 the bars hide from 81 on, just past 0 + 20 +
        // 60 = 80.
        int Top;
        C Change;
    } cases[] = {
        // Caption 20 and bars 60 high below a window top at 100.
        {true, 181, 100, C::Hide}, {true, 180, 100, C::None}, {true, 50, 100, C::None},
        {false, 110, 100, C::Show}, {false, 100, 100, C::None}, {false, 120, 100, C::None}, {false, 300, 100, C::None},
        // A window above the screen's top counts from 0.
        {false, 5, -30, C::Show},   {true, 81, -30, C::Hide},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TViewCommands::BarDecision(c.Visible, c.PointerY, c.Top, 20, 60), c.Change)
            << c.Visible << " " << c.PointerY << " " << c.Top;
}

// A stored (-1, -1) means that no place is stored and gives the default near the main window's
// right edge: 100 + 800 - 200 - 42 = 658 across and 50 + 64 = 114 down. A point on either screen
// is kept as it is. A point off both is moved until the whole toolbar fits, so (600, 2000) becomes
// (600, 770), the 30 pixels of its height being taken off 800.
TEST(ViewCommands, FloatingToolbarPlace)
{
    const QList<QRect> screens{QRect(0, 0, 1280, 800), QRect(1280, 0, 1024, 768)};
    const QRect main(100, 50, 800, 600);
    const QSize own(200, 30);
    const struct {
        QPoint Stored;
        QPoint Place;
    } cases[] = {
        {{-1, -1}, {100 + 800 - 200 - 42, 50 + 64}},
        {{300, 400}, {300, 400}},
        {{1500, 100}, {1500, 100}},
        // Off every screen: onto the nearest, wholly.
        {{5000, 100}, {1280 + 1024 - 200, 100}},
        {{-900, -900}, {0, 0}},
        {{600, 2000}, {600, 800 - 30}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TViewCommands::NavPosition(c.Stored, main, own, screens), c.Place) << c.Stored.x();
}

TEST(TipForm, NextTipNeverRepeatsAndNeverLoops)
{
    // The fixed seed makes the sequence of tips, and so the result of this test, repeatable.
    QRandomGenerator random(7);
    int current = 0;
    QSet<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int next = TTipForm::NextTip(current, TTipForm::TipCount, random);
        ASSERT_NE(next, current);
        ASSERT_TRUE(next >= 0 && next < TTipForm::TipCount);
        seen.insert(next);
        current = next;
    }
    // Over 2000 draws each index should have come up at least once; a tip that cannot be reached
    // would leave the set smaller than TipCount.
    EXPECT_EQ(seen.size(), TTipForm::TipCount);
    // With a single tip there is no other to pick, so the same index comes back; drawing until a
    // different one appears would not end here. With no tips the result is -1.
    EXPECT_EQ(TTipForm::NextTip(0, 1, random), 0);
    EXPECT_EQ(TTipForm::NextTip(-1, 0, random), -1);
}

TEST(TipForm, CaptionCountsTheTipsAndTheGroupNamesTheTip)
{
    TTipForm form;
    // The number is written out instead of taken from TipCount, so a change in the number of tips
    // has to be made here as well.
    EXPECT_TRUE(form.windowTitle().contains(QStringLiteral("23"))) << form.windowTitle().toStdString();
    form.ShowTip(4);
    // Tip indexes count from 0 and the title from 1, so index 4 reads " Tip 5 ". Reading the title
    // as a property spares the test the class of the group box.
    EXPECT_EQ(form.findChild<QWidget*>(QStringLiteral("TipGroupBox"))->property("title").toString(),
              QStringLiteral(" Tip 5 "));
    // The tips take consecutive language numbers: tip i is text FirstTipText + i. Another text
    // placed inside that block would be shown as a tip.
    for (int i = 0; i < TTipForm::TipCount; ++i)
        EXPECT_TRUE(LangText(TTipForm::FirstTipText + i).startsWith(QStringLiteral("... dass Du"))) << i;
}

// Gives each test a shown main form on the fake engine. Answers that a test puts into Dialogs
// later still reach the form, so Factory and Dialogs are declared before Form and outlive it.
class ViewCommandsTest : public ::testing::Test {
protected:
    TFakeWebViewFactory Factory;
    TScriptedDialogs Dialogs;
    std::unique_ptr<TMainForm> Form;

    void SetUp() override
    {
        Form = std::make_unique<TMainForm>(Factory, Dialogs);
        Form->show();
    }
    void TearDown() override
    {
        if (Form)
            Form->CloseWithoutAsking();
        Form.reset();
    }
    // Relies on a newly added page becoming the active one, which is how the new page is found.
    TBrowserClass* OpenPage()
    {
        Form->BrowserList().AddNewBrowserInstance(QStringLiteral("http://zoom.test/"));
        return Form->BrowserList().GetActiveClass();
    }
    QComboBox* ZoomBox() const { return Form->findChild<QComboBox*>(QStringLiteral("ZoomComboBox")); }
    void Trigger(const char* name) { Form->Action(QString::fromLatin1(name))->trigger(); }
    // Picks an entry as a user would. Qt emits activated() for a user's choice but not for
    // setCurrentIndex(), so the handler is called here directly.
    void Choose(int index)
    {
        ZoomBox()->setCurrentIndex(index);
        Form->ViewCommands().ZoomComboBoxChange(index);
    }
};

TEST_F(ViewCommandsTest, ZoomBoxAndStepsOnThePage)
{
    TBrowserClass* page = OpenPage();
    ASSERT_NE(page, nullptr);
    // The cast holds because the form was built with TFakeWebViewFactory, so the page's view is
    // the fake one.
    auto* view = static_cast<TFakeWebView*>(page->WebBrowser());
    view->FinishLoad(QStringLiteral("Zoom"));
    QComboBox* box = ZoomBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(box->isEditable());
    EXPECT_EQ(box->count(), 13);
    EXPECT_EQ(box->currentText(), QStringLiteral("100%"));

    // A custom 150 keeps "Selbstdefiniert"; +10 gives 160, still custom.
    Dialogs.Numbers = {150};
    // The custom entry takes its percentage from the number dialog, here the scripted 150.
    Choose(ZoomTable::CustomIndex());
    EXPECT_EQ(page->Zoom(), 150);
    EXPECT_DOUBLE_EQ(view->ZoomFactor(), 1.5);
    EXPECT_EQ(box->currentText(), QStringLiteral("Selbstdefiniert"));
    // The step starts from the 150 held by the page, a number that the box does not show.
    Trigger("ZoomPlus10Action");
    EXPECT_EQ(page->Zoom(), 160);
    EXPECT_EQ(box->currentText(), QStringLiteral("Selbstdefiniert"));

    // A custom 135 and -10 give 125, a listed value.
    Dialogs.Numbers = {135};
    Choose(ZoomTable::CustomIndex());
    Trigger("ZoomMinus10Action");
    EXPECT_EQ(page->Zoom(), 125);
    EXPECT_EQ(box->currentText(), QStringLiteral("125%"));

    // Beyond the engine's range the engine stays at its end.
    Choose(ZoomTable::ItemIndex(1000));
    EXPECT_EQ(page->Zoom(), 1000);
    // 1000 percent is a factor of 10, of which the engine can take 5. The remaining 2 falls to CSS
    // and does not appear in ZoomFactor().
    EXPECT_DOUBLE_EQ(view->ZoomFactor(), 5.0);

    // An invalid value (cancel aside) is reported and gives 100.
    Dialogs.Numbers = {0};
    Choose(ZoomTable::CustomIndex());
    EXPECT_EQ(page->Zoom(), 100);
    EXPECT_EQ(box->currentText(), QStringLiteral("100%"));
    ASSERT_FALSE(Dialogs.Questions.isEmpty());
    // Text 224 is filled with the refused entry, so the message names the 0.
    EXPECT_EQ(Dialogs.Questions.last(), LanguagePack().Format(224, {QStringLiteral("0")}));

    // Cancelling keeps the zoom.
    Dialogs.Numbers = {std::nullopt};
    // nullopt stands for a cancelled dialog, unlike the 0 above, which is an entry that gets
    // refused.
    Choose(ZoomTable::CustomIndex());
    EXPECT_EQ(page->Zoom(), 100);

    // The limits: nothing below 10.
    page->SetZoom(10);
    // 10 minus 10 would be 0, so the step is refused and the page keeps its zoom.
    Trigger("ZoomMinus10Action");
    EXPECT_EQ(page->Zoom(), 10);
    Trigger("Set100ZoomAction");
    EXPECT_EQ(page->Zoom(), 100);
    EXPECT_EQ(box->currentText(), QStringLiteral("100%"));

    // The box follows the page made active.
    page->SetZoom(300);
    TBrowserClass* second = OpenPage();
    ASSERT_NE(second, page);
    EXPECT_EQ(box->currentText(), QStringLiteral("100%"));
    Form->BrowserList().SetSelectedBrowserInstance(page->WebBrowser());
    EXPECT_EQ(box->currentText(), QStringLiteral("300%"));
}

// Choosing a speed and scrolling are separate. A speed command sets the page's interval without
// starting anything, and AutoscrollPageAction switches the scrolling on and off. Going from fast
// to slow while it runs replaces 49 by 121, the larger interval being the slower one, and moves
// the tick along.
TEST_F(ViewCommandsTest, TextSizeTicksAndAutoScrollSpeeds)
{
    TBrowserClass* page = OpenPage();
    Trigger("BigFontSizeAction");
    EXPECT_EQ(page->TextSize(), 3);
    EXPECT_TRUE(Form->Action(QStringLiteral("BigFontSizeAction"))->isChecked());
    EXPECT_FALSE(Form->Action(QStringLiteral("NormalFontSizeAction"))->isChecked());
    Trigger("FastAutoScrollAction");
    EXPECT_EQ(page->ScrollInterval(), 49);
    EXPECT_FALSE(page->AutoScrolling());
    Trigger("AutoscrollPageAction");
    EXPECT_TRUE(page->AutoScrolling());
    EXPECT_TRUE(Form->Action(QStringLiteral("AutoscrollPageAction"))->isChecked());
    EXPECT_TRUE(Form->Action(QStringLiteral("FastAutoScrollAction"))->isChecked());
    Trigger("SlowAutoScrollAction");
    EXPECT_EQ(page->ScrollInterval(), 121);
    EXPECT_FALSE(Form->Action(QStringLiteral("FastAutoScrollAction"))->isChecked());
    Trigger("AutoscrollPageAction");
    EXPECT_FALSE(page->AutoScrolling());
}

TEST_F(ViewCommandsTest, FullScreenRestoresRectangleStateAndBars)
{
    auto* buttons = Form->findChild<QToolBar*>(QStringLiteral("MainToolBar"));
    auto* menu = Form->findChild<QMenuBar*>(QStringLiteral("MainMenuBar"));
    auto* status = Form->findChild<QStatusBar*>(QStringLiteral("StatusBar"));
    for (const bool maximized : {false, true}) {
        SCOPED_TRACE(maximized);
        // The second pass finds the window as the first one left it, so both begin from the normal
        // state and a known rectangle.
        Form->showNormal();
        Form->setGeometry(120, 90, 700, 500);
        // Window state and geometry can change through events from the window system, so these are
        // handled before anything is measured.
        QApplication::processEvents();
        if (maximized) {
            Form->showMaximized();
            QApplication::processEvents();
        }
        // normalGeometry() is the rectangle a maximized or full-screen window goes back to.
        // Comparing it afterwards shows that the detour through full screen has not overwritten
        // it.
        const QRect normal = Form->normalGeometry();
        const QRect before = Form->geometry();
        EXPECT_FALSE(Form->Action(QStringLiteral("ShowStatusBarInFullScreenAction"))->isEnabled());
        Trigger("ToggleFullscreenAction");
        QApplication::processEvents();
        EXPECT_TRUE(Form->isFullScreen());
        EXPECT_TRUE(Form->Action(QStringLiteral("ToggleFullscreenAction"))->isChecked());
        EXPECT_TRUE(Form->Action(QStringLiteral("ShowStatusBarInFullScreenAction"))->isEnabled());
        EXPECT_TRUE(Form->Action(QStringLiteral("ShowButtonsInFullScreenAction"))->isEnabled());
        EXPECT_FALSE(menu->isVisible());
        EXPECT_FALSE(buttons->isVisible());
        EXPECT_FALSE(status->isVisible());
        Trigger("ShowStatusBarInFullScreenAction");
        EXPECT_TRUE(status->isVisible());
        Trigger("ShowButtonsInFullScreenAction");
        EXPECT_TRUE(buttons->isVisible());
        // The buttons are switched off again so that their return further down comes from leaving
        // full screen and not from this command.
        Trigger("ShowButtonsInFullScreenAction");
        EXPECT_FALSE(buttons->isVisible());
        Trigger("ToggleFullscreenAction");
        QApplication::processEvents();
        EXPECT_FALSE(Form->isFullScreen());
        EXPECT_EQ(Form->isMaximized(), maximized);
        EXPECT_EQ(Form->normalGeometry(), normal);
        // A maximized window is judged by its state and its normal rectangle; the current geometry
        // is compared just in the normal pass.
        if (!maximized) {
            EXPECT_EQ(Form->geometry(), before);
        }
        EXPECT_TRUE(menu->isVisible());
        EXPECT_TRUE(buttons->isVisible());
        EXPECT_TRUE(status->isVisible());
        EXPECT_FALSE(Form->Action(QStringLiteral("ShowStatusBarInFullScreenAction"))->isEnabled());
    }
}

TEST_F(ViewCommandsTest, SidePanelGroupFollowsFullScreen)
{
    TSidePanelGroup* group = Form->findChild<TSidePanel*>()->Group(TSidePanel::FullScreenGroup);
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->Body(), nullptr);
    // isHidden() reports the group's own flag whatever its parents show, so the check does not
    // depend on the side panel being visible.
    EXPECT_TRUE(group->isHidden());
    Trigger("ToggleFullscreenAction");
    EXPECT_FALSE(group->isHidden());
    EXPECT_TRUE(group->IsOpen());
    // Its buttons are the full-screen commands; the first one leaves again.
    auto* leave = group->Body()->findChild<QToolButton*>(QStringLiteral("ToggleFullscreenButton"));
    ASSERT_NE(leave, nullptr);
    EXPECT_TRUE(leave->isChecked());
    EXPECT_TRUE(group->Body()->findChild<QToolButton*>(QStringLiteral("ShowStatusBarInFullScreenButton"))->isEnabled());
    // Leaving through the button must have the same effect as the command itself: the action loses
    // its tick, and the group closes and hides.
    leave->click();
    EXPECT_FALSE(Form->Action(QStringLiteral("ToggleFullscreenAction"))->isChecked());
    EXPECT_TRUE(group->isHidden());
    EXPECT_FALSE(group->IsOpen());
}

// The fake engine with a cookie store that answers when the test says so.
class TCookieFactory : public TFakeWebViewFactory, public IEngineProfile {
public:
    QString CacheDataFolder() override { return {}; }
    void ClearHttpCache() override {}
    QList<QNetworkCookie> Cookies() override { return {}; }
    // Keeps the callback instead of calling it, which leaves the deletion pending until the test
    // either calls the callback or destroys it.
    void DeleteAllCookies(std::function<void()> done) override { Pending = std::move(done); }
    std::function<void()> Pending;
};

// One object serves as both view factory and engine profile, so the form's request to delete
// cookies lands in Pending. The factory is declared before the form and outlives it.
TEST(ExitCookies, HourglassUntilTheStoreIsDoneOrDropsTheRequest)
{
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers);
        TCookieFactory factory;
        TScriptedDialogs dialogs;
        auto form = std::make_unique<TMainForm>(factory, dialogs);
        form->show();
        form->MutableSettings().DeleteCookiesWhenExit = true;
        form->CloseWithoutAsking();
        // Closing the form has passed the deletion on, and the hourglass must stay for as long as
        // the callback is held.
        ASSERT_TRUE(factory.Pending);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // std::exchange() empties Pending before the callback runs. In the other pass the callback
        // is destroyed without being called, and that alone must bring the cursor back, since an
        // override cursor applies to the whole application until it is restored.
        if (answers)
            std::exchange(factory.Pending, nullptr)();
        else
            factory.Pending = nullptr;  // the profile went first
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        form.reset();
    }
}

TEST_F(ViewCommandsTest, ClipboardTextShowsLiterallyAndShortInTheHint)
{
    Form->SystemCommands().WatchClipboard();
    QGuiApplication::clipboard()->setText(QStringLiteral("<b>x</b>"));
    QApplication::processEvents();
    // Called directly so that the hint is up to date whether or not the clipboard's own signal has
    // arrived yet.
    Form->SystemCommands().ClipboardChanged();
    QAction* action = Form->Action(QStringLiteral("OpenURLFromClipboardAction"));
    // The tool tip is HTML, so it is rendered first and the visible text compared: the clipboard's
    // tags must come out as characters, not as bold type. The status tip is compared as it stands
    // and holds them unescaped.
    QTextDocument shown;
    shown.setHtml(action->toolTip());
    EXPECT_TRUE(shown.toPlainText().contains(QStringLiteral("'<b>x</b>'"))) << shown.toPlainText().toStdString();
    EXPECT_TRUE(action->statusTip().contains(QStringLiteral("'<b>x</b>'")));
    EXPECT_TRUE(action->statusTip().startsWith(LangText(44)));
    const QString longText(5000, QLatin1Char('a'));
    // The extra 100 leaves room for the label and the characters around the shortened text; the
    // 5000 characters themselves must be cut.
    EXPECT_LT(TSystemCommands::ClipboardHint(LangText(44), longText, false).size(),
              TSystemCommands::MaxHintText + 100);
}

}  // namespace
