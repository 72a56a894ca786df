/*
 * Writes, recognises and removes the program's desktop entries and makes it the user's default
 * browser. Every entry text ends with a marker line, and IsOurs looks for it before a file is
 * replaced or deleted, so the marker must stay in both texts. Set handles the visible shortcuts.
 * Register clears the earlier registration, writes the handler entry and then names it in the
 * user's mimeapps.list; IsStandardBrowser checks the same two places.
 */
#include "browser/shell/DesktopShortcuts.h"

#include "browser/shell/MimeAppsList.h"
#include "common/DesktopServices.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

namespace {

const QString kMarkerLine = QString::fromLatin1(TDesktopShortcuts::MarkerKey) + QStringLiteral("=true");

QString ApplicationsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
}

QString UserMimeAppsList()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
}

// The value of a key in the [Desktop Entry] group of an entry text.
QString EntryValue(const QString& text, const QString& key)
{
    // Only lines of the right group count, so an equal key in an action group further down is
    // passed over. The first match wins, and a missing key gives an empty string, just as an empty
    // value does.
    bool inGroup = false;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (inGroup && line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return {};
}

QString ReadText(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The limit keeps a huge file that happens to have the entry's name from being loaded whole; a
    // marker beyond the first 64 KiB is not seen.
    return QString::fromUtf8(file.read(64 * 1024));
}

}  // namespace

const QStringList& TDesktopShortcuts::HandledTypes()
{
    static const QStringList types{QStringLiteral("x-scheme-handler/http"), QStringLiteral("x-scheme-handler/https"),
                                   QStringLiteral("x-scheme-handler/ftp"), QStringLiteral("text/html"),
                                   QStringLiteral("application/xhtml+xml")};
    return types;
}

// An argument of Exec: in double quotes, with ", `, $ and \ escaped; then the
// value itself escapes each backslash once more.
QString TDesktopShortcuts::QuotedExecArgument(const QString& argument)
{
    // A dollar sign shows both rounds: "a$b" first becomes "a\$b" and then "a\\$b". A backslash
    // ends up as four, and "50%" becomes "50%%".
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        // A line end would start a new key; a percent sign would be a field code.
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            continue;
        quoted += c;
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
    }
    // Has to follow the loop, because it must also double the backslashes that the loop put in.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

TDesktopShortcuts::TDesktopShortcuts(QString program, QObject* parent)
    : QObject(parent)
    , m_program(std::move(program))
{
}

QString TDesktopShortcuts::FileOf(TPlace place) const
{
    QString folder;
    switch (place) {
    case TPlace::StartMenu:
        folder = ApplicationsFolder();
        break;
    case TPlace::Autostart:
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
        break;
    case TPlace::Desktop:
        folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        break;
    }
    return folder + QLatin1Char('/') + QString::fromLatin1(ShortcutName);
}

// A missing or unreadable file gives an empty text and so counts as not ours, which keeps it from
// being removed or overwritten.
bool TDesktopShortcuts::IsOurs(const QString& fileName)
{
    return EntryValue(ReadText(fileName), QString::fromLatin1(MarkerKey)) == QLatin1String("true");
}

bool TDesktopShortcuts::Exists(TPlace place) const
{
    return IsOurs(FileOf(place));
}

QString TDesktopShortcuts::LaunchLines() const
{
    // The program path is quoted, while %u stays outside the quotes as the field code for the
    // address; arg() fills only %1 and leaves it alone.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Kivo-Browser\n"
                          "GenericName=Web Browser\n"
                          "Exec=%1 %u\n"
                          "Icon=web-browser\n"
                          "Terminal=false\n")
        .arg(QuotedExecArgument(m_program));
}

QString TDesktopShortcuts::EntryText() const
{
    return LaunchLines() + QStringLiteral("Categories=Network;WebBrowser;\n") + kMarkerLine + QLatin1Char('\n');
}

QString TDesktopShortcuts::HandlerFile() const
{
    return ApplicationsFolder() + QLatin1Char('/') + QString::fromLatin1(HandlerName);
}

QString TDesktopShortcuts::HandlerText() const
{
    // arg() applies to the second literal alone. Run over the joined text, it could also replace a
    // "%1" within the program path.
    return LaunchLines()
           + QStringLiteral("NoDisplay=true\n"
                            "Categories=Network;WebBrowser;\n"
                            "MimeType=%1;\n")
                 .arg(HandledTypes().join(QLatin1Char(';')))
           + kMarkerLine + QLatin1Char('\n');
}

bool TDesktopShortcuts::WriteEntry(const QString& fileName, const QString& text, bool executable) const
{
    // An existing file without the marker is refused; one of ours is replaced, which brings a
    // changed program path up to date.
    if (QFileInfo::exists(fileName) && !IsOurs(fileName))
        return false;
    if (!MimeAppsList::WriteFile(fileName, text))
        return false;
    // Desktops start only launchers on the desktop that may be executed.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (executable)
        permissions |= QFile::ExeOwner;
    QFile::setPermissions(fileName, permissions);
    return true;
}

bool TDesktopShortcuts::Set(TPlace place, bool present)
{
    const QString fileName = FileOf(place);
    if (!present) {
        // A foreign entry of the same name stays where it is.
        if (IsOurs(fileName))
            QFile::remove(fileName);
        // Asks the disk again, so a failed removal gives false. A foreign entry left in place
        // gives true, as none of ours is there.
        return !Exists(place);
    }
    return WriteEntry(fileName, EntryText(), place == TPlace::Desktop);
}

bool TDesktopShortcuts::IsStandardBrowser() const
{
    const QString handler = HandlerFile();
    // The Exec lines are compared because an entry written for another location of the program
    // would start that one; it counts as not registered until Register rewrites it.
    if (!IsOurs(handler)
        || EntryValue(ReadText(handler), QStringLiteral("Exec")) != EntryValue(HandlerText(), QStringLiteral("Exec")))
        return false;
    const QStringList lists = MimeAppsList::LookupOrder();
    const QString ours = QString::fromLatin1(HandlerName);
    // Web addresses and local pages can have different defaults, so both must name the handler;
    // the other handled types are not asked about.
    return MimeAppsList::DefaultOf(lists, QStringLiteral("x-scheme-handler/http")) == ours
           && MimeAppsList::DefaultOf(lists, QStringLiteral("text/html")) == ours;
}

void TDesktopShortcuts::CleanUpPreviousRegistry() const
{
    const QString list = UserMimeAppsList();
    const QString text = MimeAppsList::ReadFile(list);
    const QString cleaned = MimeAppsList::RemoveEntries(text, {QString::fromLatin1(HandlerName)});
    // The list is shared with other programs and is written only when our handler was really in
    // it.
    if (cleaned != text)
        MimeAppsList::WriteFile(list, cleaned);
    // The marker is tested here too, so a foreign file under the handler's name survives.
    if (IsOurs(HandlerFile()))
        QFile::remove(HandlerFile());
}

bool TDesktopShortcuts::Register() const
{
    // The old registration goes first, so no earlier mention of the handler remains in the list
    // when the defaults are set.
    CleanUpPreviousRegistry();
    if (!WriteEntry(HandlerFile(), HandlerText(), false))
        return false;
    const QString list = UserMimeAppsList();
    // Comes after the entry file is written: if that fails, the list does not name a handler that
    // is not there. The list is read afresh, as the cleaning may just have changed it.
    return MimeAppsList::WriteFile(
        list, MimeAppsList::SetDefaults(MimeAppsList::ReadFile(list), HandledTypes(), QString::fromLatin1(HandlerName)));
}

void TDesktopShortcuts::RegisterAsStandardBrowser(IDesktopServices& desktop, std::function<void(bool)> done)
{
    const bool registered = Register();
    // The cache is worth updating only after a successful registration. The outcome of the tool is
    // ignored, and done does not wait for it.
    if (registered)
        desktop.StartProgram(QStringLiteral("update-desktop-database"), {ApplicationsFolder()}, [](bool) {});
    done(registered);
}
