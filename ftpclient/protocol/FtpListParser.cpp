#include "ftpclient/protocol/FtpListParser.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <bit>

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

bool IsDigit(char16_t c)
{
    return unsigned(c) - u'0' < 10u;
}

bool IsAsciiLetter(char16_t c)
{
    return unsigned(c | 0x20) - u'a' < 26u;
}

bool AllDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (const char16_t* p = s.utf16(), *end = p + s.size(); p < end; ++p)
        if (!IsDigit(*p))
            return false;
    return true;
}

bool AllLetters(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (IsAsciiLetter(c.unicode()))
            continue;
        if (c.unicode() < 128 || !c.isLetter())
            return false;
    }
    return true;
}

// "12:00" or "2004": digits around one colon inside, or four digits.
bool IsTimeOrYear(QStringView s)
{
    const qsizetype n = s.size();
    qsizetype colon = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (IsDigit(c))
            continue;
        if (c != u':' || colon >= 0)
            return false;
        colon = i;
    }
    return colon < 0 ? n == 4 : colon > 0 && colon < n - 1;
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
    if (time.size() < 4 || time.size() > 5 || !IsDigit(time[0].unicode()))
        return false;
    return last >= 3 && t.Token[last - 1].size() <= 2 && t.Token[last - 2].size() <= 5
        && AllDigits(t.Token[last - 1]) && IsTimeOrYear(time) && AllLetters(t.Token[last - 2])
        && (AllDigits(t.Token[last - 3]) || IsDeviceNumbers(t.Token[last - 3]));
}

// Splits the line at blanks and tabs. Once the tokens from firstMonth on
// hold a date (month, day, time or year, after a size), the rest of the line
// is one token, the name.
void Tokenize(QStringView line, TTokens& t, int firstMonth)
{
    const char16_t* const begin = line.utf16();
    const char16_t* const end = begin + line.size();
    const char16_t* p = begin;
    while (t.Count < MaxTokens) {
        while (p < end && IsBlank(*p))
            ++p;
        if (p >= end)
            break;
        const char16_t* start = p;
        while (p < end && !IsBlank(*p))
            ++p;
        t.Start[t.Count] = start - begin;
        t.Token[t.Count] = QStringView(start, p - start);
        ++t.Count;
        if (t.Count - 3 >= firstMonth && t.Count < MaxTokens && IsDateAt(t, t.Count - 1)) {
            t.DateEnd = t.Count - 1;
            while (p < end && IsBlank(*p))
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
    const qsizetype comma = s.indexOf(u',');
    return comma > 0 && AllDigits(s.left(comma)) && AllDigits(s.mid(comma + 1));
}

bool ParseSize(QStringView s, qint64& size)
{
    const char16_t* p = s.utf16();
    const char16_t* const end = p + s.size();
    while (end - p > 1 && *p == u'0')
        ++p;
    if (p == end || end - p > 19)  // 19 digits never overflow the unsigned sum
        return false;
    quint64 value = 0;
    for (; p < end; ++p) {
        const unsigned digit = unsigned(*p) - u'0';
        if (digit >= 10u)
            return false;
        value = value * 10 + digit;
    }
    if (value > quint64(std::numeric_limits<qint64>::max()))
        return false;
    size = qint64(value);
    return true;
}

// Where " -> " starts in a link's name, or -1.
qsizetype FindArrow(QStringView name)
{
    const char16_t* const begin = name.utf16();
    const qsizetype n = name.size();
    for (qsizetype i = 1; i + 2 < n; ++i)
        if (begin[i] == u'-' && begin[i + 1] == u'>' && begin[i - 1] == u' ' && begin[i + 2] == u' ')
            return i - 1;
    return -1;
}

// Ten letters or dashes: "drwxr-xr-x".
bool IsPermissions(const char16_t* p)
{
    for (int i = 0; i < 10; ++i)
        if (!IsAsciiLetter(p[i]) && p[i] != u'-')
            return false;
    return true;
}

// An ACL or extended-attribute mark after the permissions.
bool IsAttributeMark(char16_t c)
{
    return c == u'+' || c == u'@' || c == u'.';
}

TFtpListEntry::TKind KindOf(QStringView permissions)
{
    const char16_t k = permissions[0].unicode() & ~char16_t(0x20);  // ASCII upper case
    return k == u'D' ? TFtpListEntry::TKind::Dir : k == u'L' ? TFtpListEntry::TKind::Link : TFtpListEntry::TKind::File;
}

// The blanks and tabs of a line, 64 characters at a time: bit i of the
// window is set when character i from its start is one. Characters past the
// end count as blanks.
class TBlankWindow {
public:
    TBlankWindow(const char16_t* from, const char16_t* end) : m_end(end) { Load(from); }

    // The first character from p on that is a blank (or is not), or end.
    const char16_t* Next(const char16_t* p, bool blank)
    {
        for (;;) {
            const qsizetype offset = p - m_base;
            if (offset < 64) {
                const quint64 bits = (blank ? m_blanks : ~m_blanks) >> offset;
                if (bits != 0)
                    return p + std::countr_zero(bits);
                if (m_end - m_base <= 64)
                    return m_end;
                p = m_base + 64;
            }
            Load(p);
        }
    }

private:
    void Load(const char16_t* at)
    {
        m_base = at;
        const qsizetype n = std::min<qsizetype>(64, m_end - at);
        quint64 blanks = 0;
        qsizetype i = 0;
#ifdef __SSE2__
        const auto eightBlanks = [](const char16_t* p) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            return _mm_or_si128(_mm_cmpeq_epi16(c, _mm_set1_epi16(' ')), _mm_cmpeq_epi16(c, _mm_set1_epi16('\t')));
        };
        for (; i + 16 <= n; i += 16)
            blanks |= quint64(unsigned(_mm_movemask_epi8(_mm_packs_epi16(eightBlanks(at + i), eightBlanks(at + i + 8)))))
                   << i;
        const auto eightBits = [&eightBlanks](const char16_t* p) {
            return quint64(unsigned(_mm_movemask_epi8(_mm_packs_epi16(eightBlanks(p), _mm_setzero_si128()))));
        };
        if (i + 8 <= n) {
            blanks |= eightBits(at + i) << i;
            i += 8;
        }
        if (i < n && n >= 8) {
            // The last eight again, overlapping what is done: no loop over single characters.
            blanks |= eightBits(at + n - 8) << (n - 8);
            i = n;
        }
#endif
        for (; i < n; ++i)
            if (IsBlank(at[i]))
                blanks |= quint64(1) << i;
        if (n < 64)
            blanks |= ~quint64(0) << n;
        m_blanks = blanks;
    }

    const char16_t* const m_end;
    const char16_t* m_base = nullptr;
    quint64 m_blanks = 0;
};

// The shape nearly every server lists: permissions, links, owner, group,
// size, month, day, time or year, name; read in one pass. False sends the
// line to the general reading, which knows the rarer shapes and reads these
// lines the same way.
bool ReadUsualUnixLine(QStringView line, TFtpListFields& f)
{
    const char16_t* p = line.utf16();
    const char16_t* const end = p + line.size();
    if (end - p < 20)
        return false;
    if (!IsPermissions(p))
        return false;
    f.Permissions = QStringView(p, 10);
    p += 10;
    if (IsAttributeMark(*p))
        ++p;
    // Each field: blanks before it, then up to the next blank. Plain
    // pointers: nothing to clear for every line.
    TBlankWindow blanks(p, end);
    const char16_t* start[7];  // links owner group size month day time
    const char16_t* stop[7];
    for (int i = 0; i < 7; ++i) {
        start[i] = blanks.Next(p, false);
        if (start[i] == p || start[i] == end)
            return false;
        p = stop[i] = blanks.Next(start[i], true);
    }
    const char16_t* const name = blanks.Next(p, false);
    if (name == p || name == end)
        return false;
    const auto field = [&start, &stop](int i) { return QStringView(start[i], stop[i] - start[i]); };
    const QStringView month = field(4);
    const QStringView day = field(5);
    const QStringView time = field(6);
    if (!AllDigits(field(0)) || stop[2][-1] == u',' /* "major," of a device */ || !ParseSize(field(3), f.Size)
        || month.size() > 5 || !AllLetters(month) || day.size() > 2 || !AllDigits(day) || time.size() < 4
        || time.size() > 5 || !IsTimeOrYear(time))
        return false;
    f.Owner = field(1);
    f.Group = field(2);
    f.LinkTarget = QStringView();
    f.DateParts[0] = month;
    f.DateParts[1] = day;
    f.DateParts[2] = time;
    f.Name = QStringView(name, end - name);
    return true;
}

// Sets target to the text of view. A reader that passes the same entry line
// after line keeps owner, group and permissions as they are (they rarely
// change within a listing) and writes the rest into the entry's memory when
// nothing else shares it.
void AssignView(QString& target, QStringView view)
{
    if (target == view)
        return;
    if (target.isDetached() && target.capacity() >= view.size()) {
        target.resize(view.size());
        std::copy(view.begin(), view.end(), target.data());
    } else {
        target = view.toString();
    }
}

}  // namespace

bool TFtpListParser::ParseLine(QStringView line, TFtpListEntry& entry)
{
    TFtpListFields f;
    if (!ParseFields(line, f))
        return false;
    entry.Kind = f.Kind;
    AssignView(entry.Name, f.Name);
    AssignView(entry.LinkTarget, f.LinkTarget);
    AssignView(entry.Permissions, f.Permissions);
    entry.Size = f.Size;
    AssignView(entry.Owner, f.Owner);
    AssignView(entry.Group, f.Group);
    // The date parts joined by single blanks.
    QVarLengthArray<QChar, 64> date;
    for (QStringView part : f.DateParts) {
        if (part.isEmpty())
            continue;
        if (!date.isEmpty())
            date.append(QLatin1Char(' '));
        date.append(part.data(), part.size());
    }
    AssignView(entry.Date, QStringView(date.data(), date.size()));
    return true;
}

bool TFtpListParser::ParseFields(QStringView line, TFtpListFields& fields)
{
    while (!line.isEmpty() && (line.back() == QLatin1Char('\r') || line.back() == QLatin1Char('\n')))
        line.chop(1);
    if (line.isEmpty())
        return false;
    bool ok;  // each reading sets every field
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
    if (ReadUsualUnixLine(line, entry)) {
        entry.Kind = KindOf(entry.Permissions);
    } else {
        entry = TFtpListFields();
        if (!ReadAnyUnixLine(line, entry))
            return false;
    }
    m_previousKind = entry.Kind;
    if (entry.Kind == TFtpListEntry::TKind::Link) {
        const qsizetype arrow = FindArrow(entry.Name);
        if (arrow >= 0) {
            entry.LinkTarget = entry.Name.mid(arrow + 4);
            entry.Name = entry.Name.left(arrow);
        }
    }
    return !entry.Name.isEmpty();
}

bool TFtpListParser::ReadAnyUnixLine(QStringView line, TFtpListFields& entry) const
{
    // [permissions] links owner [group] [major,] size month day time-or-year name
    const bool hasPermissions = !IsBlank(line[0]);
    const int first = hasPermissions ? 2 : 1;  // the owner
    TTokens t;
    Tokenize(line, t, first + 2);
    TFtpListEntry::TKind kind = m_previousKind;
    if (hasPermissions) {
        QStringView perms = t.Token[0];
        if (perms.size() == 11 && IsAttributeMark(perms[10].unicode()))
            perms.chop(1);
        if (perms.size() != 10 || !IsPermissions(perms.utf16()))
            return false;
        entry.Permissions = perms;
        kind = KindOf(perms);
    }
    if (first - 1 >= t.Count || !AllDigits(t.Token[first - 1]))  // link count
        return false;
    if (t.DateEnd < 0 || t.DateEnd + 1 >= t.Count)
        return false;
    const int month = t.DateEnd - 2;
    const int sizeIndex = month - 1;
    int ownerEnd = sizeIndex;  // tokens [first, ownerEnd) are owner and group
    qint64 size = 0;
    if (sizeIndex - 1 >= first + 1 && t.Token[sizeIndex - 1].endsWith(u',')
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
    entry.Name = line.mid(t.Start[month + 3]);
    entry.Kind = kind;
    return true;
}

bool TFtpListParser::ParseDos(QStringView line, TFtpListFields& entry)
{
    entry = TFtpListFields();
    TTokens t;
    Tokenize(line, t, MaxTokens);  // no Unix date in a DOS line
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

qsizetype LineEnd(QStringView text, qsizetype from)
{
    const char16_t* const begin = text.utf16();
    const char16_t* const end = begin + text.size();
    const char16_t* p = begin + from;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi16('\n');
    for (; end - p >= 8; p += 8) {
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), lf));
        if (mask != 0)
            return p - begin + (std::countr_zero(unsigned(mask)) >> 1);
    }
#endif
    while (p < end && *p != u'\n')
        ++p;
    return p - begin;
}

bool IsSafeFtpName(QStringView name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    const char16_t* p = name.utf16();
    const char16_t* const end = p + name.size();
#ifdef __SSE2__
    // Eight characters a step against each refused character.
    const __m128i slash = _mm_set1_epi16('/');
    const __m128i backslash = _mm_set1_epi16('\\');
    const __m128i nul = _mm_setzero_si128();
    const __m128i cr = _mm_set1_epi16('\r');
    const __m128i lf = _mm_set1_epi16('\n');
    const auto refusedIn = [&](const char16_t* at) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(c, slash), _mm_cmpeq_epi16(c, backslash)),
            _mm_or_si128(_mm_cmpeq_epi16(c, nul), _mm_or_si128(_mm_cmpeq_epi16(c, cr), _mm_cmpeq_epi16(c, lf))));
        return _mm_movemask_epi8(hit) != 0;
    };
    if (end - p >= 8) {
        for (; end - p >= 8; p += 8)
            if (refusedIn(p))
                return false;
        // The last eight again, overlapping what is done.
        return p == end || !refusedIn(end - 8);
    }
#endif
    for (; p < end; ++p) {
        const char16_t c = *p;
        if (c == u'/' || c == u'\\' || c == u'\0' || c == u'\r' || c == u'\n')
            return false;
    }
    return true;
}

}  // namespace Kivo
