#pragma once

// Replies of an FTP server's control connection: the reply record and the
// parser that cuts the byte stream into complete replies (single and
// multi-line, CRLF or bare LF).

#include "ftpclient/protocol/FtpNameCodec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <deque>

struct TFtpReply {
    int Code = 0;          // three-digit reply code
    QStringList Lines;     // every line of the reply as received (without line end)

    bool IsPreliminary() const { return Code >= 100 && Code < 200; }
    bool IsCompletion() const { return Code >= 200 && Code < 300; }
    bool IsIntermediate() const { return Code >= 300 && Code < 400; }
    bool IsNegative() const { return Code >= 400; }
    // The text after the code of the last line ("257 \"/pub\" is ..." -> "\"/pub\" is ...").
    QString Text() const;
};

class TFtpReplyParser {
public:
    // Longest accepted line and longest accepted reply; a server that sends
    // more is treated as broken (HasError()).
    static constexpr int MaxLineLength = 64 * 1024;
    static constexpr int MaxReplyLines = 10000;

    // Adds received bytes; complete replies become available through TakeReply().
    void Feed(const QByteArray& bytes);
    bool HasReply() const { return !m_replies.empty(); }
    TFtpReply TakeReply();
    bool HasError() const { return m_error; }
    // Forgets everything received so far (after the connection was dropped).
    void Reset();
    // Reply lines are decoded with the session's codec once it is set
    // (nullptr: UTF-8 when valid, else Windows-1252).
    void SetCodec(const TFtpNameCodec* codec) { m_codec = codec; }

private:
    void AddLine(QByteArray line);

    QByteArray m_buffer;
    TFtpReply m_pending;           // a multi-line reply under way
    bool m_inMultiLine = false;
    bool m_error = false;
    const TFtpNameCodec* m_codec = nullptr;
    std::deque<TFtpReply> m_replies;
};

namespace Kivo {

// Path from a 257 reply: the text between the first quote and its closing
// quote, where a doubled quote stands for one quote. Empty when none.
QString ParsePwdReply(const QString& text);

// Port from an EPSV reply "229 ... (|||port|)"; 0 when the reply has none.
quint16 ParseEpsvReply(const QString& text);

// Port from a PASV reply "227 ... (h1,h2,h3,h4,p1,p2)"; 0 when the reply has
// none. The address part is read only to find the numbers and is never used.
quint16 ParsePasvReply(const QString& text);

}  // namespace Kivo
