#include "common/TextCodec.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace Kivo {

namespace {

// Code points of the bytes 0x80..0x9F in Windows-1252; the rest is Latin-1.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

bool IsValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

namespace {

QChar* AppendWindows1252(QByteArrayView bytes, QChar* out)
{
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        *out++ = (b >= 0x80 && b < 0xA0) ? QChar(kWindows1252High[b - 0x80]) : QChar(b);
    }
    return out;
}

}  // namespace

QString DecodeWindows1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    AppendWindows1252(bytes, text.data());
    return text;
}

std::optional<QByteArray> EncodeWindows1252(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes.append(static_cast<char>(u));
            continue;
        }
        const auto it = std::find(kWindows1252High.begin(), kWindows1252High.end(), u);
        if (it == kWindows1252High.end())
            return std::nullopt;
        bytes.append(static_cast<char>(0x80 + (it - kWindows1252High.begin())));
    }
    return bytes;
}

void DecodeText(QByteArrayView bytes, QString& text)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Never more characters than bytes; resizing keeps the text's memory when
    // it is large enough, so a caller decoding again and again reuses it.
    text.resize(std::max<qsizetype>(decoder.requiredSpace(bytes.size()), bytes.size()));
    QChar* const begin = text.data();
    QChar* end = decoder.appendToBuffer(begin, bytes);
    if (decoder.hasError())
        end = AppendWindows1252(bytes, begin);
    text.truncate(end - begin);
}

QString DecodeTextByLine(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QString text;
    // A byte-order mark later in the text is a character like any other: the
    // decoders keep it, also at the start of a line.
    constexpr auto kFlags = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;
    QStringDecoder whole(QStringDecoder::Utf8, kFlags);
    text.resize(std::max<qsizetype>(whole.requiredSpace(bytes.size()), bytes.size()));
    QChar* const begin = text.data();
    QChar* out = whole.appendToBuffer(begin, bytes);
    if (!whole.hasError()) {
        text.truncate(out - begin);
        return text;
    }
    out = begin;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        end = std::min(end + 1, bytes.size());
        const QByteArrayView line = bytes.sliced(start, end - start);
        // Decoding into the buffer first: when the line turns out not to be
        // UTF-8, the same place is overwritten with its Windows-1252 reading.
        QStringDecoder decoder(QStringDecoder::Utf8, kFlags);
        QChar* const lineEnd = decoder.appendToBuffer(out, line);
        out = decoder.hasError() ? AppendWindows1252(line, out) : lineEnd;
        start = end;
    }
    text.truncate(out - begin);
    return text;
}

QString DecodeText(QByteArray bytes)
{
    QString text;
    DecodeText(QByteArrayView(bytes), text);
    return text;
}

}  // namespace Kivo
