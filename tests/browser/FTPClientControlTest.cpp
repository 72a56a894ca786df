// The browser's FTP clients in the main window: what an address or a command
// starts (recorded at the start call), and the channel with real sockets
// standing in for the client processes.

#include "PreparedSettings.h"
#include "ScriptedDialogs.h"

#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/FakeWebView.h"
#include "browser/shell/ActionRegistry.h"
#include "browser/shell/AddressBar.h"
#include "browser/shell/FTPClientControl.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/StatusLog.h"
#include "common/FTPReg.h"
#include "common/LocalChannel.h"
#include "common/ManagerForm.h"
#include "support/EventWait.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using KivoTest::WaitUntil;

const QString kPid = QString::number(QCoreApplication::applicationPid());

TEST(FTPClientControlURL, ArgumentsAndLogin)
{
    struct TCase {
        const char* Address;
        QStringList Arguments;  // empty: nothing starts
        const char* User;
        const char* Password;
    };
    const TCase cases[] = {
        {"ftp://ftphost/pub/linux/", {"/urlftphost", "/root/pub/linux/"}, "", ""},
        {"ftp://ftphost", {"/urlftphost", "/root/"}, "", ""},
        {"FTP://Host:2121/a%20b/", {"/urlhost:2121", "/root/a b/"}, "", ""},
        {"ftp://u:p%40ss@h/x", {"/urlh", "/root/x", "/login"}, "u", "p@ss"},
        {"ftp://[::1]/", {"/url[::1]", "/root/"}, "", ""},
        {"ftp.example.org/pub", {"/urlftp.example.org", "/root/pub"}, "", ""},
        // A blank in the folder stays in its one argument: no option slips in.
        {"ftp://h/x /c3", {"/urlh", "/root/x /c3"}, "", ""},
        // A later "ftp://" in the address is not where the address starts.
        {"ftp.example.org/?from=ftp://x", {"/urlftp.example.org", "/root/"}, "", ""},
        // ftps: addresses ask for implicit TLS.
        {"ftps://u:p@h:2990/x", {"/urlh:2990", "/root/x", "/ftps", "/login"}, "u", "p"},
        {"FTPS:host/dir", {"/urlhost", "/root/dir", "/ftps"}, "", ""},
        {"  ", {}, "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Address);
        const auto launch = TFTPClientControl::LaunchForURL(QString::fromUtf8(c.Address));
        if (c.Arguments.isEmpty()) {
            EXPECT_FALSE(launch);
            continue;
        }
        ASSERT_TRUE(launch);
        EXPECT_EQ(launch->Arguments, c.Arguments);
        EXPECT_EQ(launch->HasLogin, *c.User != 0);
        EXPECT_EQ(launch->User, QString::fromUtf8(c.User));
        EXPECT_EQ(launch->Password, QString::fromUtf8(c.Password));
    }
    EXPECT_EQ(TFTPClientControl::AddressForLog(QStringLiteral("ftp://u:p%40ss@h/x")), QStringLiteral("ftp://u@h/x"));
}

TEST(FTPClientControlCaption, CloseAllFollowsTheCount)
{
    EXPECT_EQ(TFTPClientControl::CloseAllCaption(0), QStringLiteral("Alle FTP-Clients schließen"));
    EXPECT_EQ(TFTPClientControl::CloseAllCaption(1), QStringLiteral("Alle FTP-Clients schließen (Ein Client geöffnet)"));
    EXPECT_EQ(TFTPClientControl::CloseAllCaption(3), QStringLiteral("Alle FTP-Clients schließen (3 Clients geöffnet)"));
}

// One client as the channel sees it: a real socket to the browser's server.
class TClientEnd {
public:
    TClientEnd()
    {
        QObject::connect(&Channel, &Kivo::TLocalChannelConnection::MessageReceived, &Channel,
                         [this](const QString& line) { Lines << line; });
        Channel.ConnectTo(QStringLiteral("ftp-") + kPid);
        EXPECT_TRUE(WaitUntil([this] { return Channel.IsConnected(); }, 5000));
    }
    bool WaitFor(const QString& line, int timeoutMs = 5000)
    {
        return WaitUntil([&] { return Lines.contains(line); }, timeoutMs);
    }

    Kivo::TLocalChannelConnection Channel;
    QStringList Lines;
};

struct TStart {
    QString Program;
    QStringList Arguments;
    QString Folder;
};

class FTPClientControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile program(Folder.filePath(QStringLiteral("KivoFTP")));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\nexit 0\n");
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void Start(const QString& program, const TFTPArray& sites = {})
    {
        XFTPReg store;
        TFTPArray saved = sites;
        ASSERT_TRUE(store.Save(saved));
        KivoTest::PrepareSettings({{"FTP", "UseInternalFTP", QStringLiteral("1")}});
        Form = std::make_unique<TMainForm>(Factory, Dialogs);
        Control().SetProgram(program);
        Control().Starter = [this](const QString& program, const QStringList& arguments, const QString& folder,
                                   qint64* pid) {
            Starts.append({program, arguments, folder});
            *pid = StartedPid;
            return StartWorks;
        };
        Form->show();
        Control().EnsureListening();
        Control().LoadSites();
    }

    TFTPClientControl& Control() { return Form->FTPClientControl(); }
    QString Program() const { return Folder.filePath(QStringLiteral("KivoFTP")); }
    QStringList LastArguments() const { return Starts.isEmpty() ? QStringList() : Starts.last().Arguments; }

    static TFTPInformation Site(const QString& name)
    {
        TFTPInformation site;
        site.Name = name;
        site.Host = QStringLiteral("127.0.0.1");
        site.User = QStringLiteral("user");
        site.Port = 21;
        site.RootDir = QStringLiteral("/");
        return site;
    }

    QStringList MenuTexts() const
    {
        QStringList texts;
        for (const QAction* action : Form->findChild<QMenu*>(QStringLiteral("FTPMenu"))->actions())
            texts << action->text();
        return texts;
    }

    QTemporaryDir Folder;
    TFakeWebViewFactory Factory;
    TScriptedDialogs Dialogs;
    std::unique_ptr<TMainForm> Form;
    QList<TStart> Starts;
    qint64 StartedPid = 4242;
    bool StartWorks = true;
};

TEST_F(FTPClientControlTest, CommandsStartTheProgramWithTheirArguments)
{
    Start(Program(), {Site(QStringLiteral("eins")), Site(QStringLiteral("Z&wei"))});
    Form->Action(QStringLiteral("CreateNewFTPClientAction"))->trigger();
    EXPECT_EQ(LastArguments(), QStringList{kPid});
    Form->Action(QStringLiteral("FTPQuickConnectAction"))->trigger();
    EXPECT_EQ(LastArguments(), (QStringList{kPid, QStringLiteral("/c65535")}));

    // The menu: its nine fixed entries (five commands and four separators), then one entry per site.
    const QStringList texts = MenuTexts();
    ASSERT_EQ(texts.size(), 11);
    EXPECT_EQ(texts.at(0), QStringLiteral("Internen FTP-Client aktivieren"));
    EXPECT_EQ(texts.at(2), QStringLiteral("Neuer FTP-Client"));
    EXPECT_EQ(texts.at(10), QStringLiteral("Z&&wei"));
    QAction* second = Control().SiteActions().at(1);
    EXPECT_EQ(second->property(TActionRegistry::CategoryProperty).toString(), QStringLiteral("FTPSite"));
    EXPECT_EQ(second->toolTip(), QStringLiteral("Z&wei"));
    second->trigger();
    EXPECT_EQ(LastArguments(), (QStringList{kPid, QStringLiteral("/c1")}));

    Form->OpenFTPperURL(QStringLiteral("ftp://u:geheim@ftphost/pub/"));
    EXPECT_EQ(LastArguments(), (QStringList{kPid, QStringLiteral("/urlftphost"), QStringLiteral("/root/pub/"),
                                            QStringLiteral("/login")}));
    for (const TStart& start : Starts) {
        EXPECT_EQ(start.Program, Program());
        EXPECT_EQ(start.Folder, QCoreApplication::applicationDirPath());
        EXPECT_FALSE(start.Arguments.join(QLatin1Char(' ')).contains(QStringLiteral("geheim")));
    }
    EXPECT_FALSE(Form->StatusLog().Lines().join(QLatin1Char('\n')).contains(QStringLiteral("geheim")));
    EXPECT_EQ(Starts.size(), 4);

    // A start that fails says so in the log.
    StartWorks = false;
    Form->Action(QStringLiteral("CreateNewFTPClientAction"))->trigger();
    EXPECT_TRUE(Form->StatusLog().Lines().first().contains(
        QStringLiteral("Der FTP-Client konnte nicht gestartet werden: ") + Program()));
}

TEST_F(FTPClientControlTest, SiteNamesFromTheAddressBar)
{
    Start(Program(), {Site(QStringLiteral("andere")), Site(QStringLiteral("mysite"))});
    EXPECT_EQ(Form->FTPNameExists(QStringLiteral("MySite")), 1);
    EXPECT_EQ(Form->FTPNameExists(QStringLiteral("keine")), -1);

    Form->AddressBar().SetText(QStringLiteral("FTP MySite"));
    Form->Action(QStringLiteral("StartToBrowseAction"))->trigger();
    EXPECT_EQ(LastArguments(), (QStringList{kPid, QStringLiteral("/c1")}));

    // No such site: the text is handed on as typed.
    Form->AddressBar().SetText(QStringLiteral("FTP keine"));
    Form->Action(QStringLiteral("StartToBrowseAction"))->trigger();
    EXPECT_EQ(Starts.size(), 1);
}

TEST_F(FTPClientControlTest, ClientsOnTheChannel)
{
    Start(Program(), {Site(QStringLiteral("eins"))});
    QAction* closeAll = Form->Action(QStringLiteral("CloseAllFTPClientsAction"));
    EXPECT_FALSE(closeAll->isEnabled());

    TClientEnd a, b, c;
    for (TClientEnd* client : {&a, &b, &c})
        ASSERT_TRUE(client->Channel.Send(QStringLiteral("NEW ") + kPid));
    ASSERT_TRUE(WaitUntil([this] { return Control().FTPClients().size() == 3; }, 5000));
    EXPECT_TRUE(closeAll->isEnabled());
    EXPECT_EQ(closeAll->text(), QStringLiteral("Alle FTP-Clients schließen (3 Clients geöffnet)"));

    // A save by one client reaches the others, never itself.
    XFTPReg store;
    TFTPArray sites{Site(QStringLiteral("eins")), Site(QStringLiteral("neu"))};
    store.Save(sites);
    ASSERT_TRUE(a.Channel.Send(QStringLiteral("SETTINGS_CHANGED ") + kPid));
    ASSERT_TRUE(b.WaitFor(QStringLiteral("SETTINGS_CHANGED")));
    ASSERT_TRUE(c.WaitFor(QStringLiteral("SETTINGS_CHANGED")));
    KivoTest::Pause(100);
    EXPECT_TRUE(a.Lines.isEmpty());
    EXPECT_EQ(Control().SiteActions().size(), 2);

    // A dropped connection and a CLOSE line count alike.
    c.Channel.Close();
    ASSERT_TRUE(WaitUntil([this] { return Control().FTPClients().size() == 2; }, 5000));
    ASSERT_TRUE(b.Channel.Send(QStringLiteral("CLOSE ") + kPid));
    ASSERT_TRUE(WaitUntil([this] { return Control().FTPClients().size() == 1; }, 5000));
    EXPECT_EQ(closeAll->text(), QStringLiteral("Alle FTP-Clients schließen (Ein Client geöffnet)"));

    ASSERT_TRUE(b.Channel.Send(QStringLiteral("NEW ") + kPid));
    ASSERT_TRUE(WaitUntil([this] { return Control().FTPClients().size() == 2; }, 5000));
    closeAll->trigger();
    EXPECT_TRUE(Control().FTPClients().isEmpty());
    EXPECT_FALSE(closeAll->isEnabled());
    EXPECT_EQ(closeAll->text(), QStringLiteral("Alle FTP-Clients schließen"));
    EXPECT_TRUE(a.WaitFor(QStringLiteral("CLOSE")));
    EXPECT_TRUE(b.WaitFor(QStringLiteral("CLOSE")));
    EXPECT_FALSE(c.Lines.contains(QStringLiteral("CLOSE")));

    // While the window closes, saves are no longer relayed.
    ASSERT_TRUE(a.Channel.Send(QStringLiteral("NEW ") + kPid));
    ASSERT_TRUE(b.Channel.Send(QStringLiteral("NEW ") + kPid));
    ASSERT_TRUE(WaitUntil([this] { return Control().FTPClients().size() == 2; }, 5000));
    Form->Closing = true;
    const int heard = int(b.Lines.count(QStringLiteral("SETTINGS_CHANGED")));
    ASSERT_TRUE(a.Channel.Send(QStringLiteral("SETTINGS_CHANGED ") + kPid));
    KivoTest::Pause(200);
    EXPECT_EQ(b.Lines.count(QStringLiteral("SETTINGS_CHANGED")), heard);
}

TEST_F(FTPClientControlTest, ManagerOkRebuildsTheMenuAndTellsTheClients)
{
    Start(Program(), {Site(QStringLiteral("eins")), Site(QStringLiteral("zwei"))});
    TClientEnd client;
    ASSERT_TRUE(client.Channel.Send(QStringLiteral("NEW ") + kPid));
    ASSERT_TRUE(WaitUntil([this] { return Control().FTPClients().size() == 1; }, 5000));

    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<TManagerForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->SetConfirmFunction([](QWidget*, const QString&) { return true; });
        form->findChild<QPushButton*>(QStringLiteral("DelBtn"))->click();  // "eins"
        form->accept();
    });
    QTimer::singleShot(5000, [] {
        if (auto* form = qobject_cast<TManagerForm*>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "the dialog stayed open";
            form->reject();
        }
    });
    Form->Action(QStringLiteral("FTPConnectionManagerAction"))->trigger();

    ASSERT_EQ(Control().SiteActions().size(), 1);
    EXPECT_EQ(Control().SiteActions().at(0)->text(), QStringLiteral("zwei"));
    Control().SiteActions().at(0)->trigger();
    EXPECT_EQ(LastArguments(), (QStringList{kPid, QStringLiteral("/c0")}));
    EXPECT_TRUE(client.WaitFor(QStringLiteral("SETTINGS_CHANGED")));
}

TEST_F(FTPClientControlTest, LoginGoesOnlyToTheStartedProcess)
{
    // A process that is not the test claims the pid the browser started.
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(other.waitForStarted());
    StartedPid = other.processId();
    Start(Program());
    Form->OpenFTPperURL(QStringLiteral("ftp://u:p%40ss@h/x"));
    TClientEnd claimer;
    ASSERT_TRUE(claimer.Channel.Send(QStringLiteral("NEW %1").arg(StartedPid)));
    ASSERT_TRUE(WaitUntil([this] { return Control().FTPClients().size() == 1; }, 5000));
    KivoTest::Pause(200);
    EXPECT_TRUE(claimer.Lines.isEmpty());
    other.kill();
    other.waitForFinished();

    // The started process itself (here: the test) gets it, once.
    StartedPid = QCoreApplication::applicationPid();
    Form->OpenFTPperURL(QStringLiteral("ftp://u:p%40ss@h/x"));
    TClientEnd started;
    ASSERT_TRUE(started.Channel.Send(QStringLiteral("NEW ") + kPid));
    ASSERT_TRUE(started.WaitFor(QStringLiteral("LOGIN u p%40ss")));
    TClientEnd again;
    ASSERT_TRUE(again.Channel.Send(QStringLiteral("NEW ") + kPid));
    ASSERT_TRUE(WaitUntil([this] { return Control().FTPClients().size() == 3; }, 5000));
    KivoTest::Pause(200);
    EXPECT_TRUE(again.Lines.isEmpty());
    EXPECT_EQ(started.Lines, QStringList{QStringLiteral("LOGIN u p%40ss")});

    // A login nobody claims in time is forgotten.
    Control().LoginKeepMs = 100;
    Form->OpenFTPperURL(QStringLiteral("ftp://u:p%40ss@h/x"));
    KivoTest::Pause(300);
    TClientEnd late;
    ASSERT_TRUE(late.Channel.Send(QStringLiteral("NEW ") + kPid));
    ASSERT_TRUE(WaitUntil([this] { return Control().FTPClients().size() == 4; }, 5000));
    KivoTest::Pause(200);
    EXPECT_TRUE(late.Lines.isEmpty());
}

TEST_F(FTPClientControlTest, MissingProgramDisablesTheCommands)
{
    Start(Folder.filePath(QStringLiteral("fehlt")), {Site(QStringLiteral("eins"))});
    for (const char* name : {"CreateNewFTPClientAction", "FTPQuickConnectAction", "CloseAllFTPClientsAction",
                             "FTPConnectionManagerAction", "UseInternalFTPAction"})
        EXPECT_FALSE(Form->Action(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_FALSE(Form->Settings().UseInternalFTP);
    EXPECT_FALSE(Form->Action(QStringLiteral("UseInternalFTPAction"))->isChecked());
    EXPECT_TRUE(Control().SiteActions().isEmpty());
    EXPECT_EQ(MenuTexts().size(), 9);
    // Found by name all the same: the address is not navigated.
    EXPECT_TRUE(Form->OpenFTPperName(QStringLiteral("EINS")));
    EXPECT_TRUE(Starts.isEmpty());
}

// A picture of the FTP menu with its site entries and two clients open,
// written to KIVO_SCREENSHOTS (or a temporary folder); run under xvfb-run with
// QT_QPA_PLATFORM=xcb for the real look.
TEST_F(FTPClientControlTest, MenuPicture)
{
    QTemporaryDir temporary;
    const QString folder = qEnvironmentVariableIsSet("KIVO_SCREENSHOTS") ? qEnvironmentVariable("KIVO_SCREENSHOTS")
                                                                          : temporary.path();
    QDir().mkpath(folder);
    Start(Program(), {Site(QStringLiteral("Debian-Spiegel")), Site(QStringLiteral("Firmen-Server")),
                      Site(QStringLiteral("Meier & Söhne"))});
    Form->resize(1000, 600);
    TClientEnd one, two;
    ASSERT_TRUE(one.Channel.Send(QStringLiteral("NEW ") + kPid));
    ASSERT_TRUE(two.Channel.Send(QStringLiteral("NEW ") + kPid));
    ASSERT_TRUE(WaitUntil([this] { return Control().FTPClients().size() == 2; }, 5000));
    auto* menu = Form->findChild<QMenu*>(QStringLiteral("FTPMenu"));
    menu->popup(Form->mapToGlobal(QPoint(10, 30)));
    KivoTest::Pause(300);
    const QPixmap picture = menu->grab();
    EXPECT_GT(picture.height(), 100);
    EXPECT_TRUE(picture.save(QDir(folder).filePath(QStringLiteral("ftp-menu.png"))));
    EXPECT_TRUE(Form->grab().save(QDir(folder).filePath(QStringLiteral("ftp-window.png"))));
    menu->close();
}

}  // namespace
