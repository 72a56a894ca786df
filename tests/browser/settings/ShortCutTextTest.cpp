/*
 * Checks the conversion between key sequences and the German shortcut texts such as "Strg+F6". One
 * table is run in both directions, a second one holds spellings that are accepted only when
 * reading, and the last test collects input without a counterpart, for which either direction
 * gives an empty result.
 */
#include "browser/settings/ShortCutText.h"

#include <gtest/gtest.h>

#include <QLocale>

TEST(ShortCutText, BothWays)
{
    struct TCase {
        QKeyCombination Keys;
        const char* Text;
    };
    // Modifiers are written in the order Umsch, Strg, Alt. For the plus key the separator and the
    // key name are the same character, so Ctrl and plus give "Strg++", and reading must not take
    // the last sign for a separator.
    const TCase cases[] = {
        {Qt::CTRL | Qt::Key_F6, "Strg+F6"},
        {Qt::SHIFT | Qt::CTRL | Qt::Key_PageDown, "Umsch+Strg+BildAb"},
        {Qt::SHIFT | Qt::CTRL | Qt::ALT | Qt::Key_Up, "Umsch+Strg+Alt+Nach oben"},
        {Qt::ALT | Qt::Key_Left, "Alt+Links"},
        {Qt::ALT | Qt::Key_Right, "Alt+Rechts"},
        {QKeyCombination(Qt::Key_Down), "Nach unten"},
        {Qt::CTRL | Qt::Key_Return, "Strg+Enter"},
        {QKeyCombination(Qt::Key_Space), "Leerzeichen"},
        {QKeyCombination(Qt::Key_PageUp), "BildAuf"},
        {QKeyCombination(Qt::Key_End), "Ende"},
        {QKeyCombination(Qt::Key_Home), "Pos1"},
        {QKeyCombination(Qt::Key_Insert), "Einfg"},
        {Qt::SHIFT | Qt::Key_Delete, "Umsch+Entf"},
        {QKeyCombination(Qt::Key_Escape), "Esc"},
        {QKeyCombination(Qt::Key_Backspace), "Rücktaste"},
        {Qt::CTRL | Qt::Key_A, "Strg+A"},
        {Qt::CTRL | Qt::Key_0, "Strg+0"},
        {QKeyCombination(Qt::Key_F24), "F24"},
        {Qt::CTRL | Qt::Key_Plus, "Strg++"},
        {Qt::CTRL | Qt::Key_Minus, "Strg+-"},
        {Qt::ALT | Qt::Key_Adiaeresis, "Alt+Ä"},
    };
    // With an English default locale the German names cannot come from Qt's locale, so they have
    // to be the class's own.
    QLocale::setDefault(QLocale(QLocale::English));
    for (const TCase& c : cases) {
        EXPECT_EQ(TShortCutText::ToText(QKeySequence(c.Keys)), QString::fromUtf8(c.Text)) << c.Text;
        EXPECT_EQ(TShortCutText::FromText(QString::fromUtf8(c.Text)), QKeySequence(c.Keys)) << c.Text;
    }
    // The default locale is global to the process and would otherwise affect the tests that
    // follow. The loop uses only EXPECT checks, so a failed row does not skip this line.
    QLocale::setDefault(QLocale::system());
}

TEST(ShortCutText, ReadingIsLenient)
{
    struct TCase {
        const char* Text;
        QKeyCombination Keys;
    };
    // Case and the order of modifiers do not matter. A leading "^" means Ctrl if something
    // follows, so "^+" is Ctrl and plus, while "^" alone is the key itself.
    const TCase cases[] = {
        {"strg+umsch+bildab", Qt::SHIFT | Qt::CTRL | Qt::Key_PageDown},
        {"ALT+Strg+x", Qt::CTRL | Qt::ALT | Qt::Key_X},
        {"^F5", Qt::CTRL | Qt::Key_F5},
        {"^+", Qt::CTRL | Qt::Key_Plus},
        {"^", QKeyCombination(Qt::Key_AsciiCircum)},
        {"Strg+NACH OBEN", Qt::CTRL | Qt::Key_Up},
        {"f1", QKeyCombination(Qt::Key_F1)},
        {"Umsch+a", Qt::SHIFT | Qt::Key_A},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TShortCutText::FromText(QString::fromUtf8(c.Text)), QKeySequence(c.Keys)) << c.Text;
}

TEST(ShortCutText, WhatHasNoTextForm)
{
    // An unusable part makes the whole text invalid instead of being dropped. F24 is the highest
    // function key that is read, and the English "Ctrl" is not a known modifier.
    for (const char* text : {"", "Strg+", "Strg+Foo", "F25", "F0", "Meta+X", "Strg+F 1", "Ctrl+X", "AB"})
        EXPECT_TRUE(TShortCutText::FromText(QString::fromUtf8(text)).isEmpty()) << text;

    EXPECT_EQ(TShortCutText::ToText(QKeySequence()), QString());
    EXPECT_EQ(TShortCutText::ToText(QKeySequence(Qt::META | Qt::Key_X)), QString());
    // A sequence of two key strokes has no text form, and it is not shortened to its first stroke.
    EXPECT_EQ(TShortCutText::ToText(QKeySequence(Qt::CTRL | Qt::Key_K, Qt::CTRL | Qt::Key_C)), QString());
    EXPECT_EQ(TShortCutText::ToText(QKeySequence(Qt::Key_VolumeUp)), QString());
    // The number pad gives the names of the main keys.
    EXPECT_EQ(TShortCutText::ToText(QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_5))), QStringLiteral("Strg+5"));
    EXPECT_EQ(TShortCutText::ToText(QKeySequence(QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter))), QStringLiteral("Enter"));
}
