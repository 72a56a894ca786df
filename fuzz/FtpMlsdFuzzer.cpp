// libFuzzer target for the MLSD line reader. Any bytes must read without a
// fault, in either name encoding; what it reads must hold together: an
// entry read into a reused entry equals one read into a fresh entry, the
// name is the text after the first blank, sizes are never negative, folders
// have size 0, and a permission text is empty or ten characters.

#include "ftpclient/protocol/FtpMlsdParser.h"
#include "ftpclient/protocol/FtpNameCodec.h"

#include <cstdint>
#include <algorithm>
#include <cstdlib>

namespace {

bool SameEntry(const TFtpListEntry& a, const TFtpListEntry& b)
{
    return a.Kind == b.Kind && a.Name == b.Name && a.LinkTarget == b.LinkTarget && a.Permissions == b.Permissions
        && a.Size == b.Size && a.Date == b.Date && a.Owner == b.Owner && a.Group == b.Group
        && a.Unique == b.Unique;
}

void Check(QStringView text)
{
    TFtpListEntry reused;
    qsizetype start = 0;
    while (start <= text.size()) {
        const qsizetype end = Kivo::LineEnd(text, start);
        const QStringView line = text.mid(start, end - start);
        start = end + 1;
        TFtpListEntry fresh;
        const bool ok = TFtpMlsdParser::ParseLine(line, fresh);
        if (TFtpMlsdParser::ParseLine(line, reused) != ok || (ok && !SameEntry(fresh, reused)))
            std::abort();
        if (!ok)
            continue;
        QStringView expected = line;
        if (expected.endsWith(u'\r'))
            expected.chop(1);
        expected = expected.sliced(expected.indexOf(u' ') + 1);
        if (fresh.Name != expected || fresh.Name.isEmpty())
            std::abort();
        if (fresh.Size < 0 || (fresh.Kind == TFtpListEntry::TKind::Dir && fresh.Size != 0))
            std::abort();
        if (!fresh.Permissions.isEmpty() && fresh.Permissions.size() != 10)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TFtpNameCodec codec;
    for (const TFtpNameEncoding encoding : {TFtpNameEncoding::Utf8, TFtpNameEncoding::Windows1252}) {
        codec.SetEncoding(encoding);
        const QString text = codec.Decode(bytes);
        Check(text);
        // A name decoded in Windows-1252 goes back to the same bytes.
        if (encoding == TFtpNameEncoding::Windows1252) {
            const auto back = codec.Encode(text);
            if (!back || *back != bytes)
                std::abort();
        }
    }
    TFtpMlsdParser::ParseTime(QString::fromLatin1(bytes.first(std::min<qsizetype>(bytes.size(), 32))));
    return 0;
}
