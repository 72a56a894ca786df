// The FTP client window against pyftpdlib: command line, connecting, the
// server views, server commands, the status list, progress, sounds and the
// keep-alive.

#include "FTPFormTestSupport.h"
#include "ftpclient/AboutForm.h"
#include "ftpclient/AttribForm.h"
#include "ftpclient/FTPAskForm.h"
#include "ftpclient/FTPCommandLine.h"
#include "ftpclient/FTPListModel.h"
#include "common/ManagerForm.h"
#include "ftpclient/FTPQuickConnectForm.h"
#include "ftpclient/TransferText.h"
#include "support/FtpTestServer.h"
#include "FtpTestFiles.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <iostream>

#include <sys/stat.h>

namespace {

using namespace KivoTest;

constexpr qint64 GiB = qint64(1024) * 1024 * 1024;

void WriteFile(const QString& path, qint64 size, char fill = 'x')
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, fill));
}

// An input box answered with the text.
std::function<int(QDialog*)> Typed(const QString& text)
{
    return [text](QDialog* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        EXPECT_NE(input, nullptr);
        if (input)
            input->setTextValue(text);
        dialog->done(QDialog::Accepted);
        return int(QDialog::Accepted);
    };
}

QStringList ServerNames(const TFTPForm& form)
{
    return form.ServerList()->Captions();
}

// --- the command line -------------------------------------------------------

struct TCommandLineCase {
    const char* Name;
    QStringList Arguments;
    qint64 Pid;
    int SiteIndex;
    QString Url;
    int Port;
    QString Root;
    int Errors;
};

TEST(FTPCommandLine, ParsesEachForm)
{
    const TCommandLineCase cases[] = {
        {"none", {}, 0, -1, {}, 0, "/", 0},
        {"pid only", {"1234"}, 1234, -1, {}, 0, "/", 0},
        {"quick connect", {"1234", "/c65535"}, 1234, 65535, {}, 0, "/", 0},
        {"site", {"1234", "/c3"}, 1234, 3, {}, 0, "/", 0},
        {"address and folder with a blank", {"1234", "/urlftphost", "/root/my files/pub"}, 1234, -1, "ftphost", 0,
         "/my files/pub", 0},
        {"host and port", {"1234", "/urlftphost:2121", "/root/"}, 1234, -1, "ftphost", 2121, "/", 0},
        {"host holding /c", {"1234", "/urlhost/c7", "/root/pub"}, 1234, -1, "host/c7", 0, "/pub", 0},
        {"not a pid", {"abc", "/c0"}, 0, -1, {}, 0, "/", 2},
        {"index not a number", {"1234", "/cx"}, 0, -1, {}, 0, "/", 2},
        {"something before the option", {"1234", "other", "/c2"}, 1234, 2, {}, 0, "/", 0},
        {"address from the desktop", {"ftp://anna:secret@ftp.host:2121/pub/my%20files"}, 0, -1, "ftp.host", 2121,
         "/pub/my files", 0},
        {"address of a v6 host", {"FTP://[::1]"}, 0, -1, "::1", 0, "/", 0},
        {"address without a host", {"ftp:///pub"}, 0, -1, {}, 0, "/", 1},
    };
    for (const TCommandLineCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TFTPCommandLine line = TFTPCommandLine::Parse(c.Arguments);
        EXPECT_EQ(line.BrowserPid, c.Pid);
        EXPECT_EQ(line.StartSiteIndex, c.SiteIndex);
        EXPECT_EQ(line.StartURL, c.Url);
        EXPECT_EQ(line.StartPort, c.Port);
        EXPECT_EQ(line.StartRoot, c.Root);
        EXPECT_EQ(line.Errors.size(), c.Errors);
    }
}

TEST(FTPCommandLine, LoginFlagAndHostField)
{
    EXPECT_TRUE(TFTPCommandLine::Parse({"1234", "/urlh", "/root/x", "/login"}).WaitForLogin);
    EXPECT_FALSE(TFTPCommandLine::Parse({"1234", "/urlh", "/root/x"}).WaitForLogin);
    EXPECT_FALSE(TFTPCommandLine::Parse({"abc", "/login"}).WaitForLogin);
    // An ftps: address from the browser, or alone from the desktop.
    EXPECT_TRUE(TFTPCommandLine::Parse({"1234", "/urlh", "/root/x", "/ftps", "/login"}).ImplicitTls);
    EXPECT_FALSE(TFTPCommandLine::Parse({"1234", "/urlh", "/root/x", "/login"}).ImplicitTls);
    EXPECT_TRUE(TFTPCommandLine::Parse({"ftps://h/"}).ImplicitTls);
    EXPECT_EQ(TFTPCommandLine::Parse({"ftp://anna:secret@h/"}).StartUser, QStringLiteral("anna"));

    struct TCase {
        const char* Text;
        const char* Host;
        int Port;
        const char* User;      // nullptr: none given
        const char* Password;  // nullptr: none given
    };
    const TCase cases[] = {
        {"ftphost", "ftphost", 0, nullptr, nullptr},
        {"ftphost:2121", "ftphost", 2121, nullptr, nullptr},
        {"user:pass@host:21", "host", 21, "user", "pass"},
        {"anna@[::1]:2121", "::1", 2121, "anna", nullptr},
        {"u:p@ss@host", "host", 0, "u", "p@ss"},
        {" host:abc ", "host:abc", 0, nullptr, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const TFTPHostField field = TFTPHostField::Parse(QString::fromUtf8(c.Text));
        EXPECT_EQ(field.Host, QString::fromUtf8(c.Host));
        EXPECT_EQ(field.Port, c.Port);
        EXPECT_EQ(field.HasUser, c.User != nullptr);
        EXPECT_EQ(field.User, QString::fromUtf8(c.User ? c.User : ""));
        EXPECT_EQ(field.HasPassword, c.Password != nullptr);
        EXPECT_EQ(field.Password, QString::fromUtf8(c.Password ? c.Password : ""));
    }
}

// --- texts -------------------------------------------------------------------

TEST(FTPTransferText, SizesSpeedsAndProgressUnderAGermanLocale)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(Kivo::FormatFileSize(1536, german), QStringLiteral("1,50 KB"));
    EXPECT_EQ(Kivo::FormatFileSize(1023, german), QStringLiteral("1023 Bytes"));
    EXPECT_EQ(Kivo::FormatFileSize(5 * GiB, german), QStringLiteral("5,00 GB"));
    EXPECT_EQ(Kivo::FormatByteCount(3 * 1024 * 1024, german), QStringLiteral("3,00 MBytes"));
    // 1365 bytes in 1365 ms are 1000 bytes a second; 64-bit throughout.
    EXPECT_EQ(Kivo::TransferSpeed(1365, 1365), 1000);
    EXPECT_EQ(Kivo::TransferSpeed(40000, 3000), 13333);
    EXPECT_EQ(Kivo::TransferSpeed(5 * GiB, 1000), 5 * GiB);
    EXPECT_EQ(Kivo::TransferSpeed(10, 0), -1);
    EXPECT_EQ(Kivo::ProgressText(1536, 0, 0, german), QStringLiteral("1,50 KBytes übertragen"));
    EXPECT_EQ(Kivo::ProgressText(GiB, 10000, 5 * GiB, german),
              QStringLiteral("1,00 GBytes übertragen [102,40 MB/sec, noch 0:40]"));
    EXPECT_EQ(Kivo::FormatDuration(3725), QStringLiteral("1:02:05"));
}

TEST(FTPDialogs, CheckClickMakesTheMode)
{
    const struct {
        const char* Permissions;
        const char* Mode;
    } cases[] = {{"-rwxrwxrwx", "777"}, {"-rw-------", "600"}, {"----r-----", "40"}, {"-rwxr-xr-x", "755"},
                 {"-rw-r--r--", "644"}, {"----r--r--", "44"},  {"drwsr-sr-t", "755"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Permissions);
        TAttribForm form;
        form.SetPermissions(QString::fromLatin1(c.Permissions));
        EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("ManualEdit"))->text(), QString::fromLatin1(c.Mode));
    }
    // No bit set: no box ticked and an empty field until a box changes.
    TAttribForm none;
    none.SetPermissions(QStringLiteral("----------"));
    EXPECT_TRUE(none.findChild<QLineEdit*>(QStringLiteral("ManualEdit"))->text().isEmpty());
    none.findChild<QCheckBox*>(QStringLiteral("GroupReadCheckBox"))->setChecked(true);
    EXPECT_EQ(none.findChild<QLineEdit*>(QStringLiteral("ManualEdit"))->text(), QStringLiteral("40"));
    EXPECT_EQ(none.Mode(), 040);
}

TEST(FTPDialogs, RuntimeTexts)
{
    const struct {
        qint64 Ms;
        const char* Text;
    } cases[] = {{0, "Kivo-FTP läuft seit 0 Sek"},
                 {3605000, "Kivo-FTP läuft seit 1 Std -- 5 Sek"},
                 {61000, "Kivo-FTP läuft seit 1 Min -- 1 Sek"},
                 {2 * 86400000LL + 3 * 60000 + 4000, "Kivo-FTP läuft seit 2 Tage -- 3 Min -- 4 Sek"}};
    for (const auto& c : cases)
        EXPECT_EQ(TAboutForm::RuntimeText(c.Ms), QString::fromUtf8(c.Text));
}

// --- the window against the server ---------------------------------------------

class FTPFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        ASSERT_TRUE(Server.Start());
        QDir(Server.Root()).mkpath(QStringLiteral("."));
    }
    void TearDown() override
    {
        if (Form) {
            if (HasFailure())
                std::cerr << "asked: " << Dialogs->Asked.join(QLatin1Char(',')).toStdString() << "\n";
            if (HasFailure())
                for (const QString& line : StatusLines(*Form))
                    std::cerr << "status: " << line.toStdString() << "\n";
            Form->close();
            WaitUntil([this] { return !Form->isVisible(); }, 8000);
            Form.reset();
        }
        QLocale::setDefault(QLocale::system());
    }

    void Open(const QStringList& arguments, const TFTPArray& sites = {},
              const std::function<void(XFTPReg&)>& options = {})
    {
        PrepareStore(sites, options);
        Form = std::make_unique<TFTPForm>(arguments, Dialogs);
        Form->resize(900, 600);
        Form->show();
    }
    // Connects to site 0 by the command line and waits for the listing.
    void OpenConnected()
    {
        Open({QStringLiteral("1234"), QStringLiteral("/c0")}, {TestSite(QStringLiteral("Test & Co"), Server.Port())});
        ASSERT_TRUE(WaitUntil([this] { return Form->Engine()->IsConnected() && !Form->ServerBusy()
                                              && Form->Form()->FTPTreeView->topLevelItemCount() == 1; }));
    }
    void Refresh()
    {
        QCoro::waitFor(Form->RefreshFTPTreeList());
        ASSERT_TRUE(WaitUntil([this] { return !Form->ServerBusy(); }));
    }
    QTreeWidgetItem* Node(const QString& name) const
    {
        const auto found = Form->Form()->FTPTreeView->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    int Row(const QString& name) const { return static_cast<int>(ServerNames(*Form).indexOf(name)); }
    void SelectRows(const QStringList& names)
    {
        auto* view = Form->Form()->FTPListView;
        view->clearSelection();
        for (const QString& name : names)
            view->selectionModel()->select(Form->ServerList()->index(Row(name), 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    TFtpTestServer Server;
    std::shared_ptr<TScriptedDialogs> Dialogs = std::make_shared<TScriptedDialogs>();
    std::shared_ptr<TScriptedDialogs> Keep = Dialogs;
    std::unique_ptr<TFTPForm> Form;
};

TEST_F(FTPFormTest, ConnectsBySiteAndShowsTheListing)
{
    const QString root = Server.Root();
    QDir(root).mkdir(QStringLiteral("b"));
    QDir(root).mkdir(QStringLiteral("a"));
    WriteFile(root + QStringLiteral("/Z.txt"), 10);
    WriteFile(root + QStringLiteral("/a.txt"), 1536);
    WriteFile(root + QStringLiteral("/c.txt"), 1023);
    WriteFile(root + QStringLiteral("/x.tar.gz"), 5);
    WriteFile(root + QStringLiteral("/noext"), 5);
    OpenConnected();

    // Folders in listing order, then the files in the locale's order.
    QStringList folders;
    for (const QString& line : Form->Engine()->ListLines())
        if (line.startsWith(QLatin1Char('d')))
            folders << line.trimmed().section(QLatin1Char(' '), -1);
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(ServerNames(*Form), (folders + QStringList{"a.txt", "c.txt", "noext", "x.tar.gz", "Z.txt"}));

    TFTPListModel* list = Form->ServerList();
    EXPECT_EQ(list->index(Row("a.txt"), TFTPListModel::SizeColumn).data().toString(), QStringLiteral("1,50 KB"));
    EXPECT_EQ(list->index(Row("c.txt"), TFTPListModel::SizeColumn).data().toString(), QStringLiteral("1023 Bytes"));
    EXPECT_EQ(list->index(Row("a.txt"), TFTPListModel::BytesColumn).data().toString(), QStringLiteral("1536"));
    EXPECT_TRUE(list->index(Row("a"), TFTPListModel::SizeColumn).data().toString().isEmpty());
    EXPECT_TRUE(list->index(Row("noext"), 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(list->index(Row("x.tar.gz"), 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(list->FileIcon(QStringLiteral("x.tar.gz")).cacheKey(), list->FileIcon(QStringLiteral("y.gz")).cacheKey());

    // The tree: root = the login folder, one child per folder.
    QTreeWidgetItem* rootNode = Form->Form()->FTPTreeView->topLevelItem(0);
    EXPECT_EQ(rootNode->text(0), QStringLiteral("/"));
    EXPECT_EQ(rootNode->childCount(), 2);
    EXPECT_EQ(Form->StatusPanel(4)->text(), QStringLiteral("[Test & Co]  /"));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("[Test & Co] - Kivo-FTP"));
    // Site names keep "&" as typed.
    EXPECT_EQ(Form->findChild<QComboBox*>(QStringLiteral("FTPConnectionsComboBox"))->currentText(),
              QStringLiteral("Test & Co"));
    ASSERT_EQ(Form->SiteActions().size(), 1);
    EXPECT_EQ(Form->SiteActions().first()->text(), QStringLiteral("Test && Co"));
    EXPECT_TRUE(Form->Form()->RefreshListsAction->isEnabled());

    // Double-clicking a folder lists it; a file does nothing.
    WriteFile(root + QStringLiteral("/a/inner.txt"), 3);
    Q_EMIT Form->Form()->FTPListView->doubleClicked(list->index(Row("a.txt"), 0));
    EXPECT_EQ(Form->GetSelectedFTPDir(), QStringLiteral("/"));
    Q_EMIT Form->Form()->FTPListView->doubleClicked(list->index(Row("a"), 0));
    ASSERT_TRUE(WaitUntil([&] { return ServerNames(*Form) == QStringList{QStringLiteral("inner.txt")}; }));
    EXPECT_EQ(Form->GetSelectedFTPDir(), QStringLiteral("/a/"));
}

TEST_F(FTPFormTest, StatusLinesAreColouredAndThePasswordHidden)
{
    OpenConnected();
    const QStringList lines = StatusLines(*Form);
    bool sawPass = false, sawReply = false, sawCommand = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString text = lines.at(i).section(QStringLiteral(") "), 1);
        EXPECT_FALSE(text.contains(QStringLiteral("secret")));
        const QColor colour = Form->StatusList()->Colour(i);
        if (text.startsWith(QLatin1String("> PASS"))) {
            EXPECT_EQ(text, QStringLiteral("> PASS (versteckt)"));
            EXPECT_EQ(colour, TFTPForm::clBlue);
            sawPass = true;
        } else if (text.startsWith(QLatin1Char('>'))) {
            EXPECT_EQ(colour, TFTPForm::clBlue);
            sawCommand = true;
        } else if (text.startsWith(QLatin1Char('<'))) {
            EXPECT_EQ(colour, TFTPForm::clGreen);
            sawReply = true;
        }
    }
    EXPECT_TRUE(sawPass && sawReply && sawCommand);
    // The newest line is on top; the list takes "<EOL>" out.
    Form->AddStatus(QStringLiteral("eins<EOL>zwei"), TFTPForm::clBlack);
    EXPECT_TRUE(Form->StatusList()->Text(0).endsWith(QStringLiteral(") einszwei")));
    EXPECT_TRUE(TStatusListModel::StatusText(QStringLiteral("> pass geheim")).endsWith(QStringLiteral("> PASS (versteckt)")));
}

TEST_F(FTPFormTest, BadCommandLinesLeaveTheWindowUsable)
{
    Open({QStringLiteral("1234"), QStringLiteral("/c5")}, {TestSite(QStringLiteral("one"), Server.Port())});
    ASSERT_TRUE(WaitUntil([this] { return StatusLines(*Form).size() >= 1; }));
    EXPECT_TRUE(Form->StatusList()->Text(0).endsWith(
        QStringLiteral("Index 5 nicht in FTP-Verbindungsliste vorhanden! Keine Verbindung möglich!")));
    EXPECT_EQ(Form->StatusList()->Colour(0), TFTPForm::clRed);
    EXPECT_FALSE(Form->Engine()->IsConnected());
    Form.reset();

    Open({QStringLiteral("abc"), QStringLiteral("/c0")}, {TestSite(QStringLiteral("one"), Server.Port())});
    QTest::qWait(600);
    const QStringList lines = StatusLines(*Form);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("Die Parameter sind nicht gültig!")));
    EXPECT_TRUE(lines.at(0).contains(QStringLiteral("ParseParams: ")));
    EXPECT_EQ(Form->StatusList()->Colour(0), TFTPForm::clBlack);
    EXPECT_FALSE(Form->Engine()->IsConnected());
    EXPECT_TRUE(Server.ReceivedCommands().isEmpty());
}

TEST_F(FTPFormTest, QuickConnectFromTheCommandLineAndByTheCombo)
{
    // '/url' with host:port opens the quick connect dialog filled in.
    QString seenHost, seenDir;
    int seenPort = 0;
    Dialogs->Answers.push_back([&](QDialog* dialog) {
        auto* form = qobject_cast<TFTPQuickConnectForm*>(dialog);
        seenHost = form->Host();
        seenDir = form->RootDir();
        seenPort = form->Port();
        form->findChild<QLineEdit*>(QStringLiteral("UserEdit"))->setText(QStringLiteral(" user "));
        form->findChild<QLineEdit*>(QStringLiteral("PWDEdit"))->setText(QStringLiteral("secret"));
        form->findChild<QLineEdit*>(QStringLiteral("RootDir"))->setText(QStringLiteral("/"));
        return int(QDialog::Accepted);
    });
    QDir(Server.Root()).mkdir(QStringLiteral("my dir"));
    Open({QStringLiteral("1234"), QStringLiteral("/url127.0.0.1:%1").arg(Server.Port()), QStringLiteral("/root/my dir")},
         {TestSite(QStringLiteral("one"), Server.Port())});
    ASSERT_TRUE(WaitUntil([this] { return Form->Engine()->IsConnected() && !ServerNames(*Form).isEmpty(); }));
    EXPECT_EQ(seenHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(seenPort, Server.Port());
    EXPECT_EQ(seenDir, QStringLiteral("/my dir"));
    EXPECT_TRUE(Form->windowTitle().contains(QStringLiteral("[127.0.0.1]")));

    // Choosing the site in the combo box connects to it.
    ASSERT_TRUE(WaitUntil([this] { return !Form->ServerBusy(); }));
    auto* combo = Form->findChild<QComboBox*>(QStringLiteral("FTPConnectionsComboBox"));
    combo->setCurrentIndex(0);
    Q_EMIT combo->activated(0);
    ASSERT_TRUE(WaitUntil([this] { return Form->windowTitle() == QStringLiteral("[one] - Kivo-FTP") && !Form->ServerBusy(); }));
    EXPECT_EQ(Server.ReceivedCommands().filter(QStringLiteral("QUIT")).size(), 1);
}

// The security chosen in the quick connect dialog is the session's: "TLS
// required" against a server without TLS sends no login. The choice offers
// what the connection manager offers, and implicit TLS brings port 990.
TEST_F(FTPFormTest, QuickConnectSecurityChoice)
{
    QStringList choices;
    QList<int> ports;
    Dialogs->Answers.push_back([&](QDialog* dialog) {
        auto* form = qobject_cast<TFTPQuickConnectForm*>(dialog);
        auto* combo = form->findChild<QComboBox*>(QStringLiteral("SecurityCombo"));
        for (int i = 0; i < combo->count(); ++i)
            choices << combo->itemText(i);
        ports << form->Port();
        form->SetSecurity(TFTPInformation::kSecurityImplicit);
        ports << form->Port();
        form->SetSecurity(TFTPInformation::kSecurityRequired);
        ports << form->Port();
        form->findChild<QLineEdit*>(QStringLiteral("HostEdit"))
            ->setText(QStringLiteral("user:secret@127.0.0.1:%1").arg(Server.Port()));
        return int(QDialog::Accepted);
    });
    Open({QStringLiteral("1234"), QStringLiteral("/c65535")});
    ASSERT_TRUE(WaitUntil([this] { return !StatusLines(*Form).filter(QStringLiteral("AUTH TLS abgelehnt")).isEmpty(); }));
    EXPECT_FALSE(Form->Engine()->IsConnected());
    EXPECT_TRUE(Server.ReceivedCommands().contains(QStringLiteral("AUTH TLS")));
    EXPECT_TRUE(Server.ReceivedCommands().filter(QStringLiteral("USER")).isEmpty());

    TManagerForm manager;
    auto* managerCombo = manager.findChild<QComboBox*>(QStringLiteral("SecurityCombo"));
    QStringList managerChoices;
    for (int i = 0; i < managerCombo->count(); ++i)
        managerChoices << managerCombo->itemText(i);
    EXPECT_EQ(choices, managerChoices);
    EXPECT_EQ(choices.size(), TFTPInformation::kSecurityImplicit + 1);
    EXPECT_EQ(ports, (QList<int>{21, 990, 21}));
}

TEST_F(FTPFormTest, QuickConnectTakesLoginAndPortFromTheHostField)
{
    Dialogs->Answers.push_back([&](QDialog* dialog) {
        auto* form = qobject_cast<TFTPQuickConnectForm*>(dialog);
        form->findChild<QLineEdit*>(QStringLiteral("HostEdit"))
            ->setText(QStringLiteral("user:secret@127.0.0.1:%1").arg(Server.Port()));
        form->SetPort(21);
        return int(QDialog::Accepted);
    });
    Open({QStringLiteral("1234"), QStringLiteral("/c65535")});
    ASSERT_TRUE(WaitUntil([this] { return Form->Engine()->IsConnected() && !Form->ServerBusy(); }));
    EXPECT_TRUE(Server.ReceivedCommands().contains(QStringLiteral("USER user")));
}

TEST_F(FTPFormTest, AFolderRemovedAfterListingShowsEmpty)
{
    QDir(Server.Root()).mkdir(QStringLiteral("gone"));
    WriteFile(Server.Root() + QStringLiteral("/top.txt"), 4);
    OpenConnected();
    ASSERT_NE(Node(QStringLiteral("gone")), nullptr);
    QDir(Server.Root() + QStringLiteral("/gone")).removeRecursively();
    Form->Form()->FTPTreeView->setCurrentItem(Node(QStringLiteral("gone")));
    ASSERT_TRUE(WaitUntil([this] { return !Form->ServerBusy() && ServerNames(*Form).isEmpty(); }));
    QTest::qWait(200);
    EXPECT_TRUE(ServerNames(*Form).isEmpty());
    EXPECT_FALSE(StatusLines(*Form).filter(QStringLiteral("< 550")).isEmpty());
    EXPECT_EQ(Form->CurrentNode(), Node(QStringLiteral("gone")));
}

TEST_F(FTPFormTest, ServerCommands)
{
    WriteFile(Server.Root() + QStringLiteral("/file.txt"), 4);
    QDir(Server.Root()).mkdir(QStringLiteral("dir"));
    OpenConnected();

    // chmod through the attributes dialog, checked on disk.
    SelectRows({QStringLiteral("file.txt")});
    Dialogs->Answers.push_back([](QDialog* dialog) {
        for (const char* name : {"UserReadCheckBox", "UserWriteCheckBox", "UserExecuteCheckBox", "GroupReadCheckBox",
                                 "GroupWriteCheckBox", "GroupExecuteCheckBox", "PublicReadCheckBox",
                                 "PublicWriteCheckBox", "PublicExecuteCheckBox"})
            dialog->findChild<QCheckBox*>(QString::fromLatin1(name))->setChecked(false);
        for (const char* name : {"UserReadCheckBox", "UserExecuteCheckBox", "GroupReadCheckBox"})
            dialog->findChild<QCheckBox*>(QString::fromLatin1(name))->setChecked(true);
        return int(QDialog::Accepted);
    });
    QCoro::waitFor(Form->ChangeAttribActionExecute());
    ASSERT_TRUE(WaitUntil([this] { return !Form->ServerBusy(); }));
    EXPECT_EQ(KivoTest::UnixMode(Server.Root() + QStringLiteral("/file.txt")), 0540u);

    // On a folder: one black line, no dialog.
    SelectRows({QStringLiteral("dir")});
    Form->Form()->ChangeAttribAction->trigger();
    ASSERT_TRUE(WaitUntil([this] { return Form->StatusList()->Text(0).contains(QStringLiteral("ChangeAttribActionExecute: ")); }));
    EXPECT_EQ(Form->StatusList()->Colour(0), TFTPForm::clBlack);

    // Make a folder, rename a file, quote a command, delete.
    Dialogs->Answers.push_back(Typed(QStringLiteral("neu")));
    QCoro::waitFor(Form->MakeFolderOnServerActionExecute());
    ASSERT_TRUE(WaitUntil([this] { return ServerNames(*Form).contains(QStringLiteral("neu")); }));
    EXPECT_TRUE(QFileInfo(Server.Root() + QStringLiteral("/neu")).isDir());

    SelectRows({QStringLiteral("file.txt")});
    Dialogs->Answers.push_back(Typed(QStringLiteral("   ")));
    QCoro::waitFor(Form->RenameFileOnServerActionExecute());
    EXPECT_TRUE(QFileInfo::exists(Server.Root() + QStringLiteral("/file.txt")));
    Refresh();
    SelectRows({QStringLiteral("file.txt")});
    Dialogs->Answers.push_back(Typed(QStringLiteral("renamed.txt")));
    QCoro::waitFor(Form->RenameFileOnServerActionExecute());
    ASSERT_TRUE(WaitUntil([this] { return ServerNames(*Form).contains(QStringLiteral("renamed.txt")); }));

    Dialogs->Answers.push_back(Typed(QStringLiteral("NOOP")));
    QCoro::waitFor(Form->QuoteActionExecute());
    EXPECT_TRUE(Server.ReceivedCommands().contains(QStringLiteral("NOOP")));

    SelectRows({QStringLiteral("renamed.txt"), QStringLiteral("neu")});
    Dialogs->Answers.push_back([](QDialog*) { return int(QMessageBox::Yes); });
    QCoro::waitFor(Form->DeleteMarkedFromServer());
    ASSERT_TRUE(WaitUntil([this] { return !Form->ServerBusy(); }));
    EXPECT_FALSE(QFileInfo::exists(Server.Root() + QStringLiteral("/renamed.txt")));
    EXPECT_FALSE(QFileInfo::exists(Server.Root() + QStringLiteral("/neu")));

    // "Verzeichnis löschen" does nothing on the root, deletes another node and selects its parent.
    Form->Form()->FTPTreeView->setCurrentItem(Form->Form()->FTPTreeView->topLevelItem(0));
    ASSERT_TRUE(WaitUntil([this] { return !Form->ServerBusy(); }));
    const int asked = Dialogs->Asked.size();
    QCoro::waitFor(Form->Tree_DeleteDirFromServerActionExecute());
    EXPECT_EQ(Dialogs->Asked.size(), asked);
    Refresh();
    Form->Form()->FTPTreeView->setCurrentItem(Node(QStringLiteral("dir")));
    ASSERT_TRUE(WaitUntil([this] { return !Form->ServerBusy() && Form->GetSelectedFTPDir() == QStringLiteral("/dir/"); }));
    Dialogs->Answers.push_back([](QDialog*) { return int(QMessageBox::Yes); });
    QCoro::waitFor(Form->Tree_DeleteDirFromServerActionExecute());
    ASSERT_TRUE(WaitUntil([this] { return !Form->ServerBusy(); }));
    EXPECT_FALSE(QFileInfo::exists(Server.Root() + QStringLiteral("/dir")));
    EXPECT_EQ(Form->GetSelectedFTPDir(), QStringLiteral("/"));
}

TEST_F(FTPFormTest, ProgressTextsAndBarForFiveGiB)
{
    Open({});
    Form->SetProgressRange(5 * GiB);
    bool abort = true;
    Form->KivoFTPProgress(GiB / 2, abort);
    EXPECT_FALSE(abort);
    EXPECT_TRUE(Form->StatusPanel(0)->text().startsWith(QStringLiteral("512,00 MBytes übertragen")));
    Form->SetProgressPosition(5 * GiB / 2);
    EXPECT_EQ(Form->ProgressBar()->value(), 500);
    Form->SetProgressPosition(3 * GiB);  // within a tenth of a second: not yet
    EXPECT_EQ(Form->ProgressBar()->value(), 500);
    QTest::qWait(120);
    Form->SetProgressPosition(3 * GiB);
    EXPECT_EQ(Form->ProgressBar()->value(), 600);
    Form->SetProgressPosition(5 * GiB);
    EXPECT_EQ(Form->ProgressBar()->value(), 1000);
    // Texts at most ten times a second.
    QTest::qWait(120);
    Form->KivoFTPProgress(GiB, abort);
    EXPECT_TRUE(Form->StatusPanel(0)->text().startsWith(QStringLiteral("1,00 GBytes übertragen [")));
    EXPECT_TRUE(Form->StatusPanel(0)->text().contains(QStringLiteral(", noch ")));
    Form->KivoFTPProgress(2 * GiB, abort);
    EXPECT_TRUE(Form->StatusPanel(0)->text().startsWith(QStringLiteral("1,00 GBytes")));
    Form->CancelOpActionExecute();
    Form->KivoFTPProgress(GiB, abort);
    EXPECT_TRUE(abort);
}

TEST_F(FTPFormTest, SoundEvents)
{
    QTemporaryDir sounds;
    const QString present = sounds.filePath(QStringLiteral("ok.wav"));
    WriteFile(present, 44);
    const QString missing = sounds.filePath(QStringLiteral("missing.wav"));
    const struct {
        const char* Name;
        bool On;
        QString File;
        bool Played;
    } cases[] = {{"switched off", false, present, false}, {"file missing", true, missing, false},
                 {"played", true, present, true}, {"no file set", true, QString(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Open({}, {}, [&](XFTPReg& reg) {
            reg.UseSoundEvents = c.On;
            reg.SoundError = c.File;
        });
        QStringList played;
        Form->PlaySoundFile = [&played](const QString& file) { played << file; };
        Form->PlaySoundEvent(3);
        Form->PlaySoundEvent(5);
        EXPECT_EQ(played, (c.Played ? QStringList{present} : QStringList{}));
        Form.reset();
    }
}

TEST_F(FTPFormTest, KeepAliveWhileIdleButNotDuringATransfer)
{
    TFtpTestServer::TOptions options;
    options.ThrottleBytesPerSecond = 256 * 1024;
    TFtpTestServer slow(options);
    ASSERT_TRUE(slow.Start());
    QDir(slow.Root()).mkpath(QStringLiteral("."));
    const QByteArray content = KivoTest::RandomBytes(768 * 1024);
    {
        QFile f(slow.Root() + QStringLiteral("/big.bin"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    Open({QStringLiteral("1234"), QStringLiteral("/c0")}, {TestSite(QStringLiteral("slow"), slow.Port())});
    ASSERT_TRUE(WaitUntil([this] { return Form->Engine()->IsConnected() && !Form->ServerBusy() && !ServerNames(*Form).isEmpty(); }));
    Form->AntiIdleTimer()->setInterval(100);
    Form->AntiIdleTimer()->start();
    QTest::qWait(700);
    EXPECT_GE(slow.ReceivedCommands().filter(QStringLiteral("NOOP")).size(), 3);

    QTemporaryDir local;
    ASSERT_TRUE(WaitUntil([this] { return !Form->ServerBusy(); }));
    auto download = Form->Engine()->CopyFileFromServer({TFileList{QStringLiteral("big.bin"), content.size()}}, local.path());
    const int before = static_cast<int>(slow.ReceivedCommands().size());
    QCoro::waitFor(std::move(download));
    const QStringList during = slow.ReceivedCommands().mid(before);
    const qsizetype retr = slow.ReceivedCommands().indexOf(QStringLiteral("RETR big.bin"));
    ASSERT_GE(retr, 0);
    EXPECT_TRUE(slow.ReceivedCommands().mid(retr + 1, 1).filter(QStringLiteral("NOOP")).isEmpty());
    EXPECT_EQ(KivoTest::ReadAll(local.filePath(QStringLiteral("big.bin"))), content);
    Form->AntiIdleTimer()->stop();
    Q_UNUSED(during);
}

TEST_F(FTPFormTest, TheExistingFileQuestionAnsweredByClicking)
{
    Dialogs.reset();
    WriteFile(Server.Root() + QStringLiteral("/same.txt"), 100, 's');
    PrepareStore({TestSite(QStringLiteral("site"), Server.Port())});
    Form = std::make_unique<TFTPForm>(QStringList{QStringLiteral("1234"), QStringLiteral("/c0")});
    Form->show();
    ASSERT_TRUE(WaitUntil([this] { return Form->Engine()->IsConnected() && !Form->ServerBusy() && !ServerNames(*Form).isEmpty(); }));
    QTemporaryDir local;
    WriteFile(local.filePath(QStringLiteral("same.txt")), 10, 'l');
    auto download = Form->Engine()->CopyFileFromServer({TFileList{QStringLiteral("same.txt"), 100}}, local.path());
    TFTPAskForm* ask = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        ask = Form->findChild<TFTPAskForm*>();
        return ask && ask->isVisible();
    }));
    EXPECT_FALSE(ask->findChild<QCheckBox*>(QStringLiteral("UseForAllCheckBox"))->isChecked());
    EXPECT_FALSE(ask->windowFlags() & Qt::WindowCloseButtonHint);
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("OverwriteButton")), Qt::LeftButton);
    EXPECT_TRUE(QCoro::waitFor(std::move(download)));
    EXPECT_EQ(KivoTest::ReadAll(local.filePath(QStringLiteral("same.txt"))), QByteArray(100, 's'));
}

}  // namespace
