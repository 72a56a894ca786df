#include "ftpclient/protocol/FtpListParser.h"

#include <array>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <limits>

namespace {

// Permissions, links, owner, group, major, minor, month, day, time and the
// start of the name: the name itself is the rest of the line.
constexpr int MaxTokens = 10;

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
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'))
            continue;
        if (u < 128 || !c.isLetter())
            return false;
    }
    return true;
}

// Position of c in s, or -1 (a plain loop: the tokens are a few characters long).
qsizetype Find(QStringView s, char16_t c)
{
    for (qsizetype i = 0; i < s.size(); ++i)
        if (s[i].unicode() == c)
            return i;
    return -1;
}

// "12:00" or "2004"
bool IsTimeOrYear(QStringView s)
{
    if (s.size() == 4 && AllDigits(s))
        return true;
    const qsizetype colon = Find(s, u':');
    return colon > 0 && colon < s.size() - 1 && AllDigits(s.left(colon)) && AllDigits(s.mid(colon + 1));
}

// Splits the line into up to MaxTokens blank-separated tokens; Start[i] is the
// offset where token i starts, so that the name can be taken as the rest of
// the line.
struct TTokens {
    std::array<QStringView, MaxTokens> Token;
    std::array<qsizetype, MaxTokens> Start{};
    int Count = 0;
    int DateEnd = -1;  // the time-or-year token of a Unix line, once found
};

// "8,1": major and minor number of a device in one token.
bool IsDeviceNumbers(QStringView s);

// size month day time-or-year, ending at token `last`
bool IsDateAt(const TTokens& t, int last)
{
    // Cheapest and most selective tests first: the time or year token.
    const QStringView time = t.Token[last];
    if (time.size() < 4 || time.size() > 5 || time[0] < QLatin1Char('0') || time[0] > QLatin1Char('9'))
        return false;
    return last >= 3 && t.Token[last - 1].size() <= 2 && t.Token[last - 2].size() <= 5
        && AllDigits(t.Token[last - 1]) && IsTimeOrYear(t.Token[last]) && AllLetters(t.Token[last - 2])
        && (AllDigits(t.Token[last - 3]) || IsDeviceNumbers(t.Token[last - 3]));
}

// The first character at or below the blank (code 32), or end. Listing lines
// are long runs of such characters, so eight are looked at in one step.
const char16_t* FindBlankOrControl(const char16_t* p, const char16_t* end)
{
#ifdef __SSE2__
    const __m128i blank = _mm_set1_epi16(0x20);
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // chars - 32, saturated at 0, is 0 exactly for the characters <= 32.
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(chars, blank), zero));
        if (mask != 0)
            return p + (__builtin_ctz(unsigned(mask)) >> 1);
        p += 8;
    }
#endif
    while (p < end && *p > u' ')
        ++p;
    return p;
}

void Tokenize(QStringView line, TTokens& t)
{
    const char16_t* const begin = line.utf16();
    const char16_t* const end = begin + line.size();
    const char16_t* p = begin;
    while (t.Count < MaxTokens) {
        while (p < end && (*p == u' ' || *p == u'\t'))
            ++p;
        if (p >= end)
            break;
        const char16_t* start = p;
        for (;;) {
            // Every character above the blank ends no token; below it only the tab does.
            p = FindBlankOrControl(p, end);
            if (p >= end || *p == u' ' || *p == u'\t')
                break;
            ++p;
        }
        t.Start[t.Count] = start - begin;
        t.Token[t.Count] = QStringView(start, p - start);
        ++t.Count;
        // Once the date of a Unix line is complete, the rest is the name.
        const qsizetype length = p - start;
        if (t.Count >= 5 && t.Count < MaxTokens && length >= 4 && length <= 5 && *start >= u'0' && *start <= u'9'
            && IsDateAt(t, t.Count - 1)) {
            t.DateEnd = t.Count - 1;
            while (p < end && (*p == u' ' || *p == u'\t'))
                ++p;
            if (p < end) {
                t.Start[t.Count] = p - begin;
                t.Token[t.Count] = QStringView(p, end - p);
                ++t.Count;
            }
            break;
        }
    }
}

bool IsDeviceNumbers(QStringView s)
{
    const qsizetype comma = Find(s, u',');
    return comma > 0 && AllDigits(s.left(comma)) && AllDigits(s.mid(comma + 1));
}

bool ParseSize(QStringView s, qint64& size)
{
    while (s.size() > 1 && s[0] == u'0')
        s = s.mid(1);
    if (s.isEmpty() || s.size() > 19)  // 19 digits never overflow the unsigned sum
        return false;
    quint64 value = 0;
    for (const QChar ch : s) {
        const char16_t c = ch.unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    if (value > quint64(std::numeric_limits<qint64>::max()))
        return false;
    size = qint64(value);
    return true;
}

}  // namespace

bool TFtpListParser::ParseLine(QStringView line, TFtpListEntry& entry)
{
    TFtpListFields f;
    if (!ParseFields(line, f))
        return false;
    entry.Kind = f.Kind;
    entry.Name = f.Name.toString();
    entry.LinkTarget = f.LinkTarget.toString();
    entry.Permissions = f.Permissions.toString();
    entry.Size = f.Size;
    entry.Owner = f.Owner.toString();
    entry.Group = f.Group.toString();
    entry.Date.clear();
    for (QStringView part : f.DateParts) {
        if (part.isEmpty())
            continue;
        if (!entry.Date.isEmpty())
            entry.Date += QLatin1Char(' ');
        entry.Date += part;
    }
    return true;
}

bool TFtpListParser::ParseFields(QStringView line, TFtpListFields& fields)
{
    while (!line.isEmpty() && (line.back() == QLatin1Char('\r') || line.back() == QLatin1Char('\n')))
        line.chop(1);
    if (line.isEmpty())
        return false;
    fields = TFtpListFields();
    bool ok;
    if (line[0].isDigit() && line.size() > 8 && line[2] == QLatin1Char('-') && line[5] == QLatin1Char('-'))
        ok = ParseDos(line, fields);
    else
        ok = ParseUnix(line, fields);
    if (!ok)
        return false;
    return fields.Name != QLatin1String(".") && fields.Name != QLatin1String("..");
}

bool TFtpListParser::ParseUnix(QStringView line, TFtpListFields& entry)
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
            if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                  || c == QLatin1Char('-')))
                return false;
        entry.Permissions = perms;
        const char16_t k = perms[0].unicode() & ~char16_t(0x20);  // ASCII upper case
        kind = k == u'D' ? TFtpListEntry::TKind::Dir
             : k == u'L' ? TFtpListEntry::TKind::Link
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
    if (t.DateEnd - 2 >= first + 1 && t.DateEnd + 1 < t.Count)
        month = t.DateEnd - 2;
    for (int k = first + 1; month < 0 && k + 3 < t.Count; ++k) {
        if (IsDateAt(t, k + 2)) {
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
    } else if (!ParseSize(t.Token[sizeIndex], size) && !IsDeviceNumbers(t.Token[sizeIndex])) {
        return false;  // beyond 64 bits (a device listed as "major,minor" has no size)
    }
    const int ownerCount = ownerEnd - first;
    if (ownerCount < 1 || ownerCount > 2)
        return false;
    entry.Owner = t.Token[first];
    if (ownerCount == 2)
        entry.Group = t.Token[first + 1];
    entry.Size = size;
    entry.DateParts[0] = t.Token[month];
    entry.DateParts[1] = t.Token[month + 1];
    entry.DateParts[2] = t.Token[month + 2];
    QStringView name = line.mid(t.Start[month + 3]);
    entry.Kind = kind;
    m_previousKind = kind;
    if (kind == TFtpListEntry::TKind::Link) {
        const qsizetype arrow = name.indexOf(u" -> ");
        if (arrow >= 0) {
            entry.LinkTarget = name.mid(arrow + 4);
            name = name.left(arrow);
        }
    }
    entry.Name = name;
    return !entry.Name.isEmpty();
}

bool TFtpListParser::ParseDos(QStringView line, TFtpListFields& entry)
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
    entry.DateParts[0] = date;
    entry.DateParts[1] = t.Token[1];
    entry.Name = line.mid(t.Start[3]);
    return true;
}

namespace Kivo {

bool IsSafeFtpName(QStringView name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    // The refused characters, by code; every other character is fine.
    static constexpr auto refused = [] {
        std::array<bool, 128> table{};
        table[u'/'] = table[u'\\'] = table[u'\0'] = table[u'\r'] = table[u'\n'] = true;
        return table;
    }();
    for (const QChar ch : name) {
        const char16_t c = ch.unicode();
        if (c < refused.size() && refused[c])
            return false;
    }
    return true;
}

}  // namespace Kivo
