#include "browser/pages/BlockPatternList.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>

TEST(BlockPatternList, MatchingRule)
{
    struct Case {
        const char* Pattern;
        const char* Address;
        bool Blocked;
    };
    const Case cases[] = {
        // A host name framed by stars blocks every address that contains it, in its own case only.
        {"*doubleclick.net*", "http://ad.doubleclick.net/x?y=1", true},
        {"*doubleclick.net*", "http://doubleclick.net", true},
        {"*doubleclick.net*", "http://ad.DoubleClick.net/x", false},
        // Without a star only the whole address matches, with or without one trailing "/".
        {"http://example.org", "http://example.org", true},
        {"http://example.org", "http://example.org/", true},
        {"http://example.org", "http://example.org//", false},
        {"http://example.org", "http://example.org/index.html", false},
        {"http://example.org", "xhttp://example.org", false},
        {"http://example.org/", "http://example.org/", true},
        {"http://example.org/", "http://example.org", false},
        // "." and "+" are literal; "?" is exactly one character, line breaks included.
        {"http://a.b/c+d", "http://a.b/c+d", true},
        {"http://a.b/c+d", "http://aXb/c+d", false},
        {"http://a.b/c+d", "http://a.b/ccd", false},
        {"http://?.org", "http://x.org", true},
        {"http://?.org", "http://.org", false},
        {"http://?.org", "http://xy.org", false},
        {"a?c", "a\nc", true},
        // Regular-expression characters mean themselves.
        {"*[ad]*", "http://x/[ad]/", true},
        {"*[ad]*", "http://x/a/", false},
        {"^$(){}|\\#", "^$(){}|\\#", true},
        // Stars: any run, also none, and several in a row.
        {"*", "", true},
        {"*", "anything", true},
        {"**", "x", true},
        {"a*b*c", "abc", true},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXcYYb", false},
        {"a*bc*bc", "abcbc", true},
        {"a*bc*bc", "abc", false},
        {"*ab", "ab", true},
        {"ab*ab", "ab", false},
        {"*.gif", "http://x/y.gif/", true},
        {"", "", true},
        {"", "/", true},
        {"", "x", false},
    };
    for (const Case& c : cases) {
        const QString pattern = QString::fromUtf8(c.Pattern);
        const QString address = QString::fromUtf8(c.Address);
        EXPECT_EQ(TBlockPatternList::MatchPattern(pattern, address), c.Blocked) << c.Pattern << " / " << c.Address;
        // The prepared list gives the same answer as the single pattern.
        EXPECT_EQ(TBlockPatternList({QStringLiteral("*never-there*"), pattern}).Matches(address), c.Blocked)
            << c.Pattern << " / " << c.Address;
    }
}

TEST(BlockPatternList, FirstMatchInListOrder)
{
    TBlockPatternList list({"http://a.org/*", "*ads*", "?", "*a.org*", "http://a.org/ads"});
    EXPECT_EQ(list.FirstMatch(u"http://a.org/ads"), 0);
    EXPECT_EQ(list.FirstMatch(u"http://b.org/ads"), 1);
    EXPECT_EQ(list.FirstMatch(u"x"), 2);
    EXPECT_EQ(list.FirstMatch(u"https://a.org"), 3);
    EXPECT_EQ(list.FirstMatch(u"https://b.org"), -1);
    list.SetPatterns({});
    EXPECT_FALSE(list.Matches(u"http://a.org/ads"));
}

TEST(BlockPatternList, PathologicalPatternsStayFast)
{
    const QString address = QString(100000, u'a');
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(TBlockPatternList::MatchPattern(u"*a*a*a*a*a*a*b", address));
    EXPECT_FALSE(TBlockPatternList::MatchPattern(u"*a?a?a?a?a?a?a?a?b*", address));
    EXPECT_TRUE(TBlockPatternList::MatchPattern(u"*a*a*a*a*a*a*a", address));
    // Generous bound: a backtracking engine takes minutes here, we take about a millisecond.
    EXPECT_LT(timer.elapsed(), 2000);
}

namespace {

// The rule written as a regular expression: the reference the matcher must agree with
// ("\\z": the end of the text, not the end of a line).
bool ReferenceMatch(const QString& pattern, const QString& address)
{
    QString expression;
    for (const QChar ch : pattern) {
        if (ch == u'*')
            expression += QStringLiteral(".*?");
        else if (ch == u'?')
            expression += u'.';
        else
            expression += QRegularExpression::escape(QString(ch));
    }
    const QRegularExpression re(u'^' + expression + QStringLiteral("([/])?\\z"),
                                QRegularExpression::DotMatchesEverythingOption);
    return re.match(address).hasMatch();
}

QString RandomText(QRandomGenerator& random, const QString& alphabet, int maxLength)
{
    QString text;
    const int length = random.bounded(maxLength + 1);
    for (int i = 0; i < length; ++i)
        text += alphabet[random.bounded(int(alphabet.size()))];
    return text;
}

}  // namespace

TEST(BlockPatternList, AgreesWithTheRegularExpressionForm)
{
    QRandomGenerator random(7);
    for (int round = 0; round < 20000; ++round) {
        const QString pattern = RandomText(random, QStringLiteral("ab/.**?"), 7);
        const QString address = RandomText(random, QStringLiteral("ab/.\n"), 9);
        ASSERT_EQ(TBlockPatternList::MatchPattern(pattern, address), ReferenceMatch(pattern, address))
            << pattern.toStdString() << " / " << address.toStdString();
    }
}

TEST(BlockPatternList, RepeatedPiecesInALongAddress)
{
    // Every pattern is tried once per address, however often its piece recurs.
    QStringList patterns;
    for (int i = 0; i < 1000; ++i)
        patterns << QStringLiteral("*abc*#%1#").arg(i);
    const TBlockPatternList list(patterns);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(list.FirstMatch(QString(30000, u'x').replace(0, 3, QStringLiteral("abc")).repeated(3)), -1);
    EXPECT_EQ(list.FirstMatch(QStringLiteral("abcabcabc/#999#")), 999);
    EXPECT_LT(timer.elapsed(), 2000);
}
