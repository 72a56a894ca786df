// News feeds fetched from the loopback HTTP fixture: items replace the old
// ones only when a feed was read completely; a feed's links open only when
// they are web or FTP addresses.

#include "support/EventWait.h"
#include "support/HttpServer.h"

#include "browser/settings/XIniClass.h"
#include "browser/systools/NewsFeeds.h"

#include <QPlainTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Fetches feeds from a local HTTP server into a tree and checks the items, the opened links, the
// log and the preview. The fixture enters one feed in the settings and builds the roots from them,
// so a root exists before anything is fetched. Refresh then loads the feed below that root and
// waits for the answer, and Titles reads the children back. The three items of this feed differ in
// their links, which are web, script and FTP, and only the first has a description.
const QByteArray kFeed =
    "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel>"
    "<item><title>Eins</title><link>http://eins.test/</link><description>Erste Meldung\nzweite Zeile</description></item>"
    "<item><title>Skript</title><link>javascript:alert(1)</link></item>"
    "<item><title>Datei</title><link>ftp://ftp.test/datei</link></item>"
    "</channel></rss>";

class NewsFeedsTest : public ::testing::Test {
protected:
    KivoTest::THttpServer Server;
    TXIniClass Settings;
    QStringList Opened;
    QStringList Log;
    // Declared last and so destroyed first, while the settings and the lists that its callbacks
    // write to still exist.
    std::unique_ptr<TNewsFeeds> News;

    NewsFeedsTest()
    {
        Settings.NewsNames = {QStringLiteral("Fixture")};
        Settings.NewsURLs = {Server.Url(QStringLiteral("/feed")).toString()};
        // The names and addresses are entered before this, because RefreshRootNews below makes the
        // roots from them.
        News = std::make_unique<TNewsFeeds>(
            Settings, [this](const QString& address) { Opened.append(address); },
            [this](const QString& line, bool) { Log.append(line); });
        News->RefreshRootNews();
    }

    // Looked up anew at each call, because RefreshRootNews rebuilds the roots and a kept pointer
    // would be stale.
    QTreeWidgetItem* Root() { return News->NewsTreeView()->topLevelItem(0); }

    // Fetches the feed; the answer (true: items replaced).
    bool Refresh()
    {
        std::optional<bool> result;
        News->RefreshNews(Root(), Settings.NewsURLs.at(0), [&](bool ok) { result = ok; });
        EXPECT_TRUE(KivoTest::WaitUntil([&] { return result.has_value(); }, 10000));
        // A false can mean a reported failure or no answer in 10 seconds; in the second case the
        // line above has already failed the test.
        return result.value_or(false);
    }

    QStringList Titles()
    {
        QStringList titles;
        for (int i = 0; Root() && i < Root()->childCount(); ++i)
            titles.append(Root()->child(i)->text(0));
        return titles;
    }
};

TEST_F(NewsFeedsTest, FailedFetchesKeepTheOldItems)
{
    ASSERT_EQ(News->NewsTreeView()->topLevelItemCount(), 1);
    EXPECT_EQ(Root()->text(0), QStringLiteral("Fixture"));
    EXPECT_EQ(Root()->childCount(), 0);  // nothing fetched before it is asked for
    EXPECT_EQ(Server.RequestCount("/feed"), 0);

    Server.AddRoute("/feed", {200, {{"Content-Type", "application/rss+xml"}}, kFeed});
    ASSERT_TRUE(Refresh());
    const QStringList titles{QStringLiteral("Eins"), QStringLiteral("Skript"), QStringLiteral("Datei")};
    EXPECT_EQ(Titles(), titles);
    EXPECT_TRUE(Root()->isExpanded());

    // The held case has to run into this limit long before the 10 seconds that Refresh waits.
    News->SetTimeout(500);
    const struct {
        const char* Name;
        KivoTest::THttpResponse Response;
        bool Hold;
    } failures[] = {
        {"404", {404, {}, "nicht da"}, false},
        {"malformed", {200, {}, "<rss><channel><item><title>kaputt"}, false},
        {"held past the time-out", {200, {}, kFeed}, true},
    };
    for (const auto& failure : failures) {
        // The same path gets a new answer for each failure, so the tree keeps its root and the
        // titles of the first fetch can be compared every time.
        Server.AddRoute("/feed", failure.Response);
        if (failure.Hold)
            Server.Hold("/feed");
        EXPECT_FALSE(Refresh()) << failure.Name;
        EXPECT_EQ(Titles(), titles) << failure.Name;
        if (failure.Hold)
            Server.Release("/feed");
    }
    // A feed larger than the cap is cut off and keeps the items as well.
    QByteArray huge = "<rss><channel>";
    // The loop adds whole items until the size is past the cap, and the closing tags follow below.
    // The feed is therefore well formed, and its size is the only reason to refuse it.
    while (huge.size() < TNewsFeeds::MaxFeedBytes + 1024)
        huge += "<item><title>gross</title><description>" + QByteArray(4000, 'x') + "</description></item>";
    Server.AddRoute("/feed", {200, {}, huge + "</channel></rss>"});
    EXPECT_FALSE(Refresh());
    EXPECT_EQ(Titles(), titles);
}

TEST_F(NewsFeedsTest, OnlyWebAndFtpLinksOpenAndThePreviewFollows)
{
    Server.AddRoute("/feed", {200, {}, kFeed});
    ASSERT_TRUE(Refresh());
    // Clicks the three items in order. The script link must not reach Opened; it leaves the single
    // log line instead, which names the address.
    for (int i = 0; i < Root()->childCount(); ++i)
        News->NewsTreeViewClick(Root()->child(i));
    EXPECT_EQ(Opened, (QStringList{QStringLiteral("http://eins.test/"), QStringLiteral("ftp://ftp.test/datei")}));
    ASSERT_EQ(Log.size(), 1);
    EXPECT_TRUE(Log[0].contains(QStringLiteral("javascript:alert(1)")));

    News->ShowPreview(Root()->child(0));
    EXPECT_EQ(News->NewsMemo()->toPlainText(), QStringLiteral("Erste Meldung\nzweite Zeile"));
    // An item without a description shows a fixed sentence, while the root shows nothing at all.
    News->ShowPreview(Root()->child(1));
    EXPECT_EQ(News->NewsMemo()->toPlainText(), QStringLiteral("Keine Vorschau verfügbar"));
    News->ShowPreview(Root());
    EXPECT_TRUE(News->NewsMemo()->toPlainText().isEmpty());

    // A click on the root fetches again; a rebuild of the roots drops a late answer.
    Server.Hold("/feed");
    std::optional<bool> late;
    News->RefreshNews(Root(), Settings.NewsURLs.at(0), [&](bool ok) { late = ok; });
    // The first request came from Refresh, so the second one is awaited here. Only then is the
    // fetch surely under way when the roots are rebuilt.
    ASSERT_TRUE(Server.WaitForRequest("/feed", 10000, 2));
    News->RefreshRootNews();
    Server.Release("/feed");
    ASSERT_TRUE(KivoTest::WaitUntil([&] { return late.has_value(); }, 10000));
    // The callback still runs after the rebuild, but with false, and the new root gets no items.
    EXPECT_FALSE(*late);
    EXPECT_EQ(Root()->childCount(), 0);
}

}  // namespace
