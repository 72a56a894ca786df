// Decoding text that may be UTF-8 or Windows-1252, also into a reused string.

#include "common/TextCodec.h"

#include <gtest/gtest.h>

TEST(TextCodec, DecodesEitherEncodingAndReusesTheTarget)
{
    const struct {
        QByteArray Bytes;
        QString Text;
    } cases[] = {
        {QByteArray("\xEF\xBB\xBF" "gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"), QStringLiteral(u"grüße €")},  // UTF-8, BOM dropped
        {QByteArray("gr\xFC\xDF" "e \x80"), QStringLiteral(u"grüße €")},  // not UTF-8: Windows-1252
        {QByteArray(), QString()},
        {QByteArray("a\x81z"), QStringLiteral(u"a\u0081z")},  // undefined byte as its C1 control
        {QByteArray(4000, 'x'), QString(4000, QLatin1Char('x'))},
        {QByteArray("\xE2\x82"), QStringLiteral(u"\u00E2\u201A")},  // cut-off sequence
    };
    QString reused;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bytes.toHex().toStdString());
        EXPECT_EQ(Kivo::DecodeText(c.Bytes), c.Text);
        Kivo::DecodeText(QByteArrayView(c.Bytes), reused);
        EXPECT_EQ(reused, c.Text);
    }
    // A copy taken before decoding again keeps its text.
    Kivo::DecodeText(QByteArrayView("first"), reused);
    const QString kept = reused;
    Kivo::DecodeText(QByteArrayView("second"), reused);
    EXPECT_EQ(kept, QStringLiteral("first"));
    EXPECT_EQ(reused, QStringLiteral("second"));
}

TEST(TextCodec, DecidesTheEncodingLineByLine)
{
    const struct {
        QByteArray Bytes;
        QString Text;
    } cases[] = {
        {QByteArray("Keep=\xC3\xA4\xC3\xB6\xC3\x9F\r\nOdd=caf\xE9\r\nMore=\xE2\x82\xAC"),
         QStringLiteral(u"Keep=äöß\r\nOdd=café\r\nMore=€")},
        {QByteArray("\xEF\xBB\xBFu=\xC3\xBC\nw=\xFC\n"), QStringLiteral(u"u=ü\nw=ü\n")},  // BOM dropped
        {QByteArray("\xC3\xA4\r\xE9\r\n\xC3\xA9"), QStringLiteral(u"ä\ré\r\né")},  // a lone CR ends a line too
        {QByteArray("\xE2\x82\n\xC3\xA9"), QStringLiteral(u"\u00E2\u201A\né")},  // cut-off sequence at a line end
        {QByteArray(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bytes.toHex().toStdString());
        EXPECT_EQ(Kivo::DecodeTextByLine(c.Bytes), c.Text);
    }
}

TEST(TextCodec, AByteOrderMarkInsideTheTextIsKept)
{
    // Only the leading one is dropped, whichever way the lines are decoded.
    const QString mark(QChar(0xFEFF));
    EXPECT_EQ(Kivo::DecodeTextByLine(QByteArray("[S]\r\n\xEF\xBB\xBFK[")), "[S]\r\n" + mark + "K[");
    EXPECT_EQ(Kivo::DecodeTextByLine(QByteArray("[S]\r\n\xEF\xBB\xBFK=1\r\nL=\xE9")),
              "[S]\r\n" + mark + QStringLiteral(u"K=1\r\nL=é"));
}
