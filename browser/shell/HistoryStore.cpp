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

QString Field(const char* begin, const char* end)
{
    const QString text = QString::fromUtf8(begin, end - begin);
    return std::memchr(begin, '\\', end - begin) ? THistoryStore::Unescape(text) : text;
}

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
        default:
            plain += text.at(i);
        }
    }
    return plain;
}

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

QList<THistoryEntry> THistoryStore::Parse(const QByteArray& data, int* records)
{
    QList<THistoryEntry> entries;
    entries.reserve(data.size() / 80);
    int lines = 0;
    const char* pos = data.constData();
    const char* const end = pos + data.size();
    while (pos < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(pos, '\n', end - pos));
        if (!lineEnd)
            lineEnd = end;  // a last line cut short by a crash is read as far as it goes
        const char* fields[4];
        int count = 0;
        fields[count++] = pos;
        for (const char* p = pos; p < lineEnd && count < 4; ++p) {
            if (*p == '\t')
                fields[count++] = p + 1;
        }
        ++lines;
        // A last line cut short by a crash may lack its title.
        if (count == 3)
            fields[count++] = lineEnd + 1;
        if (count == 4 && fields[1] - fields[0] == 2 && (*pos == 'V' || *pos == 'T')) {
            bool ok = false;
            const qint64 time = QByteArray::fromRawData(fields[1], fields[2] - fields[1] - 1).toLongLong(&ok);
            if (ok) {
                QString address = Field(fields[2], fields[3] - 1);
                QString title = fields[3] > lineEnd ? QString() : Field(fields[3], lineEnd);
                if (*pos == 'V') {
                    entries.append({time, std::move(address), std::move(title)});
                } else {
                    const qsizetype stop = std::max<qsizetype>(0, entries.size() - kTitleSearchDepth);
                    for (qsizetype i = entries.size() - 1; i >= stop; --i) {
                        if (entries[i].Address == address) {
                            entries[i].Title = std::move(title);
                            break;
                        }
                    }
                }
            }
        }
        pos = lineEnd + 1;
    }
    if (records)
        *records = lines;
    return entries;
}

void THistoryStore::Load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    m_entries = Parse(file.readAll(), &m_records);
    file.close();
    if (m_records > MaxRecords)
        Compact();
}

const QList<THistoryEntry>& THistoryStore::Entries()
{
    Load();
    return m_entries;
}

bool THistoryStore::Append(const QByteArray& line)
{
    Kivo::EnsurePrivateFolder(QFileInfo(m_fileName).absolutePath());
    QFile file(m_fileName);
    const bool created = !file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    if (created)
        file.setPermissions(kOwnerOnly);
    const bool written = file.write(line) == line.size();
    file.close();
    ++m_records;
    if (m_loaded && m_records > MaxRecords)
        return Compact() && written;
    return written;
}

bool THistoryStore::Compact()
{
    if (m_entries.size() > KeptAfterCompaction)
        m_entries.remove(0, m_entries.size() - KeptAfterCompaction);
    QByteArray data;
    data.reserve(m_entries.size() * 96);
    for (const THistoryEntry& entry : std::as_const(m_entries))
        data += EncodeRecord('V', entry);
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(data);
    if (!file.commit())
        return false;
    QFile::setPermissions(m_fileName, kOwnerOnly);
    m_records = static_cast<int>(m_entries.size());
    Q_EMIT Changed(-1);
    return true;
}

bool THistoryStore::AddToHistory(const QString& address, const QString& title, const QDateTime& time)
{
    THistoryEntry entry{time.toMSecsSinceEpoch(), address, title};
    const QByteArray line = EncodeRecord('V', entry);
    // Not read yet: the line waits in the file for the first reading.
    if (!m_loaded)
        return Append(line);
    m_entries.append(std::move(entry));
    const int index = static_cast<int>(m_entries.size()) - 1;
    const bool written = Append(line);
    Q_EMIT Changed(index < m_entries.size() ? index : -1);
    return written;
}

bool THistoryStore::UpdateTitle(const QString& address, const QString& title)
{
    if (!m_loaded)
        return Append(EncodeRecord('T', {QDateTime::currentMSecsSinceEpoch(), address, title}));
    const qsizetype stop = std::max<qsizetype>(0, m_entries.size() - kTitleSearchDepth);
    for (qsizetype i = m_entries.size() - 1; i >= stop; --i) {
        THistoryEntry& entry = m_entries[i];
        if (entry.Address != address)
            continue;
        if (entry.Title == title)
            return true;
        entry.Title = title;
        const bool written = Append(EncodeRecord('T', {QDateTime::currentMSecsSinceEpoch(), address, title}));
        Q_EMIT Changed(static_cast<int>(i));
        return written;
    }
    return false;
}

bool THistoryStore::Clear()
{
    m_loaded = true;
    m_entries.clear();
    m_records = 0;
    bool ok = true;
    if (QFile::exists(m_fileName)) {
        QSaveFile file(m_fileName);
        ok = file.open(QIODevice::WriteOnly) && file.commit() && QFile::setPermissions(m_fileName, kOwnerOnly);
    }
    Q_EMIT Changed(-1);
    return ok;
}
