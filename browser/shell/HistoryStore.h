#pragma once

// The browser's own history of visited pages: one owner-only file in the data
// folder. Every visit appends one line (time, address, title, each escaped);
// a later title of the page appends a title line for its last visit. Past
// MaxRecords lines the file is rewritten whole, keeping the newest visits.
// Reading only indexes the file's bytes; the texts are decoded when asked for.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <vector>

struct THistoryEntry {
    qint64 Time = 0;  // milliseconds since the epoch, UTC
    QString Address;
    QString Title;
};

class THistoryStore : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxRecords = 100000;
    // Visits kept by a compaction, so that the next visits append again.
    static constexpr int KeptAfterCompaction = 90000;

    // The file is read when first needed.
    explicit THistoryStore(QString fileName = DefaultFileName(), QObject* parent = nullptr);

    // $XDG_DATA_HOME/Larkwood/KivoBrowser/History.txt
    static QString DefaultFileName();
    const QString& FileName() const { return m_fileName; }

    // Reads the file (once); later calls return at once.
    void Load();
    bool IsLoaded() const { return m_loaded; }
    // The visits, oldest first (reads the file when not yet read).
    int Count();
    qint64 Time(int index) const { return m_index[index].Time; }
    QString Address(int index) const;
    QString Title(int index) const;
    THistoryEntry Entry(int index) const { return {Time(index), Address(index), Title(index)}; }
    // Every visit, oldest first.
    QList<THistoryEntry> Entries();

    // A page was loaded; false when the file could not be written.
    bool AddToHistory(const QString& address, const QString& title, const QDateTime& time = QDateTime::currentDateTime());
    // The page at this address got a new title: its newest visit takes it.
    bool UpdateTitle(const QString& address, const QString& title);
    // Deletes the whole history.
    bool Clear();

    // One line of the file and back; none for a line that is no record.
    static QByteArray EncodeRecord(char kind, const THistoryEntry& entry);
    static QString Escape(const QString& text);
    static QString Unescape(QStringView text);

Q_SIGNALS:
    // Entries were added, changed or removed (index of a changed entry, or -1 for all).
    void Changed(int index);

private:
    // One visit: where its fields lie in m_data.
    struct TRecord {
        qint64 Time;
        qint32 Address;
        qint32 AddressLength;
        qint32 Title;
        qint32 TitleLength;
        bool AddressEscaped;
        bool TitleEscaped;
    };
    // Indexes the lines of m_data from the offset on.
    void IndexFrom(qsizetype offset);
    QString Text(qint32 position, qint32 length, bool escaped) const;
    // Adds the line to m_data and the file.
    bool Append(const QByteArray& line);
    bool Compact();

    QString m_fileName;
    QByteArray m_data;  // the file's lines as read and appended since
    std::vector<TRecord> m_index;
    int m_records = 0;  // lines in the file
    bool m_loaded = false;
};
