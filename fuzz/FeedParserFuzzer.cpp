// libFuzzer target for the feed parser: any bytes must parse or fail without a
// fault, never give more items than the cap, and give the same answer twice.

#include "browser/systools/FeedParser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const QByteArray feed(reinterpret_cast<const char*>(data), qsizetype(size));
    const TFeedResult first = TFeedParser::Parse(feed);
    if (first.Items.size() > TFeedParser::MaxItems || (!first.Ok && !first.Items.isEmpty()))
        std::abort();
    const TFeedResult second = TFeedParser::Parse(feed);
    if (second.Ok != first.Ok || second.Items.size() != first.Items.size())
        std::abort();
    return 0;
}
