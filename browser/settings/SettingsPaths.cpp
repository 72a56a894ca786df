/*
 * Builds the paths of the setting files and tidies up files under earlier names on the way, so
 * asking for one of the current paths can create folders and rename or delete files.
 * MoveSettingsFilesToNewDir builds on GetSettingsFile and then replaces the content of that file
 * with the bytes of the oldest one. Failures are logged, and some also reach the caller's error
 * box; no path function reports one through its result.
 */
#include "browser/settings/SettingsPaths.h"

#include "browser/settings/LanguagePack.h"
#include "common/PrivateFolder.h"
#include "common/SettingFileLock.h"
#include "common/SettingFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcSettingsPaths, "kivo.settings.paths")

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

void ShowError(const TSettingsPaths::TErrorBox& errorBox, const QString& text)
{
    qCWarning(lcSettingsPaths).noquote() << text;
    if (errorBox)
        errorBox(text);
}

// Creates <application data>/Larkwood/KivoBrowser and returns the path of `name`
// in it, or the bare name when the application-data folder is unknown.
QString SettingsFileIn(const QString& name, const TSettingsPaths::TErrorBox& errorBox)
{
    const QString personal = TSettingsPaths::GetPersonalFolder();
    if (personal.isEmpty())
        return name;
    // The parent comes first because the second folder lies inside it. A failure does not end the
    // loop, and the full path is returned even then, so a caller notices a missing folder only
    // when it opens the file.
    for (const QString& folder : {QString(personal + QStringLiteral("/Larkwood")),
                                  QString(personal + QStringLiteral("/Larkwood/KivoBrowser"))}) {
        QString error;
        if (!Kivo::EnsurePrivateFolder(folder, &error)) {
            ShowError(errorBox, LanguagePack().Format(267, {personal}));
            qCWarning(lcSettingsPaths).noquote() << error;
        }
    }
    return personal + QStringLiteral("/Larkwood/KivoBrowser/") + name;
}

void RemoveFile(const QString& fileName)
{
    // The check comes first so that a file that is not there, which is no failure, leaves no
    // warning in the log.
    if (QFileInfo::exists(fileName) && !QFile::remove(fileName))
        qCWarning(lcSettingsPaths).noquote() << "Cannot delete" << fileName;
}

}  // namespace

QString TSettingsPaths::GetPersonalFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString TSettingsPaths::GetSettingsFile(const TErrorBox& errorBox)
{
    const QString fileName = SettingsFileIn(QStringLiteral("KivoBrowser.ini"), errorBox);
    // Derived from the file name rather than the personal folder: for a bare name, absolutePath()
    // gives the current directory, so both names refer to the same place.
    const QString older = QFileInfo(fileName).absolutePath() + QStringLiteral("/KivoBrowser.Settings");
    if (!QFileInfo::exists(older))
        return fileName;
    if (!QFileInfo::exists(fileName)) {
        TSettingFileLock lock(fileName);
        // A rename keeps the permissions the file had under its old name, so they are narrowed to
        // the owner afterwards.
        if (QFile::rename(older, fileName))
            QFile::setPermissions(fileName, kOwnerOnly);
        else
            qCWarning(lcSettingsPaths).noquote() << "Cannot rename" << older << "to" << fileName;
        return fileName;
    }
    RemoveFile(older);
    return fileName;
}

QString TSettingsPaths::GetKivoToolbarSettingsFile(const TErrorBox& errorBox)
{
    const QString fileName = SettingsFileIn(QStringLiteral("KivoToolbars.ini"), errorBox);
    const QString folder = QFileInfo(fileName).absolutePath();
    RemoveFile(folder + QStringLiteral("/KivoToolbar.Settings"));
    RemoveFile(folder + QStringLiteral("/KivoToolbars.Settings"));
    return fileName;
}

QString TSettingsPaths::GetOldSettingsFile()
{
    const QString personal = GetPersonalFolder();
    if (personal.isEmpty())
        return QStringLiteral("KivoBrowser.Settings");
    return personal + QStringLiteral("/KivoBrowser/KivoBrowser.Settings");
}

void TSettingsPaths::MoveSettingsFilesToNewDir(const TErrorBox& errorBox)
{
    const QString oldFile = GetOldSettingsFile();
    if (!QFileInfo::exists(oldFile))
        return;
    // Creates the target folders, and may itself rename or delete a "KivoBrowser.Settings" there.
    // That has to be over before the copy below, which then replaces whatever KivoBrowser.ini
    // holds.
    const QString fileName = GetSettingsFile(errorBox);
    try {
        QFile source(oldFile);
        if (!source.open(QIODevice::ReadOnly))
            throw ESettingFileError(QStringLiteral("%1: %2").arg(oldFile, source.errorString()));
        const QByteArray data = source.readAll();
        source.close();

        TSettingFileLock lock(fileName);
        if (!lock.IsLocked())
            throw ESettingFileError(QStringLiteral("%1: %2").arg(fileName, lock.ErrorString()));
        // QSaveFile collects the data in a temporary file and replaces the target only in
        // commit(), so a throw before that leaves the present KivoBrowser.ini untouched.
        QSaveFile target(fileName);
        if (!target.open(QIODevice::WriteOnly))
            throw ESettingFileError(QStringLiteral("%1: %2").arg(fileName, target.errorString()));
        target.setPermissions(kOwnerOnly);
        // A short write skips commit(), so a truncated copy never takes the target's place.
        if (target.write(data) != data.size() || !target.commit())
            throw ESettingFileError(QStringLiteral("%1: %2").arg(fileName, target.errorString()));
    } catch (const ESettingFileError& error) {
        // The old file stays where it is, so that nothing is lost; the next start tries again.
        qCWarning(lcSettingsPaths).noquote() << "Cannot move the old settings:" << error.Message();
        return;
    }
    // Reached only after a successful commit, when the content exists in its new place.
    RemoveFile(oldFile);
    const QString personal = GetPersonalFolder();
    const QString oldFolder = personal + QStringLiteral("/KivoBrowser");
    // rmdir() removes only an empty folder. Any other file in it keeps the folder, and the user is
    // told both the old and the new location.
    if (QFileInfo(oldFolder).isDir() && !QDir().rmdir(oldFolder)) {
        ShowError(errorBox, LanguagePack().Format(545, {oldFolder}) + u'\r'
                                + LanguagePack().Format(546, {personal + QStringLiteral("/Larkwood/KivoBrowser")}));
    }
}
