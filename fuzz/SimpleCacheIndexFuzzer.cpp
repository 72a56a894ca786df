// libFuzzer target for the reader of the engine's cache index: any bytes must
// be read or refused without a fault, and never give more entries than the
// bytes can hold. Inputs whose first byte is odd are made into well-formed
// pickles first (size and checksum, and the magic and version when there is
// room), so that the entry table behind the checksum is reached too.

#include "browser/pagetools/SimpleCacheIndex.h"

#include <QtEndian>

#include <zlib.h>

#include <cstdint>
#include <cstdlib>

namespace {

QByteArray AsPickle(QByteArray payload)
{
    if (payload.size() >= 12) {
        qToLittleEndian<quint64>(TSimpleCacheIndex::kMagic, payload.data());
        qToLittleEndian<quint32>(TSimpleCacheIndex::kVersion, payload.data() + 8);
    }
    QByteArray head(8, '\0');
    qToLittleEndian<quint32>(quint32(payload.size()), head.data());
    const quint32 crc = quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(payload.constData()),
                                      uInt(payload.size())));
    qToLittleEndian<quint32>(crc, head.data() + 4);
    return head + payload;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (size > 0 && (data[0] & 1))
        bytes = AsPickle(bytes.mid(1));
    const auto times = TSimpleCacheIndex::Parse(bytes);
    if (qint64(times.size()) * 24 > qint64(bytes.size()))
        std::abort();
    return 0;
}
