#pragma once

// The index of the engine's disk cache ("index-dir/the-real-index" beside the
// entry files): the last-use time of each entry by its hash, the number that
// an entry file's name spells in hex. The engine writes it some seconds after
// a change, so the newest entries may be missing. The bytes are hostile: the
// checksum, the version and every length must agree, else nothing is taken.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

class TSimpleCacheIndex {
public:
    static constexpr const char* kFile = "index-dir/the-real-index";
    static constexpr quint64 kMagic = 0x656e74657220796fULL;
    static constexpr quint32 kVersion = 9;
    static constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

    // Empty when the index is missing, of another version or damaged.
    static QHash<quint64, QDateTime> Read(const QString& indexFile);
    static QHash<quint64, QDateTime> Parse(const QByteArray& bytes);
};
