/*
 * Lists the cache's entry files as rows, decodes the body of one entry and deletes an entry's
 * files. ReadFolder loads the index once for the last use times, then parses each entry file into
 * a row. DecodedBody goes back to a single file, parses it again and passes the stored bytes to
 * Decode, which chooses the zlib or Brotli helper by the content coding. No entry data is kept
 * between calls, so a listed file may be gone by the time its body is asked for. Failures come
 * back as skipped files, an empty optional or false.
 */
#include "browser/pagetools/CacheStore.h"

#include "browser/pagetools/SimpleCacheEntry.h"
#include "browser/pagetools/SimpleCacheIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>

#include <brotli/decode.h>
#include <zlib.h>

namespace {

// Takes the fixed-length HTTP form, "Sun, 06 Nov 1994 08:49:37 GMT", which is 29 characters; what
// follows is cut off. The C locale keeps the English day and month names readable under any system
// language. Other forms give an invalid time.
QDateTime HttpDate(const QString& text)
{
    if (text.isEmpty())
        return {};
    QDateTime time = QLocale::c().toDateTime(text.left(29), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    // The quoted GMT in the format is matched as plain text and sets no zone, so the time is
    // relabelled as UTC here without moving the clock.
    if (time.isValid())
        time.setTimeSpec(Qt::UTC);
    return time;
}

// windowBits selects the wrapping zlib expects: 15 + 16 for gzip, 15 for a zlib stream, -15 for
// raw deflate.
std::optional<QByteArray> Inflate(const QByteArray& body, int windowBits, qint64 maxBytes)
{
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return std::nullopt;
    QByteArray out;
    char buffer[16384];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    stream.avail_in = uInt(body.size());
    int result = Z_OK;
    // The limit is tested between rounds of 16384 bytes, so out can pass maxBytes by part of one
    // buffer; the final left() trims that.
    while (result != Z_STREAM_END && out.size() < maxBytes) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            inflateEnd(&stream);
            return std::nullopt;
        }
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        // Spare room in the buffer shows that zlib holds back no more output. With a full buffer
        // the loop must run again even when the input is used up.
        if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            break;  // the stored body ends early: what came is shown
    }
    inflateEnd(&stream);
    return out.left(maxBytes);
}

std::optional<QByteArray> Unbrotli(const QByteArray& body, qint64 maxBytes)
{
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state)
        return std::nullopt;
    QByteArray out;
    size_t availableIn = size_t(body.size());
    const auto* nextIn = reinterpret_cast<const uint8_t*>(body.constData());
    // Starts as "needs more output" only to enter the loop. A body that ends early leaves it with
    // "needs more input", and the part decoded so far is returned, as in Inflate.
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && out.size() < maxBytes) {
        uint8_t buffer[16384];
        size_t availableOut = sizeof buffer;
        uint8_t* nextOut = buffer;
        result = BrotliDecoderDecompressStream(state, &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
        out.append(reinterpret_cast<const char*>(buffer), qsizetype(sizeof buffer - availableOut));
    }
    BrotliDecoderDestroyInstance(state);
    if (result == BROTLI_DECODER_RESULT_ERROR)
        return std::nullopt;
    return out.left(maxBytes);
}

}  // namespace

QList<TCacheStore::TRow> TCacheStore::ReadFolder(const QString& folder, QStringList* problems)
{
    QList<TRow> rows;
    const QDir dir(folder);
    const QHash<quint64, QDateTime> used = TSimpleCacheIndex::Read(dir.filePath(QLatin1String(TSimpleCacheIndex::kFile)));
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*_0")}, QDir::Files, QDir::Name)) {
        // The wildcard is looser than the cache's naming, so the name is checked again before the
        // file is parsed.
        if (!TSimpleCacheEntry::IsEntryFileName(info.fileName()) || info.isSymLink())
            continue;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;  // gone meanwhile
        QString error;
        const auto entry = TSimpleCacheEntry::Parse(file, &error);
        if (!entry) {
            // Only parse failures are reported; a file that cannot be opened is passed over
            // silently.
            if (problems)
                problems->append(info.fileName() + QStringLiteral(": ") + error);
            continue;
        }
        TRow row;
        row.Source = entry->Address;
        row.LocalPath = info.filePath();
        row.Size = entry->BodySize;
        row.HttpStatus = entry->HttpStatus;
        row.MimeType = entry->MimeType();
        row.ContentEncoding = entry->Header(QStringLiteral("Content-Encoding")).toLower();
        row.HeaderInfo = entry->Headers;
        row.LastModifiedTime = HttpDate(entry->Header(QStringLiteral("Last-Modified")));
        row.ExpireTime = HttpDate(entry->Header(QStringLiteral("Expires")));
        row.LastSyncTime = entry->ResponseTime;
        // The index's time, else the file's (an entry newer than the index).
        const QDateTime indexed = used.value(info.fileName().left(16).toULongLong(nullptr, 16));
        // The index is keyed by the number that the first 16 hex digits of the name spell:
        // "00000000000000ff_0" is looked up as 255. A missing key yields an invalid time.
        row.LastAccessTime = indexed.isValid() ? indexed : info.lastModified();
        row.Suffix = SuffixOfMimeType(row.MimeType);
        rows.append(row);
    }
    return rows;
}

QString TCacheStore::SizeText(qint64 size)
{
    // The division drops the remainder: 1023 gives "1023 Bytes", 1024 and 2047 both give "1 KB".
    return size > 1023 ? QString::number(size / 1024) + QStringLiteral(" KB")
                       : QString::number(size) + QStringLiteral(" Bytes");
}

QString TCacheStore::SuffixOfMimeType(const QString& mimeType)
{
    if (mimeType.isEmpty())
        return {};
    static const QMimeDatabase database;
    return database.mimeTypeForName(mimeType).preferredSuffix();
}

// Handles a single coding; a list such as "gzip, br" matches no branch and gives none.
std::optional<QByteArray> TCacheStore::Decode(const QByteArray& body, const QString& contentEncoding, qint64 maxBytes)
{
    const QString coding = contentEncoding.trimmed().toLower();
    if (coding.isEmpty() || coding == QLatin1String("identity"))
        return body.left(maxBytes);
    if (coding == QLatin1String("gzip") || coding == QLatin1String("x-gzip"))
        return Inflate(body, 15 + 16, maxBytes);
    if (coding == QLatin1String("deflate")) {
        // Servers send zlib streams and raw deflate alike.
        if (auto zlib = Inflate(body, 15, maxBytes))
            return zlib;
        // Raw deflate comes second because it has no header to check, while the zlib attempt can
        // reject data by its header.
        return Inflate(body, -15, maxBytes);
    }
    if (coding == QLatin1String("br"))
        return Unbrotli(body, maxBytes);
    return std::nullopt;
}

// maxBytes limits both the stored bytes asked for and the decoded output, so a large body may
// yield only its beginning.
std::optional<QByteArray> TCacheStore::DecodedBody(const QString& entryFile, qint64 maxBytes)
{
    QFile file(entryFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto entry = TSimpleCacheEntry::Parse(file);
    if (!entry)
        return std::nullopt;
    // Compressed bodies are at most a bounded multiple of what they give.
    const auto body = entry->ReadBody(file, std::min<qint64>(entry->BodySize, maxBytes));
    if (!body)
        return std::nullopt;
    return Decode(*body, entry->Header(QStringLiteral("Content-Encoding")), maxBytes);
}

// True means that at least one of the files was removed, not that all of them are gone.
bool TCacheStore::DeleteEntry(const QString& folder, const QString& entryFileName)
{
    if (!TSimpleCacheEntry::IsEntryFileName(entryFileName))
        return false;
    const QString stem = entryFileName.left(16);
    const QDir dir(folder);
    bool removed = false;
    for (const char* tail : {"_0", "_1", "_s"}) {
        const QString name = stem + QLatin1String(tail);
        const QFileInfo info(dir.filePath(name));
        // The removal stands left of the ||, so an earlier success does not skip the later files.
        if (info.exists() && !info.isSymLink() && info.absolutePath() == QFileInfo(folder).absoluteFilePath())
            removed = QFile::remove(info.filePath()) || removed;
    }
    return removed;
}
