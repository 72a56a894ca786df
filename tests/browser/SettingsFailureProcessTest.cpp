// The real browser with a settings folder that takes no write (read-only, or a
// full disk): it restores the saved pages, keeps the setting file as it was,
// says that the settings were not saved and ends normally.

#include "browser/settings/LanguagePack.h"
#include "browser/settings/SettingsPaths.h"
#include "browser/settings/XIniClass.h"
#include "common/FTPReg.h"
#include "common/SettingFiles.h"
#include "support/HttpServer.h"
#include "support/ProcessWait.h"
#include "support/SettingsFailure.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using KivoTest::TSaveFailure;

QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

class SettingsFailureProcessTest : public ::testing::TestWithParam<TSaveFailure> {};

TEST_P(SettingsFailureProcessTest, PagesRestoreNothingIsLostAndTheFailureIsTold)
{
    KivoTest::THttpServer server;
    const QStringList paths{QStringLiteral("/eins"), QStringLiteral("/zwei")};
    for (const QString& path : paths)
        server.AddPage(path.toLatin1(), QStringLiteral("Seite ") + path.mid(1));

    // A full save with pages kept often, the saved pages and more FTP sites
    // than a full disk lets through.
    const QString fileName = TSettingsPaths::GetSettingsFile();
    {
        TXIniClass prepared(fileName);
        prepared.RestoreOpenSites = 1;
        prepared.SaveOpenLinksOften = true;
        QStringList words, urls;
        TProxiesDataArray proxies;
        TGroupDataArray groups;
        TLoginDataArray logins;
        ASSERT_TRUE(prepared.SaveToINI(words, urls, proxies, groups, logins));
    }
    {
        TFTPArray sites(500);
        for (qsizetype i = 0; i < sites.size(); ++i) {
            sites[i].Name = QStringLiteral("Server %1").arg(i);
            sites[i].Host = QStringLiteral("ftp%1.test").arg(i);
            sites[i].SetPlainPassword(QStringLiteral("geheim"));
        }
        ASSERT_TRUE(XFTPReg(fileName).Save(sites));
    }
    {
        TSettingFile file(fileName);
        for (const QString& path : paths)
            file.PutString(QStringLiteral("LastURLs"), QStringLiteral("Seite ") + path.mid(1) + QStringLiteral("|||"),
                           server.Url(path).toString());
        file.WriteFile();
    }
    const QByteArray before = ReadAll(fileName);
    ASSERT_GT(before.size(), qint64(KivoTest::TSettingsFailure::kFileSizeLimit) * 2);
    const QDir folder = QFileInfo(fileName).dir();

    const TSaveFailure kind = GetParam();
    if (kind == TSaveFailure::ReadOnlyFolder) {
        ASSERT_TRUE(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    QProcess browser;
    browser.setProgram(QStringLiteral(KIVO_BROWSER_BINARY));
    browser.setArguments({QStringLiteral("/NOSPLASH")});
    browser.setChildProcessModifier([kind] { KivoTest::TSettingsFailure::ApplyInChild(kind); });
    browser.start();
    bool restored = true;
    for (const QString& path : paths)
        restored = server.WaitForRequest(path.toLatin1(), 60000) && restored;
    QTest::qWait(1500);  // the pages are kept often: saves are tried meanwhile
    const bool running = browser.state() == QProcess::Running;
    ::kill(static_cast<pid_t>(browser.processId()), SIGTERM);
    const bool ended = KivoTest::WaitForExit(browser, 20000);
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString errors = QString::fromLocal8Bit(browser.readAllStandardError());
    ASSERT_TRUE(ended) << "SIGTERM did not end the browser";
    EXPECT_TRUE(restored) << "the saved pages were not opened";
    EXPECT_TRUE(running) << "the browser ended by itself";
    EXPECT_EQ(browser.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(browser.exitCode(), 0);

    EXPECT_EQ(ReadAll(fileName), before) << "the setting file changed";
    // Other setting files small enough for the "full" disk may be written; of
    // the setting file no temporary or lock file is left.
    const QStringList left = folder.entryList({QFileInfo(fileName).fileName() + QStringLiteral("*")},
                                              QDir::Files | QDir::Hidden);
    EXPECT_EQ(left.join(u' ').toStdString(), QFileInfo(fileName).fileName().toStdString());
    const QString told = LangText(692).section(QStringLiteral("%s"), 0, 0);
    EXPECT_TRUE(errors.contains(told)) << errors.right(2000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Folders, SettingsFailureProcessTest,
                         ::testing::Values(TSaveFailure::ReadOnlyFolder, TSaveFailure::FullDisk),
                         [](const auto& info) { return std::string(KivoTest::SaveFailureName(info.param)); });

}  // namespace
