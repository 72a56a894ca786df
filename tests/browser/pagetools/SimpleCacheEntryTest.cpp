// The parser of the engine's cache entry files, on bytes made here.

#include "CacheEntryBytes.h"

#include "browser/pagetools/SimpleCacheEntry.h"

#include <QBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using KivoTest::TEntryBytes;

// Runs the parser on bytes held in memory. With error left null a test learns only whether the
// entry was accepted; the buffer lives no longer than this call, so a body has to be read through
// another device.
std::optional<TSimpleCacheEntry> ParseBytes(const QByteArray& bytes, QString* error = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return TSimpleCacheEntry::Parse(buffer, error);
}

TEST(SimpleCacheEntry, ReadsKeyBodyAndHeaders)
{
    // The same entry is made with the key hash flag clear and set, and the same fields must come
    // out both times.
    for (const quint32 flags : {0u, TSimpleCacheEntry::kFlagHasKeySha256}) {
        TEntryBytes made;
        made.Flags = flags;
        const QByteArray bytes = made.Make();
        const auto entry = ParseBytes(bytes);
        ASSERT_TRUE(entry.has_value()) << flags;
        EXPECT_EQ(entry->Address, QStringLiteral("http://a.test/style.css"));
        EXPECT_EQ(entry->HttpStatus, 200);
        EXPECT_EQ(entry->MimeType(), QStringLiteral("text/css"));
        EXPECT_EQ(entry->Header(QStringLiteral("content-encoding")), QStringLiteral("gzip"));
        EXPECT_EQ(entry->RequestTime, QDateTime::fromSecsSinceEpoch(3600, Qt::UTC));
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(entry->ReadBody(buffer, 1 << 20), made.Body);
        // The limit cuts the body: 1 << 20 leaves it whole, 4 gives its first four bytes. The
        // buffer is not rewound between the two calls, so ReadBody has to find the start of the
        // body itself.
        EXPECT_EQ(entry->ReadBody(buffer, 4), made.Body.left(4));
    }
}

TEST(SimpleCacheEntry, RefusesDamagedFiles)
{
    TEntryBytes made;
    const QByteArray good = made.Make();
    // Cut at every boundary of the format and one byte around it.
    for (const int cut : {0, 8, 23, made.KeyAt, made.BodyAt - 1, made.Eof1At, made.InfoAt, made.ShaAt, made.Eof0At,
                          int(good.size()) - 1}) {
        EXPECT_FALSE(ParseBytes(good.left(cut)).has_value()) << cut;
    }
    // Each patch overwrites bytes at one offset. Numbers are little-endian, so 00 00 00 40 is
    // 0x40000000, which is 1 GiB. The explicit length 4 is needed because a zero byte would
    // otherwise end the literal.
    struct TPatch {
        const char* Name;
        int At;
        QByteArray Bytes;
    } patches[] = {
        {"bad first magic", 0, QByteArray(8, 'x')},
        {"bad last magic", made.Eof0At, QByteArray(8, 'x')},
        {"bad body record", made.Eof1At, QByteArray(8, 'x')},
        {"key past the end", 12, QByteArray("\xff\xff\xff\x7f", 4)},
        {"key of 1 GiB", 12, QByteArray("\x00\x00\x00\x40", 4)},
        {"headers past the start", made.Eof0At + 16, QByteArray("\xff\xff\xff\xff", 4)},
        {"headers shifted", made.Eof0At + 16, QByteArray("\x08\x00\x00\x00", 4)},
        {"pickle larger than its stream", made.InfoAt, QByteArray("\xff\x00\x00\x00", 4)},
        {"header text past the pickle", made.InfoAt + 24, QByteArray("\xff\xff\x00\x00", 4)},
        {"negative header length", made.InfoAt + 24, QByteArray("\xff\xff\xff\xff", 4)},
    };
    for (const TPatch& patch : patches) {
        // A fresh copy for each patch keeps the damages from adding up. As many bytes go in as
        // come out, so the size and all later offsets stay as they were.
        QByteArray bad = good;
        bad.replace(patch.At, patch.Bytes.size(), patch.Bytes);
        EXPECT_FALSE(ParseBytes(bad).has_value()) << patch.Name;
    }
}

TEST(SimpleCacheEntry, OnlyVersionFive)
{
    TEntryBytes made;
    // Only the version differs from an entry the parser accepts, and the message has to name the
    // number that was found.
    made.Version = 6;
    QString error;
    EXPECT_FALSE(ParseBytes(made.Make(), &error).has_value());
    EXPECT_EQ(error, QStringLiteral("Cache-Format 6 wird nicht unterstützt"));
}

TEST(SimpleCacheEntry, KeysNamesAndFiles)
{
    // For the keys with _dk_ the address is the part after the last space, here the third address;
    // the plain key just loses its 1/0/ in front. An empty key gives an empty address.
    struct TCase {
        const char* Key;
        const char* Address;
    } cases[] = {
        {"1/0/http://a.test/", "http://a.test/"},
        {"1/0/_dk_http://a.test http://a.test http://a.test/x.png", "http://a.test/x.png"},
        {"1/0/_dk_s_http://a.test http://b.test http://c.test/y", "http://c.test/y"},
        {"", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TSimpleCacheEntry::AddressOfKey(QString::fromLatin1(c.Key)), QString::fromLatin1(c.Address)) << c.Key;
    for (const char* name : {"0123456789abcdef_0", "0123456789abcdef_1", "0123456789abcdef_s"})
        EXPECT_TRUE(TSimpleCacheEntry::IsEntryFileName(QString::fromLatin1(name))) << name;
    // The whole name has to match: upper-case digits, another suffix, a path in front or an
    // extension behind are each enough to refuse it.
    for (const char* name : {"0123456789ABCDEF_0", "0123456789abcdef_2", "../0123456789abcdef_0", "index",
                             "0123456789abcdef_0.bak", "the-real-index"})
        EXPECT_FALSE(TSimpleCacheEntry::IsEntryFileName(QString::fromLatin1(name))) << name;
    // 16 characters is the length of the hex part alone, so the result carries no suffix such as
    // _0.
    EXPECT_EQ(TSimpleCacheEntry::FileNameOfKey("1/0/http://a.test/").size(), 16);
}

}  // namespace
