#include "ftpclient/protocol/FtpListParser.h"

#include <array>

namespace {

constexpr int MaxTokens = 12;

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool AllDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool AllLetters(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!c.isLetter())
            return false;
    return true;
}

// "12:00" or "2004"
bool IsTimeOrYear(QStringView s)
{
    if (s.size() == 4 && AllDigits(s))
        return true;
    const qsizetype colon = s.indexOf(QLatin1Char(':'));
    return colon > 0 && colon < s.size() - 1 && AllDigits(s.left(colon)) && AllDigits(s.mid(colon + 1));
}

// Splits the line into up to MaxTokens blank-separated tokens; Start[i] is the
// offset where token i starts, so that the name can be taken as the rest of
// the line.
struct TTokens {
    std::array<QStringView, MaxTokens> Token;
    std::array<qsizetype, MaxTokens> Start{};
    int Count = 0;
};

void Tokenize(QStringView line, TTokens& t)
{
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (t.Count < MaxTokens) {
        while (i < n && IsBlank(line[i]))
            ++i;
        if (i >= n)
            break;
        const qsizetype start = i;
        while (i < n && !IsBlank(line[i]))
            ++i;
        t.Start[t.Count] = start;
        t.Token[t.Count] = line.mid(start, i - start);
        ++t.Count;
    }
}

// "8,1": major and minor number of a device in one token.
bool IsDeviceNumbers(QStringView s)
{
    const qsizetype comma = s.indexOf(QLatin1Char(','));
    return comma > 0 && AllDigits(s.left(comma)) && AllDigits(s.mid(comma + 1));
}

bool ParseSize(QStringView s, qint64& size)
{
    if (!AllDigits(s))
        return false;
    bool ok = false;
    size = s.toLongLong(&ok);
    return ok;
}

}  // namespace

bool TFtpListParser::ParseLine(QStringView line, TFtpListEntry& entry)
{
    while (!line.isEmpty() && (line.back() == QLatin1Char('\r') || line.back() == QLatin1Char('\n')))
        line.chop(1);
    if (line.isEmpty())
        return false;
    entry = TFtpListEntry();
    bool ok;
    if (line[0].isDigit() && line.size() > 8 && line[2] == QLatin1Char('-') && line[5] == QLatin1Char('-'))
        ok = ParseDos(line, entry);
    else
        ok = ParseUnix(line, entry);
    if (!ok)
        return false;
    return entry.Name != QLatin1String(".") && entry.Name != QLatin1String("..");
}

bool TFtpListParser::ParseUnix(QStringView line, TFtpListEntry& entry)
{
    TTokens t;
    Tokenize(line, t);
    int i = 0;
    TFtpListEntry::TKind kind = m_previousKind;
    if (!IsBlank(line[0])) {
        // Permissions: ten letters or dashes, maybe followed by an ACL or
        // extended-attribute mark.
        QStringView perms = t.Token[0];
        if (perms.size() == 11 && (perms[10] == QLatin1Char('+') || perms[10] == QLatin1Char('@')
                                   || perms[10] == QLatin1Char('.')))
            perms.chop(1);
        if (perms.size() != 10)
            return false;
        for (QChar c : perms)
            if (!(c.isLetter() && c.unicode() < 128) && c != QLatin1Char('-'))
                return false;
        entry.Permissions = perms.toString();
        const QChar k = perms[0].toUpper();
        kind = k == QLatin1Char('D') ? TFtpListEntry::TKind::Dir
             : k == QLatin1Char('L') ? TFtpListEntry::TKind::Link
                                     : TFtpListEntry::TKind::File;
        i = 1;
    }
    // Link count.
    if (i >= t.Count || !AllDigits(t.Token[i]))
        return false;
    ++i;
    // owner [group] [major,] size month day time-or-year name
    const int first = i;
    int month = -1;
    for (int k = first + 1; k + 3 < t.Count; ++k) {
        if (t.Token[k].size() <= 5 && AllLetters(t.Token[k]) && t.Token[k + 1].size() <= 2
            && AllDigits(t.Token[k + 1]) && IsTimeOrYear(t.Token[k + 2])
            && (AllDigits(t.Token[k - 1]) || IsDeviceNumbers(t.Token[k - 1]))) {
            month = k;
            break;
        }
    }
    if (month < 0)
        return false;
    const int sizeIndex = month - 1;
    int ownerEnd = sizeIndex;  // tokens [first, ownerEnd) are owner and group
    qint64 size = 0;
    if (sizeIndex - 1 >= first + 1 && t.Token[sizeIndex - 1].endsWith(QLatin1Char(','))
        && AllDigits(t.Token[sizeIndex - 1].chopped(1))) {
        ownerEnd = sizeIndex - 1;  // a device: "major, minor" has no size
    } else if (IsDeviceNumbers(t.Token[sizeIndex])) {
        // a device listed as "major,minor"
    } else if (!ParseSize(t.Token[sizeIndex], size)) {
        return false;  // beyond 64 bits
    }
    const int ownerCount = ownerEnd - first;
    if (ownerCount < 1 || ownerCount > 2)
        return false;
    entry.Owner = t.Token[first].toString();
    if (ownerCount == 2)
        entry.Group = t.Token[first + 1].toString();
    entry.Size = size;
    entry.Date = t.Token[month].toString() + QLatin1Char(' ') + t.Token[month + 1] + QLatin1Char(' ')
               + t.Token[month + 2];
    QStringView name = line.mid(t.Start[month + 3]);
    entry.Kind = kind;
    m_previousKind = kind;
    if (kind == TFtpListEntry::TKind::Link) {
        const qsizetype arrow = name.indexOf(QLatin1String(" -> "));
        if (arrow >= 0) {
            entry.LinkTarget = name.mid(arrow + 4).toString();
            name = name.left(arrow);
        }
    }
    entry.Name = name.toString();
    return !entry.Name.isEmpty();
}

bool TFtpListParser::ParseDos(QStringView line, TFtpListEntry& entry)
{
    TTokens t;
    Tokenize(line, t);
    if (t.Count < 4)
        return false;
    const QStringView date = t.Token[0];
    if (!(date.size() == 8 || date.size() == 10) || !AllDigits(date.left(2)) || !AllDigits(date.mid(3, 2))
        || !AllDigits(date.mid(6)))
        return false;
    QStringView time = t.Token[1];
    if (time.endsWith(QLatin1String("AM"), Qt::CaseInsensitive)
        || time.endsWith(QLatin1String("PM"), Qt::CaseInsensitive))
        time.chop(2);
    if (!IsTimeOrYear(time) || (time.size() == 4 && AllDigits(time)))
        return false;
    if (t.Token[2].compare(QLatin1String("<DIR>"), Qt::CaseInsensitive) == 0) {
        entry.Kind = TFtpListEntry::TKind::Dir;
    } else if (!ParseSize(t.Token[2], entry.Size)) {
        return false;
    }
    entry.Date = date.toString() + QLatin1Char(' ') + t.Token[1];
    entry.Name = line.mid(t.Start[3]).toString();
    return true;
}

namespace Kivo {

bool IsSafeFtpName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0) || c == QLatin1Char('\r')
            || c == QLatin1Char('\n'))
            return false;
    }
    return true;
}

}  // namespace Kivo
