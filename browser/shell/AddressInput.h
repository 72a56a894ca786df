#pragma once

// What typed text means: the keywords that open an FTP site, an autologin or a
// site group by name, aliases, the completion keys, and the fallback to a search
// for text that is no address. No widgets: the address bar, the address dialog
// and the "Los!" command ask here and carry out the answer.

#include <QString>
#include <QStringList>
#include <Qt>

#include <array>
#include <functional>

// Prefix and suffix put around the text by one modifier combination.
struct TCompletionPair {
    QString Prefix;
    QString Suffix;
};

// The pairs for Ctrl, Shift and Ctrl+Shift with Enter.
struct TCompletionPairs {
    TCompletionPair Ctrl;
    TCompletionPair Shift;
    TCompletionPair CtrlShift;
};

// Where the text comes from; the three differ in order and checks.
enum class TInputSource {
    AddressBarEnter,  // Enter in the address bar: keywords, alias, completion, then "Los"
    StartToBrowse,    // the "Los!" command: only the FTP keyword and the address
    AddressDialog,    // the address dialog: completion, keywords, alias, address
};

// The named things the text may open. Each returns true when it found and opened
// something; an unset one counts as not found.
struct TAddressLookups {
    bool UseInternalFTP = false;
    TCompletionPairs Completion;
    std::function<bool(const QString& name)> OpenFTPperName;
    std::function<bool(const QString& name)> OpenAutoLoginperName;
    std::function<bool(const QString& name)> OpenGroupperName;
    std::function<bool(const QString& text)> CheckForAlias;
};

struct TAddressInput {
    enum TKind {
        Nothing,  // blank text: nothing happens
        Opened,   // a keyword or an alias opened it
        Address,  // Text goes to the page list as it stands
        Search,   // Text is no address: it is searched at the standard engine
    };
    TKind Kind = Nothing;
    QString Text;
    // The field's text after completion (the text itself without one).
    QString FieldText;
};

// The keywords that count only at the very start of the text (any letter case).
inline const QString kFtpKeyword = QStringLiteral("FTP ");
inline const QString kAutoLoginKeyword = QStringLiteral("AUTOLOGIN ");
inline const QString kGroupKeyword = QStringLiteral("GRUPPE ");

// The pair of the modifiers held with Enter; none without Ctrl and Shift.
const TCompletionPair* CompletionFor(const TCompletionPairs& pairs, Qt::KeyboardModifiers modifiers);

// Puts the prefix in front unless the text begins with it, then the suffix behind
// unless it ends with it.
QString ApplyCompletion(const QString& text, const TCompletionPair& pair, bool caseSensitive);

// True when the text starts with one of the keywords.
bool StartsWithKeyword(const QString& text);

// Runs the checks of the source in their order; lookups are called as they are
// reached and the first that opens something ends the run.
TAddressInput ClassifyInput(const QString& text, Qt::KeyboardModifiers modifiers, bool caseSensitive,
                            const TAddressLookups& lookups, TInputSource source = TInputSource::AddressBarEnter);

// The address goes to the head of the list unless the head equals it in any
// letter case; the list is then cut to `maxEntries`. True when it changed.
bool InsertInURLList(QStringList& list, const QString& address, int maxEntries);
// The same head rule for the search words, which have no limit in memory.
bool InsertSearchWords(QStringList& list, const QString& words);
