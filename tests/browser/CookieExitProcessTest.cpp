// The real program ended by SIGTERM: with "DeleteCookiesWhenExit" the cookies
// of the session are gone for the next start; without it they stay.

#include "PreparedSettings.h"

#include "browser/settings/XIniClass.h"
#include "support/EventWait.h"
#include "support/HttpServer.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

class CookieExitProcessTest : public ::testing::Test {
protected:
    KivoTest::THttpServer Server;

    // Starts the program on the address, waits for the request and a little
    // longer, then ends it by SIGTERM; the Cookie header of that request.
    QByteArray RunOnce(const QByteArray& path)
    {
        const int before = Server.RequestCount(path);
        QProcess browser;
        browser.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        browser.start(QStringLiteral(KIVO_BROWSER_BINARY),
                      {QStringLiteral("/NOSPLASH"), Server.Url(QString::fromLatin1(path)).toString()});
        EXPECT_TRUE(browser.waitForStarted(10000));
        EXPECT_TRUE(Server.WaitForRequest(path, 60000, before + 1)) << path.toStdString();
        KivoTest::Pause(1500);
        browser.terminate();
        EXPECT_TRUE(KivoTest::WaitUntil([&] { return browser.state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(browser.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(browser.exitCode(), 0);
        QByteArray cookie;
        for (const KivoTest::THttpRequest& request : Server.Requests())
            if (request.Path.startsWith(path))
                cookie = request.Header("Cookie");
        return cookie;
    }
};

TEST_F(CookieExitProcessTest, CookiesGoAtExitOnlyWhenAsked)
{
    Server.AddRoute("/set", {200, {{"Content-Type", "text/html"}, {"Set-Cookie", "keks=1; Max-Age=3600; Path=/"}},
                             "<p>gesetzt</p>"});
    Server.AddPage("/echo", QStringLiteral("Echo"));
    KivoTest::PrepareSettings({{"Version", "Version", TXIniClass::CurrentVersion()},
                               {"Options", "CheckForStandard", QStringLiteral("0")},
                               {"Options", "RestoreOpenSites", QStringLiteral("2")},
                               {"Options", "DeleteCookiesWhenExit", QStringLiteral("0")}});
    RunOnce("/set");
    EXPECT_EQ(RunOnce("/echo"), QByteArray("keks=1"));
    KivoTest::PrepareSettings({{"Options", "DeleteCookiesWhenExit", QStringLiteral("1")}});
    EXPECT_EQ(RunOnce("/echo"), QByteArray("keks=1"));
    EXPECT_EQ(RunOnce("/echo"), QByteArray());
}

}  // namespace
