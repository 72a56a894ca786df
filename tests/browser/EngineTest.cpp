// The real engine behind the page list: two local pages in two tabs, one closed;
// page scripts deliver their result exactly once.

#include "support/EventWait.h"
#include "ScriptedDialogs.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebEngineView.h"
#include "browser/shell/MainForm.h"
#include "browser/sites/ProxyController.h"
#include "support/HttpServer.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

namespace {

using KivoTest::WaitUntil;

// The engine writes the last files of a closed profile from its own threads;
// they must land before the test's private home is removed.
void LetTheProfileSettle()
{
    WaitUntil([] { return false; }, 500);
}

class EngineTest : public ::testing::Test {
protected:
    KivoTest::THttpServer Server;
    std::unique_ptr<TWebEngineFactory> Factory = std::make_unique<TWebEngineFactory>();
    TScriptedDialogs Dialogs;
    std::unique_ptr<TMainForm> Form = std::make_unique<TMainForm>(*Factory, Dialogs);

    ~EngineTest() override
    {
        Form.reset();
        Factory.reset();
        LetTheProfileSettle();
    }

    QString TabText(int i) { return Form->BrowserPageControl()->tabText(i); }
};

TEST_F(EngineTest, TwoLocalPagesInTwoTabsThenOneClosed)
{
    Server.AddPage("/eins", QStringLiteral("Seite Eins"));
    Server.AddRedirect("/zwei", "/zwei-ziel");
    Server.AddPage("/zwei-ziel", QStringLiteral("Seite Zwei"));
    TBrowserList& list = Form->BrowserList();

    IWebView* one = list.AddNewBrowserInstance(Server.Url(QStringLiteral("/eins")).toString());
    IWebView* two = list.AddNewBrowserInstance(Server.Url(QStringLiteral("/zwei")).toString());
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return TabText(0) == QStringLiteral("Seite Eins") && TabText(1) == QStringLiteral("Seite Zwei"); }))
        << TabText(0).toStdString() << " / " << TabText(1).toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !one->IsLoading() && !two->IsLoading(); }));

    EXPECT_EQ(Server.RequestCount("/eins"), 1);
    EXPECT_EQ(Server.RequestCount("/zwei-ziel"), 1);
    EXPECT_EQ(two->Url(), Server.Url(QStringLiteral("/zwei-ziel")));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Kivo-Browser -- Seite Zwei ~ (2/2)"));
    EXPECT_EQ(Form->BrowserItemsListBox()->topLevelItem(0)->text(0), QStringLiteral("Seite Eins"));

    list.DeleteSelectedBrowserInstance(list.GetBrowserIndex(two));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetActive(), one);
    EXPECT_EQ(Form->BrowserPageControl()->count(), 1);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Kivo-Browser -- Seite Eins ~ (1/1)"));
    EXPECT_EQ(list.GetLastPage(1).URL, Server.Url(QStringLiteral("/zwei-ziel")).toString());
    EXPECT_EQ(list.GetLastPage(1).Title, QStringLiteral("Seite Zwei"));

    // The profile keeps its files under the test's own XDG folders.
    QWebEngineProfile* profile = Factory->Profile();
    EXPECT_FALSE(profile->isOffTheRecord());
    EXPECT_TRUE(profile->persistentStoragePath().startsWith(KivoTest::CurrentHome().DataHome()));
    EXPECT_TRUE(profile->cachePath().startsWith(KivoTest::CurrentHome().CacheHome()));
}

TEST_F(EngineTest, PageScriptResultArrivesExactlyOnce)
{
    Server.AddPage("/skript", QStringLiteral("Skript"));
    Server.Hold("/langsam");
    const QString script = KivoTest::CurrentHome().Root() + QStringLiteral("/add.js");
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("return { sum: KIVO_INPUT.a + KIVO_INPUT.b, title: document.title, text: KIVO_INPUT.text };");
    }
    IWebView* view = Form->BrowserList().AddNewBrowserInstance(Server.Url(QStringLiteral("/skript")).toString());
    ASSERT_TRUE(WaitUntil([&] { return view->Title() == QStringLiteral("Skript") && !view->IsLoading(); }));

    QList<TScriptResult> results;
    const QString tricky = QStringLiteral("\"); alert('x'); (\"");
    view->RunScript(script, QJsonObject{{"a", 2}, {"b", 3}, {"text", tricky}},
                    [&](const TScriptResult& result) { results.append(result); });
    ASSERT_TRUE(WaitUntil([&] { return !results.isEmpty(); }));
    ASSERT_TRUE(results.first().Ok) << results.first().Error.toStdString();
    const QJsonObject value = results.first().Value.toObject();
    EXPECT_EQ(value.value("sum").toInt(), 5);
    EXPECT_EQ(value.value("title").toString(), QStringLiteral("Skript"));
    EXPECT_EQ(value.value("text").toString(), tricky) << "input arrives as data, not as source";

    // A navigation ends a pending script as failed, once.
    results.clear();
    Server.Hold("/skript");
    view->RunScript(script, QJsonObject{{"a", 1}, {"b", 1}}, [&](const TScriptResult& result) { results.append(result); });
    view->Load(Server.Url(QStringLiteral("/langsam")));
    ASSERT_TRUE(WaitUntil([&] { return !results.isEmpty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(results.size(), 1);
    Server.Release("/langsam");

    // A missing script fails at once.
    results.clear();
    view->RunScript(QStringLiteral(":/js/fehlt.js"), {}, [&](const TScriptResult& result) { results.append(result); });
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results.first().Ok);

    // A script that outlasts its time-out fails once; its late value is dropped.
    const QString busy = KivoTest::CurrentHome().Root() + QStringLiteral("/busy.js");
    {
        QFile file(busy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("var end = Date.now() + KIVO_INPUT; while (Date.now() < end) {} return 'spaet';");
    }
    Server.Release("/skript");
    ASSERT_TRUE(WaitUntil([&] { return !view->IsLoading(); }));
    results.clear();
    view->RunScript(busy, 600, [&](const TScriptResult& result) { results.append(result); }, 50);
    ASSERT_TRUE(WaitUntil([&] { return !results.isEmpty(); }));
    EXPECT_FALSE(results.first().Ok);
    EXPECT_EQ(results.first().Error, QStringLiteral("timed out"));
    WaitUntil([] { return false; }, 1000);
    EXPECT_EQ(results.size(), 1);

    // Closing the page ends a pending script as failed, once.
    results.clear();
    view->RunScript(busy, 300, [&](const TScriptResult& result) { results.append(result); });
    Form->BrowserList().DeleteSelectedBrowserInstance(Form->BrowserList().GetBrowserIndex(view));
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results.first().Ok);
    WaitUntil([] { return false; }, 800);
    EXPECT_EQ(results.size(), 1);
}

}  // namespace

namespace {

TEST(EngineFirstView, FirstPageLoadsOnceInItsOwnWindowAndReportsItsFirstFrame)
{
    KivoTest::THttpServer server;
    server.AddPage("/start", QStringLiteral("Startseite"));
    server.AddPage("/weiter", QStringLiteral("Weiter"));
    auto factory = std::make_unique<TWebEngineFactory>();
    TScriptedDialogs dialogs;
    // As the program starts: proxy and user agent first, then the first page.
    TProxyController::ApplyBeforeFirstView(*factory);
    TStartOptions start;
    start.Address = server.Url(QStringLiteral("/start")).toString();
    auto form = std::make_unique<TMainForm>(*factory, dialogs, start);

    // The page is asked for before the window shows; the window shows once the
    // request is out, and the view lives in it from the start.
    form->PrepareShow();
    ASSERT_EQ(form->BrowserList().Count(), 1);
    IWebView* view = form->BrowserList().GetActive();
    EXPECT_EQ(view->Widget()->window(), form.get());
    int told = 0;
    factory->WatchFirstRequest(view, [&] { ++told; });
    ASSERT_TRUE(WaitUntil([&] { return told > 0; })) << "the request never left";
    int painted = 0;
    QObject::connect(view, &IWebView::FirstFramePainted, [&] { ++painted; });
    form->show();
    ASSERT_TRUE(WaitUntil([&] { return painted > 0; })) << "the first frame was never reported";
    EXPECT_TRUE(form->IsStartUpComplete());
    EXPECT_EQ(form->BrowserPageControl()->tabText(0), QStringLiteral("Startseite"));
    EXPECT_EQ(server.RequestCount("/start"), 1);
    EXPECT_EQ(told, 1);

    // The same view goes on with its history: a second address, then back.
    form->Action(QStringLiteral("OpenInNewWindowAction"))->setChecked(false);
    form->BrowserList().AddNewBrowserInstance(server.Url(QStringLiteral("/weiter")).toString());
    ASSERT_TRUE(WaitUntil([&] { return form->BrowserPageControl()->tabText(0) == QStringLiteral("Weiter"); }));
    EXPECT_TRUE(WaitUntil([&] { return painted == 2; })) << "each new document reports its first frame";
    ASSERT_TRUE(view->CanGoBack());
    view->Back();
    ASSERT_TRUE(WaitUntil([&] { return view->Url() == server.Url(QStringLiteral("/start")); }));
    EXPECT_EQ(told, 1);
    form.reset();
    factory.reset();
    LetTheProfileSettle();
}

}  // namespace

namespace {

TEST_F(EngineTest, ScriptWindowBecomesAPageAndClosesItselfLater)
{
    Server.AddPage("/opener", QStringLiteral("Opener"),
                   QStringLiteral("<script>window.open('/popup', '_blank');</script>"));
    Server.AddPage("/popup", QStringLiteral("Popup"),
                   QStringLiteral("<script>setTimeout(function(){ window.close(); }, 300);</script>"));
    TBrowserList& list = Form->BrowserList();
    Form->MutableSettings().BlockPopups = false;  // a window opened at load is no popup then
    IWebView* opener = list.AddNewBrowserInstance(Server.Url(QStringLiteral("/opener")).toString());
    ASSERT_NE(opener, nullptr);

    ASSERT_TRUE(WaitUntil([&] { return list.Count() == 2 && Server.RequestCount("/popup") == 1; }))
        << "the script's window did not become a page";
    IWebView* popup = list.GetList(1)->WebBrowser();
    EXPECT_EQ(list.GetActive(), popup);
    ASSERT_TRUE(WaitUntil([&] { return list.Count() == 1; })) << "the page did not close itself";
    EXPECT_EQ(list.GetActive(), opener);
    EXPECT_EQ(list.GetLastPage(1).URL, Server.Url(QStringLiteral("/popup")).toString());
}

}  // namespace

namespace {

TEST_F(EngineTest, APageStillWaitingForItsFirstAnswerKeepsItsAddress)
{
    Server.AddPage("/langsam", QStringLiteral("Langsam"));
    Server.Hold("/langsam");
    IWebView* view = Form->BrowserList().AddNewBrowserInstance(Server.Url(QStringLiteral("/langsam")).toString());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Server.WaitForRequest("/langsam", 30000));
    EXPECT_EQ(view->Url(), Server.Url(QStringLiteral("/langsam")));
    Server.Release("/langsam");
    ASSERT_TRUE(WaitUntil([&] { return view->Title() == QStringLiteral("Langsam"); }));
    EXPECT_EQ(view->Url(), Server.Url(QStringLiteral("/langsam")));
}

}  // namespace
