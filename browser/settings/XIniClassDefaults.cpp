// The built-in lists of the settings model, used when the setting file holds
// none of their entries, and the defaults that depend on the running system.

#include "browser/settings/XIniClass.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

#include <array>

namespace {

// Both pointers refer to string literals, which live as long as the program, so the tables can be
// constexpr and own nothing. Fill reads these two members by name when it copies a table into a
// pair of lists.
struct TNamedURL {
    const char16_t* Name;
    const char16_t* URL;
};

// The page address stands for %s; the service translates the page as a whole.
struct TLanguagePair {
    const char16_t* Name;
    const char16_t* From;
    const char16_t* To;
};

// The order here is the order of TranslationNames and TranslationURLs. Only the name is stored as
// it stands; From and To go into the address unescaped, so they must consist of characters that
// are valid in a query, as "zh-CN" does.
constexpr std::array kTranslations{
    TLanguagePair{u"Englisch ins Deutsche", u"en", u"de"},
    TLanguagePair{u"Französisch ins Deutsche", u"fr", u"de"},
    TLanguagePair{u"Deutsch ins Englische", u"de", u"en"},
    TLanguagePair{u"Deutsch ins Französische", u"de", u"fr"},
    TLanguagePair{u"Spanisch ins Englische", u"es", u"en"},
    TLanguagePair{u"Französisch ins Englische", u"fr", u"en"},
    TLanguagePair{u"Chinesisch ins Englische", u"zh-CN", u"en"},
    TLanguagePair{u"Italienisch ins Englische", u"it", u"en"},
    TLanguagePair{u"Portugisisch ins Englische", u"pt", u"en"},
    TLanguagePair{u"Russisch ins Englische", u"ru", u"en"},
    TLanguagePair{u"Koreanisch ins Englische", u"ko", u"en"},
    TLanguagePair{u"Japanisch ins Englische", u"ja", u"en"},
    TLanguagePair{u"Englisch ins Spanische", u"en", u"es"},
    TLanguagePair{u"Englisch ins Französische", u"en", u"fr"},
    TLanguagePair{u"Englisch ins Chinesische", u"en", u"zh-CN"},
    TLanguagePair{u"Englisch ins Italienische", u"en", u"it"},
    TLanguagePair{u"Englisch ins Portugiesische", u"en", u"pt"},
    TLanguagePair{u"Englisch ins Koreanische", u"en", u"ko"},
    TLanguagePair{u"Englisch ins Japanische", u"en", u"ja"},
};

// QString::arg replaces only a percent sign followed by a digit, so %1 and %2 are filled in while
// %s stays in the stored address for the page. From "fr" and "de" the query becomes
// sl=fr&tl=de&u=%s.
constexpr const char16_t* kTranslationTemplate = u"https://translate.google.com/translate?sl=%1&tl=%2&u=%s";

// %s stands for the search words. The first entry is the default engine.
constexpr std::array kSearchEngines{
    TNamedURL{u"Google Deutschland", u"https://www.google.de/search?hl=de&q=%s"},
    TNamedURL{u"Google", u"https://www.google.com/search?q=%s"},
    TNamedURL{u"Bing", u"https://www.bing.com/search?q=%s"},
    TNamedURL{u"DuckDuckGo", u"https://duckduckgo.com/?q=%s"},
    TNamedURL{u"Ecosia", u"https://www.ecosia.org/search?q=%s"},
    TNamedURL{u"Startpage", u"https://www.startpage.com/do/search?query=%s"},
    TNamedURL{u"Qwant", u"https://www.qwant.com/?q=%s"},
    TNamedURL{u"MetaGer", u"https://metager.de/meta/meta.ger3?eingabe=%s"},
    TNamedURL{u"Brave Search", u"https://search.brave.com/search?q=%s"},
    TNamedURL{u"Mojeek", u"https://www.mojeek.com/search?q=%s"},
    TNamedURL{u"Swisscows", u"https://swisscows.com/de/web?query=%s"},
    TNamedURL{u"Yahoo Deutschland", u"https://de.search.yahoo.com/search?p=%s"},
    TNamedURL{u"Curlie (Verzeichnis)", u"https://curlie.org/search?q=%s"},
    TNamedURL{u"Wikipedia (deutsch)", u"https://de.wikipedia.org/w/index.php?search=%s"},
    TNamedURL{u"Wikipedia (englisch)", u"https://en.wikipedia.org/w/index.php?search=%s"},
    TNamedURL{u"Wiktionary", u"https://de.wiktionary.org/w/index.php?search=%s"},
    TNamedURL{u"Google Bilder", u"https://www.google.de/search?tbm=isch&q=%s"},
    TNamedURL{u"Google News", u"https://news.google.com/search?hl=de&gl=DE&ceid=DE:de&q=%s"},
    TNamedURL{u"Google Maps", u"https://www.google.de/maps/search/%s"},
    TNamedURL{u"OpenStreetMap", u"https://www.openstreetmap.org/search?query=%s"},
    TNamedURL{u"YouTube", u"https://www.youtube.com/results?search_query=%s"},
    TNamedURL{u"Amazon.de", u"https://www.amazon.de/s?k=%s"},
    TNamedURL{u"eBay.de", u"https://www.ebay.de/sch/i.html?_nkw=%s"},
    TNamedURL{u"idealo Preisvergleich", u"https://www.idealo.de/preisvergleich/MainSearchProductCategory.html?q=%s"},
    TNamedURL{u"heise online", u"https://www.heise.de/suche/?q=%s"},
    TNamedURL{u"LEO Englisch-Deutsch", u"https://dict.leo.org/englisch-deutsch/%s"},
    TNamedURL{u"dict.cc", u"https://www.dict.cc/?s=%s"},
    TNamedURL{u"Duden", u"https://www.duden.de/suchen/dudenonline/%s"},
    TNamedURL{u"Internet Archive", u"https://archive.org/search?query=%s"},
    TNamedURL{u"GitHub", u"https://github.com/search?q=%s"},
    TNamedURL{u"Stack Overflow", u"https://stackoverflow.com/search?q=%s"},
    TNamedURL{u"Debian-Pakete", u"https://packages.debian.org/search?keywords=%s"},
    TNamedURL{u"arXiv", u"https://arxiv.org/search/?searchtype=all&query=%s"},
    TNamedURL{u"PubMed", u"https://pubmed.ncbi.nlm.nih.gov/?term=%s"},
    TNamedURL{u"Google Scholar", u"https://scholar.google.de/scholar?q=%s"},
    TNamedURL{u"IMDb", u"https://www.imdb.com/find/?q=%s"},
    TNamedURL{u"WolframAlpha", u"https://www.wolframalpha.com/input?i=%s"},
};

// RSS and RDF feeds of German-language news and technology sites.
constexpr std::array kNews{
    TNamedURL{u"heise online", u"https://www.heise.de/rss/heise.rdf"},
    TNamedURL{u"Golem.de", u"https://rss.golem.de/rss.php?feed=RSS2.0"},
    TNamedURL{u"tagesschau.de", u"https://www.tagesschau.de/xml/rss2/"},
    TNamedURL{u"SPIEGEL Schlagzeilen", u"https://www.spiegel.de/schlagzeilen/index.rss"},
    TNamedURL{u"ZEIT ONLINE", u"https://newsfeed.zeit.de/index"},
    TNamedURL{u"FAZ.NET", u"https://www.faz.net/rss/aktuell/"},
    TNamedURL{u"Süddeutsche Zeitung", u"https://rss.sueddeutsche.de/rss/Topthemen"},
    TNamedURL{u"Deutsche Welle", u"https://rss.dw.com/rdf/rss-de-all"},
    TNamedURL{u"netzpolitik.org", u"https://netzpolitik.org/feed/"},
    TNamedURL{u"t3n", u"https://t3n.de/rss.xml"},
    TNamedURL{u"ComputerBase", u"https://www.computerbase.de/rss/news.xml"},
    TNamedURL{u"Pro-Linux", u"https://www.pro-linux.de/rss/index2.xml"},
};

// "*" stands for any run of characters; a pattern matches the whole address.
constexpr std::array kBlockedURLs{
    u"http://*/pop.htm",
    u"http://*/advertising/",
    u"http://*/advertisement/",
    u"*://*.doubleclick.net/*",
    u"*://*.googlesyndication.com/*",
    u"*://*.adnxs.com/*",
    u"*://*.popads.net/*",
    u"*://*.popcash.net/*",
    u"*://*.propellerads.com/*",
    u"*://*.exoclick.com/*",
    u"*://*.taboola.com/*",
    u"*://*.outbrain.com/*",
    u"*://*.criteo.com/*",
};

// Each entry is already a whole line with its "=", because Aliases is one list and not a pair of
// names and addresses. Fill copies the line unchanged.
constexpr std::array kAliases{
    u"kivo=https://kivobrowser.example/",
    u"gl=https://www.google.de/",
};

// Appends one name and one address per entry, which keeps entry i of both lists together as the
// class requires. The tables differ in length and therefore in type, hence the auto parameter. The
// number of arguments selects between this overload and the one for a single list.
void Fill(QStringList& names, QStringList& urls, const auto& entries)
{
    // Emptying both lists first makes the call replace their contents: a second call gives the
    // same lists and not doubled ones, and entries the user added are gone.
    names.clear();
    urls.clear();
    for (const TNamedURL& entry : entries) {
        // Without a length, fromUtf16 reads up to the terminating zero and copies the text, so
        // umlauts arrive intact and the list does not depend on the table.
        names.append(QString::fromUtf16(entry.Name));
        urls.append(QString::fromUtf16(entry.URL));
    }
}

// For tables of plain strings. The literals have different lengths, but they decay to pointers
// when the type of the std::array is deduced, so each entry is a const char16_t*.
void Fill(QStringList& list, const auto& entries)
{
    list.clear();
    for (const char16_t* entry : entries)
        list.append(QString::fromUtf16(entry));
}

}  // namespace

// Does not use Fill, because the address is not in the table but is built from the language pair.
// Name and address are appended in the same pass, so the two lists stay parallel.
void TXIniClass::SetDefaultTranslations()
{
    TranslationNames.clear();
    TranslationURLs.clear();
    for (const TLanguagePair& pair : kTranslations) {
        TranslationNames.append(QString::fromUtf16(pair.Name));
        // One arg call with both codes fills the two markers in a single pass, so inserted text is
        // not searched for markers again.
        TranslationURLs.append(
            QString::fromUtf16(kTranslationTemplate).arg(QString::fromUtf16(pair.From), QString::fromUtf16(pair.To)));
    }
}

// Replaces the lists in memory only; the setting file changes when SaveToINI writes them.
void TXIniClass::SetDefaultSearchEngines()
{
    Fill(SearchNames, SearchURLs, kSearchEngines);
}

// Feed addresses are complete as they stand and, unlike those of the search engines, contain no
// %s.
void TXIniClass::SetDefaultNews()
{
    Fill(NewsNames, NewsURLs, kNews);
}

// The patterns are stored as text; "*" gets no special treatment here.
void TXIniClass::SetDefaultBlockedURLs()
{
    Fill(BlockedURLs, kBlockedURLs);
}

// Entry 0 of the three lists together describes one tool, so another default tool needs an entry
// in each of them. The parameter is the home directory, known only at run time, which is why there
// is no constexpr table. xdg-open hands a directory to the desktop's file manager.
void TXIniClass::SetDefaultTools()
{
    ToolsNames = QStringList{QStringLiteral("Dateimanager")};
    ToolsFileNames = QStringList{QStringLiteral("xdg-open")};
    ToolsParameters = QStringList{QDir::homePath()};
}

void TXIniClass::SetDefaultAliases()
{
    Fill(Aliases, kAliases);
}

// Static and without parameters, the form that TextDefaultFunction in the key table takes.
QString TXIniClass::DefaultSavePicsToDir()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // writableLocation returns an empty string when it cannot determine the location; the home
    // directory then takes its place. The returned directory need not exist, since nothing here
    // creates it.
    return documents.isEmpty() ? QDir::homePath() : documents;
}

// The default is the moment of the call in local time, so two calls can return different texts.
QString TXIniClass::DefaultLastWindowsUpdateRememberTime()
{
    // Day and month come first with leading zeros and the hour runs from 00 to 23, so these texts
    // do not sort by time, and reading one back needs the same format string.
    return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}
