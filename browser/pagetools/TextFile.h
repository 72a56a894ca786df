#pragma once

// Text that the page tools write to files: lines ended by CR LF, in the
// document's own 8-bit charset when that holds every character, else UTF-8.

#include <QByteArray>
#include <QString>

class TTextFile {
public:
    // The charset an HTML text declares in a meta element; empty when none.
    static QString DeclaredCharset(const QString& html);
    // Every line, however it ended, with CR LF after it.
    static QString WithCRLF(const QString& text);
    // The text in the charset (windows-1252, ISO-8859-1, US-ASCII, UTF-8);
    // UTF-8 for any other charset or when a character has no place in it.
    static QByteArray Encode(const QString& text, const QString& charset);
    // Writes WithCRLF(text) encoded as above; false when the file could not be written.
    static bool Save(const QString& fileName, const QString& text, const QString& charset);
};
