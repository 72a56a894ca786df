// The FTP client window with a site that requires TLS: the certificate
// question, the trust file beside the setting file, the status list and the
// lock mark after the login. Pictures of the question and of the window go
// to KIVO_SCREENSHOTS (or a temporary folder).

#include "FTPFormTestSupport.h"
#include "FtpTestFiles.h"
#include "ftpclient/FTPListModel.h"
#include "ftpclient/protocol/FtpTrustStore.h"
#include "support/FtpTestServer.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace KivoTest;

QString PictureFolder(const QTemporaryDir& temporary)
{
    // The variable wins when it is set. Otherwise the pictures go into the temporary folder, which
    // is deleted when the test's QTemporaryDir goes out of scope.
    const QString folder = qEnvironmentVariableIsSet("KIVO_SCREENSHOTS") ? qEnvironmentVariable("KIVO_SCREENSHOTS")
                                                                          : temporary.path();
    QDir().mkpath(folder);
    return folder;
}

// Shows the widget and runs the event loop for 200 ms before the grab, so that layout and painting
// can settle. A picture that can't be written fails the test but doesn't stop it.
void Save(QWidget* widget, const QString& folder, const QString& name)
{
    widget->show();
    QTest::qWait(200);
    const QPixmap picture = widget->grab();
    EXPECT_TRUE(picture.save(QDir(folder).filePath(name + QStringLiteral(".png")))) << name.toStdString();
}

TEST(FTPFormTls, CertificateQuestionTrustAndTheLock)
{
    QTemporaryDir temporary;
    const QString folder = PictureFolder(temporary);
    TFtpTestServer::TOptions options;
    options.Tls = true;
    options.Mlsd = true;
    TFtpTestServer server(options);
    ASSERT_TRUE(server.Start());
    QDir(server.Root()).mkpath(QStringLiteral("pub"));
    PutFile(server.Root() + QStringLiteral("/readme.txt"), "hello");

    TFTPInformation site = TestSite(QStringLiteral("Sicherer Server"), server.Port());
    site.Security = TFTPInformation::kSecurityRequired;
    PrepareStore({site});
    // A fingerprint left by an earlier run could satisfy the trust file check below even if this
    // login stored nothing.
    QFile::remove(TFtpTrustStore::DefaultFileName());

    auto dialogs = std::make_shared<TScriptedDialogs>();
    QString question;
    // The only queued answer: with no DefaultAnswer set, a second dialog would be cancelled. The
    // lambda captures locals by reference, so they are declared before the form and outlive it.
    dialogs->Answers.push_back([&](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        // With any other dialog the question text stays empty.
        if (!box)
            return int(QDialog::Rejected);
        question = box->text();
        Save(box, folder, QStringLiteral("certificate-question"));
        // The button is found by its exact caption, including the mnemonic's ampersand, so a
        // changed caption means that nothing is clicked.
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("&Immer vertrauen"))
                button->click();
        // Clicking a button already closes the box; this also hides it when no caption matched.
        box->hide();
        return box->result();
    });
    TFTPForm form(QStringList{QStringLiteral("1"), QStringLiteral("/c0")}, dialogs);
    form.resize(1100, 720);
    form.show();
    // Being connected is not enough: the checks below also need an idle window and a server list
    // that has been filled.
    ASSERT_TRUE(WaitUntil([&] {
        return form.Engine()->IsConnected() && !form.ServerBusy() && !form.ServerList()->Captions().isEmpty();
    }));
    EXPECT_TRUE(question.contains(QStringLiteral("selbst signiert"))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("SHA-256: ")));
    EXPECT_TRUE(TFtpTrustStore(TFtpTrustStore::DefaultFileName()).Fingerprint(server.Host(), server.Port()));

    const QStringList lines = StatusLines(form);
    // The filter matches substrings, so "TLSv1." accepts both TLSv1.2 and TLSv1.3.
    EXPECT_FALSE(lines.filter(QStringLiteral("! TLS: TLSv1.")).isEmpty()) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.filter(QStringLiteral("> PASS (versteckt)")).isEmpty());
    // "secret" is the default password from TestSite; it must not show up in any status line.
    EXPECT_TRUE(lines.filter(QStringLiteral("secret")).isEmpty());
    auto* lock = form.findChild<QLabel*>(QStringLiteral("LockPanel"));
    ASSERT_NE(lock, nullptr);
    EXPECT_FALSE(lock->pixmap().isNull());
    EXPECT_TRUE(lock->toolTip().contains(QStringLiteral("TLSv1.")));
    EXPECT_TRUE(form.ServerList()->Captions().contains(QStringLiteral("readme.txt")));
    Save(&form, folder, QStringLiteral("window-after-tls-login"));
    // The status list turned to the handshake line.
    auto* statusView = form.findChild<QListView*>(QStringLiteral("StatusListBox"));
    ASSERT_NE(statusView, nullptr);
    // There is no break, so the last match decides the position. Rows run newest first, which
    // centres the oldest handshake line.
    for (int row = 0; row < form.StatusList()->rowCount(); ++row)
        if (form.StatusList()->Text(row).contains(QStringLiteral("! TLS: ")))
            statusView->scrollTo(form.StatusList()->index(row, 0), QAbstractItemView::PositionAtCenter);
    Save(statusView, folder, QStringLiteral("status-list-after-tls-login"));

    // Disconnected: no lock.
    QCoro::waitFor(form.Engine()->AbortAndQuit());
    // Polled, because the lock may be cleared only by events handled after the quit has finished.
    EXPECT_TRUE(WaitUntil([&] { return lock->pixmap().isNull(); }));
    form.close();
    // Lets the window finish closing before the form is destroyed; the result is not checked.
    WaitUntil([&] { return !form.isVisible(); });
}

}  // namespace
