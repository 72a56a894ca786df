// libFuzzer target for the language pack reader: any bytes must load without a
// fault, and every text and format the program can ask for must come out
// clean: no control character, no line longer than the cut, and the same
// placeholders as the German text.

#include "browser/settings/LanguagePack.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    TLanguagePack pack;
    pack.LoadLanguageData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), QStringLiteral("fuzz"));
    const TLanguagePack german;
    const QStringList arguments{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // Every number the program can ask for; a pack may hold more lines.
    for (int n = -1; n < TLanguagePack::BuiltInCount(); ++n) {
        const QString text = pack.GetText(n);
        if (text.size() > TLanguagePack::MaxLineLength)
            std::abort();
        for (const QChar c : text) {
            if (c.category() == QChar::Other_Control)
                std::abort();
        }
        if (text.split(QStringLiteral("%s")).size() != german.GetText(n).split(QStringLiteral("%s")).size())
            std::abort();
        (void)pack.Format(n, arguments);
    }
    (void)pack.LanguageCode();
    return 0;
}
