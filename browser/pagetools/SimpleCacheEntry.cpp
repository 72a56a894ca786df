/*
 * Reads the entry files of a disk cache: the key, the stored response headers and the place of the
 * body. Parse works from both ends, taking the header and key from the front and the last record
 * from the back, and computes from their sizes where the headers and body lie. It does not load
 * the body but leaves BodyOffset and BodySize, which ReadBody later applies to the same file.
 * Header and MimeType search the header text that ParseResponseInfo prepared.
 */
#include "browser/pagetools/SimpleCacheEntry.h"

#include "browser/settings/LanguagePack.h"

#include <QCryptographicHash>
#include <QIODevice>
#include <QRegularExpression>
#include <QtEndian>

namespace {

// base::Time counts microseconds from 1601-01-01.
constexpr qint64 kWindowsToUnixMicroseconds = 11644473600000000LL;

// Zero and other values up to the start of 1970 give an invalid QDateTime. 11644473601000000
// leaves 1000000 microseconds, thus 1000 ms, one second after that start.
QDateTime TimeOf(qint64 internal)
{
    if (internal <= kWindowsToUnixMicroseconds)
        return {};
    return QDateTime::fromMSecsSinceEpoch((internal - kWindowsToUnixMicroseconds) / 1000, Qt::UTC);
}

// A short read counts as failure, so after true the buffer holds exactly length bytes.
bool ReadAt(QIODevice& file, qint64 offset, qint64 length, QByteArray& into)
{
    if (offset < 0 || length < 0 || !file.seek(offset))
        return false;
    into = file.read(length);
    return into.size() == length;
}

// The stored response: a pickle of flags, two times and the raw headers
// (lines ended by NUL).
bool ParseResponseInfo(const QByteArray& info, TSimpleCacheEntry& entry)
{
    const auto size = qsizetype(info.size());
    const char* data = info.constData();
    if (size < 4)
        return false;
    const quint32 payload = qFromLittleEndian<quint32>(data);
    // The first four bytes give the payload's size, which must fit in the data read; every later
    // bound is taken from it.
    if (payload > quint32(size - 4))
        return false;
    const qsizetype end = 4 + qsizetype(payload);
    qsizetype at = 4;
    // The fixed part needs 24 bytes: 4 of flags, two times of 8 and 4 for the length of the
    // headers.
    if (end - at < 4 + 8 + 8 + 4)
        return false;
    at += 4;  // flags
    entry.RequestTime = TimeOf(qFromLittleEndian<qint64>(data + at));
    at += 8;
    entry.ResponseTime = TimeOf(qFromLittleEndian<qint64>(data + at));
    at += 8;
    const qint32 length = qFromLittleEndian<qint32>(data + at);
    at += 4;
    if (length < 0 || length > end - at)
        return false;
    QByteArray raw(data + at, length);
    // The closing NULs go first, so that turning the others into line feeds leaves no empty lines
    // at the end.
    while (raw.endsWith('\0'))
        raw.chop(1);
    raw.replace('\0', '\n');
    entry.Headers = QString::fromLatin1(raw);
    const qsizetype lineEnd = entry.Headers.indexOf(QLatin1Char('\n'));
    const QStringList status = entry.Headers.left(lineEnd < 0 ? entry.Headers.size() : lineEnd).split(QLatin1Char(' '));
    // "HTTP/1.1 200 OK" gives 200; another kind of first line leaves HttpStatus as it was.
    if (status.size() >= 2 && status[0].startsWith(QLatin1String("HTTP/")))
        entry.HttpStatus = status[1].toInt();
    return true;
}

}  // namespace

// The first eight bytes of the SHA-1 are read as a little-endian number, so they appear in
// reverse: 01 02 03 04 05 06 07 08 gives "0807060504030201". The result lacks the "_0" style
// ending that IsEntryFileName requires.
QString TSimpleCacheEntry::FileNameOfKey(const QByteArray& key)
{
    const QByteArray sha = QCryptographicHash::hash(key, QCryptographicHash::Sha1);
    const quint64 hash = qFromLittleEndian<quint64>(sha.constData());
    return QStringLiteral("%1").arg(hash, 16, 16, QLatin1Char('0'));
}

// The address is the last part between blanks: "1/0/_dk_A B C" gives "C". With a single part,
// "1/0/_dk_A", the marker is cut off and "A" remains.
QString TSimpleCacheEntry::AddressOfKey(const QString& key)
{
    QString rest = key;
    // "1/0/" and any further "n/" prefixes of the key's format.
    static const QRegularExpression prefix(QStringLiteral("^(\\d+/)+"));
    rest.remove(prefix);
    const QStringList tokens = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString address = tokens.isEmpty() ? QString() : tokens.last();
    if (address.startsWith(QLatin1String("_dk_")))
        address = address.mid(4);
    return address;
}

bool TSimpleCacheEntry::IsEntryFileName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{16}_(0|1|s)$"));
    return pattern.match(name).hasMatch();
}

std::optional<TSimpleCacheEntry> TSimpleCacheEntry::Parse(QIODevice& file, QString* error)
{
    const auto fail = [error](const QString& reason) -> std::optional<TSimpleCacheEntry> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    const QString damaged = LangText(813);
    const qint64 size = file.size();
    QByteArray head;
    // Even an entry with an empty key, body and headers holds the file header and two end records.
    if (size < kHeaderSize + kEofSize * 2 || !ReadAt(file, 0, kHeaderSize, head))
        return fail(damaged);
    if (qFromLittleEndian<quint64>(head.constData()) != kInitialMagic)
        return fail(damaged);
    const quint32 version = qFromLittleEndian<quint32>(head.constData() + 8);
    if (version != kVersion)
        return fail(LanguagePack().Format(812, {QString::number(version)}));
    const quint32 keyLength = qFromLittleEndian<quint32>(head.constData() + 12);
    // Widened to 64 bits so that a huge key length cannot wrap around and pass the test.
    if (keyLength > kMaxKeyLength || kHeaderSize + qint64(keyLength) + 2 * kEofSize > size)
        return fail(damaged);
    QByteArray key;
    QByteArray eof0;
    if (!ReadAt(file, kHeaderSize, keyLength, key) || !ReadAt(file, size - kEofSize, kEofSize, eof0))
        return fail(damaged);
    if (qFromLittleEndian<quint64>(eof0.constData()) != kFinalMagic)
        return fail(damaged);
    // The last record belongs to stream 0: its flags stand at byte 8 and the size of that stream
    // at byte 16.
    const quint32 flags = qFromLittleEndian<quint32>(eof0.constData() + 8);
    const quint32 stream0Size = qFromLittleEndian<quint32>(eof0.constData() + 16);
    const qint64 sha = flags & kFlagHasKeySha256 ? 32 : 0;
    const qint64 bodyOffset = kHeaderSize + keyLength;
    // Stream 0 (the headers) ends before the key's hash and the last record;
    // the body and its own record lie between the key and stream 0.
    const qint64 stream0Offset = size - kEofSize - sha - qint64(stream0Size);
    // This bounds the memory taken for the headers and keeps BodySize from becoming negative; a
    // body of zero bytes passes.
    if (stream0Size > kMaxHeadersSize || stream0Offset - kEofSize < bodyOffset)
        return fail(damaged);
    QByteArray eof1;
    QByteArray info;
    if (!ReadAt(file, stream0Offset - kEofSize, kEofSize, eof1) || !ReadAt(file, stream0Offset, stream0Size, info))
        return fail(damaged);
    // A second record must stand exactly between body and headers, which confirms the computed
    // offsets.
    if (qFromLittleEndian<quint64>(eof1.constData()) != kFinalMagic)
        return fail(damaged);

    TSimpleCacheEntry entry;
    entry.Key = QString::fromUtf8(key);
    entry.Address = AddressOfKey(entry.Key);
    entry.BodyOffset = bodyOffset;
    // The body has what is left of the file after the header, the key, both records, stream 0 and
    // the optional 32 byte hash.
    entry.BodySize = stream0Offset - kEofSize - bodyOffset;
    if (!ParseResponseInfo(info, entry))
        return fail(damaged);
    return entry;
}

QString TSimpleCacheEntry::Header(const QString& name) const
{
    const QStringList lines = Headers.split(QLatin1Char('\n'));
    // Starts at 1 to pass over the status line. The first matching field wins, and only its first
    // colon separates, so a value may contain others; a missing field gives an empty string.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(QLatin1Char(':'));
        if (colon > 0 && lines[i].left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return lines[i].mid(colon + 1).trimmed();
    }
    return {};
}

// "Text/HTML; charset=utf-8" gives "text/html".
QString TSimpleCacheEntry::MimeType() const
{
    return Header(QStringLiteral("Content-Type")).section(QLatin1Char(';'), 0, 0).trimmed().toLower();
}

std::optional<QByteArray> TSimpleCacheEntry::ReadBody(QIODevice& file, qint64 maxBytes) const
{
    QByteArray body;
    // A longer body is cut to maxBytes without an error, and a negative limit counts as zero. The
    // test below still needs the whole body within the file, so one that has become shorter since
    // Parse gives nullopt.
    const qint64 length = std::min(BodySize, std::max<qint64>(0, maxBytes));
    if (BodyOffset + BodySize > file.size() || !ReadAt(file, BodyOffset, length, body))
        return std::nullopt;
    return body;
}
