#pragma once

// The desktop's choice of default programs (mimeapps.list): reading the
// default of a type in the lookup order of the user's lists, and editing the
// group [Default Applications] of one list while every other line (other
// groups, comments, other programs in a list) stays as it was.

#include <QString>
#include <QStringList>

namespace MimeAppsList {

// The lists that decide the defaults, most important first: for each folder
// (config home, config dirs, data home/applications, data dirs/applications)
// the desktop's own "<desktop>-mimeapps.list" before "mimeapps.list".
// desktops: XDG_CURRENT_DESKTOP split at ":".
QStringList LookupOrder(const QString& configHome, const QStringList& configDirs, const QString& dataHome,
                        const QStringList& dataDirs, const QStringList& desktops);
// The same from the environment of the program.
QStringList LookupOrder();

// The programs a list names as defaults for the type, in order (empty when
// the list has no default for it).
QStringList Defaults(const QString& text, const QString& type);
// The first program that the first list naming a default for the type names;
// empty when none does.
QString DefaultOf(const QStringList& fileNames, const QString& type);

// The list text with `desktopId` first in the defaults of every type (other
// programs named there follow); the group is added when missing.
QString SetDefaults(const QString& text, const QStringList& types, const QString& desktopId);
// The list text without `desktopIds` in [Default Applications] and
// [Added Associations]; a key left without a program goes.
QString RemoveEntries(const QString& text, const QStringList& desktopIds);

// Reads and writes a list file (written whole; a missing file reads as empty).
QString ReadFile(const QString& fileName);
bool WriteFile(const QString& fileName, const QString& text);

}  // namespace MimeAppsList
