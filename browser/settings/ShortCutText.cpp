/*
 * Translates a single key combination to its German text and back, with both directions sharing
 * the same two name tables. ToText puts the modifier names in front of the key name; FromText
 * strips modifiers from the front until none is left and looks up the remainder as a key. Whatever
 * does not fit gives an empty result, not a partial shortcut.
 */
#include "browser/settings/ShortCutText.h"

#include <QKeyCombination>

#include <array>
#include <utility>

namespace {

struct TKeyName {
    Qt::Key Key;
    const char16_t* Name;
};

// Names of the keys that are neither a letter, a digit, a function key nor a
// printable character. The first entry of a key is the one written.
constexpr std::array kKeyNames{
    TKeyName{Qt::Key_Backspace, u"Rücktaste"},
    TKeyName{Qt::Key_Tab, u"Tab"},
    TKeyName{Qt::Key_Escape, u"Esc"},
    TKeyName{Qt::Key_Return, u"Enter"},
    TKeyName{Qt::Key_Enter, u"Enter"},
    TKeyName{Qt::Key_Space, u"Leerzeichen"},
    TKeyName{Qt::Key_PageUp, u"BildAuf"},
    TKeyName{Qt::Key_PageDown, u"BildAb"},
    TKeyName{Qt::Key_End, u"Ende"},
    TKeyName{Qt::Key_Home, u"Pos1"},
    TKeyName{Qt::Key_Left, u"Links"},
    TKeyName{Qt::Key_Up, u"Nach oben"},
    TKeyName{Qt::Key_Right, u"Rechts"},
    TKeyName{Qt::Key_Down, u"Nach unten"},
    TKeyName{Qt::Key_Insert, u"Einfg"},
    TKeyName{Qt::Key_Delete, u"Entf"},
    TKeyName{Qt::Key_Pause, u"Pause"},
    TKeyName{Qt::Key_Print, u"Druck"},
};

struct TModifierName {
    Qt::KeyboardModifier Modifier;
    const char16_t* Name;
};

// In the order in which they are written.
constexpr std::array kModifierNames{
    TModifierName{Qt::ShiftModifier, u"Umsch+"},
    TModifierName{Qt::ControlModifier, u"Strg+"},
    TModifierName{Qt::AltModifier, u"Alt+"},
};

constexpr int kFunctionKeys = 24;

// Printable keys other than the blank: Qt numbers them by their Latin-1 code.
bool IsCharacterKey(int key)
{
    // The range 0x7F to 0xA0 is left out because it holds control codes and the no-break space,
    // which would be invisible in the text.
    return key > 0x20 && key <= 0xFF && key != 0x7F && !(key >= 0x80 && key < 0xA1);
}

QString KeyName(Qt::Key key)
{
    for (const TKeyName& entry : kKeyNames) {
        if (entry.Key == key)
            return QString::fromUtf16(entry.Name);
    }
    if (key >= Qt::Key_F1 && key < Qt::Key_F1 + kFunctionKeys)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    if (IsCharacterKey(key))
        return QString(QChar(char16_t(key))).toUpper();
    return {};
}

Qt::Key KeyOfName(const QString& name)
{
    // The first match wins, so "Enter" gives Key_Return: a shortcut on Key_Enter is written with
    // the same name and comes back as Key_Return.
    for (const TKeyName& entry : kKeyNames) {
        if (name.compare(QString::fromUtf16(entry.Name), Qt::CaseInsensitive) == 0)
            return entry.Key;
    }
    if (name.size() >= 2 && (name[0] == u'F' || name[0] == u'f')) {
        bool ok = false;
        const int number = name.mid(1).toInt(&ok);
        // toInt() accepts leading blanks and a plus sign, so without the checks of name[1] "F 5"
        // and "F+5" would pass as F5.
        if (ok && number >= 1 && number <= kFunctionKeys && !name[1].isSpace() && name[1] != u'+')
            return Qt::Key(Qt::Key_F1 + number - 1);
    }
    if (name.size() == 1) {
        // Qt numbers the letter keys by their capitals, so "a" must become 0x41 to give Key_A.
        const int key = name[0].toUpper().unicode();
        if (IsCharacterKey(key))
            return Qt::Key(key);
    }
    return Qt::Key_unknown;
}

}  // namespace

QString TShortCutText::ToText(const QKeySequence& shortCut)
{
    if (shortCut.count() != 1)
        return {};
    const QKeyCombination combination = shortCut[0];
    // The number pad gives the same names as the main keys.
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers() & ~Qt::KeypadModifier;
    // Dropping such a modifier instead would store a different shortcut from the one that is set.
    if (modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return {};
    const QString key = KeyName(combination.key());
    if (key.isEmpty())
        return {};
    QString text;
    for (const TModifierName& entry : kModifierNames) {
        if (modifiers & entry.Modifier)
            text += QString::fromUtf16(entry.Name);
    }
    return text + key;
}

QKeySequence TShortCutText::FromText(const QString& source)
{
    QString rest = source;
    Qt::KeyboardModifiers modifiers;
    bool found = true;
    // Each pass strips one modifier and starts over, which allows any order: "Strg+Umsch+A" loses
    // "Strg+", then "Umsch+", and the third pass finds nothing and leaves "A".
    while (found) {
        found = false;
        // A lone "^" is the key itself, not a modifier, hence the demand for more text after it.
        if (rest.size() > 1 && rest.startsWith(u'^')) {
            modifiers |= Qt::ControlModifier;
            rest.remove(0, 1);
            found = true;
            continue;
        }
        for (const TModifierName& entry : kModifierNames) {
            const QString name = QString::fromUtf16(entry.Name);
            // Something must remain as the key: "Strg++" is stripped to "+", while "Strg+" alone
            // stays whole, matches no key name and gives an empty sequence.
            if (rest.size() > name.size() && rest.startsWith(name, Qt::CaseInsensitive)) {
                modifiers |= entry.Modifier;
                rest.remove(0, name.size());
                found = true;
                break;
            }
        }
    }
    const Qt::Key key = KeyOfName(rest);
    if (key == Qt::Key_unknown)
        return {};
    return QKeySequence(QKeyCombination(modifiers, key));
}
