#pragma once

// The "Programmstatus": the browser's log of its own activity. Lines are the
// date-time text, ";  " and the message; the newest line is line 0, and a
// message that repeats the newest one is not added again.

#include "browser/shell/ExceptionReport.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <functional>

struct TStatusLogSettings {
    bool DisableAllStatusInformation = false;
    bool ExceptionBeep = false;
    bool ShowLogOnException = false;
};

class TStatusLog : public QObject {
    Q_OBJECT
public:
    explicit TStatusLog(QObject* parent = nullptr);

    // The one entry point for log lines (AddToLittleMemo of the main window).
    void Add(const QString& message, bool error);

    // Ends logging for good (the main window is closing).
    void SetClosing() { m_closing = true; }
    // Add, also while closing: for what goes wrong in the shutdown itself
    // (a failed save), which the log file written at the end must hold.
    void AddAtShutdown(const QString& message, bool error);
    bool IsClosing() const { return m_closing; }
    void SetSettings(const TStatusLogSettings& settings) { m_settings = settings; }
    // Supplies the time of new lines (tests).
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    const QStringList& Lines() const { return m_lines; }
    // Writes every line, newest first, as plain text lines (UTF-8, owner-only).
    // Throws std::runtime_error with the reason on failure.
    void SaveToFile(const QString& fileName) const;

    static QString DateTimeText(const QDateTime& when);
    // "Log (" + stamp + ").txt" with the stamp of this moment: the date-time text
    // without its seconds and without the first ":" (15.12.2003 1342).
    static QString LogFileStamp(const QDateTime& when);
    static QString LogFileName(const QString& stamp);

Q_SIGNALS:
    void LineAdded(const QString& line, bool error);
    // An error line asks to bring the log into view.
    void ShowRequested();

private:
    QStringList m_lines;
    TStatusLogSettings m_settings;
    bool m_closing = false;
    std::function<QDateTime()> m_clock;
};
