// The real program on its own X server with a window manager (openbox) and a
// notification area (trayer): minimized with "UseNotify" it goes into the tray;
// the hot key Ctrl+Alt+F8 ("HotKey" 7) and a click on the tray icon bring it
// back, Ctrl+Alt+F9 does not. In a fresh home the first-run dialog comes once,
// after the main window, and its answer is stored.

#include "DesktopProcessTest.h"
#include "PreparedSettings.h"

#include "browser/settings/XIniClass.h"
#include "support/ProcessWait.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using TrayProcessTest = KivoTest::TDesktopProcessTest;

TEST_F(TrayProcessTest, HotKeyAndTrayIconBringTheWindowBack)
{
    // A returning user: no first-run dialog among the program's windows.
    KivoTest::PrepareSettings({{"Version", "Version", TXIniClass::CurrentVersion()},
                               {"Settings", "FirstRun", QStringLiteral("0")},
                               {"Options", "UseNotify", QStringLiteral("1")},
                               {"Options", "HotKeyEnabled", QStringLiteral("1")},
                               {"Options", "HotKey", QStringLiteral("7")},
                               {"Options", "RestoreOpenSites", QStringLiteral("3")},
                               // No default browser question over the window.
                               {"Options", "CheckForStandard", QStringLiteral("0")}});
    ASSERT_NO_FATAL_FAILURE(StartDisplay());
    // Xorg's keyboard map keeps Ctrl+Alt+F1 … F12 for switching consoles, and
    // the server then never reports those keys; this desktop gives them to the
    // programs, as desktops without console switching do.
    Run(QStringLiteral("setxkbmap"), {QStringLiteral("-option"), QStringLiteral("srvrkeys:none")});
    Start(QStringLiteral("openbox"), {});
    Start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                     QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                     QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"),
                                     QStringLiteral("24"), QStringLiteral("--SetDockType"), QStringLiteral("true"),
                                     QStringLiteral("--SetPartialStrut"), QStringLiteral("true")});

    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess& browser = Start(QStringLiteral(KIVO_BROWSER_BINARY), {QStringLiteral("/NOSPLASH")});
    ASSERT_TRUE(KivoTest::WaitUntil([&] { return MainWindowVisible(); }, 60000)) << "no main window";
    const QString window = Visible(QStringLiteral("^Kivo-Browser -- ")).first();
    // The tray icon is a small window of the program's own class inside the tray.
    QString icon;
    ASSERT_TRUE(KivoTest::WaitUntil(
        [&] {
            QStringList windows = Visible(QStringLiteral("--classname"), QStringLiteral("^KivoBrowser$"));
            windows.removeAll(window);
            icon = windows.value(0);
            return !icon.isEmpty();
        },
        30000))
        << "no tray icon";

    Run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), window});
    ASSERT_TRUE(KivoTest::WaitUntil([&] { return !MainWindowVisible(); }, 10000)) << "minimizing left the window shown";

    Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+F9")});
    KivoTest::Pause(1500);
    EXPECT_FALSE(MainWindowVisible()) << "a key other than the hot key brought the window back";

    Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+F8")});
    EXPECT_TRUE(KivoTest::WaitUntil([&] { return MainWindowVisible(); }, 10000)) << "the hot key did not bring it back";

    Run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), window});
    ASSERT_TRUE(KivoTest::WaitUntil([&] { return !MainWindowVisible(); }, 10000));
    Run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("5"),
                                    QStringLiteral("5"), QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(KivoTest::WaitUntil([&] { return MainWindowVisible(); }, 10000)) << "the tray click did not bring it back";

    ::kill(static_cast<pid_t>(browser.processId()), SIGTERM);
    EXPECT_TRUE(KivoTest::WaitForExit(browser, 15000));
}

TEST_F(TrayProcessTest, FirstRunDialogComesOnceAfterTheMainWindow)
{
    // A fresh home; only the start page is kept on this machine, and the
    // default browser question stays away from this dialog's test.
    KivoTest::PrepareSettings({{"Options", "RestoreOpenSites", QStringLiteral("3")},
                               {"Options", "CheckForStandard", QStringLiteral("0")}});
    ASSERT_NO_FATAL_FAILURE(StartDisplay());
    Start(QStringLiteral("openbox"), {});
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const QString dialogTitle = QStringLiteral("^Erster Start von Kivo-Browser$");

    QProcess* browser = &Start(QStringLiteral(KIVO_BROWSER_BINARY), {QStringLiteral("/NOSPLASH")});
    bool dialogBeforeWindow = false;
    ASSERT_TRUE(KivoTest::WaitUntil(
        [&] {
            dialogBeforeWindow = dialogBeforeWindow || !Visible(dialogTitle).isEmpty();
            return MainWindowVisible();
        },
        60000))
        << "no main window";
    EXPECT_FALSE(dialogBeforeWindow);
    ASSERT_TRUE(KivoTest::WaitUntil([&] { return !Visible(dialogTitle).isEmpty(); }, 30000)) << "no first-run dialog";
    EXPECT_EQ(Visible(dialogTitle).size(), 1);
    // "&OK" with the boxes as they come: script error windows off, the side panel sliding.
    const QString dialog = Visible(dialogTitle).first();
    Run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), dialog});
    Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(KivoTest::WaitUntil([&] { return Visible(dialogTitle).isEmpty(); }, 10000)) << "the dialog stayed";
    ::kill(static_cast<pid_t>(browser->processId()), SIGTERM);
    ASSERT_TRUE(KivoTest::WaitForExit(*browser, 20000));
    {
        const auto stored = KivoTest::StoredSettings();
        EXPECT_FALSE(stored->FirstRun);
        EXPECT_TRUE(stored->DisableScriptErrorWins);
        EXPECT_FALSE(stored->ShowSideChannel);
    }

    browser = &Start(QStringLiteral(KIVO_BROWSER_BINARY), {QStringLiteral("/NOSPLASH")});
    ASSERT_TRUE(KivoTest::WaitUntil([&] { return MainWindowVisible(); }, 60000)) << "no main window";
    EXPECT_FALSE(KivoTest::WaitUntil([&] { return !Visible(dialogTitle).isEmpty(); }, 5000))
        << "the first-run dialog came again";
    ::kill(static_cast<pid_t>(browser->processId()), SIGTERM);
    ASSERT_TRUE(KivoTest::WaitForExit(*browser, 20000));
    EXPECT_FALSE(KivoTest::StoredSettings()->FirstRun);
}

}  // namespace
