// libFuzzer target for the setting-file reader: any bytes must load without a
// fault, and what is written back must read back to the same text. Files mix
// encodings line by line: each line must read the same as on its own, and
// what is written is UTF-8.

#include "common/SettingFiles.h"
#include "common/TextCodec.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    TSettingFile file{QString()};
    file.LoadFromData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const QString& section : file.GetSectionNames()) {
        for (const QString& name : file.GetKeyNames(section)) {
            (void)file.GetInteger(section, name, 0);
            (void)file.GetBool(section, name, false);
        }
    }
    // The encoding is decided per line: decoding the whole equals decoding the
    // lines one by one (split after each CR or LF).
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArrayView body = QByteArrayView(bytes).startsWith("\xEF\xBB\xBF") ? QByteArrayView(bytes).sliced(3)
                                                                                : QByteArrayView(bytes);
    QString pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= body.size(); ++i) {
        if (i == body.size() || body[i] == '\r' || body[i] == '\n') {
            const qsizetype end = std::min(i + 1, body.size());
            if (end > start) {
                const QByteArray line = body.sliced(start, end - start).toByteArray();
                QStringDecoder utf8(QStringDecoder::Utf8,
                                    QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
                const QString text = utf8.decode(line);
                pieces += utf8.hasError() ? Kivo::DecodeWindows1252(line) : text;
            }
            start = end;
        }
    }
    if (Kivo::DecodeTextByLine(bytes) != pieces)
        std::abort();

    const QByteArray once = file.ComposeData();
    if (!Kivo::IsValidUtf8(once))
        std::abort();
    TSettingFile again{QString()};
    again.LoadFromData(once);
    if (again.ComposeData() != once)
        std::abort();
    return 0;
}
