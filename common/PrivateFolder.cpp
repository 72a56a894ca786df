/*
 * Creates missing settings folders from the topmost missing one downwards, and derives the setting
 * file's path from that folder. Asking for the file name therefore touches the disk, since the
 * folder is made on the way.
 */
#include "common/PrivateFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace Kivo {

bool EnsurePrivateFolder(const QString& path, QString* error)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    const QFileInfo info(absolute);
    if (info.isDir())
        return true;
    if (info.exists()) {
        if (error)
            *error = QStringLiteral("%1: not a folder").arg(absolute);
        return false;
    }
    const QString parent = info.absolutePath();
    // The recursion stops at the first ancestor that exists; the root is its own parent, which the
    // comparison catches.
    if (parent != absolute && !EnsurePrivateFolder(parent, error))
        return false;
    // EEXIST counts as success, because another process may create the folder between the check
    // above and this call.
    if (::mkdir(QFile::encodeName(absolute).constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(absolute, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

QString SettingsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                           + QStringLiteral("/Larkwood/KivoBrowser");
    EnsurePrivateFolder(folder);
    return folder;
}

QString MainSettingFileName()
{
    return SettingsFolder() + QStringLiteral("/KivoBrowser.ini");
}

}  // namespace Kivo
