// The HTTP fixture that the engine tests rely on, checked with a plain client.

#include "support/HttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class HttpServerTest : public ::testing::Test {
protected:
    KivoTest::THttpServer Server;
    QNetworkAccessManager Network;

    // The caller owns the reply and must let go of it before the fixture's Network member is
    // destroyed; replies held as locals of a test body meet this. With follow set, a redirect may
    // go from http to http or https but not from https down to http.
    std::unique_ptr<QNetworkReply> Get(const QString& path, bool follow = true)
    {
        QNetworkRequest request(Server.Url(path));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             follow ? QNetworkRequest::NoLessSafeRedirectPolicy : QNetworkRequest::ManualRedirectPolicy);
        return std::unique_ptr<QNetworkReply>(Network.get(request));
    }

    // Network replies make progress only while events are processed, so this pumps the event loop
    // in slices of at most 20 ms instead of sleeping. False means the time ran out, which a test
    // can also use to show that a reply is still pending.
    static bool WaitFinished(QNetworkReply* reply, int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!reply->isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return reply->isFinished();
    }
};

TEST_F(HttpServerTest, RoutesRedirectsAndTheRequestLog)
{
    EXPECT_GT(Server.Port(), 0);
    KivoTest::THttpResponse teapot;
    teapot.Status = 500;
    teapot.Headers = {{"X-Kivo", "1"}};
    teapot.Body = "kaputt";
    Server.AddRoute("/fehler", teapot);
    Server.AddPage("/ziel", QStringLiteral("Ziel & Co"));
    Server.AddRedirect("/weg", "/ziel", 301);

    // The route was added without a query, yet it has to answer this request. Below, the count is
    // asked for by the bare path while the log keeps the query.
    const auto error = Get(QStringLiteral("/fehler?x=1"));
    ASSERT_TRUE(WaitFinished(error.get()));
    EXPECT_EQ(error->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 500);
    EXPECT_EQ(error->rawHeader("X-Kivo"), "1");
    EXPECT_EQ(error->readAll(), "kaputt");

    const auto redirected = Get(QStringLiteral("/weg"));
    ASSERT_TRUE(WaitFinished(redirected.get()));
    EXPECT_EQ(redirected->url(), Server.Url(QStringLiteral("/ziel")));
    EXPECT_TRUE(redirected->readAll().contains("<title>Ziel &amp; Co</title>"));

    const auto missing = Get(QStringLiteral("/nichts"));
    ASSERT_TRUE(WaitFinished(missing.get()));
    EXPECT_EQ(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

    // One Get of /weg counts once there and once at /ziel, because the client followed the 301
    // with a second request.
    EXPECT_EQ(Server.RequestCount("/fehler"), 1);
    EXPECT_EQ(Server.RequestCount("/weg"), 1);
    EXPECT_EQ(Server.RequestCount("/ziel"), 1);
    ASSERT_FALSE(Server.Requests().isEmpty());
    EXPECT_EQ(Server.Requests().first().Method, "GET");
    EXPECT_EQ(Server.Requests().first().Path, "/fehler?x=1");
    EXPECT_FALSE(Server.Requests().first().Header("host").isEmpty());
}

TEST_F(HttpServerTest, DelayedAndHeldResponses)
{
    KivoTest::THttpResponse slow;
    slow.Body = "spaet";
    slow.DelayMs = 300;
    Server.AddRoute("/spaet", slow);
    Server.AddPage("/halt", QStringLiteral("Gehalten"));
    Server.Hold("/halt");

    QElapsedTimer clock;
    clock.start();
    const auto delayed = Get(QStringLiteral("/spaet"));
    const auto held = Get(QStringLiteral("/halt"));
    ASSERT_TRUE(WaitFinished(delayed.get()));
    // The bound lies 50 ms under the configured 300 ms, leaving room for timer inaccuracy.
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_EQ(delayed->readAll(), "spaet");

    // Waiting for the request to arrive first means that the silence checked next comes from the
    // hold and not from a slow connection.
    ASSERT_TRUE(Server.WaitForRequest("/halt"));
    EXPECT_FALSE(WaitFinished(held.get(), 300)) << "a held response waits for Release";
    Server.Release("/halt");
    ASSERT_TRUE(WaitFinished(held.get()));
    EXPECT_TRUE(held->readAll().contains("Gehalten"));
}

}  // namespace
