/*
 * Keeps the visits as lines of a text file and, once loaded, in memory as the same bytes plus an
 * index of field positions. A new line goes through Append, which writes it and, after loading,
 * also adds it to m_data and lets IndexFrom parse it like a line from disk. Past the line limit
 * Compact rewrites file and memory together. Changed tells listeners which visit to look at again;
 * lines added before loading send no signal.
 */
#include "browser/shell/HistoryStore.h"

#include "common/PrivateFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstring>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A title line names the newest visit of its address among this many.
constexpr int kTitleSearchDepth = 2000;

}  // namespace

THistoryStore::THistoryStore(QString fileName, QObject* parent)
    : QObject(parent)
    , m_fileName(std::move(fileName))
{
}

QString THistoryStore::DefaultFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Larkwood/KivoBrowser/History.txt");
}

// A raw tab or line feed in the file is thus a separator and not text. The backslash is escaped
// too, or a text holding a backslash and a t would come back as a tab.
QString THistoryStore::Escape(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            escaped += QStringLiteral("\\\\");
            break;
        case u'\t':
            escaped += QStringLiteral("\\t");
            break;
        case u'\n':
            escaped += QStringLiteral("\\n");
            break;
        case u'\r':
            escaped += QStringLiteral("\\r");
            break;
        case 0:
            escaped += QStringLiteral("\\0");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QString THistoryStore::Unescape(QStringView text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A lone backslash at the end, as a cut line may leave, is kept as it is.
        if (c != u'\\' || i + 1 == text.size()) {
            plain += c;
            continue;
        }
        switch (text.at(++i).unicode()) {
        case u't':
            plain += u'\t';
            break;
        case u'n':
            plain += u'\n';
            break;
        case u'r':
            plain += u'\r';
            break;
        case u'0':
            plain += QChar(0);
            break;
        // Turns the doubled backslash into one, and drops the backslash before an unknown letter.
        default:
            plain += text.at(i);
        }
    }
    return plain;
}

// The kind is V for a visit and T for a later title. Escaping each text before joining keeps the
// record at four fields and one line end.
QByteArray THistoryStore::EncodeRecord(char kind, const THistoryEntry& entry)
{
    QByteArray line;
    line += kind;
    line += '\t';
    line += QByteArray::number(entry.Time);
    line += '\t';
    line += Escape(entry.Address).toUtf8();
    line += '\t';
    line += Escape(entry.Title).toUtf8();
    line += '\n';
    return line;
}

// The offset must be the start of a line. A V line adds a visit; a T line adds none but replaces
// the title of the newest visit with that address. Lines that do not fit the format are passed
// over.
void THistoryStore::IndexFrom(qsizetype offset)
{
    const char* const base = m_data.constData();
    const char* pos = base + offset;
    const char* const end = base + m_data.size();
    while (pos < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(pos, '\n', end - pos));
        if (!lineEnd)
            lineEnd = end;  // a last line cut short by a crash is read as far as it goes
        const char* p = pos;
        const char kind = *p;
        if ((kind == 'V' || kind == 'T') && lineEnd - p > 2 && p[1] == '\t') {
            p += 2;
            qint64 time = 0;
            const char* digits = p;
            // Eighteen digits always fit a qint64. A longer number stops before its next digit and
            // fails the tab check below, so its line is passed over.
            while (p < lineEnd && *p >= '0' && *p <= '9' && p - digits < 18)
                time = time * 10 + (*p++ - '0');
            if (p > digits && p < lineEnd && *p == '\t') {
                const char* address = ++p;
                p = static_cast<const char*>(std::memchr(address, '\t', lineEnd - address));
                if (!p)
                    p = lineEnd;
                const bool addressEscaped = std::memchr(address, '\\', p - address) != nullptr;
                // Positions are kept as offsets, not pointers, because m_data can move when it
                // grows. Without a second tab the title stays empty, at the line end with length
                // 0.
                TRecord record{time, qint32(address - base), qint32(p - address), qint32(lineEnd - base), 0,
                               addressEscaped, false};
                if (p < lineEnd) {
                    const char* title = p + 1;
                    record.Title = qint32(title - base);
                    record.TitleLength = qint32(lineEnd - title);
                    record.TitleEscaped = std::memchr(title, '\\', lineEnd - title) != nullptr;
                }
                if (kind == 'V') {
                    m_index.push_back(record);
                } else {
                    // Equal addresses have equal escaped bytes, so they are compared without
                    // decoding. The depth bounds the cost of a title line whose address is not
                    // found.
                    const qsizetype stop = std::max<qsizetype>(0, qsizetype(m_index.size()) - kTitleSearchDepth);
                    for (qsizetype i = qsizetype(m_index.size()) - 1; i >= stop; --i) {
                        TRecord& visit = m_index[i];
                        if (visit.AddressLength == record.AddressLength
                            && std::memcmp(base + visit.Address, base + record.Address, record.AddressLength) == 0) {
                            visit.Title = record.Title;
                            visit.TitleLength = record.TitleLength;
                            visit.TitleEscaped = record.TitleEscaped;
                            break;
                        }
                    }
                }
            }
        }
        pos = lineEnd + 1;
        // Counts T and unreadable lines too, since the limit is on lines and not on visits.
        ++m_records;
    }
}

QString THistoryStore::Text(qint32 position, qint32 length, bool escaped) const
{
    const QString text = QString::fromUtf8(m_data.constData() + position, length);
    return escaped ? Unescape(text) : text;
}

// Does not load: Load must have run before, and the index must be below Count().
QString THistoryStore::Address(int index) const
{
    const TRecord& record = m_index[index];
    return Text(record.Address, record.AddressLength, record.AddressEscaped);
}

QString THistoryStore::Title(int index) const
{
    const TRecord& record = m_index[index];
    return Text(record.Title, record.TitleLength, record.TitleEscaped);
}

void THistoryStore::Load()
{
    if (m_loaded)
        return;
    // Set first, so that a missing file counts as an empty history, and a listener that calls
    // Count during the compaction does not load again.
    m_loaded = true;
    // Lines appended before loading were counted already, and IndexFrom counts them again from the
    // file.
    m_records = 0;
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    m_data = file.readAll();
    file.close();
    m_index.reserve(m_data.size() / 96);
    IndexFrom(0);
    if (m_records > MaxRecords)
        Compact();
}

int THistoryStore::Count()
{
    Load();
    return static_cast<int>(m_index.size());
}

QList<THistoryEntry> THistoryStore::Entries()
{
    Load();
    QList<THistoryEntry> entries;
    entries.reserve(qsizetype(m_index.size()));
    for (int i = 0; i < static_cast<int>(m_index.size()); ++i)
        entries.append(Entry(i));
    return entries;
}

bool THistoryStore::Append(const QByteArray& line)
{
    Kivo::EnsurePrivateFolder(QFileInfo(m_fileName).absolutePath());
    QFile file(m_fileName);
    // Asked before opening, since opening for append creates the file.
    const bool created = !file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    if (created)
        file.setPermissions(kOwnerOnly);
    const bool written = file.write(line) == line.size();
    file.close();
    // Before loading, the line goes to the file alone, and Load finds it there later.
    if (!m_loaded) {
        ++m_records;
        return written;
    }
    const qsizetype offset = m_data.size();
    m_data += line;
    IndexFrom(offset);
    if (m_records > MaxRecords)
        return Compact() && written;
    return written;
}

// Writes each kept visit as a V line with its latest title, so T lines vanish. Of 95000 visits the
// oldest 5000 go; with 60000 visits and many T lines all visits stay.
bool THistoryStore::Compact()
{
    const qsizetype first = std::max<qsizetype>(0, qsizetype(m_index.size()) - KeptAfterCompaction);
    QByteArray data;
    data.reserve(m_data.size());
    for (qsizetype i = first; i < qsizetype(m_index.size()); ++i)
        data += EncodeRecord('V', Entry(int(i)));
    // QSaveFile replaces the old file only on commit, so after a failure the file, m_data and the
    // index all stay as they were.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(data);
    if (!file.commit())
        return false;
    QFile::setPermissions(m_fileName, kOwnerOnly);
    // Replaced only after Entry has read the kept visits from the old bytes. The positions have
    // moved, so the index is built anew.
    m_data = data;
    m_index.clear();
    m_records = 0;
    IndexFrom(0);
    Q_EMIT Changed(-1);
    return true;
}

bool THistoryStore::AddToHistory(const QString& address, const QString& title, const QDateTime& time)
{
    const QByteArray line = EncodeRecord('V', {time.toMSecsSinceEpoch(), address, title});
    // Not read yet: the line waits in the file for the first reading.
    if (!m_loaded)
        return Append(line);
    // A plain append raises m_records by one. A compaction takes it from 100001 to at most 90000,
    // and a file that does not open leaves it alone, so neither sends the signal for a single
    // visit.
    const int records = m_records;
    const bool written = Append(line);
    // A compaction has told the whole change already.
    if (m_records == records + 1)
        Q_EMIT Changed(static_cast<int>(m_index.size()) - 1);
    return written;
}

bool THistoryStore::UpdateTitle(const QString& address, const QString& title)
{
    const QByteArray line = EncodeRecord('T', {QDateTime::currentMSecsSinceEpoch(), address, title});
    // Before loading, the visit cannot be looked up; the T line finds it when the file is read.
    if (!m_loaded)
        return Append(line);
    const QByteArray key = Escape(address).toUtf8();
    // The same depth as in IndexFrom, which sets the title when Append passes it the new line, so
    // both find the same visit.
    const qsizetype stop = std::max<qsizetype>(0, qsizetype(m_index.size()) - kTitleSearchDepth);
    for (qsizetype i = qsizetype(m_index.size()) - 1; i >= stop; --i) {
        const TRecord& visit = m_index[i];
        if (visit.AddressLength != key.size() || std::memcmp(m_data.constData() + visit.Address, key.constData(), key.size()) != 0)
            continue;
        // An unchanged title counts as success and costs no line.
        if (Title(int(i)) == title)
            return true;
        const int records = m_records;
        const bool written = Append(line);
        if (m_records == records + 1)
            Q_EMIT Changed(static_cast<int>(i));
        return written;
    }
    // No visit within the depth has this address, so nothing was written.
    return false;
}

bool THistoryStore::Clear()
{
    // Marked as loaded, because an emptied history leaves nothing to read.
    m_loaded = true;
    m_data.clear();
    m_index.clear();
    m_records = 0;
    bool ok = true;
    if (QFile::exists(m_fileName)) {
        QSaveFile file(m_fileName);
        // A commit without a write puts an empty file in place of the old one.
        ok = file.open(QIODevice::WriteOnly) && file.commit() && QFile::setPermissions(m_fileName, kOwnerOnly);
    }
    Q_EMIT Changed(-1);
    return ok;
}
