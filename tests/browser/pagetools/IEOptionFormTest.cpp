// The page options over pages that the test plays.

#include "ScriptedDialogs.h"
#include "PreparedSettings.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/DownloadOptions.h"
#include "browser/pages/engine/FakeWebView.h"
#include "browser/pagetools/IEOptionForm.h"
#include "browser/pagetools/PageTools.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/OpenPagesGroup.h"
#include "browser/shell/SideViews.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>

#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using namespace DownloadOption;

// Checks the page options from the plain calculations up to their effect on a page. The first
// tests need no main form: they map refresh intervals to choices, pass option bits through the
// dialog's list and translate them into engine options. The fixture then opens one fake page, and
// its tests work the dialog through child widgets found by object name, press a button and compare
// the page, the view and the stored settings. Each dialog is fetched through Open, which first
// clears away the one closed before.
TEST(IEOptionForm, IntervalToChoice)
{
    struct TCase {
        int Seconds;
        // Choices 0 to 4 stand for the fixed intervals 5, 15, 30, 60 and 300 seconds; any other
        // value gives choice 5 with a field limited to 3 to 20000. So 10 stays 10, 2 becomes 3 and
        // 30000 becomes 20000.
        int Choice;
        int Field;
    } cases[] = {{5, 0, 3}, {15, 1, 3}, {30, 2, 3}, {60, 3, 3}, {300, 4, 3}, {10, 5, 10}, {2, 5, 3}, {30000, 5, 20000}};
    for (const TCase& c : cases) {
        const auto choice = TIEOptionForm::ChoiceOfInterval(c.Seconds);
        EXPECT_EQ(choice.Choice, c.Choice) << c.Seconds;
        // The field matters only for the free choice; the 3 in the other rows is not compared.
        if (c.Choice == 5) {
            EXPECT_EQ(choice.Seconds, c.Field) << c.Seconds;
        }
    }
}

TEST(IEOptionForm, OptionsWithoutAnItemKeepTheirState)
{
    TIEOptionForm form;
    const TDownloadOptions start = SILENT | NO_CLIENTPULL | DLIMAGES | NO_JAVA;
    form.SetPage(QStringLiteral("Start"), start, nullptr);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Seitenoptionen von Start"));
    // Reading the options back without touching an item must return exactly the bits that were
    // set.
    EXPECT_EQ(form.Options(), start);
    auto* items = form.findChild<QListWidget*>(QStringLiteral("OptCheckListBox"));
    // The items are addressed by position below, so their number is checked first; an inserted
    // item would shift the meaning of 1, 5 and 7.
    ASSERT_EQ(items->count(), 11);
    items->item(1)->setCheckState(Qt::Unchecked);  // pictures
    items->item(7)->setCheckState(Qt::Checked);    // no scripts
    // Unchecking item 1 removed DLIMAGES and checking item 7 added NO_SCRIPTS. The other three
    // bits come through unchanged.
    EXPECT_EQ(form.Options(), SILENT | NO_CLIENTPULL | NO_JAVA | NO_SCRIPTS);
    // Java and ActiveX have no equivalent: shown, disabled, kept.
    EXPECT_FALSE(items->item(5)->flags().testFlag(Qt::ItemIsEnabled));
    EXPECT_EQ(items->item(5)->checkState(), Qt::Checked);
}

TEST(DownloadOptions, EngineEquivalents)
{
    // With no bit set, images are off but scripts and frames are on, because the DL bits switch
    // something on and the NO bits switch something off.
    const TPageOptions none = TDownloadOptionSet::PageOptions(0, false);
    EXPECT_FALSE(none.LoadImages);
    EXPECT_TRUE(none.RunScripts);
    EXPECT_TRUE(none.LoadFrames);
    const TPageOptions all = TDownloadOptionSet::PageOptions(
        DLIMAGES | VIDEOS | BGSOUNDS | NO_SCRIPTS | NO_FRAMEDOWNLOAD | FORCEOFFLINE | PRAGMA_NO_CACHE | SILENT, true);
    EXPECT_TRUE(all.LoadImages && all.PlayVideos && all.PlaySounds && all.Offline && all.NoCache && all.Silent);
    // The scroll bars do not come from a bit but from the second argument, which is true here and
    // hides them.
    EXPECT_FALSE(all.RunScripts || all.LoadFrames || all.ShowScrollBars);
    EXPECT_TRUE(TDownloadOptionSet::PageOptions(RESYNCHRONIZE, false).NoCache);
}

class IEOptionFormPageTest : public ::testing::Test {
protected:
    TFakeWebViewFactory Factory;
    TScriptedDialogs Dialogs;
    std::unique_ptr<TMainForm> Main;
    // View and Page are plain pointers to the one open page; the fixture does not delete them, and
    // they are of no use after the page is closed.
    TFakeWebView* View = nullptr;
    TBrowserClass* Page = nullptr;

    IEOptionFormPageTest()
    {
        // DLCTL_SILENT is set before the start, so the page begins with an option that has no item
        // in the dialog.
        KivoTest::PrepareSettings({{"Options", "RestoreOpenSites", QStringLiteral("2")},
                                   {"IEOptions", "DLCTL_SILENT", QStringLiteral("1")}});
        Main = std::make_unique<TMainForm>(Factory, Dialogs);
        Main->show();
        View = static_cast<TFakeWebView*>(Main->BrowserList().AddNewBrowserInstance(QStringLiteral("http://seite.test/")));
        View->FinishLoad(QStringLiteral("Start"));
        Page = Main->BrowserList().GetActiveClass();
    }

    TIEOptionForm* Open()
    {
        // A closed dialog goes once the event loop runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Main->Action(QStringLiteral("BrowserIEOptionsAction"))->trigger();
        // Gives nullptr when the action opened no dialog, which the test without a page relies on.
        return Main->findChild<TIEOptionForm*>();
    }

    template <typename T>
    static T* Child(QWidget* form, const char* name)
    {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
};

TEST_F(IEOptionFormPageTest, OKUnchangedChangesAndReloadsNothing)
{
    Page->AutoRefresh = true;
    // 10 is none of the fixed intervals, so the dialog has to show it through the free choice and
    // its field. A fallback to a fixed one would change the page on OK.
    Page->AutoRefreshSeconds = 10;
    Page->Title = QStringLiteral("Mein Name");
    const TDownloadOptions before = Page->DownloadOptions();
    EXPECT_TRUE(before & SILENT);
    TIEOptionForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(Child<QRadioButton>(form, "RadioButton6")->isChecked());
    EXPECT_EQ(Child<QSpinBox>(form, "RefreshIntervalSpinEdit")->value(), 10);
    Child<QAbstractButton>(form, "OKBtn")->click();
    EXPECT_EQ(Page->DownloadOptions(), before);
    EXPECT_EQ(Page->AutoRefreshSeconds, 10);
    EXPECT_EQ(Page->Title, QStringLiteral("Mein Name"));
    EXPECT_EQ(View->ReloadCount, 0);
}

TEST_F(IEOptionFormPageTest, ScrollBarsReloadOnceANameAloneNever)
{
    TIEOptionForm* form = Open();
    Child<QLineEdit>(form, "NameEdit")->setText(QStringLiteral("Neuer Name"));
    Child<QAbstractButton>(form, "OKBtn")->click();
    EXPECT_EQ(Page->Title, QStringLiteral("Neuer Name"));
    // The name belongs to the page list alone, so the view is not reloaded for it.
    EXPECT_EQ(View->ReloadCount, 0);

    form = Open();
    Child<QCheckBox>(form, "NoScrollbarsCheckBox")->setChecked(true);
    Child<QAbstractButton>(form, "OKBtn")->click();
    EXPECT_TRUE(Page->NoScrollbars);
    // The check box says no scroll bars while the view's option says show them, so the value
    // arrives inverted, with exactly one reload.
    EXPECT_FALSE(View->Options.ShowScrollBars);
    EXPECT_EQ(View->ReloadCount, 1);
}

TEST_F(IEOptionFormPageTest, MakingTheStandardThenCancelStoresOnlyTheStandard)
{
    TIEOptionForm* form = Open();
    auto* items = Child<QListWidget>(form, "OptCheckListBox");
    items->item(1)->setCheckState(Qt::Unchecked);  // pictures
    // This button stores the standard at once, so the Cancel after it drops only the change to the
    // page: the page keeps its pictures while the stored standard has them off.
    Child<QAbstractButton>(form, "SetAsStdButton")->click();
    Child<QAbstractButton>(form, "CancelBtn")->click();
    EXPECT_TRUE(Page->DownloadOptions() & DLIMAGES);
    EXPECT_TRUE(View->Options.LoadImages);
    const auto stored = KivoTest::StoredSettings();
    EXPECT_FALSE(stored->DLCTL_DLIMAGES);
    EXPECT_FALSE(stored->DLCTL_SILENT);  // no item: false in the standard
    EXPECT_TRUE(stored->DLCTL_BGSOUNDS);
}

TEST_F(IEOptionFormPageTest, BlockingThePageSkipsAnExactDuplicate)
{
    // The second round blocks the same address again. The box starts unchecked although the
    // address is already in the list, and the list must still hold it once.
    for (int i = 0; i < 2; ++i) {
        TIEOptionForm* form = Open();
        EXPECT_FALSE(Child<QCheckBox>(form, "BlockCheckBox")->isChecked());
        Child<QCheckBox>(form, "BlockCheckBox")->setChecked(true);
        Child<QAbstractButton>(form, "OKBtn")->click();
    }
    EXPECT_EQ(Main->Settings().BlockedURLs.count(QStringLiteral("http://seite.test/")), 1);
}

TEST_F(IEOptionFormPageTest, ADoubleClickOnAnOpenPageOpensItsOptions)
{
    QTreeWidget* pages = Main->findChild<QTreeWidget*>(QStringLiteral("BrowserItemsListBox"));
    ASSERT_NE(pages, nullptr);
    ASSERT_GT(pages->topLevelItemCount(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Emits the signal directly in place of a mouse double click, so no item position on the
    // screen is needed.
    Q_EMIT pages->itemDoubleClicked(pages->topLevelItem(0), 0);
    TIEOptionForm* form = Main->findChild<TIEOptionForm*>();
    ASSERT_NE(form, nullptr);
    Child<QAbstractButton>(form, "OKBtn")->click();
}

TEST_F(IEOptionFormPageTest, OKShowsThePagesNewStateInTheOpenPagesMenu)
{
    TOpenPagesGroup& openPages = Main->SideViews().OpenPages();
    openPages.BrowserPopupMenuPopup();
    // The entry must be off beforehand, otherwise the check after OK would prove nothing.
    ASSERT_FALSE(openPages.Entry(TOpenPagesGroup::RefreshEntryFor(15))->isChecked());
    TIEOptionForm* form = Open();
    Child<QCheckBox>(form, "AutoRefreshCheckBox")->setChecked(true);
    Child<QRadioButton>(form, "RadioButton2")->setChecked(true);  // 15 seconds
    Child<QCheckBox>(form, "KeepNameCheckBox")->setChecked(true);
    Child<QAbstractButton>(form, "OKBtn")->click();
    // The popup is not opened a second time, so OK itself has to bring the entries up to date.
    EXPECT_TRUE(openPages.Entry(TOpenPagesGroup::RefreshEntryFor(15))->isChecked());
    EXPECT_TRUE(openPages.Entry("NamebeineuerNavigationbeibehalten1")->isChecked());
}

TEST_F(IEOptionFormPageTest, NoActivePageShowsNothing)
{
    // From here on View and Page refer to a closed page and must not be used.
    Main->BrowserList().CloseAll();
    EXPECT_EQ(Open(), nullptr);
}

}  // namespace
