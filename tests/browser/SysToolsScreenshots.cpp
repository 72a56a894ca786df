// Pictures of the system tool windows for a look by eye (not a test):
//   systools_screenshots <folder>
// Writes trace.png (a trace of 127.0.0.1), netsend-ready.png,
// netsend-no-smbclient.png, tools.png, reminder.png, about-general.png,
// about-network.png, httrack-general.png and httrack-options.png. Run under xvfb-run for real fonts and frames.

#include "ScriptedDialogs.h"

#include "browser/settings/XIniClass.h"
#include "browser/systools/AboutForm.h"
#include "browser/systools/HTTrackForm.h"
#include "browser/systools/NetSendForm.h"
#include "browser/systools/SystemFacts.h"
#include "browser/systools/ToolForm.h"
#include "browser/systools/TraceForm.h"
#include "browser/systools/TraceRoute.h"
#include "browser/systools/WinUpdateForm.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

namespace {

bool Save(QWidget& window, const QString& folder, const char* name)
{
    window.show();
    QTest::qWait(300);
    const bool ok = window.grab().save(QDir(folder).filePath(QString::fromLatin1(name)));
    std::printf("%s %s\n", name, ok ? "written" : "FAILED");
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: systools_screenshots <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    bool ok = true;
    TScriptedDialogs dialogs;

    TTraceForm trace(dialogs);
    trace.findChild<QLineEdit*>(QStringLiteral("IPEdit"))->setText(QStringLiteral("127.0.0.1"));
    trace.StartBtnClick();
    ok &= QTest::qWaitFor([&] { return !trace.Engine().Running() && trace.Engine().PendingNames() == 0; }, 10000);
    ok &= Save(trace, folder, "trace.png");

    TNetSendForm send;
    send.SetMessage(QStringLiteral("192.168.0.10"), QStringLiteral("192.168.0.2"),
                    QStringLiteral("Hallo, die Besprechung beginnt um 10 Uhr."));
    ok &= Save(send, folder, "netsend-ready.png");
    send.SetProgram(QString());
    ok &= Save(send, folder, "netsend-no-smbclient.png");

    TXIniClass settings;
    settings.ToolsNames = {QStringLiteral("Rechner"), QStringLiteral("Terminal")};
    settings.ToolsFileNames = {QStringLiteral("/usr/bin/gnome-calculator"), QStringLiteral("/usr/bin/xterm")};
    settings.ToolsParameters = {QString(), QStringLiteral("-fa Monospace")};
    TToolForm tools(settings, dialogs, {}, {});
    ok &= Save(tools, folder, "tools.png");

    TWinUpdateForm reminder(2, QStringLiteral("01.12.2026 10:00:00"));
    ok &= Save(reminder, folder, "reminder.png");

    TAboutForm::TFacts facts;
    facts.StartTickMs = SystemFacts::MonotonicMs() - 3723000;
    facts.Version = QStringLiteral("1.0.0");
    facts.NumberOfStarts = 42;
    facts.SessionPages = 7;
    TAboutForm about(facts);
    ok &= Save(about, folder, "about-general.png");
    about.findChild<QTabWidget*>(QStringLiteral("PageControl"))->setCurrentIndex(1);
    ok &= Save(about, folder, "about-network.png");

    THTTrackForm httrack(dialogs);
    httrack.SetPage(QStringLiteral("/home/anna/Webseiten/"), {QStringLiteral("Heise"), QStringLiteral("kivo")},
                    QStringLiteral("Kivo-Browser -- Startseite"), QStringLiteral("https://kivo.example/start.html"));
    ok &= Save(httrack, folder, "httrack-general.png");
    httrack.findChild<QTabWidget*>(QStringLiteral("PageControl"))->setCurrentIndex(1);
    ok &= Save(httrack, folder, "httrack-options.png");
    return ok ? 0 : 1;
}
