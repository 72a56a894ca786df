/*
 * Holds an editable copy of the settings: FromSettings fills it, Validate lists what is wrong with
 * it and ToSettings writes it back without checking anything itself. The plain keys are handled by
 * including XIniKeys.def twice under different macro bodies, so every key defined there is read
 * but only the owned ones are written. The lists are copied by hand in both directions. Names and
 * their addresses are parallel lists that belong together by index.
 */
#include "browser/settings/OptionsData.h"

#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

namespace {

bool HasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

bool IsWebAddress(const QString& text)
{
    const QString scheme = QUrl(text.trimmed()).scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

// Counts every kind of white space, including tabs and line breaks.
bool HasBlank(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

}  // namespace

// The keys ToSettings may write. A key of XIniKeys.def that is absent here is still read into the
// copy, but a change to it never reaches the settings, so a newly editable option has to be added
// here as well. The names are compared as text with the macro keys and must match them exactly,
// including case.
const QStringList& TOptionsData::OwnedKeys()
{
    static const QStringList keys{
        // Page "Allgemein"
        QStringLiteral("AskForClose"), QStringLiteral("UseSideChannelClick"), QStringLiteral("BlockPopups"),
        QStringLiteral("BlockPopupSound"), QStringLiteral("UseNotify"), QStringLiteral("BigSplitter"),
        QStringLiteral("ShowToolPanelBorder"), QStringLiteral("SortFav"), QStringLiteral("ShowLinesInTrees"),
        QStringLiteral("DeleteCookiesWhenExit"), QStringLiteral("ClearHistoryOnExit"),
        QStringLiteral("DontSaveSearchWords"), QStringLiteral("DontSaveURLs"), QStringLiteral("StartMaximized"),
        QStringLiteral("ShowLocalExplorer"), QStringLiteral("ShowHistCombo"), QStringLiteral("ShowDrivesInPopup"),
        QStringLiteral("HideStatusBarInFullScreenMode"), QStringLiteral("ShowButtonsInFullScreen"),
        QStringLiteral("DisableScriptErrorWins"), QStringLiteral("AutoGenerateLinks"), QStringLiteral("UseNumToZoom"),
        QStringLiteral("UseInternalFTP"), QStringLiteral("UseUserAgent"), QStringLiteral("SaveOpenLinksOften"),
        QStringLiteral("LoadFavIcon"), QStringLiteral("CheckForStandard"), QStringLiteral("ExceptionBeep"),
        QStringLiteral("SaveLog"), QStringLiteral("DisableAllStatusInformation"), QStringLiteral("Verbose"),
        QStringLiteral("ShowMemInStatusBar"), QStringLiteral("ShowCPUInStatusBar"),
        QStringLiteral("ShowLogOnException"),
        // "Programmstart", "Registerkarten", "Speichermanagement", "Weitere Einstellungen"
        QStringLiteral("RestoreOpenSites"), QStringLiteral("StartUpGroup"), QStringLiteral("EnableMaxOpenPages"),
        QStringLiteral("MaxOpenPages"), QStringLiteral("UseTabs"), QStringLiteral("UseTabButtons"),
        QStringLiteral("TabCaptionSize"), QStringLiteral("MemMan"), QStringLiteral("OpenPagesGroupOpenedSize"),
        QStringLiteral("GroupOpenedSize"), QStringLiteral("WindowsUpdateRememberIntervall"),
        QStringLiteral("ToolbarWrapControls"), QStringLiteral("CoolbarFixedOrder"),
        // "Extras", "Autovervollständigung", "HTTrack"
        QStringLiteral("HotKeyEnabled"), QStringLiteral("HotKey"), QStringLiteral("MaxURLEditList"),
        QStringLiteral("MaxSearchWords"), QStringLiteral("SavePicsToDir"), QStringLiteral("ComplCtrl1"),
        QStringLiteral("ComplCtrl2"), QStringLiteral("ComplShift1"), QStringLiteral("ComplShift2"),
        QStringLiteral("ComplCtrlShift1"), QStringLiteral("ComplCtrlShift2"), QStringLiteral("HTTrackDir"),
        QStringLiteral("HTBaseDir"),
        // "Geblockte Seiten", "Proxy", "Suchmaschinen", "Übersetzung"
        QStringLiteral("BlockURLs"), QStringLiteral("BlockSound"), QStringLiteral("UseProxy"),
        QStringLiteral("SelectedProxy"), QStringLiteral("StandardSearchEngine"), QStringLiteral("TranslationDefault"),
    };
    return keys;
}

const QStringList& TOptionsData::TranslationDefaults()
{
    static const QStringList values{QStringLiteral("Deutsch"), QStringLiteral("Englisch"),
                                    QStringLiteral("Französisch")};
    return values;
}

TOptionsData TOptionsData::FromSettings(const TXIniClass& settings, const TProxiesDataArray& proxies)
{
    TOptionsData data;
// Each entry of the .def becomes one assignment. Section, default and limits go unused, because
// the settings object already holds the values. ToSettings defines the same macro names with other
// bodies, so the .def has to undefine them after use.
#define KIVO_BOOL(section, key, def) data.key = settings.key;
#define KIVO_INT(section, key, def) data.key = settings.key;
#define KIVO_INT_IN(section, key, def, lowest, highest) data.key = settings.key;
#define KIVO_TEXT(section, key, def) data.key = settings.key;
#define KIVO_TEXT_FN(section, key, function) data.key = settings.key;
#define KIVO_LINES(section, key, def) data.key = settings.key;
#include "browser/settings/XIniKeys.def"
    data.TranslationNames = settings.TranslationNames;
    data.TranslationURLs = settings.TranslationURLs;
    data.SearchNames = settings.SearchNames;
    data.SearchURLs = settings.SearchURLs;
    data.NewsNames = settings.NewsNames;
    data.NewsURLs = settings.NewsURLs;
    data.BlockedURLs = settings.BlockedURLs;
    for (const QString& line : settings.Aliases) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        data.AliasNames.append(equals < 0 ? line : line.left(equals));
        data.AliasAddresses.append(equals < 0 ? QString() : line.mid(equals + 1));
    }
    data.Proxies = proxies;
    return data;
}

void TOptionsData::ToSettings(TXIniClass& settings, TProxiesDataArray& proxies) const
{
    static const QSet<QString> owned(OwnedKeys().cbegin(), OwnedKeys().cend());
// The assignment is compiled for every key of the .def, owned or not, so both classes need a
// member for each; the set decides at run time whether it is carried out.
#define KIVO_COPY_BACK(key)                     \
    if (owned.contains(QStringLiteral(#key))) \
        settings.key = key;
#define KIVO_BOOL(section, key, def) KIVO_COPY_BACK(key)
#define KIVO_INT(section, key, def) KIVO_COPY_BACK(key)
#define KIVO_INT_IN(section, key, def, lowest, highest) KIVO_COPY_BACK(key)
#define KIVO_TEXT(section, key, def) KIVO_COPY_BACK(key)
#define KIVO_TEXT_FN(section, key, function) KIVO_COPY_BACK(key)
#define KIVO_LINES(section, key, def) KIVO_COPY_BACK(key)
#include "browser/settings/XIniKeys.def"
#undef KIVO_COPY_BACK
    settings.TranslationNames = TranslationNames;
    settings.TranslationURLs = TranslationURLs;
    settings.SearchNames = SearchNames;
    settings.SearchURLs = SearchURLs;
    settings.NewsNames = NewsNames;
    settings.NewsURLs = NewsURLs;
    settings.BlockedURLs = BlockedURLs;
    settings.Aliases.clear();
    // The names decide how many lines are written: a missing address becomes empty, and an address
    // beyond the last name is dropped.
    for (qsizetype i = 0; i < AliasNames.size(); ++i)
        settings.Aliases.append(AliasNames[i] + QLatin1Char('=') + AliasAddresses.value(i));
    proxies = Proxies;
}

// Collects all findings instead of stopping at the first, each with the page and control it
// belongs to; an empty list means nothing was found. The optional opened data is the state to
// compare folders with. Without it, every folder that is not empty is checked on disk.
QList<TOptionsError> TOptionsData::Validate(const TOptionsData* opened) const
{
    QList<TOptionsError> errors;
    const auto add = [&errors](const char* page, const char* control, const QString& message) {
        errors.append({QString::fromLatin1(page), QString::fromLatin1(control), message});
    };
    const auto singleLine = [&](const char* page, const char* control, const QString& text) {
        if (HasLineBreak(text))
            add(page, control, LangText(351));
    };
    // The line break check applies even to an unchanged path, but the disk is asked only about a
    // changed one. A folder that has disappeared since it was set therefore raises no error until
    // its path is edited. An empty path passes.
    const auto folder = [&](const char* page, const char* control, const QString& path, const QString& openedPath) {
        singleLine(page, control, path);
        if (opened && path == openedPath)
            return;
        if (!path.isEmpty() && !QFileInfo(path).isDir())
            add(page, control, LanguagePack().Format(345, {path}));
    };
    // A list of names with addresses: names present, single-line and unique,
    // addresses single-line and web addresses where asked for.
    const auto namedList = [&](const char* page, const char* control, const QStringList& names,
                               const QStringList& addresses, bool unique) {
        QSet<QString> seen;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString& name = names[i];
            // A missing address reads as empty and then fails the web address check below.
            const QString address = addresses.value(i);
            singleLine(page, control, name);
            singleLine(page, control, address);
            if (name.trimmed().isEmpty())
                add(page, control, LangText(363));
            else if (unique && seen.contains(name.trimmed().toUpper()))
                add(page, control, LanguagePack().Format(352, {name}));
            // Names are compared trimmed and in upper case, so "Web" and " web " collide where
            // uniqueness is asked for. An empty name is reported as missing, not as a duplicate,
            // because that branch comes first.
            seen.insert(name.trimmed().toUpper());
            if (!IsWebAddress(address))
                add(page, control, LanguagePack().Format(349, {address}));
        }
    };

    // "Alias"
    for (qsizetype i = 0; i < AliasNames.size(); ++i) {
        const QString& name = AliasNames[i];
        singleLine("AliasPage", "AliasEditor", AliasAddresses.value(i));
        // No separate line break check is needed for the name, as HasBlank covers it. "=" is
        // refused because the stored line is split at the first one: the name "a=b" would come
        // back as "a".
        if (name.isEmpty() || HasBlank(name) || name.contains(QLatin1Char('=')))
            add("AliasPage", "AliasEditor", LanguagePack().Format(350, {name}));
    }
    // "Autovervollständigung"
    const struct {
        const char* Control;
        // A reference to the member, not a copy; the table is used only within this call.
        const QString& Text;
    } completions[] = {
        {"ComplCtrl1Edit", ComplCtrl1},   {"ComplCtrl2Edit", ComplCtrl2},
        {"ComplShift1Edit", ComplShift1}, {"ComplShift2Edit", ComplShift2},
        {"ComplCtrlShift1Edit", ComplCtrlShift1}, {"ComplCtrlShift2Edit", ComplCtrlShift2},
    };
    for (const auto& completion : completions)
        singleLine("AutoCompletePage", completion.Control, completion.Text);
    // "Extras"
    folder("ExtrasPage", "SavePicsToDirEdit", SavePicsToDir, opened ? opened->SavePicsToDir : QString());
    // "Proxy"
    for (const TProxies& proxy : Proxies) {
        // The host is searched for blanks untrimmed, so even a leading or trailing one is an
        // error, whereas the port below is trimmed first.
        if (proxy.Host.trimmed().isEmpty() || HasBlank(proxy.Host))
            add("ProxyPage", "ProxyGrid", LangText(347));
        bool number = false;
        const int port = proxy.Port.trimmed().toInt(&number);
        // " 8080 " passes, while "80a", "0" and "70000" are refused.
        if (!number || port < 1 || port > 65535)
            add("ProxyPage", "ProxyGrid", LangText(348));
    }
    // "Suchmaschinen"
    namedList("SearchPage", "SearchEditor", SearchNames, SearchURLs, true);
    // The choice is an index into the names: with three engines, 0 to 2 are valid. With no engines
    // no index could be valid, so the check is left out.
    if (!SearchNames.isEmpty() && (StandardSearchEngine < 0 || StandardSearchEngine >= SearchNames.size()))
        add("SearchPage", "SearchEngineComboBox", LangText(362));
    // "HTTrack"
    folder("HTTrackPage", "HTTrackDirEdit", HTTrackDir, opened ? opened->HTTrackDir : QString());
    // Looks for the program only in a changed folder that exists, so a missing folder gives just
    // the error from the check above and not a second one.
    if (!HTTrackDir.isEmpty() && QFileInfo(HTTrackDir).isDir() && !(opened && HTTrackDir == opened->HTTrackDir)) {
        const QFileInfo program(QDir(HTTrackDir).filePath(QStringLiteral("httrack")));
        if (!program.isFile() || !program.isExecutable())
            add("HTTrackPage", "HTTrackDirEdit", LanguagePack().Format(346, {HTTrackDir}));
    }
    folder("HTTrackPage", "HTBaseDirEdit", HTBaseDir, opened ? opened->HTBaseDir : QString());
    // "Nachrichten", "Übersetzung"
    namedList("NewsPage", "NewsEditor", NewsNames, NewsURLs, false);
    // Repeated names are accepted here, as in the news list above; only search engines need unique
    // ones.
    namedList("TranslationPage", "TranslationEditor", TranslationNames, TranslationURLs, false);
    return errors;
}
