// The program's desktop entries: where they go, how the program is quoted in
// them, and that they come and go as asked.

#include "browser/shell/DesktopShortcuts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Creates and removes the browser's entry at each of three places and compares the bytes on disk
// with EntryText. The expected paths are built from XDG_DATA_HOME and XDG_CONFIG_HOME, so both
// must be set, and no entry may exist beforehand.
QByteArray FileBytes(const QString& fileName)
{
    QFile file(fileName);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

TEST(DesktopShortcuts, EntriesAreWrittenQuotedAndRemoved)
{
    TDesktopShortcuts shortcuts(QStringLiteral("/opt/Kivo $HOME/\"a`b\\c%d"));
    // Escaping happens twice: $ becomes \$ within the quotes, and doubling the backslash gives
    // \\$. A backslash thus ends up as four. The %d of the path turns into %%d, while the final %u
    // stays single and outside the quotes, as a field code.
    const QString exec = QStringLiteral("Exec=\"/opt/Kivo \\\\$HOME/\\\\\"a\\\\`b\\\\\\\\c%%d\" %u\n");
    EXPECT_TRUE(shortcuts.EntryText().contains(exec)) << shortcuts.EntryText().toStdString();
    const QString home = QDir::homePath();
    const struct {
        TDesktopShortcuts::TPlace Place;
        QString File;
    } cases[] = {
        {TDesktopShortcuts::TPlace::StartMenu,
         qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/Kivo-Browser.desktop")},
        {TDesktopShortcuts::TPlace::Autostart,
         qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/Kivo-Browser.desktop")},
        {TDesktopShortcuts::TPlace::Desktop, home + QStringLiteral("/Desktop/Kivo-Browser.desktop")},
    };
    for (const auto& c : cases) {
        // Absolute paths are compared, so a difference in spelling alone does not matter.
        EXPECT_EQ(QFileInfo(shortcuts.FileOf(c.Place)).absoluteFilePath(), QFileInfo(c.File).absoluteFilePath());
        EXPECT_FALSE(shortcuts.Exists(c.Place));
        EXPECT_TRUE(shortcuts.Set(c.Place, true));
        EXPECT_TRUE(shortcuts.Exists(c.Place));
        EXPECT_EQ(QString::fromUtf8(FileBytes(shortcuts.FileOf(c.Place))), shortcuts.EntryText());
        EXPECT_TRUE(shortcuts.Set(c.Place, false));
        EXPECT_FALSE(shortcuts.Exists(c.Place));
    }
}

}  // namespace
