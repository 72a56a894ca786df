/*
 * Turns byte counts, speeds and times into display text. The size and speed formatters share one
 * scaling routine and differ only in their unit names; ProgressText combines amount, speed and
 * remaining time from the other functions.
 */
#include "ftpclient/TransferText.h"

namespace Kivo {

namespace {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = KiB * 1024;
constexpr qint64 GiB = MiB * 1024;

QString Scaled(qint64 value, const QLocale& locale, const QString& gb, const QString& mb, const QString& kb,
               const QString& bytes)
{
    // The largest unit is tried first: 1536 fails the first two tests and gives 1.50 in the third,
    // while 1023 stays a whole number of bytes.
    if (value >= GiB)
        return locale.toString(double(value) / double(GiB), 'f', 2) + gb;
    if (value >= MiB)
        return locale.toString(double(value) / double(MiB), 'f', 2) + mb;
    if (value >= KiB)
        return locale.toString(double(value) / double(KiB), 'f', 2) + kb;
    return QString::number(value) + bytes;
}

}  // namespace

QString FormatFileSize(qint64 bytes, const QLocale& locale)
{
    return Scaled(bytes, locale, QStringLiteral(" GB"), QStringLiteral(" MB"), QStringLiteral(" KB"),
                  QStringLiteral(" Bytes"));
}

QString FormatByteCount(qint64 bytes, const QLocale& locale)
{
    return Scaled(bytes, locale, QStringLiteral(" GBytes"), QStringLiteral(" MBytes"), QStringLiteral(" KBytes"),
                  QStringLiteral(" Bytes"));
}

QString FormatSpeed(qint64 bytesPerSecond, const QLocale& locale)
{
    return Scaled(bytesPerSecond, locale, QStringLiteral(" GB/sec"), QStringLiteral(" MB/sec"),
                  QStringLiteral(" KB/sec"), QStringLiteral(" Bytes/sec"));
}

// Whole part and remainder are scaled apart, which keeps the fraction: 2500 bytes in 2000 ms give
// 1 * 1000 + 500 * 1000 / 2000 = 1250. A negative count also gives -1.
qint64 TransferSpeed(qint64 count, qint64 elapsedMs)
{
    if (elapsedMs <= 0 || count < 0)
        return -1;
    // 64-bit all the way: count × 1000 stays far below the limit for any file.
    return count / elapsedMs * 1000 + count % elapsedMs * 1000 / elapsedMs;
}

QString FormatDuration(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    // 3725 seconds split into 1, 2 and 5 and read "1:02:05"; 65 seconds have no hour and read
    // "1:05".
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds % 3600 / 60;
    const qint64 rest = seconds % 60;
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
}

QString ProgressText(qint64 count, qint64 elapsedMs, qint64 total, const QLocale& locale)
{
    QString text = FormatByteCount(count, locale) + QStringLiteral(" übertragen");
    const qint64 speed = TransferSpeed(count, elapsedMs);
    if (speed < 0)
        return text;
    text += QStringLiteral(" [") + FormatSpeed(speed, locale);
    // A speed of 0 would divide by zero. Adding half the speed rounds to the nearest second: 1100
    // bytes left at 300 per second give 1250 / 300 = 4.
    if (total > 0 && speed > 0 && count <= total)
        text += QStringLiteral(", noch ") + FormatDuration((total - count + speed / 2) / speed);
    return text + QLatin1Char(']');
}

}  // namespace Kivo
