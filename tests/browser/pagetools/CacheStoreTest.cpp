// The cache store's pieces that need no engine.

#include "browser/pagetools/CacheStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <brotli/encode.h>
#include <zlib.h>

namespace {

// windowBits selects the wrapping: 15 + 16 gives gzip, 15 gives zlib and -15 a bare deflate
// stream.
QByteArray Compress(const QByteArray& data, int windowBits)
{
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(data.size())) + 32), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

TEST(CacheStore, DecodesTheUsualCodings)
{
    // 13 bytes repeated 500 times, 6500 in all.
    const QByteArray text = QByteArray("Hallo Cache! ").repeated(500);
    EXPECT_EQ(TCacheStore::Decode(Compress(text, 15 + 16), QStringLiteral("gzip"), 1 << 20), text);
    // Under the name deflate both the zlib form and the bare stream must be understood, and the
    // name counts in any case, as the next check shows.
    EXPECT_EQ(TCacheStore::Decode(Compress(text, 15), QStringLiteral("deflate"), 1 << 20), text);
    EXPECT_EQ(TCacheStore::Decode(Compress(text, -15), QStringLiteral("Deflate"), 1 << 20), text);
    // The limit cuts the result and is no error: 100 bytes of plain text here, and "Hallo Cach"
    // from the gzip stream with a limit of 10.
    EXPECT_EQ(TCacheStore::Decode(text, QString(), 100), text.left(100));
    EXPECT_EQ(TCacheStore::Decode(Compress(text, 15 + 16), QStringLiteral("gzip"), 10), text.left(10));
    QByteArray brotli(text.size() + 1024, '\0');
    // Holds the room in the buffer before the call and the length written after it.
    size_t brotliSize = size_t(brotli.size());
    ASSERT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                                      size_t(text.size()), reinterpret_cast<const uint8_t*>(text.constData()),
                                      &brotliSize, reinterpret_cast<uint8_t*>(brotli.data())));
    brotli.resize(qsizetype(brotliSize));
    EXPECT_EQ(TCacheStore::Decode(brotli, QStringLiteral("br"), 1 << 20), text);
    // Broken data and an unknown coding both give no value, which a caller can tell from an empty
    // body.
    EXPECT_FALSE(TCacheStore::Decode("kein gzip", QStringLiteral("gzip"), 100).has_value());
    EXPECT_FALSE(TCacheStore::Decode("x", QStringLiteral("compress"), 100).has_value());
}

TEST(CacheStore, SizesAndSuffixes)
{
    // 1023 and 1024 lie on either side of the change from bytes to KB.
    EXPECT_EQ(TCacheStore::SizeText(1023), QStringLiteral("1023 Bytes"));
    EXPECT_EQ(TCacheStore::SizeText(1024), QStringLiteral("1 KB"));
    EXPECT_EQ(TCacheStore::SuffixOfMimeType(QStringLiteral("text/css")), QStringLiteral("css"));
    EXPECT_EQ(TCacheStore::SuffixOfMimeType(QStringLiteral("image/png")), QStringLiteral("png"));
}

TEST(CacheStore, DeletesOnlyEntryFilesOfTheFolder)
{
    QTemporaryDir dir;
    // The files stay empty, so what is deleted depends on the names alone.
    for (const char* name : {"0123456789abcdef_0", "0123456789abcdef_1", "0123456789abcdef_s", "index", "other_0"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(TCacheStore::DeleteEntry(dir.path(), QStringLiteral("index")));
    EXPECT_FALSE(TCacheStore::DeleteEntry(dir.path(), QStringLiteral("other_0")));
    EXPECT_TRUE(TCacheStore::DeleteEntry(dir.path(), QStringLiteral("0123456789abcdef_0")));
    // Deleting the _0 file took its _1 and _s companions along, while the two refused names are
    // still there.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{QStringLiteral("index"), QStringLiteral("other_0")}));
}

}  // namespace
