/*
 * Keeps the log lines in memory, newest first, announces each new one by signal and writes them to
 * a file on request. Messages pass through Add, which also handles the beep and the request to
 * show the log; the shutdown variant only lifts the closing flag around it. Add's check for
 * repeats takes apart the line layout that Add itself builds, so the two must change together.
 */
#include "browser/shell/StatusLog.h"

#include <QApplication>
#include <QFile>

#include <stdexcept>
#include <utility>

TStatusLog::TStatusLog(QObject* parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
}

QString TStatusLog::DateTimeText(const QDateTime& when)
{
    return when.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

QString TStatusLog::LogFileStamp(const QDateTime& when)
{
    QString stamp = DateTimeText(when);
    // "05.03.2024 09:07:30" loses ":30" here and its remaining colon below, giving "05.03.2024
    // 0907".
    stamp.chop(3);
    const qsizetype colon = stamp.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        stamp.remove(colon, 1);
    return stamp;
}

QString TStatusLog::LogFileName(const QString& stamp)
{
    return QStringLiteral("Log (") + stamp + QStringLiteral(").txt");
}

void TStatusLog::Add(const QString& message, bool error)
{
    if (m_closing || m_settings.DisableAllStatusInformation)
        return;
    if (error) {
        if (m_settings.ExceptionBeep)
            QApplication::beep();
        qWarning("Kivo-Browser: %s", qPrintable(message));
    }
    bool repeat = false;
    if (!m_lines.isEmpty()) {
        const QString& top = m_lines.first();
        const qsizetype semicolon = top.indexOf(QLatin1Char(';'));
        // The date text has no semicolon, so the first one is the separator even if the message
        // contains more. It stands at index 19 and the message starts at 22.
        repeat = semicolon >= 0 && QStringView(top).mid(semicolon + 3) == message;
    }
    if (!repeat) {
        const QString line = DateTimeText(m_clock()) + QStringLiteral(";  ") + message;
        m_lines.prepend(line);
        Q_EMIT LineAdded(line, error);
    }
    // Outside the repeat check: a repeated error adds no line but still asks for the log to be
    // shown.
    if (error && m_settings.ShowLogOnException)
        Q_EMIT ShowRequested();
}

void TStatusLog::AddAtShutdown(const QString& message, bool error)
{
    const bool closing = std::exchange(m_closing, false);
    Add(message, error);
    // Puts back the earlier value, so a call before closing does not end logging.
    m_closing = closing;
}

void TStatusLog::SaveToFile(const QString& fileName) const
{
    // Created owner-only; an older file of the same name is made owner-only too.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly) || !file.setPermissions(ownerOnly))
        throw std::runtime_error(file.errorString().toStdString());
    for (const QString& line : m_lines) {
        const QByteArray bytes = line.toUtf8() + '\n';
        if (file.write(bytes) != bytes.size())
            throw std::runtime_error(file.errorString().toStdString());
    }
    // Writes are buffered, so a full disk may show up only here.
    if (!file.flush())
        throw std::runtime_error(file.errorString().toStdString());
}
