/*
 * Checks the helpers that turn a proposed file name into a single path component, cut it to a byte
 * limit, and decide whether a path lies inside a folder. The first two tests work on strings
 * alone; the last one builds a temporary folder with a link in it, because its answer depends on
 * the file system.
 */
#include "common/SafeFileName.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SafeFileName, ProposedNamesBecomeOneHarmlessComponent)
{
    // Separators and control characters each become an underscore, leading dots are dropped, and
    // invisible direction or zero-width characters vanish. So ../../escape.sh turns into
    // .._.._escape.sh and then loses its first two dots. A name of nothing but separators counts
    // as empty and gives the fallback.
    const struct {
        QString proposed;
        QString expected;
    } cases[] = {
        {QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
        {QStringLiteral("../../escape.sh"), QStringLiteral("_.._escape.sh")},
        {QStringLiteral("../.config/autostart/evil.desktop"), QStringLiteral("_.config_autostart_evil.desktop")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("_etc_passwd")},
        {QStringLiteral(".bashrc"), QStringLiteral("bashrc")},
        {QStringLiteral("...hidden"), QStringLiteral("hidden")},
        {QStringLiteral("a\\b"), QStringLiteral("a_b")},
        {QStringLiteral("line\nbreak\r\t.txt"), QStringLiteral("line_break__.txt")},
        {QString::fromUtf8("rtl\u202Egnp.exe"), QStringLiteral("rtlgnp.exe")},
        {QString::fromUtf8("a\u200Bb\u2066c\u2069.txt"), QStringLiteral("abc.txt")},
        {QStringLiteral("  spaced name.txt  "), QStringLiteral("spaced name.txt")},
        {QStringLiteral(".."), QStringLiteral("fallback.bin")},
        {QStringLiteral("."), QStringLiteral("fallback.bin")},
        {QString(), QStringLiteral("fallback.bin")},
        {QStringLiteral("///"), QStringLiteral("fallback.bin")},
        {QString::fromUtf8("\u202E"), QStringLiteral("fallback.bin")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Kivo::SafeFileName(c.proposed, QStringLiteral("fallback.bin")), c.expected) << c.proposed.toStdString();
    // A fallback from outside is made safe the same way.
    EXPECT_EQ(Kivo::SafeFileName(QStringLiteral(".."), QStringLiteral("../x")), QStringLiteral("_x"));
    // When the fallback is unusable as well, a fixed name is left.
    EXPECT_EQ(Kivo::SafeFileName(QStringLiteral(".."), QStringLiteral("..")), QStringLiteral("download"));
}

TEST(SafeFileName, LongNamesAreCutByBytesAtACharacterBoundaryKeepingTheExtension)
{
    // 100 Chinese characters are 300 bytes; an emoji is a surrogate pair.
    const QString chinese = QString(100, QChar(0x4E2D)) + QStringLiteral(".html");
    const QString cut = Kivo::SafeFileName(chinese, QStringLiteral("x"));
    EXPECT_LE(cut.toUtf8().size(), 255);
    EXPECT_TRUE(cut.endsWith(QStringLiteral(".html")));
    // The extension takes 5 of the 255 bytes. The remaining 250 hold 83 characters of 3 bytes, 249
    // in all, so the result has 254.
    EXPECT_EQ(cut.toUtf8().size(), 3 * 83 + 5);

    QString emoji;
    for (int i = 0; i < 100; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString emojiCut = Kivo::CutToUtf8Bytes(emoji, 255);
    // Each emoji takes 4 bytes, so 63 fit in 252 and a 64th would need 256.
    EXPECT_EQ(emojiCut.toUtf8().size(), 252);
    EXPECT_FALSE(emojiCut.back().isHighSurrogate());
    EXPECT_EQ(QString::fromUtf8(emojiCut.toUtf8()), emojiCut);

    EXPECT_EQ(Kivo::CutToUtf8Bytes(QStringLiteral("abc"), 0), QString());
    EXPECT_EQ(Kivo::CutToUtf8Bytes(QString::fromUtf8("\u00e4\u00e4"), 3), QString::fromUtf8("\u00e4"));
    // A long "extension" is not kept at the cost of the name.
    const QString longExtension = QStringLiteral("name.") + QString(300, u'e');
    // The name has 305 bytes and is cut at exactly 255, as it is all single-byte characters.
    EXPECT_EQ(Kivo::SafeFileName(longExtension, QStringLiteral("x")).toUtf8().size(), 255);
}

TEST(SafeFileName, InsideFolderResolvesDotsAndLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path() + QStringLiteral("/downloads");
    ASSERT_TRUE(QDir().mkpath(base));
    // The link sits inside the folder but points to its parent, so up/file.txt looks inside by its
    // text and resolves to a place outside.
    ASSERT_TRUE(QFile::link(dir.path(), base + QStringLiteral("/up")));
    // The file is never created, so the check has to work for a path that does not exist yet.
    EXPECT_TRUE(Kivo::IsInsideFolder(base, base + QStringLiteral("/file.txt")));
    EXPECT_TRUE(Kivo::IsInsideFolder(base + u'/', base + QStringLiteral("/./file.txt")));
    EXPECT_FALSE(Kivo::IsInsideFolder(base, base));
    EXPECT_FALSE(Kivo::IsInsideFolder(base, base + QStringLiteral("/../file.txt")));
    EXPECT_FALSE(Kivo::IsInsideFolder(base, base + QStringLiteral("/up/file.txt")));
    // A plain prefix comparison would accept this sibling, since its name starts with the folder's
    // name.
    EXPECT_FALSE(Kivo::IsInsideFolder(base, dir.path() + QStringLiteral("/downloads2/file.txt")));
    EXPECT_FALSE(Kivo::IsInsideFolder(base, QStringLiteral("/etc/passwd")));
}
