/*
 * Turns one MLSD line into the same entry the LIST parser fills, and tells whether it stands for
 * an entry, the folder itself, its parent or nothing. Read splits the line at its first blank,
 * walks the facts before it, and hands times to ParseTime and the octal mode to ModeText. Facts
 * may come in any order, so values that depend on another fact are settled only after the walk.
 * Nothing is remembered from one line to the next.
 */
#include "ftpclient/protocol/FtpMlsdParser.h"



namespace {

bool Is(QStringView text, const char* latin1)
{
    return text.compare(QLatin1String(latin1), Qt::CaseInsensitive) == 0;
}

// The caller must make sure that text holds from + count characters, as ParseTime does with its
// length check. On false, value may hold the digits read so far.
bool ReadDigits(QStringView text, qsizetype from, qsizetype count, int& value)
{
    value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    return true;
}

}  // namespace

QDateTime TFtpMlsdParser::ParseTime(QStringView text)
{
    if (text.size() < 14)
        return {};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ReadDigits(text, 0, 4, year) || !ReadDigits(text, 4, 2, month) || !ReadDigits(text, 6, 2, day)
        || !ReadDigits(text, 8, 2, hour) || !ReadDigits(text, 10, 2, minute) || !ReadDigits(text, 12, 2, second))
        return {};
    int msec = 0;
    if (text.size() > 14) {
        if (text[14] != QLatin1Char('.') || text.size() == 15)
            return {};
        // The first digit counts hundreds of milliseconds: ".5" gives 500, ".123" gives 100 + 20 +
        // 3. From the fourth digit on scale is 0, so finer digits are still checked but add
        // nothing.
        int scale = 100;
        for (qsizetype i = 15; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return {};
            msec += (c.unicode() - '0') * scale;
            scale /= 10;
        }
    }
    const QDate date(year, month, day);
    // 60 is a leap second; it is read as the last second of the minute.
    const QTime time(hour, minute, second == 60 ? 59 : second, msec);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

QString TFtpMlsdParser::ModeText(TFtpListEntry::TKind kind, QStringView octal)
{
    // Six octal digits make 18 bits at most, so mode cannot overflow.
    if (octal.isEmpty() || octal.size() > 6)
        return {};
    uint mode = 0;
    for (const QChar c : octal) {
        if (c < QLatin1Char('0') || c > QLatin1Char('7'))
            return {};
        mode = mode * 8 + (c.unicode() - '0');
    }
    QString text;
    text += kind == TFtpListEntry::TKind::Dir ? QLatin1Char('d') : kind == TFtpListEntry::TKind::Link ? QLatin1Char('l')
                                                                                                       : QLatin1Char('-');
    static const char letters[] = "rwxrwxrwx";
    // Only the low nine bits are written, highest first: "0644" ends in 110 100 100 and gives
    // "rw-r--r--". Higher bits, such as setuid, leave no trace in the text.
    for (int bit = 8; bit >= 0; --bit)
        text += (mode & (1u << bit)) ? QLatin1Char(letters[8 - bit]) : QLatin1Char('-');
    return text;
}

TFtpMlsdParser::TLine TFtpMlsdParser::Read(QStringView line, TFtpListEntry& entry)
{
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return TLine::None;  // no name
    // Empty when the line begins with a blank; such a line is still accepted, as a name without
    // facts.
    const QStringView facts = line.first(blank);
    const QStringView name = line.sliced(blank + 1);
    if (name.isEmpty())
        return TLine::None;
    // The name gives a first answer, which a "cdir" or "pdir" type below replaces. With "type=dir"
    // the name "." still means the current folder.
    TLine role = name == QLatin1String(".") ? TLine::CurrentFolder
        : name == QLatin1String("..")      ? TLine::ParentFolder
                                           : TLine::Entry;

    // Clears what an earlier line left in a reused entry. The returns above leave the caller's
    // entry untouched; the None after the loop does not.
    entry = TFtpListEntry{};
    entry.Name = name.toString();
    QStringView mode;
    QStringView uid;
    QStringView gid;
    bool haveOwner = false;
    bool haveGroup = false;
    bool anyFact = false;
    qsizetype start = 0;
    while (start < facts.size()) {
        qsizetype end = facts.indexOf(QLatin1Char(';'), start);
        if (end < 0)
            end = facts.size();
        const QStringView fact = facts.sliced(start, end - start);
        start = end + 1;
        // Only the first "=" splits the fact: "type=OS.unix=slink:/pub" gives the key "type" and
        // the value "OS.unix=slink:/pub", from which the link target "/pub" is cut at the colon.
        const qsizetype eq = fact.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        anyFact = true;
        const QStringView key = fact.first(eq);
        const QStringView value = fact.sliced(eq + 1);
        if (Is(key, "type")) {
            if (Is(value, "cdir")) {
                role = TLine::CurrentFolder;
                entry.Kind = TFtpListEntry::TKind::Dir;
            } else if (Is(value, "pdir")) {
                role = TLine::ParentFolder;
                entry.Kind = TFtpListEntry::TKind::Dir;
            } else if (Is(value, "dir")) {
                entry.Kind = TFtpListEntry::TKind::Dir;
            } else if (value.startsWith(QLatin1String("OS.unix=slink"), Qt::CaseInsensitive)
                       || Is(value, "OS.unix=symlink")) {
                entry.Kind = TFtpListEntry::TKind::Link;
                const qsizetype colon = value.indexOf(QLatin1Char(':'));
                if (colon >= 0)
                    entry.LinkTarget = value.sliced(colon + 1).toString();
            } else {
                entry.Kind = TFtpListEntry::TKind::File;
            }
        } else if (Is(key, "unique")) {
            entry.Unique = value.toString();
        } else if (Is(key, "size")) {
            bool ok = false;
            const qint64 size = value.toLongLong(&ok);
            entry.Size = ok && size >= 0 ? size : 0;
        } else if (Is(key, "modify")) {
            const QDateTime when = ParseTime(value);
            entry.Date = when.isValid() ? when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
        } else if (Is(key, "UNIX.mode")) {
            mode = value;
        } else if (Is(key, "UNIX.owner") || Is(key, "UNIX.ownername")) {
            entry.Owner = value.toString();
            haveOwner = true;
        } else if (Is(key, "UNIX.group") || Is(key, "UNIX.groupname")) {
            entry.Group = value.toString();
            haveGroup = true;
        } else if (Is(key, "UNIX.uid")) {
            uid = value;
        } else if (Is(key, "UNIX.gid")) {
            gid = value;
        }
    }
    // Something before the name, but no fact in it: no MLSD line at all.
    if (!facts.isEmpty() && !anyFact)
        return TLine::None;
    // The flag, not an empty Owner, decides: an owner fact with an empty value still wins over the
    // uid.
    if (!haveOwner)
        entry.Owner = uid.toString();
    if (!haveGroup)
        entry.Group = gid.toString();
    // Has to wait for the end of the loop, since "size" may stand before "type". The same holds
    // for the permissions, whose first letter comes from the final kind.
    if (entry.Kind == TFtpListEntry::TKind::Dir)
        entry.Size = 0;
    entry.Permissions = ModeText(entry.Kind, mode);
    return role;
}
