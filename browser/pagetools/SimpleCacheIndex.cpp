#include "browser/pagetools/SimpleCacheIndex.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <zlib.h>

namespace {

// base::Time counts microseconds from 1601-01-01.
constexpr qint64 kWindowsToUnixMicroseconds = 11644473600000000LL;

}  // namespace

QHash<quint64, QDateTime> TSimpleCacheIndex::Read(const QString& indexFile)
{
    QFile file(indexFile);
    if (QFileInfo(indexFile).isSymLink() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return {};
    return Parse(file.read(kMaxFileSize));
}

QHash<quint64, QDateTime> TSimpleCacheIndex::Parse(const QByteArray& bytes)
{
    // A pickle: payload size, checksum of the payload; then magic, version,
    // entry count, cache size, the reason of the last write; per entry its
    // hash, last-use time and packed size; last the time of the write.
    constexpr qint64 kHead = 8;
    constexpr qint64 kMeta = 8 + 4 + 8 + 8 + 4;
    constexpr qint64 kRecord = 8 + 8 + 8;
    QHash<quint64, QDateTime> times;
    const qint64 size = bytes.size();
    if (size < kHead + kMeta + 8)
        return times;
    const char* data = bytes.constData();
    const quint32 payload = qFromLittleEndian<quint32>(data);
    if (qint64(payload) != size - kHead)
        return times;
    const quint32 crc = quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data + kHead), uInt(payload)));
    if (crc != qFromLittleEndian<quint32>(data + 4))
        return times;
    if (qFromLittleEndian<quint64>(data + kHead) != kMagic
        || qFromLittleEndian<quint32>(data + kHead + 8) != kVersion)
        return times;
    const quint64 count = qFromLittleEndian<quint64>(data + kHead + 12);
    if (count > quint64((size - kHead - kMeta - 8) / kRecord) || kHead + kMeta + qint64(count) * kRecord + 8 != size)
        return times;
    const char* record = data + kHead + kMeta;
    for (quint64 i = 0; i < count; ++i, record += kRecord) {
        const qint64 used = qFromLittleEndian<qint64>(record + 8);
        if (used > kWindowsToUnixMicroseconds)
            times.insert(qFromLittleEndian<quint64>(record),
                         QDateTime::fromMSecsSinceEpoch((used - kWindowsToUnixMicroseconds) / 1000, Qt::UTC));
    }
    return times;
}
