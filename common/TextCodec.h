#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace Kivo {

// Text of files that may come from the other platform: UTF-8 when the bytes are
// valid UTF-8, otherwise Windows-1252 (the ANSI code page of Western systems).
// A leading UTF-8 byte-order mark is dropped.
QString DecodeText(QByteArray bytes);
// The same into `text`, reusing its memory.
void DecodeText(QByteArrayView bytes, QString& text);

// Windows-1252 to Unicode; the five undefined bytes map to the C1 controls
// of the same value, as the platform itself does.
QString DecodeWindows1252(const QByteArray& bytes);

bool IsValidUtf8(const QByteArray& bytes);

}  // namespace Kivo
