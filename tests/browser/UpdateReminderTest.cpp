// The update reminder: when it is due, what it says, what each answer does,
// and that it stays off without an update program.

#include "RecordingDesktop.h"

#include "browser/settings/XIniClass.h"
#include "browser/systools/UpdateReminder.h"
#include "browser/systools/WinUpdateForm.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Takes the place of the desktop and starts nothing: it notes program and arguments as one list,
// so a test can compare whole command lines, and reports success.
class TStartRecorder : public TRecordingDesktop {
public:
    bool StartDetached(const QString& program, const QStringList& arguments, const QString&, QString*) override
    {
        Started.append(QStringList{program} + arguments);
        return true;
    }
    QList<QStringList> Started;
};

// Written in the reminder's own time format, so that IsDue can read it back.
QString DaysAgo(const QDateTime& now, int days)
{
    return now.addDays(-days).toString(QString::fromLatin1(TUpdateReminder::kTimeFormat));
}

TEST(UpdateReminder, IsDue)
{
    const QDateTime now(QDate(2026, 12, 16), QTime(12, 0));
    struct TCase {
        int Interval;
        QString Last;
        bool Due;
    };
    // Each interval is tried a day before and on its limit: 3 days for 1, 7 for 2, 28 for 5.
    // Interval 0 is never due, while an empty or unreadable time is due at once. A date without a
    // time is read too: 10.12. lies six days back and is not due for interval 3.
    const TCase cases[] = {
        {2, DaysAgo(now, 6), false}, {2, DaysAgo(now, 7), true},  {1, DaysAgo(now, 2), false},
        {1, DaysAgo(now, 3), true},  {5, DaysAgo(now, 27), false}, {5, DaysAgo(now, 28), true},
        {0, DaysAgo(now, 400), false}, {3, QString(), true},      {3, QStringLiteral("31.02.2026 xx"), true},
        {3, QStringLiteral("01.12.2026"), true}, {3, QStringLiteral("10.12.2026"), false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TUpdateReminder::IsDue(c.Interval, c.Last, now), c.Due) << c.Interval << " " << c.Last.toStdString();
}

struct UpdateReminderTest : ::testing::Test {
    TXIniClass Settings;
    TStartRecorder Desktop;
    int Saved = 0;
    // Declared after the settings and the desktop it works with, so it is built after them and
    // destroyed before them.
    TUpdateReminder Reminder{nullptr, Settings, [this]() -> IDesktopServices& { return Desktop; }, nullptr};

    void SetUp() override { Reminder.SaveSettings = [this] { ++Saved; }; }
    void StartWith(const QStringList& installed)
    {
        // Stands in for the search for programs: a path means installed, an empty string means not
        // found.
        Reminder.Start([installed](const QString& program) {
            return installed.contains(program) ? QStringLiteral("/usr/bin/") + program : QString();
        });
    }
};

TEST_F(UpdateReminderTest, DueReminderNamesThePeriodAndLooksForUpdates)
{
    // Both programs are found, and the later check expects gnome-software, so the order of this
    // list does not decide.
    StartWith({QStringLiteral("plasma-discover"), QStringLiteral("gnome-software")});
    ASSERT_TRUE(Reminder.Available());
    EXPECT_TRUE(Reminder.Timer().isActive());
    const QDateTime now = QDateTime::currentDateTime();
    Settings.WindowsUpdateRememberIntervall = 2;
    Settings.LastWindowsUpdateRememberTime = DaysAgo(now, 6);
    Reminder.RememberWindowsUpdate(now);
    EXPECT_EQ(Reminder.Form(), nullptr);

    Settings.LastWindowsUpdateRememberTime = DaysAgo(now, 7);
    Reminder.RememberWindowsUpdate(now);
    ASSERT_NE(Reminder.Form(), nullptr);
    EXPECT_TRUE(Reminder.Form()->ReminderText().contains(QStringLiteral("seit über 1 Woche")))
        << Reminder.Form()->ReminderText().toStdString();
    // Accepting starts the program, stores a new time so that the reminder is no longer due, and
    // saves the settings once.
    Reminder.Form()->accept();
    EXPECT_EQ(Desktop.Started, (QList<QStringList>{{"/usr/bin/gnome-software", "--mode=updates"}}));
    EXPECT_FALSE(TUpdateReminder::IsDue(2, Settings.LastWindowsUpdateRememberTime, now));
    EXPECT_EQ(Saved, 1);
    EXPECT_TRUE(Reminder.Timer().isActive());
}

TEST_F(UpdateReminderTest, NotNowWaitsAFullIntervalAndStartsNothing)
{
    StartWith({QStringLiteral("plasma-discover")});
    Settings.WindowsUpdateRememberIntervall = 1;
    // An unreadable time makes the reminder due at once. Rejecting must replace it with a valid
    // one, or the question would return at the next check.
    Settings.LastWindowsUpdateRememberTime = QStringLiteral("kaputt");
    Reminder.RememberWindowsUpdate();
    ASSERT_NE(Reminder.Form(), nullptr);
    Reminder.Form()->reject();
    EXPECT_TRUE(Desktop.Started.isEmpty());
    EXPECT_FALSE(TUpdateReminder::IsDue(1, Settings.LastWindowsUpdateRememberTime, QDateTime::currentDateTime()));

    // The command starts the program directly, although no reminder is due at this moment.
    Reminder.WindowsUpdateActionExecute();
    EXPECT_EQ(Desktop.Started, (QList<QStringList>{{"/usr/bin/plasma-discover", "--mode", "Update"}}));
}

TEST_F(UpdateReminderTest, NoUpdateProgramNoReminder)
{
    StartWith({});
    EXPECT_FALSE(Reminder.Available());
    EXPECT_FALSE(Reminder.Timer().isActive());
    // Interval 1 without a stored time would be due, so only the lack of an update program keeps
    // the form away.
    Settings.WindowsUpdateRememberIntervall = 1;
    Settings.LastWindowsUpdateRememberTime.clear();
    Reminder.RememberWindowsUpdate();
    EXPECT_EQ(Reminder.Form(), nullptr);
    Reminder.WindowsUpdateActionExecute();
    EXPECT_TRUE(Desktop.Started.isEmpty());
}

}  // namespace
