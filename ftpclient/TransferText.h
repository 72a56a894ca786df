#pragma once

// Texts of sizes, speeds and progress in the FTP client window, in the
// locale's number format.

#include <QLocale>
#include <QString>

namespace Kivo {

// The size column of the server list: "1,50 KB", "1023 Bytes".
QString FormatFileSize(qint64 bytes, const QLocale& locale = QLocale());
// Amounts transferred: "1,50 KBytes", "1023 Bytes".
QString FormatByteCount(qint64 bytes, const QLocale& locale = QLocale());
// "1,33 KB/sec", "1000 Bytes/sec".
QString FormatSpeed(qint64 bytesPerSecond, const QLocale& locale = QLocale());
// Bytes per second after elapsedMs; -1 when no time has passed.
qint64 TransferSpeed(qint64 count, qint64 elapsedMs);
// "h:mm:ss" or "m:ss".
QString FormatDuration(qint64 seconds);
// The first status bar panel during a transfer:
// "<amount> übertragen [<speed>, noch <time>]"; the speed part only once time
// has passed, the remaining time only when the size is known.
QString ProgressText(qint64 count, qint64 elapsedMs, qint64 total, const QLocale& locale = QLocale());

}  // namespace Kivo
