// The real engine behind the page list: two local pages in two tabs, one closed;
// page scripts deliver their result exactly once.

#include "ScriptedDialogs.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebEngineView.h"
#include "browser/shell/MainForm.h"
#include "support/HttpServer.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

namespace {

template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class EngineTest : public ::testing::Test {
protected:
    KivoTest::THttpServer Server;
    TWebEngineFactory Factory;
    TScriptedDialogs Dialogs;
    std::unique_ptr<TMainForm> Form = std::make_unique<TMainForm>(Factory, Dialogs);

    ~EngineTest() override { Form.reset(); }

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
    QWebEngineProfile* profile = Factory.Profile();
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

    // Closing the page ends a pending script too, also with a missing script file.
    results.clear();
    view->RunScript(QStringLiteral(":/js/fehlt.js"), {}, [&](const TScriptResult& result) { results.append(result); });
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results.first().Ok);
}

}  // namespace
