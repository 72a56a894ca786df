/*
 * Checks on an hourly timer whether a look for system updates is due and starts the desktop's
 * update program on request. Start must run first: it finds that program, and without one the
 * timer stays off. A timeout stops the timer and compares the stored time with the interval
 * setting. Then either the timer restarts at once, or a form opens and Answered restarts it.
 */
#include "browser/systools/UpdateReminder.h"

#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"
#include "browser/systools/WinUpdateForm.h"
#include "common/DesktopServices.h"

#include <utility>

namespace {

constexpr int kStartFailedText = 937;

// Reminds when more whole days than these have passed, for the settings 1..5.
constexpr int kDaysBefore[] = {2, 6, 13, 20, 27};

const QList<QStringList>& Updaters()
{
    static const QList<QStringList> updaters{
        {QStringLiteral("gnome-software"), QStringLiteral("--mode=updates")},
        {QStringLiteral("plasma-discover"), QStringLiteral("--mode"), QStringLiteral("Update")},
    };
    return updaters;
}

}  // namespace

TUpdateReminder::TUpdateReminder(QWidget* window, TXIniClass& settings, std::function<IDesktopServices&()> desktop,
                                 Kivo::TLogSink log, QObject* parent)
    : QObject(parent), m_window(window), m_settings(settings), m_desktop(std::move(desktop)), m_log(std::move(log))
{
    m_timer.setInterval(kCheckIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TUpdateReminder::WindowsUpdateTimerTimer);
}

TUpdateReminder::~TUpdateReminder()
{
    // The form's parent is the window, not this object, so it would outlive the reminder; deleting
    // a form already gone does nothing, as the pointer is null.
    delete m_form.data();
}

bool TUpdateReminder::IsDue(int interval, const QString& last, const QDateTime& now)
{
    if (interval < 1 || interval > 5)
        return false;
    QDateTime time = QDateTime::fromString(last.trimmed(), QString::fromLatin1(kTimeFormat));
    if (!time.isValid())
        time = QDateTime(QDate::fromString(last.trimmed(), QStringLiteral("dd.MM.yyyy")), QTime(0, 0));
    if (!time.isValid())
        return true;
    // daysTo counts midnights passed, not spans of 24 hours: with interval 1, a look on the 1st at
    // 23:00 is due on the 4th at 00:30, as 3 > 2. A stored time in the future gives a negative
    // count and is not due.
    return time.daysTo(now) > kDaysBefore[interval - 1];
}

QStringList TUpdateReminder::FindUpdater(const TWindowsTools::TFinder& find)
{
    for (QStringList command : Updaters()) {
        if (const QString path = find(command.first()); !path.isEmpty()) {
            command[0] = path;
            return command;
        }
    }
    return {};
}

void TUpdateReminder::Start(const TWindowsTools::TFinder& find)
{
    Kivo::Guarded(m_log, "TMainForm.WindowsUpdateTimerTimer", [&] {
        m_updater = FindUpdater(find);
        if (m_updater.isEmpty())
            m_timer.stop();
        else
            m_timer.start();
    });
}

TWinUpdateForm* TUpdateReminder::Form() const
{
    return m_form;
}

void TUpdateReminder::StoreNow()
{
    m_settings.LastWindowsUpdateRememberTime = QDateTime::currentDateTime().toString(QString::fromLatin1(kTimeFormat));
    if (SaveSettings)
        SaveSettings();
}

void TUpdateReminder::WindowsUpdateActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.WindowsUpdateActionExecute", [&] {
        if (m_updater.isEmpty())
            return;
        QString reason;
        // A failed start leaves the stored time alone, so a reminder that was due comes back at
        // the next hourly check.
        if (!m_desktop().StartDetached(m_updater.first(), m_updater.mid(1), QString(), &reason)) {
            if (m_log)
                m_log(LanguagePack().Format(kStartFailedText, {m_updater.first(), reason}), true);
            return;
        }
        StoreNow();
    });
}

void TUpdateReminder::WindowsUpdateTimerTimer()
{
    m_timer.stop();
    RememberWindowsUpdate();
}

void TUpdateReminder::RememberWindowsUpdate(const QDateTime& now)
{
    Kivo::Guarded(m_log, "TMainForm.RememberWindowsUpdate", [&] {
        const int interval = m_settings.WindowsUpdateRememberIntervall;
        // An open form also ends the check here, so a second one cannot appear; without an update
        // program the timer stays stopped.
        if (m_form || m_updater.isEmpty() || !IsDue(interval, m_settings.LastWindowsUpdateRememberTime, now)) {
            if (!m_updater.isEmpty())
                m_timer.start();
            return;
        }
        // Window-modal without a loop of its own: the answer arrives as a signal.
        m_form = new TWinUpdateForm(interval, m_settings.LastWindowsUpdateRememberTime, m_window);
        // Deleting the form on close clears the QPointer m_form, which lets a later check open a
        // new one.
        m_form->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_form, &QDialog::finished, this, &TUpdateReminder::Answered);
        m_form->open();
    });
}

void TUpdateReminder::Answered(int result)
{
    Kivo::Guarded(m_log, "TMainForm.RememberWindowsUpdate", [&] {
        if (result == QDialog::Accepted)
            WindowsUpdateActionExecute();
        else
            StoreNow();
    });
    // Outside the guarded body, so the hourly check goes on even when that body threw.
    m_timer.start();
}
