// libFuzzer target for the reader of the engine's cache index: any bytes must
// be read or refused without a fault, and never give more entries than the
// bytes can hold.

#include "browser/pagetools/SimpleCacheIndex.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto times = TSimpleCacheIndex::Parse(bytes);
    if (qint64(times.size()) * 24 > qint64(size))
        std::abort();
    return 0;
}
