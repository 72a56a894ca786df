/*
 * Turns the bytes of an FTP control connection into replies and reads paths and ports out of reply
 * texts. Feed buffers what arrives and passes complete lines to AddLine, which queues a one-line
 * reply at once or collects a multi-line one in m_pending until its closing line. TakeReply hands
 * the queued replies out in order of arrival. After an error Feed ignores further bytes until
 * Reset is called. The functions in Kivo work on the text alone and share no state with the
 * parser.
 */
#include "ftpclient/protocol/FtpReply.h"

#include "common/TextCodec.h"

#include <QRegularExpression>

#include <cctype>

namespace {

bool StartsWithCode(const QByteArray& line)
{
    // The cast keeps bytes above 127 from reaching isdigit as negative values, which would be
    // undefined behaviour.
    return line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0]))
        && std::isdigit(static_cast<unsigned char>(line[1]))
        && std::isdigit(static_cast<unsigned char>(line[2]));
}

int CodeOf(const QByteArray& line)
{
    // Needs a line that passed StartsWithCode; "257" gives 2 * 100 + 5 * 10 + 7.
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

}  // namespace

QString TFtpReply::Text() const
{
    if (Lines.isEmpty())
        return {};
    const QString& last = Lines.last();
    // Skips the code and its separator, so a bare "257" or "257 " gives an empty text.
    return last.size() > 4 ? last.mid(4) : QString();
}

void TFtpReplyParser::Feed(const QByteArray& bytes)
{
    if (m_error)
        return;
    m_buffer.append(bytes);
    qsizetype start = 0;
    for (;;) {
        const qsizetype lf = m_buffer.indexOf('\n', start);
        if (lf < 0)
            break;
        QByteArray line = m_buffer.mid(start, lf - start);
        if (line.endsWith('\r'))
            line.chop(1);
        start = lf + 1;
        AddLine(std::move(line));
        if (m_error)
            return;
    }
    // Drops the consumed lines in one step and keeps the unfinished tail for the next call. A tail
    // over the limit is an error even without a line end, so the buffer cannot grow without bound.
    m_buffer.remove(0, start);
    if (m_buffer.size() > MaxLineLength)
        m_error = true;
}

void TFtpReplyParser::AddLine(QByteArray line)
{
    if (line.size() > MaxLineLength) {
        m_error = true;
        return;
    }
    const QString text = m_codec ? m_codec->Decode(line) : Kivo::DecodeText(line);
    if (m_inMultiLine) {
        m_pending.Lines.append(text);
        // The reply ends with the line that repeats the code followed by a blank.
        if (StartsWithCode(line) && CodeOf(line) == m_pending.Code && (line.size() == 3 || line[3] == ' ')) {
            m_replies.push_back(std::move(m_pending));
            // A moved-from reply has no dependable content, so the next multi-line reply gets a
            // fresh one.
            m_pending = {};
            m_inMultiLine = false;
        } else if (m_pending.Lines.size() > MaxReplyLines) {
            m_error = true;
        }
        return;
    }
    // A fourth character must be a blank or a hyphen: "2570 x" is dropped, while "257" alone
    // counts as a reply.
    if (!StartsWithCode(line) || (line.size() > 3 && line[3] != ' ' && line[3] != '-'))
        return;  // not a reply line: ignored
    TFtpReply reply;
    reply.Code = CodeOf(line);
    reply.Lines.append(text);
    if (line.size() > 3 && line[3] == '-') {
        m_pending = std::move(reply);
        m_inMultiLine = true;
    } else {
        m_replies.push_back(std::move(reply));
    }
}

TFtpReply TFtpReplyParser::TakeReply()
{
    // Call only when HasReply() is true; front() of an empty deque is undefined.
    TFtpReply reply = std::move(m_replies.front());
    m_replies.pop_front();
    return reply;
}

void TFtpReplyParser::Reset()
{
    m_buffer.clear();
    m_pending = {};
    m_inMultiLine = false;
    m_error = false;
    m_replies.clear();
}

namespace Kivo {

QString ParsePwdReply(const QString& text)
{
    const qsizetype open = text.indexOf(QLatin1Char('"'));
    if (open < 0)
        return {};
    QString path;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('"')) {
            // A doubled quote adds one quote and skips both characters: "/a""b" in quotes gives
            // /a"b.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                path.append(QLatin1Char('"'));
                ++i;
                continue;
            }
            return path;
        }
        path.append(text[i]);
    }
    return {};  // no closing quote
}

quint16 ParseEpsvReply(const QString& text)
{
    // The delimiter is the character after "(", repeated three times before the port.
    static const QRegularExpression re(QStringLiteral(R"(\((.)\1\1(\d{1,5})\1\))"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return 0;
    const uint port = m.captured(2).toUInt();
    // Five digits can reach 99999, so the range is checked before narrowing.
    return port > 0 && port <= 65535 ? static_cast<quint16>(port) : 0;
}

quint16 ParsePasvReply(const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral(R"((\d{1,3}),(\d{1,3}),(\d{1,3}),(\d{1,3}),(\d{1,3}),(\d{1,3}))"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return 0;
    const uint hi = m.captured(5).toUInt();
    const uint lo = m.captured(6).toUInt();
    if (hi > 255 || lo > 255)
        return 0;
    // The port comes high byte first: 19,137 gives 19 * 256 + 137 = 5001.
    const uint port = hi * 256 + lo;
    return port > 0 ? static_cast<quint16>(port) : 0;
}

}  // namespace Kivo
