/*
 * Shapes the texts and lists behind the menus: shortened captions, translation and parent
 * addresses, icon file names and the list of mounted drives. Apart from DiskLabels, which reads a
 * folder of links, the functions work only on their arguments and share no state. Drives takes the
 * text of mountinfo and the device-to-label map that DiskLabels produces, and both decode escaped
 * names with Unescape so that devices and labels match up.
 */
#include "browser/shell/MenuCaptions.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

// Mount points and names in mountinfo escape blanks, tabs, newlines and
// backslashes as octal ("\040").
QString Unescape(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The bound makes sure three characters follow the backslash. "\040" is read as octal 40,
        // which is 32, a blank; i then moves past the digits. If they aren't octal, the backslash
        // is kept as ordinary text.
        if (text.at(i) == QLatin1Char('\\') && i + 3 < text.size()) {
            bool ok = false;
            const int code = text.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                result.append(QChar(code));
                i += 3;
                continue;
            }
        }
        result.append(text.at(i));
    }
    return result;
}

// Network shares are recognised by type because their source is a host and path, not a device.
// Other mounts need a source under /dev/, which drops tmpfs or proc; squashfs is left out even on
// a loop device.
bool IsUserFileSystem(const QString& type, const QString& source)
{
    static const QSet<QString> network = {QStringLiteral("nfs"), QStringLiteral("nfs4"), QStringLiteral("cifs"),
                                          QStringLiteral("smb3"), QStringLiteral("fuse.sshfs")};
    if (network.contains(type))
        return true;
    return source.startsWith(QLatin1String("/dev/")) && type != QLatin1String("squashfs");
}

}  // namespace

QString MenuCaptions::WinsCaption(const QString& nodeText)
{
    QString caption = nodeText;
    // "(3) News" becomes "News". Without a closing parenthesis the text stays whole.
    if (caption.startsWith(QLatin1Char('('))) {
        const qsizetype close = caption.indexOf(QLatin1Char(')'));
        if (close >= 0)
            caption = caption.mid(close + 1);
    }
    caption = caption.trimmed();
    // Measured after trimming. A cut caption has 41 characters, and the longest uncut one 42.
    if (caption.size() >= 43)
        caption = caption.left(38) + QStringLiteral("...");
    return caption;
}

QString MenuCaptions::LastPageCaption(int n, const QString& title, const QString& address)
{
    const QString shownTitle = title.size() > 30 ? title.left(30) + QStringLiteral("...") : title;
    const QString shownAddress = address.size() > 42 ? address.left(42) + QStringLiteral("...") : address;
    // arg() is applied to the number's part alone, so a "%1" inside a title or address is left as
    // it is.
    return QStringLiteral("[%1] ").arg(n) + shownTitle + QStringLiteral(" (") + shownAddress + QLatin1Char(')');
}

QString MenuCaptions::BabelCaption(const QString& name, const QString& translationDefault)
{
    const QString wanted = translationDefault.trimmed();
    if (wanted.isEmpty())
        return name;
    return (name.contains(wanted, Qt::CaseInsensitive) ? QStringLiteral("* ") : QStringLiteral("   ")) + name;
}

std::optional<QString> MenuCaptions::BabelAddress(const QString& addressTemplate, const QUrl& page)
{
    const qsizetype at = addressTemplate.indexOf(QLatin1String("%s"));
    if (at < 0)
        return std::nullopt;
    // The address is encoded a second time so that it fits into one query value: "/" becomes "%2F"
    // and an existing "%20" becomes "%2520".
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(page.toString(QUrl::FullyEncoded)));
    QString address = addressTemplate;
    // Replacing by position keeps the percent signs of the encoded address from being taken for
    // placeholders.
    address.replace(at, 2, encoded);
    return address;
}

QList<MenuCaptions::TDrive> MenuCaptions::Drives(const QString& mountInfo, const QHash<QString, QString>& labels)
{
    QList<TDrive> drives;
    QSet<QString> seen;
    for (const QString& line : mountInfo.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const qsizetype dash = fields.indexOf(QStringLiteral("-"));
        // The mount point is field 4, and a variable number of optional fields ends at a lone "-".
        // In "36 35 8:1 / /home rw - ext4 /dev/sda1 rw" the dash is field 6, followed by type and
        // source. Shorter or malformed lines are skipped.
        if (fields.size() < 5 || dash < 6 || dash + 2 >= fields.size())
            continue;
        // Unescaping has to wait until the line is split, or a blank in a mount point would shift
        // the fields.
        const QString mountPoint = Unescape(fields.at(4));
        const QString type = fields.at(dash + 1);
        const QString source = Unescape(fields.at(dash + 2));
        if (!IsUserFileSystem(type, source) || seen.contains(mountPoint))
            continue;
        seen.insert(mountPoint);
        QString caption = mountPoint;
        // With the label DATA for /dev/sda1 the caption is "/home  (DATA)"; Path keeps the bare
        // mount point.
        const QString label = labels.value(source).trimmed();
        if (!label.isEmpty())
            caption += QStringLiteral("  (") + label + QLatin1Char(')');
        drives.append({caption, mountPoint});
    }
    return drives;
}

QHash<QString, QString> MenuCaptions::DiskLabels(const QString& byLabelFolder)
{
    QHash<QString, QString> labels;
    const QDir folder(byLabelFolder);
    // QDir::System is needed because the links lead to device files, which QDir::Files alone
    // leaves out. A missing folder gives an empty map.
    for (const QFileInfo& link : folder.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString device = link.symLinkTarget();
        if (!device.isEmpty())
            labels.insert(device, Unescape(link.fileName().replace(QLatin1String("\\x20"), QLatin1String(" "))));
    }
    return labels;
}

QString MenuCaptions::UpADirectory(const QString& address)
{
    if (!address.contains(QLatin1String("://")))
        return {};
    QString rest = address;
    const qsizetype cut = rest.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (cut >= 0)
        rest.truncate(cut);
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    const qsizetype slash = rest.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    rest.truncate(slash + 1);
    if (rest.size() <= 3 || rest.endsWith(QLatin1String("://")))
        return {};
    return rest;
}

QString MenuCaptions::IconFileName(const QString& chosen)
{
    if (chosen.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive))
        return chosen;
    return chosen + QStringLiteral(".ico");
}
