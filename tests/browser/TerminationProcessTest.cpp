// The real programs asked to end (SIGTERM) while another of their windows is
// open: a tool window, a modal dialog or a question. Each ends within seconds,
// and the browser saves its settings on the way out as it does without them;
// so it does when the user closes its main window with a tool window open.

#include "DesktopProcessTest.h"
#include "PreparedSettings.h"

#include "browser/settings/XIniClass.h"
#include "support/ProcessWait.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

namespace {

// A termination request ends a program within this time, whatever is open.
constexpr int kEndMs = 10000;

struct TStep {
    QString Window;  // title pattern of the window that gets the keys
    QStringList Keys;
};

class TerminationProcessTest : public KivoTest::TDesktopProcessTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartDisplay());
        Start(QStringLiteral("openbox"), {});
        Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }

    // The shown window whose title matches, once there; empty after the time.
    QString WaitForWindow(const QString& title, int timeoutMs = 30000)
    {
        QString window;
        KivoTest::WaitUntil(
            [&] {
                window = Visible(title).value(0);
                return !window.isEmpty();
            },
            timeoutMs);
        return window;
    }

    // Sends the keys of each step to its window, then waits for the window
    // that the last step opens.
    ::testing::AssertionResult Open(const QList<TStep>& steps, const QString& title)
    {
        for (const TStep& step : steps) {
            const QString window = WaitForWindow(step.Window);
            if (window.isEmpty())
                return ::testing::AssertionFailure() << "no window " << step.Window.toStdString();
            Keys(window, step.Keys);
        }
        if (WaitForWindow(title).isEmpty())
            return ::testing::AssertionFailure() << "the keys did not open " << title.toStdString();
        return ::testing::AssertionSuccess();
    }

    // SIGTERM, or the keys to the main window; success when the program
    // ended in order within the time.
    ::testing::AssertionResult End(QProcess& program, const QStringList& keysToMain = {})
    {
        QElapsedTimer clock;
        clock.start();
        if (keysToMain.isEmpty())
            ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        else
            Keys(WaitForWindow(QStringLiteral("^Kivo-Browser -- ")), keysToMain);
        if (!KivoTest::WaitForExit(program, kEndMs))
            return ::testing::AssertionFailure() << "still running " << kEndMs << " ms after the request to end";
        std::cout << "[ figure ] request to end to exit " << clock.elapsed() << " ms\n";
        if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
            return ::testing::AssertionFailure() << "exit code " << program.exitCode();
        return ::testing::AssertionSuccess();
    }
};

TEST_F(TerminationProcessTest, TheBrowserEndsAndSavesWhateverWindowIsOpen)
{
    KivoTest::PrepareSettings({{"Version", "Version", TXIniClass::CurrentVersion()},
                               {"Settings", "FirstRun", QStringLiteral("0")},
                               {"Options", "RestoreOpenSites", QStringLiteral("3")},
                               {"Options", "CheckForStandard", QStringLiteral("0")},
                               // The log file is written after the shutdown save; a save that fails is in it.
                               {"Logging", "SaveLog", QStringLiteral("1")}});
    const QString main = QStringLiteral("^Kivo-Browser -- ");
    const QString logFolder = KivoTest::CurrentHome().DataHome() + QStringLiteral("/Larkwood/KivoBrowser");
    const struct {
        const char* Name;
        QList<TStep> Steps;
        QString Title;
        QStringList EndKeys;  // to the main window; none: SIGTERM
    } cases[] = {
        {"the cache viewer's question", {{main, {QStringLiteral("ctrl+alt+c")}}}, QStringLiteral("^Kivo-Browser$"), {}},
        {"the cache viewer",
         {{main, {QStringLiteral("ctrl+alt+c")}}, {QStringLiteral("^Kivo-Browser$"), {QStringLiteral("Return")}}},
         QStringLiteral("^Cache-"), {}},
        {"the link checker",
         {{main, {QStringLiteral("alt+b"), QStringLiteral("f"), QStringLiteral("Up"), QStringLiteral("Return")}}},
         QStringLiteral("^Favoriten überprüfen"), {}},
        {"the options dialog", {{main, {QStringLiteral("ctrl+o")}}}, QStringLiteral("^Optionen$"), {}},
        {"the HTML code window", {{main, {QStringLiteral("ctrl+F9")}}}, QStringLiteral("^Quellcode"), {}},
        // The user closes the main window: the program ends as well.
        {"the cache viewer, the main window closed by the user",
         {{main, {QStringLiteral("ctrl+alt+c")}}, {QStringLiteral("^Kivo-Browser$"), {QStringLiteral("Return")}}},
         QStringLiteral("^Cache-"), {QStringLiteral("alt+F4")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const QString& log : QDir(logFolder).entryList({QStringLiteral("Log (*).txt")}, QDir::Files))
            QFile::remove(logFolder + u'/' + log);
        const int starts = KivoTest::StoredSettings()->NumberOfStarts;
        QProcess& browser = Start(QStringLiteral(KIVO_BROWSER_BINARY), {QStringLiteral("/NOSPLASH")});
        ASSERT_TRUE(Open(c.Steps, c.Title));
        ASSERT_TRUE(End(browser, c.EndKeys));
        EXPECT_EQ(KivoTest::StoredSettings()->NumberOfStarts, starts + 1) << "the settings were not saved";
        const QStringList logs = QDir(logFolder).entryList({QStringLiteral("Log (*).txt")}, QDir::Files);
        ASSERT_EQ(logs.size(), 1) << "the shutdown did not run to its end";
        EXPECT_FALSE(KivoTest::ReadAll(logFolder + u'/' + logs.first()).contains("Exception"));
    }
}

TEST_F(TerminationProcessTest, KivoFTPEndsWhateverDialogIsOpen)
{
    const struct {
        const char* Name;
        QStringList Keys;
        QString Title;
    } cases[] = {
        {"the options", {QStringLiteral("ctrl+o")}, QStringLiteral("^Optionen \\(FTP-Client\\)$")},
        {"the connection manager", {QStringLiteral("ctrl+F3")}, QStringLiteral("^FTP-Verbindungsmanager$")},
        {"the quick connection", {QStringLiteral("ctrl+F2")}, QStringLiteral("^FTP-Schnellverbindung$")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QProcess& client = Start(QStringLiteral(KIVO_FTP_BINARY), {});
        const QString pid = QString::number(client.processId());
        QString window;
        ASSERT_TRUE(KivoTest::WaitUntil(
            [&] {
                window = Visible(QStringLiteral("--pid"), pid).value(0);
                return !window.isEmpty();
            },
            30000))
            << "no window";
        Keys(window, c.Keys);
        ASSERT_FALSE(WaitForWindow(c.Title).isEmpty()) << "the keys did not open " << c.Title.toStdString();
        ASSERT_TRUE(End(client));
    }
}

}  // namespace
