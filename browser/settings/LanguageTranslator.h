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
};
