#pragma once

// The language pack as Qt's translator. A string of a form carries its text
// number as its disambiguation ("comment" in the .ui file); the translator
// answers it from the pack in use. Installing the translators again after the
// pack changed sends every widget QEvent::LanguageChange, on which each form
// re-applies its texts.

#include <QTranslator>

class TLanguageTranslator : public QTranslator {
    Q_OBJECT
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }

    // The text number a disambiguation names, or -1.
    static int TextNumber(const char* disambiguation);

    // Installs the pack's translator and Qt's own translations for the pack's
    // language (qtbase, qtwebengine, qscintilla where present), replacing the
    // ones installed before. The engine's own locale follows at the next start.
    static void InstallLanguage();

    // The engine's own language (its pages, navigator.language, the languages
    // asked of sites) is read once when it starts: before the engine's profile
    // is made, take the language code of the pack the setting file names and
    // hand it to the engine, unless its flags already name one. Returns the code
    // handed over, empty when none was.
    static QString PrepareEngineLanguage(const QString& settingsFile);
    // The language pack the setting file names ("UseLanguage"); the built-in
    // table's name when it names none or cannot be read.
    static QString ConfiguredLanguage(const QString& settingsFile);
    // A language code the engine may be given ("de", "en-GB", "pt-BR"), else empty.
    static QString EngineLanguageCode(const QString& code);
};
