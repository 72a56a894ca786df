#pragma once

// The reminder to look for system updates. Every hour it compares the time of
// the last look ("LastWindowsUpdateRememberTime") with the interval setting
// ("WindowsUpdateRememberIntervall": 0 off, 1 three days, 2 one week, 3 two,
// 4 three, 5 four weeks) and, when due, shows the reminder. "Look now" starts
// the system's update program (GNOME Software or Discover); both answers store
// the time, so the reminder returns only after the next full interval. With no
// update program the reminder is off.

#include "browser/shell/ExceptionReport.h"
#include "browser/systools/WindowsTools.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class IDesktopServices;
class QWidget;
class TWinUpdateForm;
class TXIniClass;

class TUpdateReminder : public QObject {
    Q_OBJECT
public:
    static constexpr int kCheckIntervalMs = 3600000;
    static constexpr const char* kTimeFormat = "dd.MM.yyyy HH:mm:ss";

    TUpdateReminder(QWidget* window, TXIniClass& settings, std::function<IDesktopServices&()> desktop,
                    Kivo::TLogSink log, QObject* parent = nullptr);
    ~TUpdateReminder() override;

    // Whether the stored time calls for a reminder now (an unreadable one does).
    static bool IsDue(int interval, const QString& last, const QDateTime& now);
    // The update program and its arguments; empty when none is installed.
    static QStringList FindUpdater(const TWindowsTools::TFinder& find);

    // Looks for the update program (a PATH search: after start-up) and starts
    // the hourly check when there is one.
    void Start(const TWindowsTools::TFinder& find = &TWindowsTools::FindExecutable);
    bool Available() const { return !m_updater.isEmpty(); }
    QTimer& Timer() { return m_timer; }

    // Starts the update program and stores the time.
    void WindowsUpdateActionExecute();
    void WindowsUpdateTimerTimer();
    void RememberWindowsUpdate(const QDateTime& now = QDateTime::currentDateTime());
    TWinUpdateForm* Form() const;

    // Stores the settings after the time changed.
    std::function<void()> SaveSettings;

private:
    void Answered(int result);
    void StoreNow();

    QWidget* m_window;
    TXIniClass& m_settings;
    std::function<IDesktopServices&()> m_desktop;
    Kivo::TLogSink m_log;
    QStringList m_updater;
    QTimer m_timer;
    QPointer<TWinUpdateForm> m_form;
};
