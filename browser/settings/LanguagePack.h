#pragma once

// The numbered texts of the browser. Line i of the pack in use is text number i
// (the text after the first "=", or the whole line without one); numbers the
// pack does not cover come from the built-in German table.

#include <QString>
#include <QStringList>

class TLanguagePack {
public:
    // Numbers 0 to 294 are the historic table; later texts are appended and
    // never renumbered.
    static constexpr int HistoricCount = 295;
    // The text that holds the pack's language code ("de", "en").
    static constexpr int LanguageCodeNumber = 295;
    // A larger pack file is refused; longer lines are cut.
    static constexpr qint64 MaxFileSize = 1024 * 1024;
    static constexpr int MaxLineLength = 4096;
    // The name of the built-in table in the language choice and in "UseLanguage".
    static const QString BuiltInName;

    // Starts with the built-in table.
    TLanguagePack();

    // The text of number n, at the moment it is shown. Never throws.
    QString GetText(int n) const;
    // GetText(n) with each "%s" replaced by the next argument, in order.
    QString Format(int n, const QStringList& arguments) const;
    // The language code of the pack in use ("de" for the built-in table).
    QString LanguageCode() const;

    void UseBuiltInTexts();
    // True when the file existed and was read. A missing or refused file (over
    // MaxFileSize) changes nothing; a file that exists but cannot be read leaves
    // an empty pack (every number then comes from the built-in table). A text
    // whose "%s" count differs from the German one is replaced by the German
    // text. Each such finding is appended to problems, once per load.
    bool LoadLanguageFile(const QString& fileName, QStringList* problems = nullptr);
    // The same from the bytes of a pack; fileName only names it in problems.
    void LoadLanguageData(const QByteArray& bytes, const QString& fileName, QStringList* problems = nullptr);
    // The start-up choice: the pack file of that name in the pack folder, else
    // the built-in table. False, with the reason in problems, when the name is
    // no plain file name or its file could not be used; the built-in table is
    // then in use.
    bool UseLanguage(const QString& name, QStringList* problems = nullptr);

    const QStringList& Texts() const { return m_texts; }

    // The lines of the built-in German table and their count.
    static const QStringList& BuiltInTexts();
    static int BuiltInCount();
    static QStringList SplitPackLines(const QString& text);
    // The lines of a pack file's bytes: UTF-16 with byte-order mark, UTF-8 or
    // Windows-1252; lines cut at MaxLineLength, control characters removed.
    static QStringList DecodePackLines(const QByteArray& bytes);
    // A language name as "UseLanguage" may hold it: at most 100 characters, no
    // path separator, no "..", no control character, not empty.
    static bool IsPlainName(const QString& name);
    // The folder of the pack files (beside the program, or the data folder of
    // an installed one), the file of a language name, and the language names
    // found there.
    static QString PackFolder();
    static QString PackFileName(const QString& name);
    static QStringList AvailableLanguages();

private:
    QStringList m_texts;
};

// The program's one language pack.
TLanguagePack& LanguagePack();

// Shorthand for LanguagePack().GetText(n).
inline QString LangText(int n) { return LanguagePack().GetText(n); }
