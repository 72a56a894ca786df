/*
 * Reads and edits mimeapps.list texts, which map a file type to the programs that open it.
 * LookupOrder gives the candidate files, DefaultOf goes through them with ReadFile and Defaults,
 * and SetDefaults and RemoveEntries turn one list's text into a new text that WriteFile can store.
 * Lookups and edits share EditGroups, which hands the entries of chosen groups to a callback and
 * leaves other lines untouched. The editing functions never touch the disk, so a caller reads,
 * edits and writes in that order.
 */
#include "browser/shell/MimeAppsList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <functional>
#include <optional>

namespace MimeAppsList {
namespace {

const QString kDefaults = QStringLiteral("Default Applications");
const QString kAdded = QStringLiteral("Added Associations");

// Surrounding blanks are ignored, and name is written only when the line is a group header, so
// callers must not rely on it after false.
bool IsGroupLine(const QString& line, QString* name = nullptr)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')) || !trimmed.endsWith(QLatin1Char(']')))
        return false;
    if (name)
        *name = trimmed.mid(1, trimmed.size() - 2);
    return true;
}

// key=value of a line; false for comments, blanks and group lines.
bool SplitEntry(const QString& line, QString& key, QString& value)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || IsGroupLine(trimmed))
        return false;
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    // Only the first "=" separates, so a value may contain more of them. A line without one, or
    // with nothing before it, isn't an entry and stays untouched in the text.
    if (equals <= 0)
        return false;
    key = trimmed.left(equals).trimmed();
    value = trimmed.mid(equals + 1).trimmed();
    return true;
}

QStringList SplitList(const QString& value)
{
    QStringList ids;
    for (const QString& id : value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!id.trimmed().isEmpty())
            ids.append(id.trimmed());
    return ids;
}

// Each program is followed by a semicolon, the last one too. An empty list would become a lone
// ";", so callers must deal with that case before joining.
QString JoinList(const QStringList& ids)
{
    return ids.join(QLatin1Char(';')) + QLatin1Char(';');
}

QStringList Lines(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    // Only the empty piece after the final newline is dropped: "a\n\n" gives "a" and "", and Text
    // turns these back into "a\n\n". Further blank lines at the end thus survive an edit.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString Text(const QStringList& lines)
{
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Calls edit for every entry line of the groups named; edit returns the new
// line, a null string to drop it, or nothing to keep it as it is.
void EditGroups(QStringList& lines, const QStringList& groups,
                const std::function<std::optional<QString>(const QString& key, const QString& value)>& edit)
{
    // Empty until the first header, so entries above it belong to no named group and are skipped.
    // If a group appears twice in the text, both parts are edited.
    QString group;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString name;
        if (IsGroupLine(lines.at(i), &name)) {
            group = name;
            continue;
        }
        QString key;
        QString value;
        if (!groups.contains(group) || !SplitEntry(lines.at(i), key, value))
            continue;
        const std::optional<QString> changed = edit(key, value);
        if (!changed)
            continue;
        // A null string differs from an empty one here: null deletes the line, while an empty
        // string would leave a blank line. Stepping i back makes the loop's ++i land on the line
        // that moved up.
        if (changed->isNull())
            lines.removeAt(i--);
        else
            lines[i] = *changed;
    }
}

}  // namespace

// Builds paths only and doesn't check that they exist. For the folder /etc/xdg and the desktop
// GNOME it gives /etc/xdg/gnome-mimeapps.list and then /etc/xdg/mimeapps.list.
QStringList LookupOrder(const QString& configHome, const QStringList& configDirs, const QString& dataHome,
                        const QStringList& dataDirs, const QStringList& desktops)
{
    QStringList folders{configHome};
    folders += configDirs;
    folders.append(dataHome + QStringLiteral("/applications"));
    for (const QString& dir : dataDirs)
        folders.append(dir + QStringLiteral("/applications"));
    QStringList files;
    for (const QString& folder : folders) {
        // An empty data home has already become "/applications" through the suffix, so both forms
        // of an unset folder are skipped.
        if (folder.isEmpty() || folder == QLatin1String("/applications"))
            continue;
        for (const QString& desktop : desktops)
            if (!desktop.isEmpty())
                files.append(folder + QLatin1Char('/') + desktop.toLower() + QStringLiteral("-mimeapps.list"));
        files.append(folder + QStringLiteral("/mimeapps.list"));
    }
    return files;
}

QStringList LookupOrder()
{
    // A variable set to an empty string counts as unset and gets the fallback.
    const auto dirs = [](const char* name, const char* fallback) {
        QString value = qEnvironmentVariable(name);
        if (value.isEmpty())
            value = QString::fromLatin1(fallback);
        return value.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    };
    return LookupOrder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                       dirs("XDG_CONFIG_DIRS", "/etc/xdg"),
                       QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                       dirs("XDG_DATA_DIRS", "/usr/local/share:/usr/share"),
                       qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts));
}

// Uses EditGroups purely as a reader: the callback returns an empty optional, so no line changes.
// The first entry for the type that names a program wins; one like "text/html=;" names none and
// lets a later entry count.
QStringList Defaults(const QString& text, const QString& type)
{
    QStringList lines = Lines(text);
    QStringList found;
    EditGroups(lines, {kDefaults}, [&](const QString& key, const QString& value) {
        if (key == type && found.isEmpty())
            found = SplitList(value);
        return std::optional<QString>();
    });
    return found;
}

// A missing file reads as empty text and is passed over like a list without this type.
QString DefaultOf(const QStringList& fileNames, const QString& type)
{
    for (const QString& fileName : fileNames) {
        const QStringList ids = Defaults(ReadFile(fileName), type);
        if (!ids.isEmpty())
            return ids.first();
    }
    return {};
}

// Works in two passes: entries already present are rewritten in place, then the types still
// pending get new lines. An existing "text/html=a.desktop;b.desktop;" with b.desktop as the new
// default becomes "text/html=b.desktop;a.desktop;".
QString SetDefaults(const QString& text, const QStringList& types, const QString& desktopId)
{
    QStringList lines = Lines(text);
    QStringList pending = types;
    EditGroups(lines, {kDefaults}, [&](const QString& key, const QString& value) -> std::optional<QString> {
        if (!types.contains(key))
            return std::nullopt;
        pending.removeAll(key);
        QStringList ids = SplitList(value);
        // Removing the id before putting it in front keeps it from appearing twice.
        ids.removeAll(desktopId);
        ids.prepend(desktopId);
        return key + QLatin1Char('=') + JoinList(ids);
    });
    if (pending.isEmpty())
        return Text(lines);
    // The missing keys go at the end of the group (before blank lines), made when there is none.
    qsizetype insertAt = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString name;
        if (!IsGroupLine(lines.at(i), &name) || name != kDefaults)
            continue;
        qsizetype end = i + 1;
        // With the header at 0, an entry at 1, a blank line at 2 and the next group at 3, end
        // stops at 3 and then steps back to 2. New keys follow the last entry and the blank line
        // still separates the groups. The bound i + 1 keeps them below the header.
        while (end < lines.size() && !IsGroupLine(lines.at(end)))
            ++end;
        while (end > i + 1 && lines.at(end - 1).trimmed().isEmpty())
            --end;
        insertAt = end;
        break;
    }
    if (insertAt < 0) {
        // A blank line sets the new group off from earlier text; an empty list gets none.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(QLatin1Char('[') + kDefaults + QLatin1Char(']'));
        insertAt = lines.size();
    }
    // Advancing insertAt keeps the new keys in the order of types.
    for (const QString& type : pending)
        lines.insert(insertAt++, type + QLatin1Char('=') + desktopId + QLatin1Char(';'));
    return Text(lines);
}

QString RemoveEntries(const QString& text, const QStringList& desktopIds)
{
    QStringList lines = Lines(text);
    EditGroups(lines, {kDefaults, kAdded}, [&](const QString& key, const QString& value) -> std::optional<QString> {
        QStringList ids = SplitList(value);
        const qsizetype before = ids.size();
        for (const QString& id : desktopIds)
            ids.removeAll(id);
        // A line that names none of the ids is kept exactly as written, with its own spacing,
        // instead of being joined anew.
        if (ids.size() == before)
            return std::nullopt;
        // The null string makes EditGroups drop the key. The group header stays even when its last
        // key goes.
        return ids.isEmpty() ? QString() : key + QLatin1Char('=') + JoinList(ids);
    });
    return Text(lines);
}

// A file that can't be opened gives the same empty text as an empty file, so callers can't tell
// the two apart.
QString ReadFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool WriteFile(const QString& fileName, const QString& text)
{
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // leaves the old list in place. commit() also returns false after a failed write, which is why
    // the result of write isn't checked separately.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

}  // namespace MimeAppsList
