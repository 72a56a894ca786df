// libFuzzer target for the directory listing reader. Any bytes must read
// without a fault; an entry read into one reused entry must equal one read
// into a fresh entry; line ends must agree with a plain search; the name
// check must agree with a plain one.

#include "common/TextCodec.h"
#include "ftpclient/protocol/FtpListParser.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool SameEntry(const TFtpListEntry& a, const TFtpListEntry& b)
{
    return a.Kind == b.Kind && a.Name == b.Name && a.LinkTarget == b.LinkTarget && a.Permissions == b.Permissions
        && a.Size == b.Size && a.Date == b.Date && a.Owner == b.Owner && a.Group == b.Group;
}

bool PlainSafeName(QStringView name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == u'\0' || c == u'\r' || c == u'\n')
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const QString text = Kivo::DecodeText(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QStringView view(text);
    TFtpListParser freshParser;
    TFtpListParser reusingParser;
    TFtpListEntry reused;
    qsizetype start = 0;
    while (start <= view.size()) {
        const qsizetype end = Kivo::LineEnd(view, start);
        const qsizetype plain = view.indexOf(u'\n', start);
        if (end != (plain < 0 ? view.size() : plain))
            std::abort();
        const QStringView line = view.mid(start, end - start);
        TFtpListEntry fresh;
        const bool ok = freshParser.ParseLine(line, fresh);
        if (reusingParser.ParseLine(line, reused) != ok || (ok && !SameEntry(fresh, reused)))
            std::abort();
        if (Kivo::IsSafeFtpName(line) != PlainSafeName(line))
            std::abort();
        start = end + 1;
    }
    return 0;
}
