// The parser of the engine's cache entry files, on bytes made here.

#include "browser/pagetools/SimpleCacheEntry.h"

#include <QBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

void Put32(QByteArray& bytes, quint32 value)
{
    char data[4];
    qToLittleEndian(value, data);
    bytes.append(data, 4);
}

void Put64(QByteArray& bytes, quint64 value)
{
    char data[8];
    qToLittleEndian(value, data);
    bytes.append(data, 8);
}

QByteArray Eof(quint32 flags, quint32 streamSize)
{
    QByteArray eof;
    Put64(eof, TSimpleCacheEntry::kFinalMagic);
    Put32(eof, flags);
    Put32(eof, 0);  // crc
    Put32(eof, streamSize);
    Put32(eof, 0);  // padding
    return eof;
}

QByteArray RawHeaders()
{
    static const char raw[] = "HTTP/1.1 200 OK\0Content-Type: text/css; charset=utf-8\0Content-Encoding: gzip\0\0";
    return QByteArray(raw, sizeof raw - 1);
}

struct TEntryBytes {
    QByteArray Key = "1/0/_dk_http://a.test http://a.test http://a.test/style.css";
    QByteArray Body = "body { color: red }";
    QByteArray Headers = RawHeaders();
    quint32 Version = 5;
    quint32 Flags = TSimpleCacheEntry::kFlagHasKeySha256;
    // Offsets of the parts, filled by Make.
    int KeyAt = 0, BodyAt = 0, Eof1At = 0, InfoAt = 0, ShaAt = 0, Eof0At = 0;

    QByteArray Make()
    {
        QByteArray file;
        Put64(file, TSimpleCacheEntry::kInitialMagic);
        Put32(file, Version);
        Put32(file, quint32(Key.size()));
        Put32(file, 0x12345678);  // key hash
        Put32(file, 0);           // padding
        KeyAt = int(file.size());
        file += Key;
        BodyAt = int(file.size());
        file += Body;
        Eof1At = int(file.size());
        file += Eof(0, 0);
        QByteArray info;
        Put32(info, 0);                                        // payload size, below
        Put32(info, 3);                                        // flags
        Put64(info, 11644473600000000ULL + 1000000ULL * 3600); // request: 1970-01-01 01:00 UTC
        Put64(info, 11644473600000000ULL + 1000000ULL * 3601);
        Put32(info, quint32(Headers.size()));
        info += Headers;
        while (info.size() % 4)
            info += '\0';
        qToLittleEndian(quint32(info.size() - 4), info.data());
        InfoAt = int(file.size());
        file += info;
        ShaAt = int(file.size());
        if (Flags & TSimpleCacheEntry::kFlagHasKeySha256)
            file += QByteArray(32, 'S');
        Eof0At = int(file.size());
        file += Eof(Flags, quint32(info.size()));
        return file;
    }
};

std::optional<TSimpleCacheEntry> ParseBytes(const QByteArray& bytes, QString* error = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return TSimpleCacheEntry::Parse(buffer, error);
}

TEST(SimpleCacheEntry, ReadsKeyBodyAndHeaders)
{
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
        QByteArray bad = good;
        bad.replace(patch.At, patch.Bytes.size(), patch.Bytes);
        EXPECT_FALSE(ParseBytes(bad).has_value()) << patch.Name;
    }
}

TEST(SimpleCacheEntry, OnlyVersionFive)
{
    TEntryBytes made;
    made.Version = 6;
    QString error;
    EXPECT_FALSE(ParseBytes(made.Make(), &error).has_value());
    EXPECT_EQ(error, QStringLiteral("Cache-Format 6 wird nicht unterstützt"));
}

TEST(SimpleCacheEntry, KeysNamesAndFiles)
{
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
    for (const char* name : {"0123456789ABCDEF_0", "0123456789abcdef_2", "../0123456789abcdef_0", "index",
                             "0123456789abcdef_0.bak", "the-real-index"})
        EXPECT_FALSE(TSimpleCacheEntry::IsEntryFileName(QString::fromLatin1(name))) << name;
    EXPECT_EQ(TSimpleCacheEntry::FileNameOfKey("1/0/http://a.test/").size(), 16);
}

}  // namespace
