// The real program started twice: the second start hands its address over and
// ends; the first opens it once. A termination signal ends the first in order.

#include "support/HttpServer.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace {

class SingleInstanceProcessTest : public ::testing::Test {
protected:
    KivoTest::THttpServer Server;

    ~SingleInstanceProcessTest() override
    {
        if (First.state() != QProcess::NotRunning) {
            First.kill();
            First.waitForFinished(5000);
        }
    }

    static void Start(QProcess& process, const QStringList& arguments)
    {
        process.setProgram(QStringLiteral(KIVO_BROWSER_BINARY));
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
    }

    // Waits for a finished process while the HTTP server keeps serving.
    static bool WaitForExit(QProcess& process, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (process.state() != QProcess::NotRunning) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    QProcess First;
};

TEST_F(SingleInstanceProcessTest, SecondStartHandsOverAndEnds)
{
    Server.AddPage("/a", QStringLiteral("Seite A"));
    Server.AddPage("/b", QStringLiteral("Seite B"));
    Start(First, {QStringLiteral("/NOSPLASH"), Server.Url(QStringLiteral("/a")).toString()});
    ASSERT_TRUE(Server.WaitForRequest("/a", 60000)) << "the first instance did not load its page";

    QProcess second;
    QElapsedTimer clock;
    clock.start();
    Start(second, {Server.Url(QStringLiteral("/b")).toString()});
    ASSERT_TRUE(WaitForExit(second, 5000)) << "the second start did not end";
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    ASSERT_TRUE(Server.WaitForRequest("/b", 30000)) << "the handed-over page was not requested";
    // A start with nothing to hand over ends as well and opens nothing.
    QProcess third;
    Start(third, {QStringLiteral("/NOSPLASH")});
    ASSERT_TRUE(WaitForExit(third, 5000));
    EXPECT_EQ(third.exitCode(), 0);
    Server.WaitForRequest("/never", 1500);
    EXPECT_EQ(Server.RequestCount("/b"), 1);
    EXPECT_EQ(Server.RequestCount("/a"), 1);

    ::kill(static_cast<pid_t>(First.processId()), SIGTERM);
    ASSERT_TRUE(WaitForExit(First, 15000)) << "SIGTERM did not end the browser";
    EXPECT_EQ(First.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(First.exitCode(), 0);
}

}  // namespace
