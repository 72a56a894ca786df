// libFuzzer target for the reader of the engine's cache entry files: any bytes
// must parse or be refused without a fault, and a parsed entry's body must lie
// inside the file.

#include "browser/pagetools/SimpleCacheEntry.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), qsizetype(size));
    buffer.open(QIODevice::ReadOnly);
    QString error;
    const auto entry = TSimpleCacheEntry::Parse(buffer, &error);
    if (!entry)
        return error.isEmpty() ? (std::abort(), 0) : 0;
    if (entry->BodyOffset < 0 || entry->BodySize < 0 || entry->BodyOffset + entry->BodySize > qint64(size))
        std::abort();
    const auto body = entry->ReadBody(buffer, 4096);
    if (!body || body->size() > entry->BodySize)
        std::abort();
    (void)entry->MimeType();
    return 0;
}
