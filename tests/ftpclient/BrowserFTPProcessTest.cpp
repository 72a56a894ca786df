// The real browser and the real FTP client together: two ftp: addresses with a
// login given to the browser (on its command line, then handed to the running
// one) start a client each, which gets its login over the channel; a page that
// navigates to ftp: addresses by script starts none. The browser relays a save
// of the options and closes the clients when it ends. A window in the test
// process takes part on the same channel.

#include "FTPFormTestSupport.h"
#include "common/FTPReg.h"
#include "common/LocalChannel.h"
#include "common/SettingFiles.h"
#include "support/FtpTestServer.h"
#include "support/HttpServer.h"
#include "support/ProcessWait.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSpinBox>

#include <gtest/gtest.h>


#include <csignal>

namespace {

using namespace KivoTest;

QByteArray ReadProcFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The FTP clients that the browser with that pid started.
QList<qint64> ClientsOf(qint64 browserPid)
{
    QList<qint64> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        const QList<QByteArray> argv = ReadProcFile(pid, "cmdline").split('\0');
        if (argv.size() >= 2 && argv.at(0) == QByteArray(KIVO_FTP_BINARY)
            && argv.at(1) == QByteArray::number(browserPid))
            pids << pid;
    }
    return pids;
}

bool Running(qint64 pid)
{
    const QByteArray stat = ReadProcFile(pid, "stat");
    // Gone, or a zombie waiting for its parent.
    return !stat.isEmpty() && stat.mid(stat.lastIndexOf(')') + 2, 1) != "Z";
}

TEST(BrowserFTPProcessTest, AddressesWithLoginRelayAndClose)
{
    TFtpTestServer ftp;
    ASSERT_TRUE(ftp.Start());
    for (const char* folder : {"pub/a", "pub/b"})
        QDir(ftp.Root()).mkpath(QLatin1String(folder));
    const QString base = QStringLiteral("ftp://user:secret@127.0.0.1:%1/pub/").arg(ftp.Port());
    THttpServer http;
    http.AddPage("/flut", QStringLiteral("Flut"),
                 QStringLiteral("<script>var n = 0; setInterval(function () { location.href = '%1c' + (n++) + '/'; }, 200);"
                                "</script>")
                     .arg(base));
    {
        TSettingFile file(GetFTPRegFileName());
        file.PutString(QStringLiteral("Options"), QStringLiteral("RestoreOpenSites"), QStringLiteral("3"));
        file.PutString(QStringLiteral("FTP"), QStringLiteral("UseInternalFTP"), QStringLiteral("1"));
        file.PutString(QStringLiteral("Logging"), QStringLiteral("SaveLog"), QStringLiteral("1"));
        file.WriteFile();
    }

    QProcess browser;
    browser.setProgram(QStringLiteral(KIVO_BROWSER_BINARY));
    browser.setArguments({QStringLiteral("/NOSPLASH"), base + QStringLiteral("a/")});
    browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    browser.start();
    ASSERT_TRUE(browser.waitForStarted());
    const qint64 browserPid = browser.processId();
    const auto stopBrowser = qScopeGuard([&] {
        if (browser.state() != QProcess::NotRunning) {
            browser.kill();
            browser.waitForFinished();
        }
        for (const qint64 pid : ClientsOf(browserPid))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    });

    // Two clients, each logged in and listing its folder.
    const auto handOver = [&](const QString& address) {
        QProcess second;
        second.start(QStringLiteral(KIVO_BROWSER_BINARY), {QStringLiteral("/NOSPLASH"), address});
        return second.waitForFinished(30000) && second.exitCode() == 0;
    };
    ASSERT_TRUE(WaitUntil([&] { return ftp.ReceivedCommands().contains(QStringLiteral("CWD /pub/a/")); }, 60000));
    ASSERT_TRUE(handOver(base + QStringLiteral("b/")));
    ASSERT_TRUE(WaitUntil([&] {
        const QStringList commands = ftp.ReceivedCommands();
        return commands.count(QStringLiteral("USER user")) == 2 && commands.contains(QStringLiteral("CWD /pub/a/"))
               && commands.contains(QStringLiteral("CWD /pub/b/")) && commands.filter(QStringLiteral("LIST")).size() >= 2;
    }, 15000)) << ftp.ReceivedCommands().join(QLatin1Char(',')).toStdString();
    // A page that sends itself to ftp: addresses every 200 ms starts no client.
    ASSERT_TRUE(handOver(http.Url(QStringLiteral("/flut")).toString()));
    ASSERT_TRUE(http.WaitForRequest("/flut", 30000));
    Pause(2000);
    const QList<qint64> clients = ClientsOf(browserPid);
    ASSERT_EQ(clients.size(), 2);
    for (const qint64 pid : clients) {
        EXPECT_FALSE(ReadProcFile(pid, "cmdline").contains("secret"));
        EXPECT_FALSE(ReadProcFile(pid, "environ").contains("secret"));
    }

    // A window of the test saves its options: both clients reload them, the
    // window hears nothing back.
    auto dialogs = std::make_shared<TScriptedDialogs>();
    auto form = std::make_unique<TFTPForm>(QStringList{QString::number(browserPid)}, dialogs);
    form->show();
    QStringList heard;
    ASSERT_TRUE(WaitUntil([&] {
        auto* channel = form->findChild<Kivo::TLocalChannelConnection*>();
        return channel && channel->IsConnected();
    }, 5000));
    QObject::connect(form->findChild<Kivo::TLocalChannelConnection*>(), &Kivo::TLocalChannelConnection::MessageReceived,
                     form.get(), [&heard](const QString& line) { heard << line; });
    Pause(300);  // its NEW reaches the browser first
    dialogs->Answers.push_back([](QDialog* dialog) {
        dialog->findChild<QCheckBox*>(QStringLiteral("AntiIdleCheckBox"))->setChecked(true);
        dialog->findChild<QSpinBox*>(QStringLiteral("AntiIdleTimeSpinEdit"))->setValue(10);
        return int(QDialog::Accepted);
    });
    QCoro::waitFor(form->OptionenActionExecute());
    ASSERT_TRUE(WaitUntil([&] { return ftp.ReceivedCommands().count(QStringLiteral("NOOP")) >= 2; }, 20000))
        << ftp.ReceivedCommands().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(heard.isEmpty()) << heard.join(QLatin1Char(',')).toStdString();

    // The browser ends: its clients quit their sessions and end, the test's window is told.
    const int quitsBefore = int(ftp.ReceivedCommands().count(QStringLiteral("QUIT")));
    ::kill(static_cast<pid_t>(browserPid), SIGTERM);
    ASSERT_TRUE(WaitForExit(browser, 20000));
    EXPECT_TRUE(WaitUntil([&] { return !Running(clients.at(0)) && !Running(clients.at(1)); }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return ftp.ReceivedCommands().count(QStringLiteral("QUIT")) - quitsBefore >= 2; }, 5000))
        << ftp.ReceivedCommands().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(WaitUntil([&] { return heard.contains(QStringLiteral("CLOSE")); }, 5000));

    // Nor does the browser's log file hold the password.
    const QDir logs(CurrentHome().DataHome() + QStringLiteral("/Larkwood/KivoBrowser"));
    const QStringList files = logs.entryList({QStringLiteral("Log (*).txt")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile log(logs.filePath(files.first()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("ftp://user@127.0.0.1"));
    EXPECT_FALSE(text.contains("secret"));

    WaitUntil([&] { return !form->isVisible(); }, 8000);
}

}  // namespace
