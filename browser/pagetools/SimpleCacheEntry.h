#pragma once

// One entry file of the engine's disk cache ("<16 hex>_0" under
// Cache/Cache_Data): a head with the key (the address), the body, and a tail
// with the response headers. The bytes are treated as hostile: every length is
// checked against the file before it is used, and only the head and the tail
// are read; the body only when asked for.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

class QIODevice;

class TSimpleCacheEntry {
public:
    static constexpr quint64 kInitialMagic = 0xfcfb6d1ba7725c30ULL;
    static constexpr quint64 kFinalMagic = 0xf4fa6f45970d41d8ULL;
    static constexpr quint32 kVersion = 5;
    static constexpr qint64 kHeaderSize = 24;  // magic, version, key length, key hash (padded)
    static constexpr qint64 kEofSize = 24;     // magic, flags, crc, stream size (padded)
    static constexpr quint32 kFlagHasKeySha256 = 2;
    // Longer keys and header blocks are refused.
    static constexpr quint32 kMaxKeyLength = 64 * 1024;
    static constexpr quint32 kMaxHeadersSize = 1024 * 1024;

    // Reads one entry file; none with the reason in error when the file is not
    // an entry of the supported format.
    static std::optional<TSimpleCacheEntry> Parse(QIODevice& file, QString* error = nullptr);
    // The name an entry file of this key has (without the "_0").
    static QString FileNameOfKey(const QByteArray& key);
    // The address of a key: its last blank-separated token, after any "_dk_" prefix.
    static QString AddressOfKey(const QString& key);
    // A file name of the cache folder that may be an entry's file.
    static bool IsEntryFileName(const QString& name);

    QString Key;
    QString Address;
    qint64 BodyOffset = 0;
    qint64 BodySize = 0;
    // The response's status line and header lines, joined by "\n".
    QString Headers;
    int HttpStatus = 0;
    QDateTime RequestTime;
    QDateTime ResponseTime;

    // A header's value (first of that name, letter case aside); empty when missing.
    QString Header(const QString& name) const;
    QString MimeType() const;
    // The body as stored (still compressed when the server compressed it),
    // at most maxBytes; none when the file cannot be read.
    std::optional<QByteArray> ReadBody(QIODevice& file, qint64 maxBytes) const;
};
