#pragma once

// The one encoding of the names of an FTP session, used both ways: what the
// server lists is decoded with it and what is sent back is encoded with it,
// so that every listed name can be addressed again.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

enum class TFtpNameEncoding { Utf8, Windows1252 };

class TFtpNameCodec {
public:
    void SetEncoding(TFtpNameEncoding encoding) { m_encoding = encoding; }
    TFtpNameEncoding Encoding() const { return m_encoding; }

    // Bytes that are no valid text of the encoding become U+FFFD.
    QString Decode(QByteArrayView bytes) const;
    void Decode(QByteArrayView bytes, QString& text) const;
    // Nothing when the text cannot be written in the encoding.
    std::optional<QByteArray> Encode(QStringView text) const;

    // "UTF-8" / "Windows-1252"; an unknown name gives UTF-8.
    static QString Name(TFtpNameEncoding encoding);
    static TFtpNameEncoding FromName(QStringView name);

private:
    TFtpNameEncoding m_encoding = TFtpNameEncoding::Utf8;
};
