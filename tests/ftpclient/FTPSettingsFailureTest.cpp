// KivoFTP with a settings folder that takes no write (read-only, or a full
// disk): the window and the real program keep what is stored, say that the
// save failed and go on.

#include "FTPFormTestSupport.h"
#include "support/ProcessWait.h"
#include "common/SettingFiles.h"
#include "support/SettingsFailure.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace KivoTest;

// A file that cannot be opened gives a marker text instead of an empty array, so it never compares
// equal to an empty file.
QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The store with one site and, after it, a section of the browser larger than
// a full disk lets through, so that every save of the whole file fails.
QByteArray PrepareLargeStore()
{
    // The site goes in first, through the normal store code; the bulk is then appended by hand, so
    // the file keeps a valid site section at its head.
    PrepareStore({TestSite(QStringLiteral("site"), 2121)});
    const QString fileName = GetFTPRegFileName();
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::Append));
    file.write("[TypedURLs]\r\n");
    // arg() replaces both %1 of a line with the same number, so a line has 33 to 37 bytes and the
    // loop adds 36,780 bytes in all.
    for (int i = 0; i < 1000; ++i)
        file.write(QStringLiteral("URL%1=http://getippt%1.test/seite\r\n").arg(i).toLatin1());
    file.close();
    // Guards the premise of the full-disk case: if the store fitted under the limit, the save
    // would succeed and the tests would prove nothing.
    EXPECT_GT(file.size(), qint64(TSettingsFailure::kFileSizeLimit) * 2);
    return ReadAll(fileName);
}

// Lists hidden files too, so that a temporary or lock file with a leading dot is also noticed.
// Subfolders are not listed.
QStringList OtherFiles(const QString& fileName)
{
    const QFileInfo info(fileName);
    QStringList files = info.dir().entryList(QDir::Files | QDir::Hidden);
    files.removeAll(info.fileName());
    return files;
}

// The parameter is the kind of save failure, so each test body runs once for the read-only folder
// and once for the full disk.
class FTPSettingsFailure : public ::testing::TestWithParam<TSaveFailure> {
protected:
    void TearDown() override
    {
        // Only the window test creates a form; in the program test the pointer stays null. The
        // form gets up to 8 seconds to disappear and is destroyed after that in either case.
        if (Form) {
            Form->close();
            WaitUntil([this] { return !Form->isVisible(); }, 8000);
        }
        Form.reset();
    }

    // Shared with the form: the test queues answers here and reads the errors back. It is declared
    // before Form, so the form is destroyed first.
    std::shared_ptr<TScriptedDialogs> Dialogs = std::make_shared<TScriptedDialogs>();
    std::unique_ptr<TFTPForm> Form;
};

TEST_P(FTPSettingsFailure, WindowKeepsTheStoreSaysSoAndGoesOn)
{
    const QByteArray before = PrepareLargeStore();
    const QString fileName = GetFTPRegFileName();
    Form = std::make_unique<TFTPForm>(QStringList{}, Dialogs);
    Form->resize(800, 500);
    Form->show();
    // The one site action shows that the stored site has been read before the options are touched.
    ASSERT_TRUE(WaitUntil([this] { return Form->SiteActions().size() == 1; }));

    // Makes an answer for the options dialog: it sets the check box and accepts. The box is found
    // by its object name, so renaming it in the dialog makes findChild return null here.
    const auto bigSplitter = [](bool on) {
        return [on](QDialog* dialog) {
            dialog->findChild<QCheckBox*>(QStringLiteral("BigSplitterCheckBox"))->setChecked(on);
            return int(QDialog::Accepted);
        };
    };
    {
        // The failure lasts only as long as this object. The block ends it before the checks below
        // read the folder and before the second save.
        TSettingsFailure failure(GetParam(), QFileInfo(fileName).absolutePath());
        // The answer has to be queued before the action runs, because the dialog asks for it
        // during the wait.
        Dialogs->Answers.push_back(bigSplitter(true));
        QCoro::waitFor(Form->OptionenActionExecute());
    }
    EXPECT_EQ(ReadAll(fileName), before) << "nothing stored is lost";
    EXPECT_EQ(OtherFiles(fileName), QStringList{}) << "no temporary or lock file is left";
    // Exactly one line: a missing message and a repeated one both fail the test.
    EXPECT_EQ(StatusLines(*Form).filter(QStringLiteral("Die Einstellungen konnten nicht gespeichert werden")).size(), 1);
    EXPECT_TRUE(Dialogs->Errors.isEmpty());
    EXPECT_EQ(Form->Form()->PaneSplitter->handleWidth(), 4) << "the window uses the new options all the same";
    ASSERT_EQ(Form->SiteActions().size(), 1);

    // Once the folder takes writes again, the next save stores the options.
    Dialogs->Answers.push_back(bigSplitter(true));
    QCoro::waitFor(Form->OptionenActionExecute());
    // A fresh object reads the file again, so the check sees what was stored and not what the
    // window holds in memory.
    XFTPReg reread;
    TFTPArray sites;
    ASSERT_TRUE(reread.Load(sites));
    EXPECT_TRUE(reread.BigSplitter);
    ASSERT_EQ(sites.size(), 1);
    EXPECT_EQ(sites[0].Name, QStringLiteral("site"));
    // The save rewrites the whole file, so the section that belongs to the browser must come
    // through with all of its 1000 lines.
    EXPECT_EQ(TSettingFile(fileName).GetSectionLines(QStringLiteral("TypedURLs")).size(), 1000);
}

TEST_P(FTPSettingsFailure, ProgramStartsAndEndsWithoutWriting)
{
    const QByteArray before = PrepareLargeStore();
    const QString fileName = GetFTPRegFileName();
    const QString folder = QFileInfo(fileName).absolutePath();
    const TSaveFailure kind = GetParam();
    // The folder is locked from here, before the program starts. The execute right has to stay,
    // since without it the files inside could not be opened for reading either.
    if (kind == TSaveFailure::ReadOnlyFolder) {
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The modifier runs in the child between fork and exec, so what it sets applies to the started
    // program and not to the test process.
    program.setChildProcessModifier([kind] { TSettingsFailure::ApplyInChild(kind); });
    program.start(QStringLiteral(KIVO_FTP_BINARY), QStringList{});
    ASSERT_TRUE(program.waitForStarted(10000));
    // A program that gives up when it cannot write at startup would have ended within these two
    // seconds.
    QTest::qWait(2000);
    EXPECT_EQ(program.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    const bool ended = WaitForExit(program, 5000);
    // Restored before the assertion on the exit, because a failing ASSERT leaves the function and
    // the folder would stay locked.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(ended);
    // An unhandled SIGTERM would count as a crash exit, so this also shows that the program
    // handles the signal and shuts down by itself.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(ReadAll(fileName), before);
}

// The names become part of the test names, where gtest accepts only letters, digits and
// underscores, each name once.
INSTANTIATE_TEST_SUITE_P(Folders, FTPSettingsFailure,
                         ::testing::Values(TSaveFailure::ReadOnlyFolder, TSaveFailure::FullDisk),
                         [](const auto& info) { return std::string(SaveFailureName(info.param)); });

}  // namespace
