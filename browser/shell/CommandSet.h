#pragma once

// The command set of the main window as data: every command's name, category,
// caption (language text or fixed caption), default shortcut, tag, start state
// and who carries it out. TActionRegistry makes the actions from it; the menus,
// the toolbars and the enabling pass only name commands of this table.

#include <QString>
#include <QStringView>

#include <span>

// How a command is carried out.
enum class TCommandKind {
    Handler,       // a component of the main window binds it
    MenuHolder,    // stands for a data-built menu; does nothing itself
    NoEquivalent,  // the desktop has no counterpart: shown disabled, the hint says why
    Pending,       // the component that carries it out is not built yet (Reason names it)
};

namespace TCommandFlag {
constexpr unsigned Checkable = 1;
constexpr unsigned DisabledAtStart = 2;
constexpr unsigned HiddenAtStart = 4;
// Enabled exactly while a page is active.
constexpr unsigned ActivePage = 8;
// Enabled while two or more pages are open.
constexpr unsigned TwoPages = 16;
}  // namespace TCommandFlag

struct TCommandData {
    const char* Name;
    const char* Category;  // "" for none
    int TextNumber;        // -1: the fixed caption below
    const char* Caption;   // UTF-8, only without a text number
    const char* Shortcut;  // portable text of QKeySequence; nullptr for none
    int Tag;
    unsigned Flags;
    TCommandKind Kind;
    const char* Reason;  // NoEquivalent and Pending: why, or which work binds it
};

namespace CommandSet {
std::span<const TCommandData> All();
// The command of that name, nullptr when there is none.
const TCommandData* Find(QStringView name);
// A shortcut line of the settings written under an older name ("DontBlockThisAction").
QString CurrentName(const QString& storedName);
// The caption in the language in use.
QString Caption(const TCommandData& command);
}  // namespace CommandSet
