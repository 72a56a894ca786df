/*
 * Converts file names between the bytes of the FTP connection and QString, in Windows-1252 or
 * UTF-8 as m_encoding selects.
 */
#include "ftpclient/protocol/FtpNameCodec.h"

#include "common/TextCodec.h"

#include <QStringDecoder>

QString TFtpNameCodec::Decode(QByteArrayView bytes) const
{
    QString text;
    Decode(bytes, text);
    return text;
}

void TFtpNameCodec::Decode(QByteArrayView bytes, QString& text) const
{
    if (m_encoding == TFtpNameEncoding::Windows1252) {
        text = Kivo::DecodeWindows1252(bytes.toByteArray());
        return;
    }
    // Stateless, so a sequence cut off at the end becomes U+FFFD at once instead of waiting for
    // more bytes; Encode then refuses that name.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = decoder.decode(bytes);
}

std::optional<QByteArray> TFtpNameCodec::Encode(QStringView text) const
{
    if (m_encoding == TFtpNameEncoding::Windows1252)
        return Kivo::EncodeWindows1252(text);
    // A U+FFFD stands for bytes that could not be read: sent back, it would
    // address another name.
    if (text.contains(QChar(QChar::ReplacementCharacter)))
        return std::nullopt;
    return text.toUtf8();
}

QString TFtpNameCodec::Name(TFtpNameEncoding encoding)
{
    return encoding == TFtpNameEncoding::Windows1252 ? QStringLiteral("Windows-1252") : QStringLiteral("UTF-8");
}

// Any text but "Windows-1252", in whatever case, gives UTF-8, also an empty or unknown one. What
// Name returns reads back as the same encoding.
TFtpNameEncoding TFtpNameCodec::FromName(QStringView name)
{
    return name.compare(QLatin1String("Windows-1252"), Qt::CaseInsensitive) == 0 ? TFtpNameEncoding::Windows1252
                                                                                  : TFtpNameEncoding::Utf8;
}
