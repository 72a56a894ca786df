#pragma once

// The numbered texts of the browser. Line i of the pack in use is text number i
// (the text after the first "=", or the whole line without one); numbers the
// pack does not cover come from the built-in German table.

#include <QString>
#include <QStringList>

class TLanguagePack {
public:
    static constexpr int BuiltInCount = 295;

    // Starts with the built-in table.
    TLanguagePack();

    // The text of number n, at the moment it is shown. Never throws.
    QString GetText(int n) const;
    // GetText(n) with each "%s" replaced by the next argument, in order.
    QString Format(int n, const QStringList& arguments) const;

    void UseBuiltInTexts();
    // True when the file existed and was read; a file that exists but cannot be
    // read leaves an empty pack (every number then comes from the built-in table).
    bool LoadLanguageFile(const QString& fileName);

    const QStringList& Texts() const { return m_texts; }

    // The lines of the built-in German table.
    static const QStringList& BuiltInTexts();
    static QStringList SplitPackLines(const QString& text);

private:
    QStringList m_texts;
};

// The program's one language pack.
TLanguagePack& LanguagePack();

// Shorthand for LanguagePack().GetText(n).
inline QString LangText(int n) { return LanguagePack().GetText(n); }
