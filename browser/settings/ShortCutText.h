#pragma once

// Text form of a keyboard shortcut as the section "ShortCuts" stores it: the
// German names of the modifiers and keys ("Umsch+Strg+BildAb"), independent of
// the locale the program runs in.

#include <QKeySequence>
#include <QString>

class TShortCutText {
public:
    // Modifiers in the order "Umsch+", "Strg+", "Alt+", then the key name. An
    // empty text when the shortcut has no text form (none, several key
    // combinations, the Meta modifier, a key without a name here).
    static QString ToText(const QKeySequence& shortCut);
    // Accepts the modifiers in any order and letter case, and "^" for "Strg+".
    // An empty sequence when the text names no shortcut.
    static QKeySequence FromText(const QString& text);
};
