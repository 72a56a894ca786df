// The side panel on the engine fake: the open-pages tree swallows keys but
// Enter, its context menu ticks the refresh entry of the active page, the
// rename dialog, and where the page area starts, pinned and sliding.

#include "RecordingDesktop.h"
#include "ScriptedDialogs.h"
#include "PreparedSettings.h"
#include "support/EventWait.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/FakeWebView.h"
#include "browser/shell/ExplorerGroup.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/NewNameForm.h"
#include "browser/shell/OpenPagesGroup.h"
#include "browser/shell/SidePanel.h"
#include "browser/shell/SideViews.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QFrame>
#include <QTemporaryDir>
#include <QTreeView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Runs the real main form on fake web views and scripted dialogs, so no page is loaded from a
// network.
class SidePanelTest : public ::testing::Test {
protected:
    // Factory and Dialogs stand before Form because members are destroyed in reverse order: the
    // form goes first, while both still exist.
    TFakeWebViewFactory Factory;
    TScriptedDialogs Dialogs;
    std::unique_ptr<TMainForm> Form;

    // Called by each test itself and not from SetUp, since the settings differ from test to test.
    // Form is null until then, so List, Panel and Open need this call first.
    void Start(std::initializer_list<KivoTest::TSettingValue> values = {})
    {
        KivoTest::PrepareSettings({{"Options", "RestoreOpenSites", QStringLiteral("2")}});
        if (values.size() > 0)
            KivoTest::PrepareSettings(values);
        // Built only after the settings are written, because the tests expect the form to come up
        // with them.
        Form = std::make_unique<TMainForm>(Factory, Dialogs);
        Form->resize(1000, 700);
        Form->show();
        Form->Action(QStringLiteral("OpenInNewWindowAction"))->setChecked(true);
    }

    TBrowserList& List() { return Form->BrowserList(); }
    TSidePanel& Panel() { return Form->SideViews().Panel(); }

    QList<IWebView*> Open(const QStringList& names)
    {
        QList<IWebView*> views;
        for (const QString& name : names)
            views.append(List().AddNewBrowserInstance(QStringLiteral("http://%1.test/").arg(name)));
        return views;
    }

    // The left edge of the page area in the window.
    int PageAreaLeft() { return Form->BrowserPageControl()->mapTo(Form.get(), QPoint(0, 0)).x(); }
};

TEST_F(SidePanelTest, OpenPagesTreeSwallowsEveryKeyButEnter)
{
    Start();
    const QList<IWebView*> views = Open({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QTreeWidget* tree = Form->BrowserItemsListBox();
    ASSERT_EQ(List().GetActive(), views[2]);
    tree->setFocus();
    // A plain tree widget would act on several of these, Up going from node 2 to node 1 and Home
    // to node 0. Here neither the current node nor the active page may move.
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Home, Qt::Key_PageUp, Qt::Key_A, Qt::Key_Space, Qt::Key_Delete}) {
        QTest::keyClick(tree, key);
        EXPECT_EQ(tree->currentItem(), tree->topLevelItem(2)) << key;
        EXPECT_EQ(List().GetActive(), views[2]) << key;
    }
    // Enter activates the selected node's page.
    tree->setCurrentItem(tree->topLevelItem(0));
    // Selecting node 0 and pressing Return moves the active page from views[2] to views[0].
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_EQ(List().GetActive(), views[0]);
    EXPECT_EQ(Form->BrowserPageControl()->currentIndex(), 0);
}

TEST_F(SidePanelTest, RefreshEntryTickedByTheActivePagesInterval)
{
    Start();
    Open({QStringLiteral("a")});
    TOpenPagesGroup& group = Form->SideViews().OpenPages();
    // The case {false, 30} has the seconds of a fixed entry but is switched off, so the off entry
    // must win over the 30-second one. 45 and 1 match no fixed entry and fall to the custom one.
    const struct {
        bool Enabled;
        int Seconds;
        const char* Ticked;
    } cases[] = {
        {true, 5, "RefreshIn5SecAction"},   {true, 15, "RefreshIn15SecAction"}, {true, 30, "RefreshIn30SecAction"},
        {true, 60, "RefreshIn1MinAction"},  {true, 300, "RefreshIn5MinAction"}, {false, 30, "NoAutoRefreshAction"},
        {true, 45, "CustomRefreshPopup"}, {true, 1, "CustomRefreshPopup"},
    };
    for (const auto& c : cases) {
        List().SetActiveRefreshInterval(c.Enabled, c.Seconds);
        // Called directly in place of opening the menu; it sets the ticks anew from the active
        // page's interval.
        group.BrowserPopupMenuPopup();
        int ticked = 0;
        for (QAction* action : group.RefreshEntries()) {
            // Entries without data are passed over, so a checkable entry that stands for no
            // interval doesn't disturb the count.
            if (action->isCheckable() && action->isChecked() && action->data().isValid()) {
                ++ticked;
                EXPECT_EQ(action->objectName(), QLatin1String(c.Ticked)) << c.Seconds;
            }
        }
        // Exactly one, so the tick left by the previous case must have been cleared.
        EXPECT_EQ(ticked, 1) << c.Seconds;
    }
    EXPECT_EQ(group.Entry("CustomRefreshPopup")->text(), QStringLiteral("Benutzerdefinierte Aktualisierung"));

    // Choosing entries sets the page's interval.
    group.Entry("RefreshIn1MinAction")->trigger();
    EXPECT_EQ(List().GetActiveRefreshInterval(), 60);
    group.Entry("NoAutoRefreshAction")->trigger();
    // Switched off reads back as -1, not as 0 or the former 60.
    EXPECT_EQ(List().GetActiveRefreshInterval(), -1);
}

TEST_F(SidePanelTest, RenameGivesThePageItsOwnName)
{
    Start();
    const QList<IWebView*> views = Open({QStringLiteral("a")});
    // The cast holds because Factory makes the views. The finished load gives the page the title
    // that the rename form must offer.
    static_cast<TFakeWebView*>(views[0])->FinishLoad(QStringLiteral("Alt"));
    Form->SideViews().OpenPages().RenamePageClick();
    // The form is looked up as a child of the main form after RenamePageClick has returned, so it
    // must not block in that call; a blocking dialog would stop the test there.
    auto* form = Form->findChild<TNewNameForm*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Name(), QStringLiteral("Alt"));
    EXPECT_TRUE(form->KeepName());
    // Qt reads "&" in many captions as a shortcut mark. The name contains one so that the title
    // and the tree text are shown to keep it unchanged.
    form->findChild<QLineEdit*>(QStringLiteral("NameEdit"))->setText(QStringLiteral("Mein & Name"));
    form->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    TBrowserClass* page = List().GetList(0);
    EXPECT_EQ(page->Title, QStringLiteral("Mein & Name"));
    EXPECT_TRUE(page->KeepName);
    EXPECT_EQ(Form->BrowserItemsListBox()->topLevelItem(0)->text(0), QStringLiteral("Mein & Name"));
    // The name stays when the page navigates on.
    static_cast<TFakeWebView*>(views[0])->SetTitle(QStringLiteral("Neu"));
    EXPECT_EQ(page->Title, QStringLiteral("Mein & Name"));
}

TEST_F(SidePanelTest, PageAreaStartsBesideThePinnedPanelOrItsTabStrip)
{
    Start({{"Options", "LeftPanelSize", QStringLiteral("300")}, {"Options", "ShowSideChannel", QStringLiteral("1")}});
    Open({QStringLiteral("a")});
    // Lets pending layout work run, as the positions below are only right after it.
    QApplication::processEvents();
    EXPECT_TRUE(Panel().IsPinned());
    EXPECT_EQ(Panel().width(), 300);
    EXPECT_GE(PageAreaLeft(), 300);
    // Five pixels of leeway for what lies between the panel and the pages.
    EXPECT_LE(PageAreaLeft(), 305);

    // Unpinned: the tab strip stays, the panel slides in over the pages.
    Panel().PinButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(Panel().IsPinned());
    EXPECT_GE(PageAreaLeft(), TSidePanel::StripWidth);
    EXPECT_LE(PageAreaLeft(), TSidePanel::StripWidth + 5);
    EXPECT_FALSE(Panel().Frame()->isVisible());
    Form->Action(QStringLiteral("ShowSidePanelManualAction"))->trigger();
    // The panel slides in over time, so the test waits up to three seconds for the full width of
    // 300.
    ASSERT_TRUE(KivoTest::WaitUntil([&] { return Panel().Frame()->width() == 300; }, 3000));
    EXPECT_TRUE(Panel().Frame()->isVisible());
    const QPoint frameLeft = Panel().Frame()->mapTo(Form.get(), QPoint(0, 0));
    EXPECT_EQ(frameLeft.x(), TSidePanel::StripWidth);
    // The frame now covers 300 pixels from the strip on, yet the page area still starts at the
    // strip: the panel lies over the pages and doesn't push them.
    EXPECT_LE(PageAreaLeft(), TSidePanel::StripWidth + 5);

    // The track bar sets the width; pinned again, the pages move aside.
    Panel().SlideOut();
    Panel().PinButton()->click();
    // Set after pinning, so the new width moves the page area too: from 200 on, no longer from
    // 300.
    Panel().WidthTrackBar()->setValue(200);
    QApplication::processEvents();
    EXPECT_TRUE(Panel().IsPinned());
    EXPECT_EQ(Panel().width(), 200);
    EXPECT_GE(PageAreaLeft(), 200);
    EXPECT_LE(PageAreaLeft(), 205);

    // The state goes back into the settings at exit.
    Form->SideViews().SaveSettings();
    EXPECT_EQ(Form->Settings().LeftPanelSize, 200);
    EXPECT_TRUE(Form->Settings().ShowSideChannel);
}

TEST_F(SidePanelTest, GroupsOpenAsTheirKeysSay)
{
    // The explorer's key says open, but the group must stay closed and hidden. The open-pages
    // group gets only a size and no open state, so its default counts.
    Start({{"Options", "GroupOpenedFav", QStringLiteral("0")},
           {"Options", "GroupOpenedHist", QStringLiteral("1")},
           {"Options", "GroupOpenedExpl", QStringLiteral("1")},
           {"Options", "OpenPagesGroupOpenedSize", QStringLiteral("150")}});
    TSidePanel& panel = Panel();
    EXPECT_TRUE(panel.Group(TSidePanel::OpenPagesGroup)->IsOpen());
    EXPECT_TRUE(panel.Group(TSidePanel::HistoryGroup)->IsOpen());
    // The explorer only with "ShowLocalExplorer".
    EXPECT_FALSE(panel.Group(TSidePanel::ExplorerGroup)->IsOpen());
    EXPECT_FALSE(panel.Group(TSidePanel::ExplorerGroup)->isVisible());
    // The full-screen buttons only in full screen.
    EXPECT_FALSE(panel.Group(TSidePanel::FullScreenGroup)->isVisible());
    EXPECT_EQ(panel.Group(TSidePanel::OpenPagesGroup)->Body()->height(), 150);

    // A click on the header of an open group closes it. Only that group's setting may change; the
    // other two keep the values from the start.
    panel.Group(TSidePanel::OpenPagesGroup)->Header()->click();
    Form->SideViews().SaveSettings();
    EXPECT_FALSE(Form->Settings().GroupOpenedOpenPages);
    EXPECT_TRUE(Form->Settings().GroupOpenedHist);
    EXPECT_FALSE(Form->Settings().GroupOpenedFav);
}

TEST(ExplorerGroup, OpensFilesButNotFolders)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("Ordner"));
    QFile file(dir.path() + QStringLiteral("/Datei.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TRecordingDesktop desktop;
    // The group gets a function that returns the desktop service, not the service itself. The
    // desktop is declared first and so outlives the group.
    TExplorerGroup group([&]() -> IDesktopServices& { return desktop; }, {});
    EXPECT_FALSE(group.IsShown());
    group.ShowLocalExplorer(dir.path());
    QFileSystemModel* model = group.Model();
    ASSERT_NE(model, nullptr);
    const QModelIndex root = model->index(dir.path());
    // QFileSystemModel reads a folder in the background, so the rows come later; two are expected,
    // the folder and the file.
    ASSERT_TRUE(KivoTest::WaitUntil([&] { return model->rowCount(root) == 2; }, 10000));
    group.ShellTreeViewDblClick(model->index(dir.path() + QStringLiteral("/Ordner")));
    EXPECT_TRUE(desktop.Opened.isEmpty());
    group.ShellTreeViewDblClick(model->index(dir.path() + QStringLiteral("/Datei.txt")));
    // Compares the whole list, so the earlier double click on the folder must have added nothing
    // and the file must be opened just once.
    EXPECT_EQ(desktop.Opened, QList<QUrl>{QUrl::fromLocalFile(dir.path() + QStringLiteral("/Datei.txt"))});
    group.HideLocalExplorer();
    EXPECT_FALSE(group.IsShown());
    // Hiding also takes the model off the tree view.
    EXPECT_EQ(group.ShellTreeView()->model(), nullptr);
}

}  // namespace
