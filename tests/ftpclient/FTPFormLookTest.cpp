// Pictures of the FTP client window connected to pyftpdlib during a
// throttled transfer, and of every dialog. They are written to the folder in
// KIVO_SCREENSHOTS (or a temporary one) so that they can be looked at; run
// under xvfb-run with QT_QPA_PLATFORM=xcb for the real look.

#include "FTPFormTestSupport.h"
#include "FtpTestFiles.h"
#include "common/ManagerForm.h"
#include "ftpclient/AboutForm.h"
#include "ftpclient/AttribForm.h"
#include "ftpclient/FTPAskForm.h"
#include "ftpclient/FTPListModel.h"
#include "ftpclient/FTPOptionForm.h"
#include "ftpclient/FTPQuickConnectForm.h"
#include "ftpclient/WaschbaerForm.h"
#include "support/FtpTestServer.h"

#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace KivoTest;

void Save(QWidget* widget, const QString& folder, const QString& name)
{
    widget->show();
    QTest::qWait(200);
    const QPixmap picture = widget->grab();
    EXPECT_FALSE(picture.isNull()) << name.toStdString();
    EXPECT_GT(picture.width(), 100) << name.toStdString();
    EXPECT_TRUE(picture.save(QDir(folder).filePath(name + QStringLiteral(".png")))) << name.toStdString();
}

TEST(FTPFormLook, TheWindowDuringATransferAndEveryDialog)
{
    QTemporaryDir temporary;
    const QString folder = qEnvironmentVariableIsSet("KIVO_SCREENSHOTS") ? qEnvironmentVariable("KIVO_SCREENSHOTS")
                                                                          : temporary.path();
    QDir().mkpath(folder);

    TFtpTestServer::TOptions options;
    options.ThrottleBytesPerSecond = 96 * 1024;
    TFtpTestServer server(options);
    ASSERT_TRUE(server.Start());
    const QString root = server.Root();
    QDir(root).mkpath(QStringLiteral("pub/docs"));
    QDir(root).mkpath(QStringLiteral("incoming"));
    PutFile(root + QStringLiteral("/big.iso"), RandomBytes(3 * 1024 * 1024));
    for (const char* name : {"readme.txt", "photo.jpg", "song.mp3", "archive.tar.gz", "page.html", "paper.pdf",
                             "Makefile", "script.sh"})
        PutFile(root + QLatin1Char('/') + QString::fromLatin1(name), RandomBytes(1536));

    auto dialogs = std::make_shared<TScriptedDialogs>();
    PrepareStore({TestSite(QStringLiteral("Testserver"), server.Port())}, [](XFTPReg& reg) { reg.ShowLinesInTrees = true; });
    TFTPForm form(QStringList{QStringLiteral("1"), QStringLiteral("/c0")}, dialogs);
    form.resize(1100, 720);
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return form.Engine()->IsConnected() && !form.ServerBusy()
                                       && !form.ServerList()->Captions().isEmpty(); }));
    QTemporaryDir local;
    form.SetLocalFolder(local.path());
    auto download = form.Engine()->CopyFileFromServer({TFileList{QStringLiteral("big.iso"), 3 * 1024 * 1024}},
                                                      local.path());
    ASSERT_TRUE(WaitUntil([&] { return form.StatusPanel(0)->text().contains(QStringLiteral("noch")); }));
    QTest::qWait(1200);
    Save(&form, folder, QStringLiteral("window-transfer"));
    form.CancelOpActionExecute();
    QCoro::waitFor(std::move(download));
    WaitUntil([&] { return !form.ServerBusy(); });
    Save(&form, folder, QStringLiteral("window-idle"));

    TFTPQuickConnectForm quick(&form);
    quick.SetHost(QStringLiteral("ftp.example.org"));
    Save(&quick, folder, QStringLiteral("quick-connect"));
    TTFTPOptionForm optionsForm(dialogs, &form);
    optionsForm.LoadFrom(form.FTPReg());
    for (int tab = 0; tab < 3; ++tab) {
        optionsForm.findChild<QTabWidget*>(QStringLiteral("PageControl"))->setCurrentIndex(tab);
        Save(&optionsForm, folder, QStringLiteral("options-%1").arg(tab));
    }
    TAttribForm attributes(&form);
    attributes.SetPermissions(QStringLiteral("-rwxr-xr--"));
    Save(&attributes, folder, QStringLiteral("attributes"));
    TFTPAskForm ask(&form);
    ask.SetText(QStringLiteral("Die Datei 'big.iso' existiert schon im Zielordner. Überschreiben?"));
    Save(&ask, folder, QStringLiteral("existing-file"));
    QElapsedTimer started;
    started.start();
    TAboutForm about(started, dialogs, nullptr, &form);
    Save(&about, folder, QStringLiteral("about"));
    TWaschbaerForm picture(&form);
    Save(&picture, folder, QStringLiteral("picture"));
    TManagerForm manager(&form);
    manager.Sites = form.Sites();
    Save(&manager, folder, QStringLiteral("connection-manager"));
    form.close();
    WaitUntil([&] { return !form.isVisible(); });
}

}  // namespace
