/*
 * Checks where the settings files live on disk and what happens to files under older names or
 * places when a path is asked for or a move is requested. The expected paths are built from the
 * config home of the current test home, not from the class under test. The tests put real files
 * there, call TSettingsPaths and then look at the disk, because the path getters also have side
 * effects: they create folders, rename and delete. Messages meant for the user arrive through a
 * callback that fills a string list, so a test can check whether something was reported and in
 * which words.
 */
#include "browser/settings/SettingsPaths.h"

#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString Personal()
{
    return KivoTest::CurrentHome().ConfigHome();
}

QString Folder()
{
    return Personal() + QStringLiteral("/Larkwood/KivoBrowser");
}

void Put(const QString& fileName, const QByteArray& content)
{
    // The target folder may not exist yet, for example after a test has removed it, and writing
    // the file does not rely on it being there.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    KivoTest::WriteAll(fileName, content);
}

QByteArray Content(const QString& fileName)
{
    // A file that does not exist gives the marker text, so one comparison covers both content and
    // absence, and an empty file stays distinguishable from none.
    return QFileInfo::exists(fileName) ? KivoTest::ReadAll(fileName) : QByteArray("<missing>");
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

}  // namespace

TEST(SettingsPaths, FilesLiveInThePrivateSettingsFolder)
{
    EXPECT_EQ(TSettingsPaths::GetPersonalFolder(), Personal());
    EXPECT_EQ(TSettingsPaths::GetSettingsFile(), Folder() + QStringLiteral("/KivoBrowser.ini"));
    EXPECT_EQ(TSettingsPaths::GetKivoToolbarSettingsFile(), Folder() + QStringLiteral("/KivoToolbars.ini"));
    EXPECT_EQ(TSettingsPaths::GetOldSettingsFile(), Personal() + QStringLiteral("/KivoBrowser/KivoBrowser.Settings"));
    // This test creates no folder itself, so both levels have to be there once the getters above
    // have returned.
    for (const QString& folder : QStringList{Personal() + QStringLiteral("/Larkwood"), Folder()}) {
        const QFileInfo info(folder);
        EXPECT_TRUE(info.isDir()) << folder.toStdString();
        // Only the three masked bits have to be clear. The owner bits and the other group and
        // other bits are not looked at.
        EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther), 0);
    }
}

TEST(SettingsPaths, TheOlderNameOfTheMainFileIsMigrated)
{
    struct TCase {
        bool IniExists;
        bool SettingsExists;
        QByteArray ExpectedIni;
    };
    const TCase cases[] = {
        {false, true, "settings"},    // renamed
        {true, true, "ini"},          // the older one is deleted
        {true, false, "ini"},
        {false, false, "<missing>"},
    };
    for (const TCase& c : cases) {
        // Each row needs an empty start. The first row leaves a KivoBrowser.ini behind, which
        // would make the last row find a file it expects to be absent.
        QDir(Folder()).removeRecursively();
        if (c.IniExists)
            Put(Folder() + QStringLiteral("/KivoBrowser.ini"), "ini");
        if (c.SettingsExists)
            Put(Folder() + QStringLiteral("/KivoBrowser.Settings"), "settings");
        // Asking for the path is what triggers the migration, so the checks on the disk must come
        // after this call.
        const QString fileName = TSettingsPaths::GetSettingsFile();
        EXPECT_EQ(Content(fileName), c.ExpectedIni) << c.IniExists << c.SettingsExists;
        EXPECT_FALSE(QFileInfo::exists(Folder() + QStringLiteral("/KivoBrowser.Settings")));
        // Only the renamed file is checked. Where the test wrote the ini file itself, its
        // permissions come from the test helper.
        if (QFileInfo::exists(fileName) && !c.IniExists) {
            // Qt reports the rights of the current user in separate User bits next to the Owner
            // bits, so those are masked out before the comparison.
            EXPECT_EQ(QFile::permissions(fileName) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), kOwnerOnly);
        }
    }
}

TEST(SettingsPaths, OldToolbarFilesAreDeleted)
{
    Put(Folder() + QStringLiteral("/KivoToolbar.Settings"), "x");
    Put(Folder() + QStringLiteral("/KivoToolbars.Settings"), "x");
    Put(Folder() + QStringLiteral("/KivoToolbars.ini"), "layout");
    const QString fileName = TSettingsPaths::GetKivoToolbarSettingsFile();
    EXPECT_FALSE(QFileInfo::exists(Folder() + QStringLiteral("/KivoToolbar.Settings")));
    EXPECT_FALSE(QFileInfo::exists(Folder() + QStringLiteral("/KivoToolbars.Settings")));
    EXPECT_EQ(Content(fileName), "layout");
}

TEST(SettingsPaths, TheOldestSettingsFileIsMovedAndItsFolderRemoved)
{
    const QString old = TSettingsPaths::GetOldSettingsFile();
    Put(old, "[Options]\r\nStartMaximized=0\r\n");
    // The new place already holds a file with the opposite value. Finding 0 afterwards shows that
    // the moved file replaced it.
    Put(Folder() + QStringLiteral("/KivoBrowser.ini"), "[Options]\r\nStartMaximized=1\r\n");
    QStringList boxes;
    TSettingsPaths::MoveSettingsFilesToNewDir([&boxes](const QString& text) { boxes.append(text); });
    EXPECT_EQ(Content(Folder() + QStringLiteral("/KivoBrowser.ini")), "[Options]\r\nStartMaximized=0\r\n");
    EXPECT_EQ(QFile::permissions(Folder() + QStringLiteral("/KivoBrowser.ini")) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              kOwnerOnly);
    EXPECT_FALSE(QFileInfo::exists(old));
    // The settings file was the only entry, so its folder must go as well.
    EXPECT_FALSE(QFileInfo::exists(Personal() + QStringLiteral("/KivoBrowser")));
    EXPECT_TRUE(boxes.isEmpty());

    // Nothing to move: nothing changes.
    TSettingsPaths::MoveSettingsFilesToNewDir([&boxes](const QString& text) { boxes.append(text); });
    EXPECT_EQ(Content(Folder() + QStringLiteral("/KivoBrowser.ini")), "[Options]\r\nStartMaximized=0\r\n");
    EXPECT_TRUE(boxes.isEmpty());
}

TEST(SettingsPaths, AnOldFolderThatIsNotEmptyStaysAndIsReported)
{
    const QString old = TSettingsPaths::GetOldSettingsFile();
    Put(old, "alt");
    // A second file keeps the old folder from being removed, while the settings file must still be
    // moved.
    Put(Personal() + QStringLiteral("/KivoBrowser/anderes.txt"), "x");
    QStringList boxes;
    TSettingsPaths::MoveSettingsFilesToNewDir([&boxes](const QString& text) { boxes.append(text); });
    EXPECT_EQ(Content(Folder() + QStringLiteral("/KivoBrowser.ini")), "alt");
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(Personal() + QStringLiteral("/KivoBrowser/anderes.txt")));
    // Stops the test here if nothing was reported, since the next check reads element 0.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], QStringLiteral("Konnte das Verzeichnis ") + Personal()
                            + QStringLiteral("/KivoBrowser nicht löschen! Es ist evtl. nicht leer.\rBitte lösche es "
                                             "manuell. Die Einstellungen wurden in das Verzeichnis ")
                            + Personal() + QStringLiteral("/Larkwood/KivoBrowser verschoben."));
}

TEST(SettingsPaths, AFolderThatCannotBeMadeIsReported)
{
    // A file where the maker folder should be.
    Put(Personal() + QStringLiteral("/Larkwood"), "x");
    QStringList boxes;
    // The path is returned even when its folder could not be created. The callback is the only
    // sign of the failure here.
    const QString fileName = TSettingsPaths::GetSettingsFile([&boxes](const QString& text) { boxes.append(text); });
    EXPECT_EQ(fileName, Folder() + QStringLiteral("/KivoBrowser.ini"));
    // More than one message is accepted, as two folder levels are involved. Only the first text is
    // fixed.
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes[0], QStringLiteral("Kann Verzeichnis KivoBrowser im Ordner %1 nicht anlegen!").arg(Personal()));
}
