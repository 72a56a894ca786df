#pragma once

// The entries of the engine's disk cache as the cache viewer lists them, read
// from the entry files; the decoded body of an entry for its preview; and the
// deletion of one entry's files.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class TCacheStore {
public:
    // EntryType of a row.
    static constexpr quint32 kContentEntry = 1;
    static constexpr quint32 kCookieEntry = 0x100000;
    static constexpr quint32 kHistoryEntry = 0x200000;

    struct TRow {
        QString Source;     // the address
        QString LocalPath;  // the entry file; empty for cookies and history
        quint32 EntryType = kContentEntry;
        qint64 Size = 0;
        QDateTime LastModifiedTime;
        QDateTime ExpireTime;
        QDateTime LastAccessTime;
        QDateTime LastSyncTime;
        QString HeaderInfo;
        QString Suffix;
        QString MimeType;
        QString ContentEncoding;
        int HttpStatus = 0;
    };

    // Every readable entry of the folder, its last use from the cache's index
    // (the file's time for an entry the index does not hold yet); files that are no entries or fail to
    // parse are skipped (their reasons in problems).
    static QList<TRow> ReadFolder(const QString& folder, QStringList* problems = nullptr);
    // "Dateigröße": above 1023 bytes in whole KB, else bytes.
    static QString SizeText(qint64 size);
    // The file extension for a MIME type ("text/css" → "css").
    static QString SuffixOfMimeType(const QString& mimeType);
    // The body of an entry file decoded from gzip, deflate or br; at most
    // maxBytes of output. None when the file or the coding cannot be read.
    static std::optional<QByteArray> DecodedBody(const QString& entryFile, qint64 maxBytes);
    static std::optional<QByteArray> Decode(const QByteArray& body, const QString& contentEncoding, qint64 maxBytes);
    // Deletes the files of the entry (its "_0", "_1" and "_s") inside the
    // folder; only names of the cache's own form are touched.
    static bool DeleteEntry(const QString& folder, const QString& entryFileName);
};
