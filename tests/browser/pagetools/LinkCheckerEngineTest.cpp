// The link checker decides as a page of the engine would: the same addresses,
// opened in hidden views, give the same verdicts.

#include "support/EventWait.h"
#include "support/HttpServer.h"

#include "browser/pages/engine/WebEngineView.h"
#include "browser/pagetools/LinkChecker.h"

#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

using KivoTest::WaitUntil;

constexpr int kTimeoutMs = 2000;

quint16 RefusedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

TEST(LinkCheckerEngine, TheCheckerAgreesWithHiddenPagesOfTheEngine)
{
    KivoTest::THttpServer server;
    server.AddPage("/ok", QStringLiteral("Gut"));
    server.AddRedirect("/umgezogen", "/ok", 301);
    server.AddRoute("/fehlt", {404, {{"Content-Type", "text/html"}}, "<html><body>fehlt</body></html>"});
    server.AddRoute("/kaputt", {500, {{"Content-Type", "text/html"}}, "<html><body>kaputt</body></html>"});
    server.AddRedirect("/a", "/b");
    server.AddRedirect("/b", "/a");
    server.AddPage("/haengt", QStringLiteral("Nie"));
    server.Hold("/haengt");
    const quint16 refused = RefusedPort();
    const QStringList addresses{
        server.Url(QStringLiteral("/ok")).toString(),
        server.Url(QStringLiteral("/umgezogen")).toString(),
        server.Url(QStringLiteral("/fehlt")).toString(),
        server.Url(QStringLiteral("/kaputt")).toString(),
        server.Url(QStringLiteral("/a")).toString(),
        server.Url(QStringLiteral("/haengt")).toString(),
        QStringLiteral("http://127.0.0.1:%1/").arg(refused),
        QStringLiteral("ftp://127.0.0.1:%1/").arg(refused),
    };

    TLinkChecker checker;
    checker.SetTimeout(kTimeoutMs);
    QList<std::optional<bool>> checkerBroken(addresses.size());
    QObject::connect(&checker, &TLinkChecker::Checked, [&](int index, const TLinkResult& result) {
        checkerBroken[index] = result.IsBroken();
    });
    checker.Start(addresses);
    ASSERT_TRUE(WaitUntil([&] { return !checker.IsRunning(); }, kTimeoutMs + 3000));

    // The engine: whichever comes first, the load completing or failing; the held page until the time-out.
    TWebEngineFactory factory;
    {
        // The engine starts first, so that its start does not count against the time-out.
        std::unique_ptr<IWebView> warm = factory.CreateView(nullptr);
        bool loaded = false;
        QObject::connect(warm.get(), &IWebView::LoadFinished, [&] { loaded = true; });
        warm->Load(server.Url(QStringLiteral("/ok")));
        ASSERT_TRUE(WaitUntil([&] { return loaded; }, 60000));
    }
    QList<std::optional<bool>> engineBroken(addresses.size());
    std::vector<std::unique_ptr<IWebView>> views;
    for (int i = 0; i < addresses.size(); ++i) {
        views.push_back(factory.CreateView(nullptr));
        IWebView* view = views.back().get();
        QObject::connect(view, &IWebView::NavigationFailed, [&, i] {
            if (!engineBroken[i])
                engineBroken[i] = true;
        });
        QObject::connect(view, &IWebView::LoadFinished, [&, i](bool ok) {
            if (!engineBroken[i])
                engineBroken[i] = !ok;
        });
        view->Load(QUrl(addresses.at(i)));
    }
    // Every page but the held one decides by itself (a busy machine may take
    // its time); the held one is still undecided when the time-out passes.
    constexpr int kHeld = 5;
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (int i = 0; i < engineBroken.size(); ++i)
                if (i != kHeld && !engineBroken.at(i))
                    return false;
            return true;
        },
        30000));
    KivoTest::Pause(kTimeoutMs);
    EXPECT_FALSE(engineBroken.at(kHeld).has_value());
    for (auto& broken : engineBroken) {
        if (!broken)
            broken = true;  // the time-out decides
    }
    for (int i = 0; i < addresses.size(); ++i) {
        ASSERT_TRUE(checkerBroken.at(i).has_value()) << addresses.at(i).toStdString();
        EXPECT_EQ(*checkerBroken.at(i), *engineBroken.at(i)) << addresses.at(i).toStdString();
    }
    EXPECT_FALSE(*checkerBroken.at(0));
    EXPECT_FALSE(*checkerBroken.at(1));
    EXPECT_TRUE(*checkerBroken.at(kHeld));
    server.Release("/haengt");
    views.clear();
    KivoTest::Pause(300);
}

}  // namespace
