/*
 * Turns text into the bytes of a file. Save runs the text through WithCRLF, hands the result to
 * Encode and writes the bytes through QSaveFile. Encode tries the wanted one-byte charset and
 * switches the whole text to UTF-8 at the first character that does not fit, so no file mixes
 * encodings. DeclaredCharset stands apart and finds a charset name that can be passed on to Save.
 */
#include "browser/pagetools/TextFile.h"

#include "common/TextCodec.h"

#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// Unicode to Windows-1252 for the characters that table holds.
const QHash<char16_t, char>& Windows1252Table()
{
    static const QHash<char16_t, char> table = [] {
        // The table is the decoder turned round: all 256 byte values are decoded at once and each
        // resulting character is mapped back to its byte. This needs exactly one UTF-16 unit per
        // byte.
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        const QString decoded = Kivo::DecodeWindows1252(all);
        QHash<char16_t, char> map;
        for (int i = 0; i < 256; ++i)
            map.insert(decoded[i].unicode(), char(i));
        return map;
    }();
    return table;
}

}  // namespace

QString TTextFile::DeclaredCharset(const QString& html)
{
    static const QRegularExpression meta(
        QStringLiteral(R"(<meta\b[^>]*?charset\s*=\s*["']?\s*([A-Za-z0-9_.:\-]+))"),
        QRegularExpression::CaseInsensitiveOption);
    // The declaration stands in the head, near the start.
    const QRegularExpressionMatch match = meta.match(QStringView(html).left(8192));
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

QString TTextFile::WithCRLF(const QString& text)
{
    QString result;
    result.reserve(text.size() + text.size() / 32 + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch == u'\r') {
            // The LF of a CR LF pair is skipped, so "a\r\nb" gets one line end between its letters
            // and not two.
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            result += QStringLiteral("\r\n");
        } else if (ch == u'\n') {
            result += QStringLiteral("\r\n");
        } else {
            result += ch;
        }
    }
    // An empty text stays empty and does not become a blank line.
    if (!result.isEmpty() && !result.endsWith(QStringLiteral("\r\n")))
        result += QStringLiteral("\r\n");
    return result;
}

QByteArray TTextFile::Encode(const QString& text, const QString& charset)
{
    const QString name = charset.trimmed().toLower();
    // For example, U+00E9 exceeds 0x7f, so US-ASCII falls back to UTF-8, while ISO-8859-1 stores
    // the single byte E9.
    int limit = 0;  // highest code of a one-byte charset; 0: table of windows-1252
    if (name == QLatin1String("us-ascii") || name == QLatin1String("ascii"))
        limit = 0x7f;
    else if (name == QLatin1String("iso-8859-1") || name == QLatin1String("latin1") || name == QLatin1String("l1"))
        limit = 0xff;
    else if (name != QLatin1String("windows-1252") && name != QLatin1String("cp1252"))
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size());
    const QHash<char16_t, char>& table = Windows1252Table();
    for (const QChar ch : text) {
        if (limit > 0) {
            if (ch.unicode() > limit)
                return text.toUtf8();
            bytes += char(ch.unicode());
            continue;
        }
        const auto it = table.constFind(ch.unicode());
        if (it == table.constEnd())
            return text.toUtf8();
        bytes += it.value();
    }
    return bytes;
}

bool TTextFile::Save(const QString& fileName, const QString& text, const QString& charset)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The write result needs no check here: QSaveFile remembers a write error and commit then
    // returns false, leaving an existing file as it was.
    file.write(Encode(WithCRLF(text), charset));
    return file.commit();
}
