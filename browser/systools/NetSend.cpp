/*
 * Runs one smbclient process per message and turns its exit code and output into a result that
 * StatusText can put into words. Send checks the length, starts the process with the options from
 * Arguments and writes the text to its input; when the process ends, Classify judges the output
 * and the callback gets the result. m_process marks a send under way and is cleared before the
 * callback, so the caller already finds Busy() false there.
 */
#include "browser/systools/NetSend.h"

#include "browser/settings/LanguagePack.h"

#include <QProcess>
#include <QStandardPaths>

#include <utility>

namespace {

constexpr int kSentText = 993;
constexpr int kAccessDeniedText = 994;
constexpr int kNotStartedText = 995;
constexpr int kUnknownText = 996;
constexpr int kTooLongText = 997;
constexpr int kNoProgramText = 998;
constexpr int kTimeOutSeconds = 10;

}  // namespace

// The search of PATH happens once, here; a program installed later is not noticed by this object.
TNetSend::TNetSend(QObject* parent) : QObject(parent), Program(QStandardPaths::findExecutable(QStringLiteral("smbclient")))
{
}

TNetSend::~TNetSend()
{
    // Disconnected first, so that the kill cannot call back into a half destroyed object. The
    // callback of a dropped message therefore never runs.
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

bool TNetSend::InvalidIPAddress(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return true;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        // At most three digits also keep toInt in range: 999 is the largest value it can meet.
        if (part.isEmpty() || part.size() > 3)
            return true;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return true;
        }
        const int value = part.toInt();
        if (value > 255)
            return true;
        if (part.startsWith(QLatin1Char('0')) && (i == 0 || part.size() > 1))
            return true;
    }
    return false;
}

// Counts UTF-8, the encoding Send writes, so "ä" is one character but two bytes.
int TNetSend::MessageBytes(const QString& text)
{
    return int(text.toUtf8().size());
}

// The address is given twice, as the receiver's name and as the address to connect to, so no name
// has to be resolved. -N stops a password prompt that nobody could answer.
QStringList TNetSend::Arguments(const QString& to, const QString& from, int port)
{
    // smbclient reads "-U <name>" as a user without a value followed by a
    // share name, so the sender goes in the option's own argument.
    QStringList arguments{QStringLiteral("-M"), to, QStringLiteral("-I"), to, QStringLiteral("--user=") + from,
                          QStringLiteral("-N"), QStringLiteral("-t"), QString::number(kTimeOutSeconds)};
    if (port > 0)
        arguments << QStringLiteral("-p") << QString::number(port);
    return arguments;
}

TNetSendResult TNetSend::Classify(int exitCode, const QString& output)
{
    // The output is searched before the exit code counts, so a refused connection is reported even
    // with exit code 0.
    if (output.contains(QStringLiteral("NT_STATUS_CONNECTION_REFUSED")))
        return {TNetSendResult::TKind::NotStarted, {}};
    if (output.contains(QStringLiteral("NT_STATUS_ACCESS_DENIED")))
        return {TNetSendResult::TKind::AccessDenied, {}};
    if (exitCode == 0)
        return {TNetSendResult::TKind::Sent, {}};
    // Ends as the last line that is not blank: "a\n\nb\n" gives "b". Without such a line the exit
    // code stands in, as "1".
    QString last;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            last = line.trimmed();
    }
    return {TNetSendResult::TKind::Unknown, last.isEmpty() ? QString::number(exitCode) : last};
}

QString TNetSend::StatusText(const TNetSendResult& result)
{
    switch (result.Kind) {
    case TNetSendResult::TKind::Sent: return LangText(kSentText);
    case TNetSendResult::TKind::AccessDenied: return LangText(kAccessDeniedText);
    case TNetSendResult::TKind::NotStarted: return LangText(kNotStartedText);
    case TNetSendResult::TKind::TooLong:
        return LanguagePack().Format(kTooLongText, {result.Detail, QString::number(kMaxMessageBytes)});
    case TNetSendResult::TKind::NoProgram: return LangText(kNoProgramText);
    case TNetSendResult::TKind::Unknown: break;
    }
    return LanguagePack().Format(kUnknownText, {result.Detail});
}

// A refusal calls done before Send returns, otherwise done comes later from the event loop or from
// the start itself. The addresses are not tested here; the caller does that with InvalidIPAddress.
void TNetSend::Send(const QString& to, const QString& from, const QString& text,
                    std::function<void(TNetSendResult)> done)
{
    if (const int bytes = MessageBytes(text); bytes > kMaxMessageBytes) {
        done({TNetSendResult::TKind::TooLong, QString::number(bytes)});
        return;
    }
    if (Program.isEmpty() || m_process) {
        done({TNetSendResult::TKind::NoProgram, {}});
        return;
    }
    auto* process = new QProcess(this);
    m_process = process;
    // Error lines must reach Classify too, so both channels are read as one.
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Shared by both signal handlers. The comparison lets the first one through and stops a
    // second, so done runs once; deleteLater is needed because this runs inside a signal of the
    // process.
    auto finish = [this, process, done = std::move(done)](TNetSendResult result) {
        if (m_process != process)
            return;
        m_process = nullptr;
        process->deleteLater();
        done(std::move(result));
    };
    connect(process, &QProcess::finished, this, [process, finish](int exitCode, QProcess::ExitStatus status) {
        const QString output = QString::fromLocal8Bit(process->readAll());
        finish(status == QProcess::NormalExit ? Classify(exitCode, output)
                                              : TNetSendResult{TNetSendResult::TKind::Unknown, output.trimmed()});
    });
    // A process that failed to start emits no finished signal, so it is reported here. A crash
    // does emit it and is left to the other handler.
    connect(process, &QProcess::errorOccurred, this, [process, finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish({TNetSendResult::TKind::NoProgram, process->errorString()});
    });
    process->start(Program, Arguments(to, from, Port));
    process->write(text.toUtf8());
    // The end of input tells smbclient that the message is complete; without it the program would
    // wait for more text.
    process->closeWriteChannel();
}
