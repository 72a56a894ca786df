// The page list on the engine fake: the three views in step, activation order
// and successor on close, the last closed pages, the page limit and the choice
// between a new page and the active one.

#include "ScriptedDialogs.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/FakeWebView.h"
#include "browser/settings/OpenSitesForm.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/StatusLog.h"
#include "common/SettingFiles.h"
#include "support/EventWait.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QLabel>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class BrowserListTest : public ::testing::Test {
protected:
    TFakeWebViewFactory Factory;
    TScriptedDialogs Dialogs;
    std::unique_ptr<TMainForm> Form = std::make_unique<TMainForm>(Factory, Dialogs);

    TBrowserList& List() { return Form->BrowserList(); }

    // Opens one page per name at http://<name>.test/ and returns the views.
    QList<IWebView*> Open(const QStringList& names)
    {
        QList<IWebView*> views;
        for (const QString& name : names)
            views.append(List().AddNewBrowserInstance(QStringLiteral("http://%1.test/").arg(name)));
        return views;
    }

    QString NameOf(const IWebView* view) const { return view ? view->Url().host().section('.', 0, 0) : QString(); }

    QString ActiveName() { return NameOf(List().GetActive()); }

    // Activates a page the way a click on its tab does.
    void ClickTab(IWebView* view) { Form->BrowserPageControl()->setCurrentIndex(List().GetBrowserIndex(view)); }

    // Page i, tab i and open-pages node i belong together.
    void ExpectViewsInStep()
    {
        QTabWidget* tabs = Form->BrowserPageControl();
        QTreeWidget* tree = Form->BrowserItemsListBox();
        ASSERT_EQ(tabs->count(), List().Count());
        ASSERT_EQ(tree->topLevelItemCount(), List().Count());
        for (int i = 0; i < List().Count(); ++i) {
            EXPECT_EQ(tabs->widget(i), List().GetList(i)->TabSheet()) << "tab " << i;
            EXPECT_EQ(List().GetBrowserPageControlIndex(List().GetList(i)->WebBrowser()), i) << "node " << i;
        }
        if (IWebView* active = List().GetActive()) {
            EXPECT_EQ(tabs->currentIndex(), List().GetBrowserIndex(active));
        }
    }

    static void ProcessQueued() { QCoreApplication::processEvents(); }
};

enum class TCloseBy { CloseCurrentCommand, PageClosesItself, Index };

struct TSuccessorCase {
    const char* Name;
    QStringList Activate;  // clicks on tabs after opening a, b, c
    QString Close;
    TCloseBy By;
    QString ExpectedActive;
};

void PrintTo(const TSuccessorCase& c, std::ostream* out)
{
    *out << c.Name;
}

class SuccessorOnClose : public BrowserListTest, public ::testing::WithParamInterface<TSuccessorCase> {};

TEST_P(SuccessorOnClose, ActivatesTheMostRecentlyUsedOtherPage)
{
    const TSuccessorCase& c = GetParam();
    const QList<IWebView*> views = Open({"a", "b", "c"});
    const auto byName = [&](const QString& name) { return views.at(name.at(0).unicode() - 'a'); };
    for (const QString& name : c.Activate)
        ClickTab(byName(name));

    IWebView* closing = byName(c.Close);
    switch (c.By) {
    case TCloseBy::CloseCurrentCommand:
        ASSERT_EQ(List().GetActive(), closing);
        Form->Action(QStringLiteral("CloseCurrentAction"))->trigger();
        break;
    case TCloseBy::PageClosesItself:
        static_cast<TFakeWebView*>(closing)->RequestClose();
        EXPECT_EQ(List().Count(), 3) << "a page never closes inside its own event";
        ProcessQueued();
        break;
    case TCloseBy::Index:
        List().DeleteSelectedBrowserInstance(List().GetBrowserIndex(closing));
        break;
    }

    EXPECT_EQ(List().Count(), 2);
    EXPECT_EQ(List().GetBrowserIndex(closing), -1);
    EXPECT_EQ(ActiveName(), c.ExpectedActive);
    EXPECT_FALSE(List().ActivationOrder().contains(closing));
    ExpectViewsInStep();
    EXPECT_EQ(Form->URLEdit()->text(), QStringLiteral("http://%1.test/").arg(c.ExpectedActive));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SuccessorOnClose,
    ::testing::Values(
        TSuccessorCase{"NewestClosed", {}, "c", TCloseBy::CloseCurrentCommand, "b"},
        TSuccessorCase{"ClickedBackToFirst", {"a"}, "a", TCloseBy::CloseCurrentCommand, "c"},
        TSuccessorCase{"MiddleClickedThenClosed", {"b"}, "b", TCloseBy::CloseCurrentCommand, "c"},
        TSuccessorCase{"ClickedAroundThenClosed", {"a", "c", "b"}, "b", TCloseBy::CloseCurrentCommand, "c"},
        // A background page closing itself still drops the newest entry of the order.
        TSuccessorCase{"BackgroundPageClosesItself", {}, "a", TCloseBy::PageClosesItself, "b"},
        TSuccessorCase{"ActivePageClosesItself", {"a"}, "a", TCloseBy::PageClosesItself, "c"},
        TSuccessorCase{"BackgroundByIndex", {"a", "b"}, "c", TCloseBy::Index, "a"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BrowserListTest, ClosingTheOnlyPageLeavesNothingActive)
{
    Open({"a"});
    Form->Action(QStringLiteral("CloseCurrentAction"))->trigger();
    EXPECT_EQ(List().Count(), 0);
    EXPECT_EQ(Form->BrowserItemsListBox()->topLevelItemCount(), 0);
    EXPECT_EQ(List().GetActive(), nullptr);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Kivo-Browser -- keine Seite geladen"));
    EXPECT_TRUE(Form->URLEdit()->text().isEmpty());
}

TEST_F(BrowserListTest, AQueuedCloseNamesItsPageNotAnIndex)
{
    const QList<IWebView*> views = Open({"a", "b", "c"});
    // b asks to close; before the queued call runs, a is closed by the user.
    static_cast<TFakeWebView*>(views[1])->RequestClose();
    List().DeleteSelectedBrowserInstance(0);
    ProcessQueued();
    ASSERT_EQ(List().Count(), 1);
    EXPECT_EQ(NameOf(List().GetList(0)->WebBrowser()), QStringLiteral("c"));
    // A close request of a page that is already gone does nothing.
    static_cast<TFakeWebView*>(views[2])->RequestClose();
    List().DeleteSelectedBrowserInstance(0);
    ProcessQueued();
    EXPECT_EQ(List().Count(), 0);
}

struct TLastPageCase {
    int Closes;
    int N;
    QString Expected;  // empty: an empty record
};

std::string CaseName(const TLastPageCase& c)
{
    return "Closed" + std::to_string(c.Closes) + "Asked" + std::to_string(c.N);
}

void PrintTo(const TLastPageCase& c, std::ostream* out)
{
    *out << CaseName(c);
}

class LastClosedPages : public BrowserListTest, public ::testing::WithParamInterface<TLastPageCase> {};

TEST_P(LastClosedPages, KeepsTheNewestNine)
{
    const TLastPageCase& c = GetParam();
    QStringList names;
    for (int i = 0; i < c.Closes; ++i)
        names.append(QStringLiteral("p%1").arg(i));
    const QList<IWebView*> views = Open(names);
    for (int i = 0; i < c.Closes; ++i) {
        static_cast<TFakeWebView*>(views[i])->FinishLoad(QStringLiteral("Title %1").arg(i));
        List().DeleteSelectedBrowserInstance(List().GetBrowserIndex(views[i]));
    }
    const TLastPageInformation last = List().GetLastPage(c.N);
    if (c.Expected.isEmpty()) {
        EXPECT_TRUE(last.URL.isEmpty());
        EXPECT_TRUE(last.Title.isEmpty());
    } else {
        EXPECT_EQ(last.URL, QStringLiteral("http://%1.test/").arg(c.Expected));
        EXPECT_EQ(last.Title, QStringLiteral("Title ") + c.Expected.mid(1));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LastClosedPages,
                         ::testing::Values(TLastPageCase{11, 0, {}}, TLastPageCase{11, 1, "p10"},
                                           TLastPageCase{11, 9, "p2"}, TLastPageCase{11, 10, {}},
                                           TLastPageCase{1, 1, "p0"}, TLastPageCase{1, 2, {}},
                                           TLastPageCase{0, 1, {}}),
                         [](const auto& info) { return CaseName(info.param); });

TEST_F(BrowserListTest, ReopeningTheLastClosedPageTwiceOpensItTwice)
{
    const QList<IWebView*> views = Open({"a", "b"});
    QAction* reopen = Form->Action(QStringLiteral("OpenLastClosedAction"));
    EXPECT_FALSE(reopen->isEnabled());
    List().DeleteSelectedBrowserInstance(List().GetBrowserIndex(views[0]));
    EXPECT_TRUE(reopen->isEnabled());
    reopen->trigger();
    reopen->trigger();
    ASSERT_EQ(List().Count(), 3);
    EXPECT_EQ(NameOf(List().GetList(1)->WebBrowser()), QStringLiteral("a"));
    EXPECT_EQ(NameOf(List().GetList(2)->WebBrowser()), QStringLiteral("a"));
    Form->Action(QStringLiteral("DeleteLastPagesAction"))->trigger();
    EXPECT_TRUE(List().GetLastPage(1).URL.isEmpty());
    EXPECT_FALSE(reopen->isEnabled());
}

struct TNewWindowCase {
    bool OpenInNewWindow;
    int PagesBefore;
    int PagesAfter;
    bool ActivePageNavigates;
};

std::string CaseName(const TNewWindowCase& c)
{
    return std::string(c.OpenInNewWindow ? "NewWindow" : "SameWindow") + "With" + std::to_string(c.PagesBefore)
           + "Pages";
}

void PrintTo(const TNewWindowCase& c, std::ostream* out)
{
    *out << CaseName(c);
}

class OpenInNewWindow : public BrowserListTest, public ::testing::WithParamInterface<TNewWindowCase> {};

TEST_P(OpenInNewWindow, DecidesBetweenANewPageAndTheActiveOne)
{
    const TNewWindowCase& c = GetParam();
    QStringList names;
    for (int i = 0; i < c.PagesBefore; ++i)
        names.append(QStringLiteral("p%1").arg(i));
    Open(names);
    IWebView* activeBefore = List().GetActive();
    Form->Action(QStringLiteral("OpenInNewWindowAction"))->setChecked(c.OpenInNewWindow);

    IWebView* result = List().AddNewBrowserInstance(QStringLiteral("http://target.test/"));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(List().Count(), c.PagesAfter);
    EXPECT_EQ(result == activeBefore, c.ActivePageNavigates);
    EXPECT_EQ(NameOf(result), QStringLiteral("target"));
    EXPECT_EQ(List().GetActive(), result);
    ExpectViewsInStep();
}

INSTANTIATE_TEST_SUITE_P(Table, OpenInNewWindow,
                         ::testing::Values(TNewWindowCase{true, 0, 1, false}, TNewWindowCase{true, 2, 3, false},
                                           TNewWindowCase{false, 0, 1, false}, TNewWindowCase{false, 2, 2, true}),
                         [](const auto& info) { return CaseName(info.param); });

struct TPageLimitCase {
    bool Enabled;
    int Max;
    bool ApplyLimit;  // restore mode 1 applies it, the choice dialog does not
    int Expected;
};

std::string CaseName(const TPageLimitCase& c)
{
    return (c.Enabled ? "Max" + std::to_string(c.Max) : std::string("NoMax")) + (c.ApplyLimit ? "Restore" : "Choice");
}

void PrintTo(const TPageLimitCase& c, std::ostream* out)
{
    *out << CaseName(c);
}

class PageLimit : public BrowserListTest, public ::testing::WithParamInterface<TPageLimitCase> {};

TEST_P(PageLimit, RestoreOpensAtMostMaxOpenPages)
{
    const TPageLimitCase& c = GetParam();
    Form->MutableSettings().EnableMaxOpenPages = c.Enabled;
    Form->MutableSettings().MaxOpenPages = c.Max;
    Form->MutableSettings().RestoreOpenSites = c.ApplyLimit ? 1 : 4;
    Form->Action(QStringLiteral("OpenInNewWindowAction"))->setChecked(false);
    TSettingFile file(Form->Settings().SettingFileName());
    file.PutString(QStringLiteral("Version"), QStringLiteral("Version"), TXIniClass::CurrentVersion());
    for (int i = 0; i < 15; ++i)
        file.PutString(QStringLiteral("LastURLs"), QStringLiteral("Seite %1|||").arg(i), QStringLiteral("http://s%1.test/").arg(i));
    file.WriteFile();
    Form->MutableSettings().RestoreURLs();
    if (!c.ApplyLimit) {
        auto* choice = Form->findChild<TOpenSitesForm*>();
        ASSERT_NE(choice, nullptr) << "the choice dialog is open";
        EXPECT_EQ(List().Count(), 0) << "nothing opens before the choice";
        choice->accept();
    }
    ASSERT_EQ(List().Count(), c.Expected);
    for (int i = 0; i < c.Expected; ++i)
        EXPECT_EQ(NameOf(List().GetList(i)->WebBrowser()), QStringLiteral("s%1").arg(i));
    EXPECT_EQ(List().GetActive(), List().GetList(0)->WebBrowser()) << "the first page is made active";
    EXPECT_FALSE(Form->Action(QStringLiteral("OpenInNewWindowAction"))->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Table, PageLimit,
                         ::testing::Values(TPageLimitCase{true, 10, true, 10}, TPageLimitCase{false, 10, true, 15},
                                           TPageLimitCase{true, 10, false, 15}, TPageLimitCase{true, 20, true, 15},
                                           TPageLimitCase{true, 1, true, 1}),
                         [](const auto& info) { return CaseName(info.param); });

TEST_F(BrowserListTest, TitleFollowsIntoNodeTabAndCaption)
{
    const QList<IWebView*> views = Open({"a", "b"});
    auto* b = static_cast<TFakeWebView*>(views[1]);
    b->FinishLoad(QStringLiteral("Seite & B"));
    QCoreApplication::processEvents();  // the completion is handled after the engine's event
    EXPECT_EQ(Form->BrowserItemsListBox()->topLevelItem(1)->text(0), QStringLiteral("Seite & B"));
    EXPECT_EQ(Form->BrowserPageControl()->tabText(1), QStringLiteral("Seite  B"));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Kivo-Browser -- Seite & B ~ (2/2)"));
    // A background page changes its entry but not the caption.
    static_cast<TFakeWebView*>(views[0])->FinishLoad(QStringLiteral("Seite A"));
    QCoreApplication::processEvents();
    EXPECT_EQ(Form->BrowserItemsListBox()->topLevelItem(0)->text(0), QStringLiteral("Seite A"));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Kivo-Browser -- Seite & B ~ (2/2)"));
    ClickTab(views[0]);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Kivo-Browser -- Seite A ~ (1/2)"));
    EXPECT_EQ(Form->URLEdit()->text(), QStringLiteral("http://a.test/"));
}

TEST_F(BrowserListTest, TheStatusPaneShowsTheLinkUnderTheMouseWithoutItsPassword)
{
    auto* view = static_cast<TFakeWebView*>(Open({"a"})[0]);
    auto* pane = Form->findChild<QLabel*>(QStringLiteral("StatusTextPane"));
    const struct {
        const char* Hovered;
        const char* Shown;
    } cases[] = {
        {"http://a.test/weiter", "http://a.test/weiter"},
        {"ftp://anna:geheim@ftp.test/pub/", "ftp://anna@ftp.test/pub/"},
        {"ftp://anna:geheim@ftp.test/Mein Ordner/", "ftp://anna@ftp.test/Mein Ordner/"},
        {"kein Verweis", "kein Verweis"},
    };
    for (const auto& c : cases) {
        Q_EMIT view->LinkHovered(QString::fromUtf8(c.Hovered));
        EXPECT_EQ(pane->text(), QString::fromUtf8(c.Shown));
    }
}

TEST_F(BrowserListTest, ProgressStepsAreThinnedButTheLatestAndTheEndAlwaysShow)
{
    auto* view = static_cast<TFakeWebView*>(Open({"a"})[0]);
    QTreeWidgetItem* entry = Form->BrowserItemsListBox()->topLevelItem(0);
    const auto shown = [&] { return entry->text(0).section(QLatin1Char(' '), 0, 0); };
    const auto wait = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    Q_EMIT view->LoadProgressChanged(10);
    EXPECT_EQ(shown(), QStringLiteral("(10%)")) << "the first step shows at once";
    Q_EMIT view->LoadProgressChanged(20);
    Q_EMIT view->LoadProgressChanged(30);
    EXPECT_EQ(shown(), QStringLiteral("(10%)"));
    wait(400);
    EXPECT_EQ(shown(), QStringLiteral("(30%)")) << "the latest step shows once the interval is over";
    Q_EMIT view->LoadProgressChanged(40);
    Q_EMIT view->LoadProgressChanged(100);
    EXPECT_EQ(shown(), QStringLiteral("(100%)")) << "the end shows at once";
    wait(400);
    EXPECT_EQ(shown(), QStringLiteral("(100%)")) << "no earlier step comes after the end";
}

TEST_F(BrowserListTest, KeepNameKeepsAGivenName)
{
    auto* view = static_cast<TFakeWebView*>(Open({"a"})[0]);
    TBrowserClass* page = List().GetList(0);
    page->Title = QStringLiteral("Mein Name");
    page->KeepName = true;
    view->SetTitle(QStringLiteral("Neuer Titel"));
    EXPECT_EQ(page->Title, QStringLiteral("Mein Name"));
    page->KeepName = false;
    view->SetTitle(QStringLiteral("  Neuer Titel "));
    EXPECT_EQ(page->Title, QStringLiteral("Neuer Titel"));
}

TEST(TabCaption, CutsLongTitlesAndDropsTheFirstAmpersand)
{
    const struct {
        QString Title;
        int Size;
        QString Expected;
    } cases[] = {
        {QString(), 32, QStringLiteral("Lade ...")},
        {QString(40, QLatin1Char('x')), 32, QString(28, QLatin1Char('x')) + QStringLiteral(" ...")},
        {QString(32, QLatin1Char('x')), 32, QString(32, QLatin1Char('x'))},
        {QStringLiteral("A&B&C"), 32, QStringLiteral("AB&C")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TBrowserClass::TabCaption(c.Title, c.Size), c.Expected) << c.Title.toStdString();
}

TEST_F(BrowserListTest, NewWindowRequestsOpenAPageUnlessClosing)
{
    auto* view = static_cast<TFakeWebView*>(Open({"a"})[0]);
    Form->Action(QStringLiteral("OpenInNewWindowAction"))->setChecked(true);
    // Without a click in the page the new window is a popup.
    EXPECT_TRUE(view->RequestNewWindow(false).Cancel);
    EXPECT_EQ(List().Count(), 1);
    view->Click();
    const TNewWindowRequest opened = view->RequestNewWindow(true);
    EXPECT_FALSE(opened.Cancel);
    ASSERT_NE(opened.Target, nullptr);
    EXPECT_EQ(List().Count(), 2);
    EXPECT_EQ(List().GetActive(), opened.Target);

    Form->Closing = true;
    view->Click();
    const TNewWindowRequest refused = view->RequestNewWindow(true);
    EXPECT_TRUE(refused.Cancel);
    EXPECT_EQ(List().Count(), 2);
}

TEST_F(BrowserListTest, ACompletionCountsOnlyForItsOwnLoad)
{
    Form->MutableSettings().Verbose = true;
    auto* view = static_cast<TFakeWebView*>(Open({"a"})[0]);
    const auto logged = [&](const QString& line) {
        return std::any_of(Form->StatusLog().Lines().begin(), Form->StatusLog().Lines().end(),
                           [&](const QString& entry) { return entry.endsWith(line); });
    };
    view->FinishLoad(QStringLiteral("A"));
    view->Load(QUrl(QStringLiteral("http://b.test/")));  // a new load before the completion was handled
    QCoreApplication::processEvents();
    EXPECT_FALSE(logged(QStringLiteral("Lade http://a.test/")));
    view->FinishLoad(QStringLiteral("B"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(logged(QStringLiteral("Lade http://b.test/")));
}

TEST_F(BrowserListTest, APageClosedDuringItsScriptBoxGoesAfterTheBox)
{
    auto* view = static_cast<TFakeWebView*>(Open({"a", "b"})[1]);
    QPointer<TFakeWebView> alive(view);
    Dialogs.Answers = {QMessageBox::Ok};
    Dialogs.WhileShown = [&] {
        List().DeleteSelectedBrowserInstance(1);
        EXPECT_EQ(List().Count(), 2) << "freed while the engine waits in the page";
    };
    const TScriptDialogRequest answered = view->ShowScriptDialog(TScriptDialogKind::Confirm, QStringLiteral("Sicher?"));
    EXPECT_TRUE(answered.Accepted);
    ASSERT_TRUE(alive);
    QCoreApplication::processEvents();
    EXPECT_FALSE(alive);
    EXPECT_EQ(List().Count(), 1);
}

TEST_F(BrowserListTest, AutoRefreshReloadsOnceTheIntervalPassed)
{
    auto* view = static_cast<TFakeWebView*>(Open({"a"})[0]);
    TBrowserClass* page = List().GetList(0);
    EXPECT_EQ(List().GetActiveRefreshInterval(), -1);
    List().SetActiveRefreshInterval(true, 5);
    EXPECT_EQ(List().GetActiveRefreshInterval(), 5);
    page->ShouldWeRefresh();
    EXPECT_EQ(view->ReloadCount, 0) << "not before its interval";
    page->LastLoad = QDateTime::currentDateTime().addSecs(-6);
    page->ShouldWeRefresh();
    page->ShouldWeRefresh();
    EXPECT_EQ(view->ReloadCount, 1);
    List().SetActiveRefreshInterval(false, 30);
    page->LastLoad = QDateTime::currentDateTime().addSecs(-60);
    page->ShouldWeRefresh();
    EXPECT_EQ(view->ReloadCount, 1);
    EXPECT_EQ(List().GetActiveRefreshInterval(), -1);
}

TEST_F(BrowserListTest, CloseAllAsksOnlyWithMoreThanOnePage)
{
    Open({"a"});
    Form->Action(QStringLiteral("CloseAllAction"))->trigger();
    EXPECT_TRUE(Dialogs.Questions.isEmpty());
    EXPECT_EQ(List().Count(), 1);

    Open({"b"});
    Dialogs.Answers = {QMessageBox::No};
    Form->Action(QStringLiteral("CloseAllAction"))->trigger();
    EXPECT_EQ(Dialogs.Questions, QStringList{QStringLiteral("Wirklich alle Browserfenster schließen?")});
    EXPECT_EQ(List().Count(), 2);

    Dialogs.Answers = {QMessageBox::Yes};
    Form->Action(QStringLiteral("CloseAllAction"))->trigger();
    EXPECT_EQ(List().Count(), 0);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Kivo-Browser -- keine Seite geladen"));
}

TEST_F(BrowserListTest, PageSwitchingWrapsAround)
{
    const QList<IWebView*> views = Open({"a", "b", "c"});
    Form->ChangeActivePage(true);
    EXPECT_EQ(ActiveName(), QStringLiteral("a"));
    Form->ChangeActivePage(false);
    EXPECT_EQ(ActiveName(), QStringLiteral("c"));
    EXPECT_EQ(List().ActivationOrder().last(), views[2]);
    ExpectViewsInStep();
}

TEST_F(BrowserListTest, AddressFieldOpensTheTextAsTyped)
{
    Form->Action(QStringLiteral("OpenInNewWindowAction"))->setChecked(true);
    Form->URLEdit()->setText(QStringLiteral("  example.test/x?q=1 "));
    Q_EMIT Form->URLEdit()->returnPressed();
    ASSERT_EQ(List().Count(), 1);
    EXPECT_EQ(List().GetActive()->Url(), QUrl(QStringLiteral("http://example.test/x?q=1")));
}

TEST_F(BrowserListTest, FirstShowOpensTheCommandLineAddressElseABlankPage)
{
    Form->show();
    ASSERT_EQ(List().Count(), 1);
    EXPECT_EQ(List().GetActive()->Url(), QUrl(QStringLiteral("about:blank")));

    TFakeWebViewFactory factory;
    TStartOptions start;
    start.Address = QStringLiteral("http://start.test/");
    TMainForm withAddress(factory, Dialogs, start);
    withAddress.show();
    ASSERT_EQ(withAddress.BrowserList().Count(), 1);
    EXPECT_EQ(withAddress.BrowserList().GetActive()->Url(), QUrl(start.Address));
}

TEST_F(BrowserListTest, HandedOverAddressesAreQueuedNotDropped)
{
    Form->Action(QStringLiteral("OpenInNewWindowAction"))->setChecked(true);
    Form->QueueOpenURL(QStringLiteral(" http://one.test/ "));
    Form->QueueOpenURL(QStringLiteral("http://two.test/"));
    EXPECT_EQ(List().Count(), 0) << "opened from the event loop, not inside the receiver";
    ASSERT_TRUE(KivoTest::WaitUntil([&] { return List().Count() == 2; }, 5000));
    EXPECT_EQ(NameOf(List().GetList(0)->WebBrowser()), QStringLiteral("one"));
    EXPECT_EQ(NameOf(List().GetList(1)->WebBrowser()), QStringLiteral("two"));
}

}  // namespace

namespace {

TEST_F(BrowserListTest, MultiCloseClosesTheCheckedPages)
{
    const QList<IWebView*> views = Open({"a", "b", "c", "d"});
    QAction* multiClose = Form->Action(QStringLiteral("MultiCloseAction"));

    Dialogs.Selection = std::nullopt;  // Escape
    multiClose->trigger();
    EXPECT_EQ(Dialogs.Offered.size(), 4);
    EXPECT_EQ(Dialogs.Questions.last(), QStringLiteral("markierte Fenster schliessen"));
    EXPECT_EQ(List().Count(), 4);

    Dialogs.Selection = QList<int>{1, 3};
    multiClose->trigger();
    ASSERT_EQ(List().Count(), 2);
    EXPECT_EQ(NameOf(List().GetList(0)->WebBrowser()), QStringLiteral("a"));
    EXPECT_EQ(NameOf(List().GetList(1)->WebBrowser()), QStringLiteral("c"));
    EXPECT_EQ(List().GetActive(), views[0]) << "the first node is selected afterwards";
    ExpectViewsInStep();
}

TEST_F(BrowserListTest, StatusLogMenuSavesAndSetsTheFont)
{
    Dialogs.SaveFileName = KivoTest::CurrentHome().Root() + QStringLiteral("/memo.txt");
    Form->AddToLittleMemo(QStringLiteral("eine Zeile"), false);
    Form->AlsTXTDateispeichern1Click();
    EXPECT_TRUE(QFile::exists(Dialogs.SaveFileName));
    EXPECT_EQ(Dialogs.Questions.last(), QStringLiteral("Statusmemo speichern"));

    Dialogs.Font = QFont(QStringLiteral("DejaVu Sans Mono"), 13);
    Form->SchriftartStatusPopupMenuItemClick(0);
    Form->SchriftartStatusPopupMenuItemClick(1);
    EXPECT_EQ(Form->Settings().StatusFontSize, 13);
    EXPECT_EQ(Form->Settings().StatusFontName, QStringLiteral("DejaVu Sans Mono"));
    // Stored at once, not only at the end.
    const TSettingFile file(Form->Settings().SettingFileName());
    EXPECT_EQ(file.GetInteger(QStringLiteral("Logging"), QStringLiteral("StatusFontSize"), 0), 13);
    EXPECT_EQ(file.GetString(QStringLiteral("Logging"), QStringLiteral("StatusFontName"), QString()),
              QStringLiteral("DejaVu Sans Mono"));
}

}  // namespace

namespace {

TEST_F(BrowserListTest, NewPageCommandAlwaysMakesAPage)
{
    Open({"a"});
    Form->Action(QStringLiteral("OpenInNewWindowAction"))->setChecked(false);
    Form->Action(QStringLiteral("NewPageAction"))->trigger();
    ASSERT_EQ(List().Count(), 2);
    EXPECT_EQ(List().GetActive()->Url(), QUrl(QStringLiteral("about:blank")));
    EXPECT_FALSE(Form->Action(QStringLiteral("OpenInNewWindowAction"))->isChecked());
}

}  // namespace

namespace {

struct TTabStateCase {
    const char* Name;
    int PagesOpen;
    QMessageBox::StandardButton Answer;
    bool Asked;
    QStringList PagesAfter;
};

void PrintTo(const TTabStateCase& c, std::ostream* out)
{
    *out << c.Name;
}

class TabState : public BrowserListTest, public ::testing::WithParamInterface<TTabStateCase> {};

TEST_P(TabState, AsksBeforeChangingTheTabLook)
{
    const TTabStateCase& c = GetParam();
    QStringList names = {"a", "b"};
    Open(names.mid(0, c.PagesOpen));
    Form->MutableSettings().UseTabButtons = 2;
    Dialogs.Answers = {c.Answer};

    Form->InitializeTabState(true);

    EXPECT_EQ(Dialogs.Questions.size(), c.Asked ? 1 : 0);
    if (c.Asked) {
        EXPECT_TRUE(Dialogs.Questions.first().startsWith(QStringLiteral("Du hast ausgewählt")));
        EXPECT_TRUE(Dialogs.Questions.first().endsWith(QStringLiteral("geschlossen werden?")));
    }
    QStringList after;
    for (int i = 0; i < List().Count(); ++i)
        after.append(NameOf(List().GetList(i)->WebBrowser()));
    EXPECT_EQ(after, c.PagesAfter);
    EXPECT_EQ(Form->BrowserPageControl()->documentMode(), c.Answer != QMessageBox::No || !c.Asked);
    ExpectViewsInStep();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TabState,
    ::testing::Values(TTabStateCase{"NoPages", 0, QMessageBox::Yes, false, {}},
                      TTabStateCase{"YesClosesAll", 2, QMessageBox::Yes, true, {}},
                      TTabStateCase{"NoChangesNothing", 2, QMessageBox::No, true, {"a", "b"}},
                      TTabStateCase{"IgnoreReopens", 2, QMessageBox::Ignore, true, {"a", "b"}},
                      TTabStateCase{"ClosedBoxAppliesOnly", 2, QMessageBox::Cancel, true, {"a", "b"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BrowserListTest, IgnoreReopensFreshPages)
{
    Open({"a", "b"});
    Dialogs.Answers = {QMessageBox::Ignore};
    Form->InitializeTabState(true);
    ASSERT_EQ(List().Count(), 2);
    EXPECT_EQ(List().GetLastPage(1).URL, QStringLiteral("http://a.test/")) << "all pages were closed first";
    EXPECT_EQ(List().GetLastPage(2).URL, QStringLiteral("http://b.test/"));
}

}  // namespace
