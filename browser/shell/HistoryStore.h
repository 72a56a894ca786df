#pragma once

// The browser's own history of visited pages: one owner-only file in the data
// folder. Every visit appends one line (time, address, title, each escaped);
// a later title of the page appends a title line for its last visit. Past
// MaxRecords lines the file is rewritten whole, keeping the newest visits.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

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
    // Oldest first.
    const QList<THistoryEntry>& Entries();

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
    // Parses the whole file text into visits.
    static QList<THistoryEntry> Parse(const QByteArray& data, int* records = nullptr);

Q_SIGNALS:
    // Entries were added, changed or removed (index of a changed entry, or -1 for all).
    void Changed(int index);

private:
    bool Append(const QByteArray& line);
    bool Compact();

    QString m_fileName;
    QList<THistoryEntry> m_entries;
    int m_records = 0;  // lines in the file
    bool m_loaded = false;
};
