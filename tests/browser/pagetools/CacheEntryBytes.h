/*
 * Builds one cache entry file in memory, field by field in little-endian order, whatever the byte
 * order of the host. Make lays down a 24-byte header, the key, the body, an end record, the header
 * info, an optional 32-byte hash and a second end record. It sets the offset fields as it goes, so
 * they are zero before the first call and go stale when a field changes until Make runs again.
 */
#pragma once

// The bytes of an entry file of the engine's disk cache, made for tests, with
// the offsets of its parts.

#include "browser/pagetools/SimpleCacheEntry.h"

#include <QByteArray>
#include <QtEndian>

namespace KivoTest {

inline void Put32(QByteArray& bytes, quint32 value)
{
    char data[4];
    qToLittleEndian(value, data);
    bytes.append(data, 4);
}

inline void Put64(QByteArray& bytes, quint64 value)
{
    char data[8];
    qToLittleEndian(value, data);
    bytes.append(data, 8);
}

inline QByteArray Eof(quint32 flags, quint32 streamSize)
{
    QByteArray eof;
    Put64(eof, TSimpleCacheEntry::kFinalMagic);
    Put32(eof, flags);
    Put32(eof, 0);  // crc
    Put32(eof, streamSize);
    Put32(eof, 0);  // padding
    return eof;
}

inline QByteArray RawHeaders()
{
    // The text holds NULs, so its length has to come from sizeof; the 1 taken off is the
    // terminator the language adds, and both NULs that close the list stay.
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

    // With the default fields KeyAt is 24, BodyAt 24 + 59 = 83, Eof1At 102, InfoAt 126, ShaAt 234
    // and Eof0At 266.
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
        // The size word does not count itself. By default 28 fixed bytes and 78 of headers make
        // 106, padded to 108, so 104 is stored.
        qToLittleEndian(quint32(info.size() - 4), info.data());
        InfoAt = int(file.size());
        file += info;
        ShaAt = int(file.size());
        // Without the flag no hash is written, and ShaAt equals Eof0At.
        if (Flags & TSimpleCacheEntry::kFlagHasKeySha256)
            file += QByteArray(32, 'S');
        Eof0At = int(file.size());
        file += Eof(Flags, quint32(info.size()));
        return file;
    }
};

}  // namespace KivoTest
