// Feeds read by the parser: RSS 2.0, RDF and Atom, the rules for names, and
// hostile input that must fail fast instead of growing or reaching out.

#include "browser/systools/FeedParser.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Feeds in-memory documents to TFeedParser::Parse and checks the success flag, the items and, for
// oversized or exploding input, the time taken. The table test flattens the items of each result
// into three parallel lists, so that position n holds the title, link and description of the same
// item. The second test builds its documents in loops, since their size or nesting is what is
// being tested. Neither test needs a fixture, because Parse is called without an object and all
// input is local.
struct TFeedCase {
    const char* Name;
    QByteArray Feed;
    bool Ok;
    QStringList Titles;
    QStringList Links;
    QStringList Descriptions;
};

// An element that an item lacks counts as an empty string, so the three lists keep the same
// length: "Zwei" has no description and therefore gives {"Erste", ""}. In the Atom row the self
// and enclosure links lose to the link without a rel attribute, and the summary is preferred to
// the content.
TEST(FeedParser, Table)
{
    const TFeedCase cases[] = {
        {"RSS 2.0",
         "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Kanal</title><link>http://k.test/</link>"
         "<item><title>Eins</title><link>http://k.test/1</link><description>Erste</description></item>"
         "<item><title>Zwei</title><link>http://k.test/2</link></item></channel></rss>",
         true, {"Eins", "Zwei"}, {"http://k.test/1", "http://k.test/2"}, {"Erste", ""}},
        {"RDF",
         "<?xml version=\"1.0\"?><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
         "xmlns=\"http://purl.org/rss/1.0/\"><channel><title>K</title></channel>"
         "<item rdf:about=\"http://r.test/a\"><title>A</title><link>http://r.test/a</link></item></rdf:RDF>",
         true, {"A"}, {"http://r.test/a"}, {""}},
        {"Atom",
         "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>F</title><entry><title>E1</title>"
         "<link rel=\"self\" href=\"http://a.test/self\"/><link href=\"http://a.test/e1\"/>"
         "<link rel=\"enclosure\" href=\"http://a.test/x.mp3\"/><summary>S1</summary><content>C1</content></entry></feed>",
         true, {"E1"}, {"http://a.test/e1"}, {"S1"}},
        {"two titles: the later wins; dc:title ignored; case of names",
         "<rss xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><channel><ITEM><Title>erst</Title><dc:title>dc</dc:title>"
         "<TITLE>spaeter</TITLE><LINK>http://t.test/</LINK></ITEM></channel></rss>",
         true, {"spaeter"}, {"http://t.test/"}, {""}},
        {"CDATA and entities",
         "<rss><channel><item><title><![CDATA[A & <B>]]></title><link>http://c.test/?a=1&amp;b=2</link>"
         "<description><![CDATA[<p>Markup |~#~| bleibt</p>]]></description></item></channel></rss>",
         true, {"A & <B>"}, {"http://c.test/?a=1&b=2"}, {"<p>Markup |~#~| bleibt</p>"}},
        {"a stylesheet instruction and a comment before the root",
         "<?xml version=\"1.0\"?><?xml-stylesheet type=\"text/xsl\" href=\"s.xsl\"?><!-- Kommentar -->"
         "<rss><channel><item><title>Trotzdem</title></item></channel></rss>",
         true, {"Trotzdem"}, {""}, {""}},
        {"items inside an item are not items",
         "<rss><channel><item><title>Aussen</title><extra><item><title>Innen</title></item></extra></item>"
         "</channel></rss>",
         true, {"Aussen"}, {""}, {""}},
        {"a link with the separator stays whole",
         "<rss><channel><item><title>T</title><link>http://s.test/a|~#~|b</link></item></channel></rss>", true,
         {"T"}, {"http://s.test/a|~#~|b"}, {""}},
        {"no items", "<feed><title>leer</title></feed>", true, {}, {}, {}},
        {"malformed", "<rss><channel><item><title>Halb</title></channel></rss>", false, {}, {}, {}},
        {"not XML", "Dies ist kein Feed", false, {}, {}, {}},
        {"empty", "", false, {}, {}, {}},
    };
    // The checks are EXPECT, not ASSERT, so one failing row does not hide the rows after it; the
    // row's name in each message tells them apart.
    for (const TFeedCase& c : cases) {
        const TFeedResult result = TFeedParser::Parse(c.Feed);
        EXPECT_EQ(result.Ok, c.Ok) << c.Name << ": " << result.Error.toStdString();
        QStringList titles, links, descriptions;
        for (const TFeedItem& item : result.Items) {
            titles.append(item.Title);
            links.append(item.Link);
            descriptions.append(item.Description);
        }
        // Rows with Ok false expect empty lists, so items must not leak out of a failed parse: the
        // title "Halb" is complete before the mismatched tag, yet it may not appear.
        EXPECT_EQ(titles, c.Titles) << c.Name;
        EXPECT_EQ(links, c.Links) << c.Name;
        EXPECT_EQ(descriptions, c.Descriptions) << c.Name;
    }
}

TEST(FeedParser, HostileFeeds)
{
    // Billion laughs: the expansion limit ends it at once.
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY l0 \"ha\">";
    // Each level refers ten times to the level below, so l10 would expand to 10^10 copies of "ha",
    // about 20 GB, from a document of well under 1 KB.
    for (int i = 1; i <= 10; ++i)
        laughs += QStringLiteral("<!ENTITY l%1 \"&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;\">")
                      .arg(i)
                      .arg(i - 1)
                      .toUtf8();
    laughs += "]><rss><channel><item><title>&l10;</title></item></channel></rss>";
    QElapsedTimer timer;
    timer.start();
    TFeedResult result = TFeedParser::Parse(laughs);
    EXPECT_FALSE(result.Ok);
    EXPECT_TRUE(result.Items.isEmpty());
    // The bound is wall-clock time and generous, so a slow machine passes while a real expansion
    // does not.
    EXPECT_LT(timer.elapsed(), 2000);

    // An external entity is never read.
    const QString secret = QStringLiteral(KIVO_SOURCE_DIR) + QStringLiteral("/CMakeLists.txt");
    // The entity points to a file that exists, so a parser that resolved it would put its text
    // into the title. The word "project" stands for that text. Whether Parse succeeds is left open
    // here; only the content of the titles counts.
    const QByteArray external = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY x SYSTEM \"file://"
                                + secret.toUtf8() + "\">]><rss><channel><item><title>&x;</title></item></channel></rss>";
    result = TFeedParser::Parse(external);
    for (const TFeedItem& item : result.Items)
        EXPECT_FALSE(item.Title.contains(QStringLiteral("project"))) << item.Title.toStdString();

    // 50 MB: refused at the cap, without reading it.
    QByteArray huge = "<rss><channel>";
    // One item is 1056 bytes, so the loop below appends roughly 50,000 of them.
    const QByteArray item = "<item><title>x</title><description>" + QByteArray(1000, 'y') + "</description></item>";
    while (huge.size() < 50 * 1024 * 1024)
        huge += item;
    huge += "</channel></rss>";
    // Restarted only now, so that building the 50 MB input does not count against the limit.
    timer.restart();
    result = TFeedParser::Parse(huge);
    EXPECT_FALSE(result.Ok);
    EXPECT_LT(timer.elapsed(), 2000);

    // Just under the cap: read, with at most MaxItems items.
    const QByteArray small = "<item><title>x</title></item>";
    QByteArray many = "<rss><channel>";
    // Ten items more than the limit: the surplus is dropped and the parse still succeeds, so too
    // many items are not an error, unlike too many bytes.
    for (int i = 0; i < TFeedParser::MaxItems + 10; ++i)
        many += small;
    many += "</channel></rss>";
    result = TFeedParser::Parse(many);
    EXPECT_TRUE(result.Ok);
    EXPECT_EQ(result.Items.size(), TFeedParser::MaxItems);
}

}  // namespace
