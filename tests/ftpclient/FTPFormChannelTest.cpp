// The FTP client window and the browser's channel: announcing itself, saved
// settings, reloads, closing; in the window and on the real program.

#include "FTPFormTestSupport.h"
#include "FtpTestFiles.h"
#include "common/LocalChannel.h"
#include "ftpclient/FTPListModel.h"
#include "ftpclient/FTPOptionForm.h"
#include "ftpclient/FTPQuickConnectForm.h"
#include "support/FtpTestServer.h"
#include "support/ProcessWait.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

namespace {

using namespace KivoTest;

// The browser's end of the channel, as the test serves it.
class TBrowserEnd {
public:
    explicit TBrowserEnd(qint64 pid) : m_server(QStringLiteral("ftp-%1").arg(pid))
    {
        EXPECT_TRUE(m_server.Listen());
        QObject::connect(&m_server, &Kivo::TLocalChannelServer::MessageReceived, &m_server,
                         [this](Kivo::TLocalChannelConnection* connection, const QString& line) {
                             m_peer = connection;
                             Lines << line;
                         });
    }
    bool Send(const QString& line) { return m_peer && m_peer->Send(line); }
    bool WaitFor(const QString& line, int timeoutMs = 10000)
    {
        return WaitUntil([&] { return Lines.contains(line); }, timeoutMs);
    }

    QStringList Lines;

private:
    Kivo::TLocalChannelServer m_server;
    QPointer<Kivo::TLocalChannelConnection> m_peer;
};

const qint64 TestPid = QCoreApplication::applicationPid();

class FTPFormChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.Start());
        QDir(Server.Root()).mkpath(QStringLiteral("."));
    }
    void TearDown() override
    {
        if (Form && HasFailure())
            for (const QString& line : StatusLines(*Form))
                std::cerr << "status: " << line.toStdString() << "\n";
        if (Form) {
            Form->close();
            WaitUntil([this] { return !Form->isVisible(); }, 8000);
        }
        Form.reset();
    }

    TFtpTestServer Server;
    std::shared_ptr<TScriptedDialogs> Dialogs = std::make_shared<TScriptedDialogs>();
    std::unique_ptr<TFTPForm> Form;
};

TEST_F(FTPFormChannelTest, SavedOptionsAreAnnouncedAndReloadsRebuildTheSites)
{
    TBrowserEnd browser(TestPid);
    PrepareStore({TestSite(QStringLiteral("first"), Server.Port())});
    Form = std::make_unique<TFTPForm>(QStringList{QString::number(TestPid)}, Dialogs);
    Form->resize(800, 500);
    Form->show();
    ASSERT_TRUE(browser.WaitFor(QStringLiteral("NEW %1").arg(TestPid)));
    ASSERT_TRUE(WaitUntil([this] { return Form->SiteActions().size() == 1; }));

    // Options: written back on OK and announced.
    Dialogs->Answers.push_back([](QDialog* dialog) {
        dialog->findChild<QCheckBox*>(QStringLiteral("BigSplitterCheckBox"))->setChecked(true);
        return int(QDialog::Accepted);
    });
    QCoro::waitFor(Form->OptionenActionExecute());
    ASSERT_TRUE(browser.WaitFor(QStringLiteral("SETTINGS_CHANGED %1").arg(TestPid)));
    XFTPReg reread;
    TFTPArray sites;
    ASSERT_TRUE(reread.Load(sites));
    EXPECT_TRUE(reread.BigSplitter);
    EXPECT_EQ(sites.size(), 1);
    EXPECT_EQ(Form->Form()->PaneSplitter->handleWidth(), 4);

    // Another program saved: the combo box and the menu follow, the window stays.
    const QPoint position = Form->pos();
    const QSize size = Form->size();
    PrepareStore({TestSite(QStringLiteral("eins"), Server.Port()), TestSite(QStringLiteral("zwei"), Server.Port())});
    ASSERT_TRUE(browser.Send(QStringLiteral("SETTINGS_CHANGED")));
    ASSERT_TRUE(WaitUntil([this] { return Form->SiteActions().size() == 2; }));
    auto* combo = Form->findChild<QComboBox*>(QStringLiteral("FTPConnectionsComboBox"));
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), QStringLiteral("zwei"));
    const QList<QAction*> menu = Form->Form()->ConnectionsMenu->actions();
    ASSERT_EQ(menu.size(), 4);
    EXPECT_EQ(menu.at(0), Form->Form()->ConnectionManagerAction);
    EXPECT_TRUE(menu.at(1)->isSeparator());
    EXPECT_EQ(menu.at(3)->text(), QStringLiteral("zwei"));
    EXPECT_EQ(Form->pos(), position);
    EXPECT_EQ(Form->size(), size);
}

TEST_F(FTPFormChannelTest, LoginOfAnAddressComesOverTheChannelOnce)
{
    TBrowserEnd browser(TestPid);
    QDir(Server.Root()).mkpath(QStringLiteral("pub"));
    const QStringList arguments{QString::number(TestPid), QStringLiteral("/url127.0.0.1:%1").arg(Server.Port()),
                                QStringLiteral("/root/pub"), QStringLiteral("/login")};
    // User and password: no dialog, the client connects at once.
    Form = std::make_unique<TFTPForm>(arguments, Dialogs);
    Form->show();
    ASSERT_TRUE(browser.WaitFor(QStringLiteral("NEW %1").arg(TestPid)));
    ASSERT_TRUE(browser.Send(QStringLiteral("LOGIN user secre%74")));
    ASSERT_TRUE(WaitUntil([this] { return Form->Engine()->IsConnected() && !Form->ServerBusy(); }));
    EXPECT_TRUE(Dialogs->Asked.isEmpty());
    EXPECT_TRUE(Server.ReceivedCommands().contains(QStringLiteral("USER user")));
    EXPECT_TRUE(Server.ReceivedCommands().contains(QStringLiteral("CWD /pub")));
    EXPECT_TRUE(Form->LoginTaken());
    for (const QString& line : StatusLines(*Form))
        EXPECT_FALSE(line.contains(QStringLiteral("secret")));
    Form->close();
    ASSERT_TRUE(WaitUntil([this] { return !Form->isVisible(); }, 8000));
    Form.reset();

    // A user alone: the dialog opens with it; a second LOGIN line is not taken.
    QString seenUser, seenHost;
    Dialogs->Answers.push_back([&](QDialog* dialog) {
        auto* form = qobject_cast<TFTPQuickConnectForm*>(dialog);
        seenUser = form->User();
        seenHost = form->Host();
        return int(QDialog::Rejected);
    });
    Form = std::make_unique<TFTPForm>(arguments, Dialogs);
    Form->show();
    ASSERT_TRUE(WaitUntil([&] { return browser.Lines.count(QStringLiteral("NEW %1").arg(TestPid)) == 2; }));
    ASSERT_TRUE(browser.Send(QStringLiteral("LOGIN anna ")));
    ASSERT_TRUE(browser.Send(QStringLiteral("LOGIN user secret")));
    ASSERT_TRUE(WaitUntil([this] { return !Dialogs->Asked.isEmpty(); }));
    EXPECT_EQ(seenUser, QStringLiteral("anna"));
    EXPECT_EQ(seenHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Server.ReceivedCommands().filter(QStringLiteral("USER")).size(), 1);
}

TEST_F(FTPFormChannelTest, CloseDuringAThrottledDownload)
{
    TFtpTestServer::TOptions options;
    options.ThrottleBytesPerSecond = 64 * 1024;
    TFtpTestServer slow(options);
    ASSERT_TRUE(slow.Start());
    QDir(slow.Root()).mkpath(QStringLiteral("."));
    PutFile(slow.Root() + QStringLiteral("/big.bin"), RandomBytes(2 * 1024 * 1024));

    TBrowserEnd browser(TestPid);
    PrepareStore({TestSite(QStringLiteral("slow"), slow.Port())});
    Form = std::make_unique<TFTPForm>(QStringList{QString::number(TestPid), QStringLiteral("/c0")}, Dialogs);
    Form->show();
    ASSERT_TRUE(WaitUntil([this] { return Form->Engine()->IsConnected() && !Form->ServerBusy()
                                          && !Form->ServerList()->Captions().isEmpty(); }));
    QTemporaryDir local;
    PutFile(local.filePath(QStringLiteral("big.bin")), "old contents");
    Dialogs->Answers.push_back([](QDialog*) { return 1; });  // overwrite
    auto download = Form->Engine()->CopyFileFromServer({TFileList{QStringLiteral("big.bin"), 2 * 1024 * 1024}},
                                                       local.path());
    ASSERT_TRUE(WaitUntil([&] { return slow.ReceivedCommands().contains(QStringLiteral("RETR big.bin")); }));
    QTest::qWait(300);
    bool finished = false;
    QObject::connect(Form.get(), &TFTPForm::CloseFinished, [&finished] { finished = true; });
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(browser.Send(QStringLiteral("CLOSE")));
    ASSERT_TRUE(WaitUntil([&] { return finished; }, 5000));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(browser.WaitFor(QStringLiteral("CLOSE %1").arg(TestPid)));
    EXPECT_TRUE(WaitUntil([&] { return slow.ReceivedCommands().contains(QStringLiteral("QUIT")); }));
    EXPECT_TRUE(WaitUntil([this] { return !Form->isVisible(); }, 2000));
    EXPECT_EQ(ReadAll(local.filePath(QStringLiteral("big.bin"))), QByteArray("old contents"));
    QCoro::waitFor(std::move(download));
    Form.reset();
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.bin")});
}

TEST_F(FTPFormChannelTest, AKeepAliveUnderWayWhenTheBrowserClosesStillEndsWithQuit)
{
    TBrowserEnd browser(TestPid);
    PutFile(Server.Root() + QStringLiteral("/hello.txt"), "hello");
    PrepareStore({TestSite(QStringLiteral("site"), Server.Port())});
    Form = std::make_unique<TFTPForm>(QStringList{QString::number(TestPid), QStringLiteral("/c0")}, Dialogs);
    Form->show();
    ASSERT_TRUE(WaitUntil([this] { return Form->Engine()->IsConnected() && !Form->ServerBusy()
                                          && !Form->ServerList()->Captions().isEmpty(); }));
    bool finished = false;
    QObject::connect(Form.get(), &TFTPForm::CloseFinished, [&finished] { finished = true; });
    // The close request comes while the NOOP's answer is still on its way.
    auto noop = Form->Engine()->DoNoop();
    ASSERT_TRUE(Form->Engine()->FtpClient()->IsBusy());
    Form->close();
    ASSERT_TRUE(WaitUntil([&] { return finished; }, 5000));
    QCoro::waitFor(std::move(noop));
    EXPECT_TRUE(WaitUntil([this] { return Server.ReceivedCommands().contains(QStringLiteral("QUIT")); }))
        << Server.ReceivedCommands().join(QLatin1Char(',')).toStdString();
}

// --- the program ------------------------------------------------------------------

TEST_F(FTPFormChannelTest, ProgramConnectsListsAndClosesOnRequest)
{
    TBrowserEnd browser(TestPid);
    PutFile(Server.Root() + QStringLiteral("/hello.txt"), "hello");
    PrepareStore({TestSite(QStringLiteral("site"), Server.Port())});
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(KIVO_FTP_BINARY), {QString::number(TestPid), QStringLiteral("/c0")});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString pid = QString::number(program.processId());
    ASSERT_TRUE(browser.WaitFor(QStringLiteral("NEW ") + pid, 20000));
    ASSERT_TRUE(WaitUntil([&] { return Server.ReceivedCommands().contains(QStringLiteral("LIST")); }, 20000));
    EXPECT_TRUE(Server.ReceivedCommands().contains(QStringLiteral("USER user")));
    QTest::qWait(300);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(browser.Send(QStringLiteral("CLOSE")));
    ASSERT_TRUE(WaitForExit(program, 5000));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(browser.Lines.contains(QStringLiteral("CLOSE ") + pid));
    EXPECT_TRUE(Server.ReceivedCommands().contains(QStringLiteral("QUIT")));
}

TEST_F(FTPFormChannelTest, ProgramWithoutArgumentsStaysAloneAndEndsOnSigterm)
{
    PrepareStore({TestSite(QStringLiteral("site"), Server.Port())});
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(KIVO_FTP_BINARY), QStringList{});
    ASSERT_TRUE(program.waitForStarted(10000));
    QTest::qWait(2000);
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_TRUE(Server.ReceivedCommands().isEmpty());
    EXPECT_TRUE(QDir(Kivo::LocalChannelFolder()).entryList(QDir::System | QDir::Files).filter(QStringLiteral("ftp-")).isEmpty());
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(WaitForExit(program, 5000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
