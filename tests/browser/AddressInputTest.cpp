// What typed text means (keywords, aliases, completion keys, search fallback),
// the head rule of the URL and search word lists, and the search addresses.

#include "browser/settings/XIniClass.h"
#include "browser/shell/AddressInput.h"
#include "browser/shell/SearchEngines.h"
#include "browser/sites/AliasList.h"

#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using Qt::ControlModifier;
using Qt::NoModifier;
using Qt::ShiftModifier;

// Short names for the table below, which runs the same texts through the three places where an
// address can be entered.
constexpr auto Enter = TInputSource::AddressBarEnter;
constexpr auto Los = TInputSource::StartToBrowse;
constexpr auto Dialog = TInputSource::AddressDialog;

// Lookups over small lists; every call is recorded as "kind:name".
struct TRecordingLookups {
    // Kept in the order of the calls, misses included, so a test can check which lookup was asked
    // first and which was not asked at all.
    QStringList Calls;
    // Lines of the form name=target. The name "zwei" stands twice on purpose, since one alias may
    // have several targets.
    QStringList Aliases{QStringLiteral("kivo=http://kivo.example/"), QStringLiteral("zwei=http://eins.example/"),
                        QStringLiteral("zwei=http://zwei.example/")};

    // The returned functions hold a pointer to this object, so it has to outlive them and must not
    // move while they are in use.
    TAddressLookups Make(bool useInternalFTP)
    {
        // Builds a lookup that notes the call first and then answers from its own copy of the
        // names. It ignores letter case, so "aRbEiT" finds the group "Arbeit" while the record
        // keeps the spelling that was typed.
        const auto known = [this](const char* kind, QStringList names) {
            return [this, kind, names](const QString& name) {
                Calls.append(QString::fromLatin1(kind) + QLatin1Char(':') + name);
                return names.contains(name, Qt::CaseInsensitive);
            };
        };
        TAddressLookups lookups;
        lookups.UseInternalFTP = useInternalFTP;
        lookups.Completion = {{QStringLiteral("http://www."), QStringLiteral(".de")},
                              {QStringLiteral("http://www."), QStringLiteral(".com")},
                              {QStringLiteral("http://www."), QStringLiteral(".net")}};
        lookups.OpenFTPperName = known("ftp", {QStringLiteral("Server")});
        lookups.OpenAutoLoginperName = known("autologin", {QStringLiteral("Mail")});
        lookups.OpenGroupperName = known("group", {QStringLiteral("Arbeit")});
        // An alias counts as found when at least one line matches. Unlike the lookups above, the
        // comparison is exact, so "KIVO" does not find "kivo".
        lookups.CheckForAlias = [this](const QString& text) {
            Calls.append(QStringLiteral("alias:") + text);
            return !AliasTargets(Aliases, text).isEmpty();
        };
        return lookups;
    }
};

TEST(AddressInputTest, ClassifyInput)
{
    struct TCase {
        const char* Text;
        Qt::KeyboardModifiers Modifiers;
        TInputSource Source;
        bool UseInternalFTP;
        TAddressInput::TKind Kind;
        const char* Result;  // Text of an address or a search
        // The complete expected record. An empty list means that no lookup may be called, as for
        // "GRUPPE Arbeit" from StartToBrowse, where the group keyword does not count.
        QStringList Calls;
    };
    // Indexed by the number of the source, so it depends on the order of the enum: the dialog has
    // to be the third value.
    const bool caseSensitive[] = {true, true, false};  // by source: the dialog compares in any case
    // One-letter names keep the rows of the table on one line.
    const auto O = TAddressInput::Opened;
    const auto A = TAddressInput::Address;
    const auto S = TAddressInput::Search;
    const auto N = TAddressInput::Nothing;
    using L = QStringList;
    // clang-format off
    const TCase cases[] = {
        // keywords in any case, with known and unknown names
        {"GRUPPE Arbeit",         NoModifier, Enter, false, O, "", L{"group:Arbeit"}},
        {"gRuPpE aRbEiT",         NoModifier, Enter, false, O, "", L{"group:aRbEiT"}},
        {"Gruppe Fremd",          NoModifier, Enter, false, A, "Gruppe Fremd", L{"group:Fremd", "alias:Gruppe Fremd"}},
        {"autologin Mail",        NoModifier, Enter, false, O, "", L{"autologin:Mail"}},
        {"AUTOLOGIN Post",        NoModifier, Enter, false, A, "AUTOLOGIN Post", L{"autologin:Post", "alias:AUTOLOGIN Post"}},
        {"GRUPPEArbeit",          NoModifier, Enter, false, A, "GRUPPEArbeit", L{"alias:GRUPPEArbeit"}},
        // a keyword after other words is no keyword: the words are searched
        {"neue GRUPPE Arbeit",    NoModifier, Enter, false, S, "neue GRUPPE Arbeit", L{"alias:neue GRUPPE Arbeit"}},
        {"mein FTP Server",       NoModifier, Enter, true,  S, "mein FTP Server", L{"alias:mein FTP Server"}},
        // the FTP keyword: Enter asks the FTP client first only when it is enabled,
        // "Los" always, the dialog only with the FTP client
        {"FTP Server",            NoModifier, Enter, true,  O, "", L{"ftp:Server"}},
        {"ftp Server",            NoModifier, Enter, false, O, "", L{"alias:ftp Server", "ftp:Server"}},
        {"FTP Fremd",             NoModifier, Enter, true,  A, "FTP Fremd", L{"ftp:Fremd", "alias:FTP Fremd", "ftp:Fremd"}},
        {"FTP Server",            NoModifier, Los,   false, O, "", L{"ftp:Server"}},
        {"FTP Fremd",             NoModifier, Los,   false, A, "FTP Fremd", L{"ftp:Fremd"}},
        {"FTP Server",            NoModifier, Dialog, true, O, "", L{"ftp:Server"}},
        {"FTP Server",            NoModifier, Dialog, false, A, "FTP Server", L{"alias:FTP Server"}},
        {"GRUPPE Arbeit",         NoModifier, Los,   false, A, "GRUPPE Arbeit", L{}},
        // aliases: exact letter case, before completion in the bar
        {"kivo",                  NoModifier, Enter, false, O, "", L{"alias:kivo"}},
        {"zwei",                  NoModifier, Enter, false, O, "", L{"alias:zwei"}},
        {"KIVO",                  NoModifier, Enter, false, A, "KIVO", L{"alias:KIVO"}},
        {"kivo",                  ControlModifier, Enter, false, O, "", L{"alias:kivo"}},
        {"kivo",                  ControlModifier, Dialog, false, A, "http://www.kivo.de", L{"alias:http://www.kivo.de"}},
        // completion by modifier pair, with prefix or suffix already there
        {"beispiel",              ControlModifier, Enter, false, A, "http://www.beispiel.de", L{"alias:beispiel"}},
        {"beispiel",              ShiftModifier, Enter, false, A, "http://www.beispiel.com", L{"alias:beispiel"}},
        {"beispiel",              ControlModifier | ShiftModifier, Enter, false, A, "http://www.beispiel.net", L{"alias:beispiel"}},
        {"beispiel",              ControlModifier | Qt::KeypadModifier, Enter, false, A, "http://www.beispiel.de", L{"alias:beispiel"}},
        {"beispiel",              Qt::AltModifier, Enter, false, A, "beispiel", L{"alias:beispiel"}},
        {"http://www.beispiel",   ControlModifier, Enter, false, A, "http://www.beispiel.de", L{"alias:http://www.beispiel"}},
        {"beispiel.de",           ControlModifier, Enter, false, A, "http://www.beispiel.de", L{"alias:beispiel.de"}},
        {"http://www.beispiel.de", ControlModifier, Enter, false, A, "http://www.beispiel.de", L{"alias:http://www.beispiel.de"}},
        {"",                      ControlModifier, Enter, false, A, "http://www..de", L{"alias:"}},
        // the bar compares exactly, the dialog in any case
        {"HTTP://WWW.beispiel.DE", ControlModifier, Enter, false, A, "http://www.HTTP://WWW.beispiel.DE.de", L{"alias:HTTP://WWW.beispiel.DE"}},
        {"HTTP://WWW.beispiel.DE", ControlModifier, Dialog, false, A, "HTTP://WWW.beispiel.DE", L{"alias:HTTP://WWW.beispiel.DE"}},
        {"beispiel.COM",          ShiftModifier, Dialog, false, A, "http://www.beispiel.COM", L{"alias:http://www.beispiel.COM"}},
        // empty text
        {"",                      NoModifier, Enter, false, N, "", L{"alias:"}},
        {"   ",                   NoModifier, Los,   false, N, "", L{}},
        {"",                      NoModifier, Dialog, false, N, "", L{}},
        // words that are no address go to the search engine; addresses stay untrimmed
        {"C++ & Qt",              NoModifier, Enter, false, S, "C++ & Qt", L{"alias:C++ & Qt"}},
        {"was ist Qt?",           NoModifier, Los,   false, S, "was ist Qt?", L{}},
        {" beispiel.org/a ",      NoModifier, Los,   false, A, " beispiel.org/a ", L{}},
        {"localhost:8080",        NoModifier, Dialog, false, A, "localhost:8080", L{"alias:localhost:8080"}},
    };
    // clang-format on
    for (const TCase& c : cases) {
        // A fresh recorder for each row, so calls of an earlier row cannot leak into the
        // comparison.
        TRecordingLookups recording;
        const QString text = QString::fromUtf8(c.Text);
        const TAddressInput result = ClassifyInput(text, c.Modifiers, caseSensitive[static_cast<int>(c.Source)],
                                                   recording.Make(c.UseInternalFTP), c.Source);
        // The same text appears in several rows, so a failure names the source as well.
        SCOPED_TRACE(text.toStdString() + " source " + std::to_string(static_cast<int>(c.Source)));
        EXPECT_EQ(result.Kind, c.Kind);
        // For opened and empty input the table gives no text to compare; the kind and the calls
        // decide there.
        if (c.Kind == A || c.Kind == S) {
            EXPECT_EQ(result.Text, QString::fromUtf8(c.Result));
            // The field has to show the completed address and not what was typed.
            EXPECT_EQ(result.FieldText, QString::fromUtf8(c.Result));
        }
        // Compares order and number, not just presence. "FTP Fremd" with Enter and the FTP client
        // on gives ftp, alias, ftp: the name is tried first, then the alias, then the keyword once
        // more, before the text is taken as an address.
        EXPECT_EQ(recording.Calls, c.Calls);
    }
}

TEST(AddressInputTest, AliasesMatchExactlyAndAllLinesOfANameOpen)
{
    const QStringList aliases{QStringLiteral("gl=https://eins.example/"), QStringLiteral("Gl=https://zwei.example/"),
                              QStringLiteral("gl=https://drei.example/?a=b"), QStringLiteral("ohne")};
    EXPECT_EQ(AliasTargets(aliases, QStringLiteral("gl")),
              (QStringList{QStringLiteral("https://eins.example/"), QStringLiteral("https://drei.example/?a=b")}));
    EXPECT_EQ(AliasTargets(aliases, QStringLiteral("GL")), QStringList());
    // A line without "=" is a name with an empty target. The result is a list with one empty
    // entry, not an empty list, so a caller that tests for isEmpty() sees the alias as found.
    EXPECT_EQ(AliasTargets(aliases, QStringLiteral("ohne")), QStringList{QString()});
    // A name with "=" could not be told from its target when the line is read back, and a blank
    // name could not be typed.
    for (const char* name : {"", " ", "a=b", "="})
        EXPECT_FALSE(IsValidAliasName(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(IsValidAliasName(QStringLiteral("gl")));
}

// A new entry goes to the front unless it equals the present head in any letter case. Older copies
// further down are left alone, which is why a, b, a gives three entries.
TEST(AddressInputTest, ListsKeepTheHeadOnce)
{
    struct TCase {
        QStringList Visits;
        int Max;
        QStringList Expected;
    };
    using L = QStringList;
    // In the second row the spelling already in the list wins over the new one. With a limit of 2,
    // the visits A, B, C leave C, B: newest first, with the oldest cut off at the end.
    const TCase cases[] = {
        {L{"http://a/", "http://a/"}, 195, L{"http://a/"}},
        {L{"http://a/", "HTTP://A/"}, 195, L{"http://a/"}},
        {L{"http://a/", "http://b/", "http://a/"}, 195, L{"http://a/", "http://b/", "http://a/"}},
        {L{"A", "B", "C"}, 2, L{"C", "B"}},
        {L{"A", "B", "C"}, 1, L{"C"}},
    };
    for (const TCase& c : cases) {
        // Starts empty for each case, so the expected list is the result of its visits alone.
        QStringList list;
        for (const QString& visit : c.Visits)
            InsertInURLList(list, visit, c.Max);
        EXPECT_EQ(list, c.Expected) << c.Visits.join(QLatin1Char(',')).toStdString();
    }
    // "qt" equals the head "Qt" and is dropped, "Kivo" goes in front, and the second "Qt" is added
    // because the head is then "Kivo". The word lists thus follow the same head rule as the
    // addresses.
    QStringList words;
    for (const char* word : {"Qt", "qt", "Kivo", "Qt"})
        InsertSearchWords(words, QString::fromLatin1(word));
    EXPECT_EQ(words, (QStringList{QStringLiteral("Qt"), QStringLiteral("Kivo"), QStringLiteral("Qt")}));
}

// The words as the engine reads them back: the query item or the path segment
// that held "%s".
QString DecodedWords(const QString& urlTemplate, const QUrl& url)
{
    // Plain letters need no encoding, so the marker looks the same in the encoded query and in the
    // encoded path.
    const QString marker = QStringLiteral("KIVOWORTE");
    // replace() works in place, so it is given a copy and the caller's template stays as it is.
    const QUrl pattern(QString(urlTemplate).replace(QLatin1String("%s"), marker));
    // Finds the key whose whole value is the placeholder and then reads that key from the built
    // address. The key comes from the template, so the helper needs no knowledge of the single
    // engines.
    for (const auto& [key, value] : QUrlQuery(pattern).queryItems(QUrl::FullyEncoded))
        if (value == marker)
            return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
    // Reached when no query item held the placeholder. Both paths are split while still encoded;
    // decoded first, a slash inside the words would look like a border between segments and shift
    // the positions.
    const QStringList segments = pattern.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    const QStringList built = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    // The words are expected at the same position as in the template. value() gives an empty
    // string if the built path is shorter, so the comparison fails instead of reading past the
    // end.
    for (int i = 0; i < segments.size(); ++i)
        if (segments[i] == marker)
            return QUrl::fromPercentEncoding(built.value(i).toUtf8());
    // Differs from the words under test, so a template without a recognisable place fails the
    // caller's comparison with a readable text.
    return QStringLiteral("<no place>");
}

// A round trip: the words are put into each template, read back by DecodedWords() and compared, so
// an engine with an unusual address shape is checked without an expected address of its own.
TEST(AddressInputTest, SearchUrlsOfEveryDefaultEngineCarryTheWordsIntact)
{
    TXIniClass settings(QStringLiteral("unused.ini"));
    settings.SetDefaultSearchEngines();
    // A fixed number, so adding or removing a default engine has to be confirmed here.
    ASSERT_EQ(settings.SearchURLs.size(), 37);
    QStringList templates = settings.SearchURLs;
    // Two shapes with traps around the placeholder: a port, escapes and a fragment in the first,
    // and in the second "%E4", which is not valid UTF-8 by itself and has to survive as written.
    templates << QStringLiteral("http://127.0.0.1:8080/suche/%s/seite?x=100%25&y=a%2Fb#oben")
              << QStringLiteral("https://beispiel.example/?a=1&q=%s&z=%E4");
    // The words contain "%s" themselves. A replacement that ran again over its own result would
    // damage them.
    const QString words = QStringLiteral("C++ & Qt/ä #1?=%s 100%");
    for (const QString& urlTemplate : templates) {
        const TSearchUrl built = BuildSearchUrl(urlTemplate, words);
        ASSERT_TRUE(built.Ok()) << urlTemplate.toStdString();
        // The strict mode refuses a malformed address. The default mode would quietly repair one,
        // such as a stray percent sign, and hide the mistake.
        const QUrl url(built.Url, QUrl::StrictMode);
        ASSERT_TRUE(url.isValid()) << built.Url.toStdString();
        EXPECT_EQ(DecodedWords(urlTemplate, url).toStdString(), words.toStdString()) << built.Url.toStdString();
        // The rest of the template is intact.
        const qsizetype at = urlTemplate.indexOf(QLatin1String("%s"));
        EXPECT_TRUE(built.Url.startsWith(urlTemplate.left(at))) << built.Url.toStdString();
        // The 2 skips the placeholder itself; in the same example "&z=%E4" has to remain at the
        // end.
        EXPECT_TRUE(built.Url.endsWith(urlTemplate.mid(at + 2))) << built.Url.toStdString();
    }
}

// There are three outcomes, not two: an address, a refusal with a message, and a refusal without
// one. The last is for empty words, where there is nothing to search and nothing to complain
// about.
TEST(AddressInputTest, SearchUrlsRefused)
{
    struct TCase {
        const char* Template;
        QString Words;
        // Held apart from Error because empty words give neither an address nor a message.
        bool Ok;
        bool Error;
    };
    // A template needs exactly one placeholder: none and two are both errors. The limit applies to
    // the encoded length, and a blank takes three characters as %20. With a limit of 100, for
    // example, 34 blanks would be refused because they encode to 102 characters. The rows with the
    // letter "a" test the limit itself and one above it.
    const TCase cases[] = {
        {"https://s.example/?q=", QStringLiteral("x"), false, true},
        {"https://s.example/%s?q=%s", QStringLiteral("x"), false, true},
        {"https://s.example/?q=%s", QString(), false, false},
        {"https://s.example/?q=%s", QStringLiteral(" "), true, false},
        {"https://s.example/?q=%s", QString(kMaxEncodedSearchLength, QLatin1Char('a')), true, false},
        {"https://s.example/?q=%s", QString(kMaxEncodedSearchLength + 1, QLatin1Char('a')), false, true},
        {"https://s.example/?q=%s", QString(kMaxEncodedSearchLength / 3 + 1, QLatin1Char(' ')), false, true},
    };
    for (const TCase& c : cases) {
        const TSearchUrl built = BuildSearchUrl(QString::fromLatin1(c.Template), c.Words);
        // The size is printed instead of the words, which can be as long as the limit.
        EXPECT_EQ(built.Ok(), c.Ok) << c.Template << " " << c.Words.size();
        EXPECT_EQ(!built.Error.isEmpty(), c.Error) << c.Template << " " << c.Words.size();
    }
    // A single blank counts as words. It is neither trimmed away nor written as "+".
    EXPECT_EQ(BuildSearchUrl(QStringLiteral("https://s.example/?q=%s"), QStringLiteral(" ")).Url,
              QStringLiteral("https://s.example/?q=%20"));
}

}  // namespace
