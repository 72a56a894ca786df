#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace Kivo {

// Text of files that may come from the other platform: UTF-8 when the bytes are
// valid UTF-8, otherwise Windows-1252 (the ANSI code page of Western systems).
// A leading UTF-8 byte-order mark is dropped.
QString DecodeText(QByteArray bytes);
// The same into `text`, reusing its memory.
void DecodeText(QByteArrayView bytes, QString& text);

// The same decision taken line by line (a line ends at CR, LF or CR LF):
// a line that is valid UTF-8 is UTF-8, any other line is Windows-1252, so that
// one stray 8-bit line does not turn the UTF-8 text around it into mojibake.
// A leading UTF-8 byte-order mark is dropped.
QString DecodeTextByLine(QByteArrayView bytes);

// Windows-1252 to Unicode; the five undefined bytes map to the C1 controls
// of the same value, as the platform itself does.
QString DecodeWindows1252(const QByteArray& bytes);
// Unicode to Windows-1252; nothing when a character has no byte there.
std::optional<QByteArray> EncodeWindows1252(QStringView text);

bool IsValidUtf8(const QByteArray& bytes);

}  // namespace Kivo
