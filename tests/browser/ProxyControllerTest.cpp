// The proxy of the browser's pages as Qt's application proxy (without the
// engine), and the user agent token.

#include "ScriptedDialogs.h"

#include "browser/settings/LanguagePack.h"
#include "browser/sites/ProxyController.h"
#include "browser/sites/UserAgent.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>

#include <gtest/gtest.h>

namespace {

// The application proxy belongs to the whole process, so the fixture notes it at the start and
// puts it back at the end; otherwise one test's proxy would carry over into the next. No pages are
// needed, because the controller reports through three callbacks that only count or record.
class ProxyControllerTest : public ::testing::Test {
protected:
    // Member initialisers run before this body, so m_start and m_system already hold the state
    // found on entry.
    ProxyControllerTest() { TProxyController::SaveBeginInetSetting(); }
    ~ProxyControllerTest() override
    {
        // The order matters: setting an application proxy switches the system configuration off,
        // so that flag has to be restored second.
        QNetworkProxy::setApplicationProxy(m_start);
        QNetworkProxyFactory::setUseSystemConfiguration(m_system);
    }

    int Refreshes = 0;
    QStringList Errors;
    QStringList Log;
    // The refresh callback calls done at once, so the tests need no event loop. The counter and
    // lists it uses are declared earlier and so outlive the controller.
    TProxyController Controller{[this](std::function<void()> done) {
                                    ++Refreshes;
                                    done();
                                },
                                [this](const QString& line, bool) { Log.append(line); },
                                [this](const QString& text) { Errors.append(text); }};
    // A selection is an index into this list: 1 has blanks around its port and is usable after
    // trimming, 2 has a blank inside and is not.
    const TProxiesDataArray Proxies{{QStringLiteral("127.0.0.1"), QStringLiteral("3128")},
                                    {QStringLiteral("proxy.test"), QStringLiteral(" 8080 ")},
                                    {QStringLiteral("kaputt.test"), QStringLiteral("80 80")}};

    // Reduces the global state to comparable text: host:port for an HTTP proxy and "ohne" for
    // every other type.
    static QString Route()
    {
        const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
        return proxy.type() == QNetworkProxy::HttpProxy ? proxy.hostName() + QLatin1Char(':')
                                                              + QString::number(proxy.port())
                                                        : QStringLiteral("ohne");
    }

private:
    QNetworkProxy m_start = QNetworkProxy::applicationProxy();
    bool m_system = QNetworkProxyFactory::usesSystemConfiguration();
};

TEST_F(ProxyControllerTest, PortsAsTypedAreTrimmedAndChecked)
{
    struct TCase {
        const char* Port;
        int Expected;  // -1: refused
    };
    const TCase cases[] = {{"8080", 8080}, {" 3128 ", 3128}, {"1", 1}, {"65535", 65535}, {"0", -1},
                           {"65536", -1},  {"-1", -1},       {"", -1},  {"80 80", -1},   {"http", -1}};
    for (const TCase& c : cases) {
        const auto port = TProxyController::ParsePort(QString::fromLatin1(c.Port));
        // An absent port is shown as -1, which cannot be mistaken for a result because accepted
        // ports run from 1 to 65535.
        EXPECT_EQ(port ? int(*port) : -1, c.Expected) << c.Port;
    }
}

TEST_F(ProxyControllerTest, SelectionSwitchesAndRestoresTheStartState)
{
    const QString start = Route();
    struct TStep {
        bool UseProxy;
        int Selected;
        const char* Route;  // "" : the start state
        bool Error;
    };
    // The steps build on each other: a step that applies nothing must leave the route of the step
    // before, so the rows cannot be reordered freely.
    const TStep steps[] = {
        {true, 1, "proxy.test:8080", false},
        {false, 0, "proxy.test:8080", false},  // a selection without "UseProxy" waits for the next start
        {true, -1, "", false},
        {true, 0, "127.0.0.1:3128", false},
        {true, 2, "127.0.0.1:3128", true},  // unusable port: message 256, nothing applied
        {true, 5, "127.0.0.1:3128", false},  // outside the list: nothing
        {false, -1, "", false},
    };
    for (const TStep& step : steps) {
        Errors.clear();
        bool done = false;
        Controller.ApplyChangedSettings(step.UseProxy, step.Selected, Proxies, [&] { done = true; });
        // The end is reported for every step, also for those that change nothing or show an error.
        EXPECT_TRUE(done) << step.Selected;
        EXPECT_EQ(Route(), *step.Route ? QString::fromLatin1(step.Route) : start) << step.Selected;
        EXPECT_EQ(Errors, step.Error ? QStringList{LangText(256)} : QStringList()) << step.Selected;
    }
    EXPECT_FALSE(Controller.ProxyApplied());
    // The route changes in the first, third, fourth and seventh step, and the pages are refreshed
    // for those four alone.
    EXPECT_EQ(Refreshes, 4);
}

TEST_F(ProxyControllerTest, ExitRestoresOnlyWhatWasApplied)
{
    const QString start = Route();
    // Nothing has been applied yet, so this call must neither change the route nor refresh the
    // pages.
    Controller.RestoreAtExit();
    EXPECT_EQ(Refreshes, 0);
    Controller.ApplyChangedSettings(true, 0, Proxies);
    EXPECT_EQ(Route(), QStringLiteral("127.0.0.1:3128"));
    // A second controller of the same run keeps the state of the program's start.
    TProxyController other({}, {}, {});
    Controller.RestoreAtExit();
    EXPECT_EQ(Route(), start);
    EXPECT_FALSE(Controller.ProxyApplied());
}

TEST(UserAgentTest, TokenGoesInsideTheFirstParentheses)
{
    const QString token = UserAgentToken(QStringLiteral("1.2.3.4"));
    EXPECT_EQ(token, QStringLiteral("Kivo-Browser 1.2.3.4"));
    struct TCase {
        const char* Agent;
        const char* Expected;
    };
    // The token goes before the first closing bracket, after "; " if there is text inside; the
    // later "(KHTML, like Gecko)" stays as it is. Without brackets a new pair is added at the end,
    // with a space before it unless the agent is empty.
    const TCase cases[] = {
        {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/102.0 Safari/537.36",
         "Mozilla/5.0 (X11; Linux x86_64; Kivo-Browser 1.2.3.4) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/102.0 "
         "Safari/537.36"},
        {"Agent ()", "Agent (Kivo-Browser 1.2.3.4)"},
        {"Agent/1.0", "Agent/1.0 (Kivo-Browser 1.2.3.4)"},
        {"", "(Kivo-Browser 1.2.3.4)"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(UserAgentWithToken(QString::fromLatin1(c.Agent), token).toStdString(), c.Expected);
}

}  // namespace
