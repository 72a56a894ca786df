/*
 * Turns typed text into one of four answers: nothing, opened, address or search. ClassifyInput is
 * the entry point: depending on the source it runs the named lookups and the modifier completion
 * in a different order, then falls back to AddressOrSearch. The lookups are callbacks that open
 * things themselves, so classifying has side effects and the first hit ends the run. The two list
 * helpers at the end are independent of this and change the caller's list in place.
 */
#include "browser/shell/AddressInput.h"

#include <QUrl>

namespace {

// Calling an empty std::function throws, so an unset lookup has to be caught here before the call.
bool Found(const std::function<bool(const QString&)>& lookup, const QString& name)
{
    return lookup && lookup(name);
}

// The text after a keyword at its start, or none.
bool AfterKeyword(const QString& text, const QString& keyword, QString& rest)
{
    if (!text.startsWith(keyword, Qt::CaseInsensitive))
        return false;
    // The keyword includes its trailing blank: "ftp Server" gives "Server", while "ftp" alone does
    // not match. On a mismatch rest stays untouched.
    rest = text.mid(keyword.size());
    return true;
}

// Steps of the address bar and the dialog before completion: FTP site (only with
// the FTP client), autologin, site group, alias.
bool OpenNamed(const QString& text, const TAddressLookups& lookups)
{
    QString rest;
    if (lookups.UseInternalFTP && AfterKeyword(text, kFtpKeyword, rest) && Found(lookups.OpenFTPperName, rest))
        return true;
    if (AfterKeyword(text, kAutoLoginKeyword, rest) && Found(lookups.OpenAutoLoginperName, rest))
        return true;
    if (AfterKeyword(text, kGroupKeyword, rest) && Found(lookups.OpenGroupperName, rest))
        return true;
    // A keyword whose name was not found does not end the run: the whole text, keyword included,
    // is still tried as an alias.
    return Found(lookups.CheckForAlias, text);
}

// Text the engine could not load goes to the search engine, unless it starts
// with a keyword: such text names something of this machine and stays here.
TAddressInput AddressOrSearch(const QString& text, const QString& fieldText)
{
    const bool isAddress = QUrl::fromUserInput(text.trimmed()).isValid();
    // With no group called News, "gruppe News" therefore comes back as Address, not Search.
    // Trimming serves the check alone; the text is passed on as typed.
    if (isAddress || StartsWithKeyword(text))
        return {TAddressInput::Address, text, fieldText};
    return {TAddressInput::Search, text, fieldText};
}

}  // namespace

// The result points into pairs, so it must not outlive them.
const TCompletionPair* CompletionFor(const TCompletionPairs& pairs, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    // Both keys have to be tested first, or Ctrl+Shift would end in the Ctrl branch.
    if (ctrl && shift)
        return &pairs.CtrlShift;
    if (ctrl)
        return &pairs.Ctrl;
    if (shift)
        return &pairs.Shift;
    return nullptr;
}

QString ApplyCompletion(const QString& text, const TCompletionPair& pair, bool caseSensitive)
{
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    QString result = text;
    if (!result.startsWith(pair.Prefix, cs))
        result.prepend(pair.Prefix);
    if (!result.endsWith(pair.Suffix, cs))
        result.append(pair.Suffix);
    return result;
}

bool StartsWithKeyword(const QString& text)
{
    for (const QString* keyword : {&kFtpKeyword, &kAutoLoginKeyword, &kGroupKeyword})
        if (text.startsWith(*keyword, Qt::CaseInsensitive))
            return true;
    return false;
}

TAddressInput ClassifyInput(const QString& text, Qt::KeyboardModifiers modifiers, bool caseSensitive,
                            const TAddressLookups& lookups, TInputSource source)
{
    QString current = text;
    const auto complete = [&] {
        if (const TCompletionPair* pair = CompletionFor(lookups.Completion, modifiers))
            current = ApplyCompletion(current, *pair, caseSensitive);
    };

    // The address bar looks names up as typed, before completion could put a prefix in front of a
    // keyword; the dialog looks up the completed text. StartToBrowse ignores the modifiers.
    switch (source) {
    case TInputSource::AddressBarEnter:
        if (OpenNamed(current, lookups))
            return {TAddressInput::Opened, {}, current};
        complete();
        break;
    case TInputSource::AddressDialog:
        complete();
        // Tested after completion, so an empty field counts as blank only if the pair added
        // nothing visible.
        if (current.trimmed().isEmpty())
            return {TAddressInput::Nothing, {}, current};
        if (OpenNamed(current, lookups))
            return {TAddressInput::Opened, {}, current};
        return AddressOrSearch(current, current);
    case TInputSource::StartToBrowse:
        break;
    }

    // Step "Los": the FTP keyword here opens a site whether or not the FTP
    // client is enabled.
    if (current.trimmed().isEmpty())
        return {TAddressInput::Nothing, {}, current};
    QString rest;
    if (AfterKeyword(current, kFtpKeyword, rest) && Found(lookups.OpenFTPperName, rest))
        return {TAddressInput::Opened, {}, current};
    return AddressOrSearch(current, current);
}

bool InsertInURLList(QStringList& list, const QString& address, int maxEntries)
{
    bool changed = false;
    // Just the head is compared: adding "b" to A, B gives b, A, B, and the older entry stays.
    if (list.isEmpty() || list.first().compare(address, Qt::CaseInsensitive) != 0) {
        list.prepend(address);
        changed = true;
    }
    // A loop, because the limit may have shrunk by more than one entry since the last call. A
    // negative limit counts as 0 and empties the list.
    while (list.size() > std::max(maxEntries, 0)) {
        list.removeLast();
        changed = true;
    }
    return changed;
}

bool InsertSearchWords(QStringList& list, const QString& words)
{
    if (!list.isEmpty() && list.first().compare(words, Qt::CaseInsensitive) == 0)
        return false;
    list.prepend(words);
    return true;
}
