#include "browser/settings/XIniClass.h"

#include "browser/settings/LanguagePack.h"
#include "browser/settings/RecordLine.h"
#include "browser/settings/SettingsPaths.h"
#include "browser/settings/ShortCutText.h"
#include "browser/settings/XIniHost.h"
#include "common/SettingFileLock.h"
#include "common/SettingFiles.h"
#include "common/WaitCursor.h"

#include "Version.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSet>
#include <QTimer>

#include <exception>

Q_LOGGING_CATEGORY(lcXIni, "kivo.settings")

namespace {

#define KIVO_BOOL(section, key, def) \
    TXIniKey{.Section = #section, .Name = #key, .Kind = TXIniKey::Bool, .BoolField = &TXIniClass::key, .IntDefault = (def) ? 1 : 0},
#define KIVO_INT(section, key, def) \
    TXIniKey{.Section = #section, .Name = #key, .Kind = TXIniKey::Int, .IntField = &TXIniClass::key, .IntDefault = (def)},
#define KIVO_INT_IN(section, key, def, lowest, highest)                                                            \
    TXIniKey{.Section = #section, .Name = #key, .Kind = TXIniKey::Int, .IntField = &TXIniClass::key, .IntDefault = (def), \
             .Lowest = (lowest), .Highest = (highest)},
#define KIVO_TEXT(section, key, def) \
    TXIniKey{.Section = #section, .Name = #key, .Kind = TXIniKey::Text, .TextField = &TXIniClass::key, .TextDefault = def},
#define KIVO_TEXT_FN(section, key, function)                                                           \
    TXIniKey{.Section = #section, .Name = #key, .Kind = TXIniKey::Text, .TextField = &TXIniClass::key, \
             .TextDefaultFunction = &TXIniClass::function},
#define KIVO_LINES(section, key, def) \
    TXIniKey{.Section = #section, .Name = #key, .Kind = TXIniKey::Lines, .TextField = &TXIniClass::key, .TextDefault = def},

const TXIniKey kKeys[] = {
#include "browser/settings/XIniKeys.def"
};

const QString kLastURLs = QStringLiteral("LastURLs");
// How soon the open pages are stored again when the setting lock was busy.
constexpr int kExportRetryMs = 250;
const QString kLastURLsSeparator = QStringLiteral("|||=");

// Text that may hold line breaks, on one setting line: "\" starts an escape;
// a leading blank is escaped too, because loading drops leading blanks.
QString EncodeLines(const QString& text)
{
    QString result;
    result.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        switch (ch.unicode()) {
        case u'\\': result += u"\\\\"; break;
        case u'\n': result += u"\\n"; break;
        case u'\r': result += u"\\r"; break;
        case u'\t': result += u"\\t"; break;
        case u' ': result += i == 0 ? QStringView(u"\\s") : QStringView(u" "); break;
        default: result += ch.unicode() < 0x20 ? QChar(u' ') : ch;
        }
    }
    return result;
}

QString DecodeLines(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\' || i + 1 == text.size()) {
            result += text[i];
            continue;
        }
        switch (text[i + 1].unicode()) {
        case u'\\': result += u'\\'; break;
        case u'n': result += u'\n'; break;
        case u'r': result += u'\r'; break;
        case u't': result += u'\t'; break;
        case u's': result += u' '; break;
        default: result += text[i]; continue;  // not an escape: keep the backslash
        }
        ++i;
    }
    return result;
}

// A name that came from outside (a page title, a name the user typed) must
// never turn its line into a comment or a section header: the reader drops the
// blanks before a name anyway, and a leading ";" or "[" becomes its full-width
// look-alike, as "|" in fields becomes "¦".
QString SafeLineStart(QString name)
{
    qsizetype start = 0;
    while (start < name.size() && name[start].unicode() <= 32)
        ++start;
    name.remove(0, start);
    if (name.startsWith(u';'))
        name[0] = QChar(0xFF1B);
    else if (name.startsWith(u'['))
        name[0] = QChar(0xFF3B);
    return name;
}

// A name of a name=value line: on one line and without "=", which would end it early.
QString KeyText(const QString& name)
{
    return SafeLineStart(TRecordLine::SingleLine(name).replace(u'=', u'-'));
}

// The values of a section whose keys are a prefix and a position, in file order.
QStringList SectionValues(const TCustomSettingFile& file, const QString& section)
{
    QStringList values;
    for (const QString& line : file.GetSectionLines(section)) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0)
            values.append(line.mid(eq + 1));
    }
    return values;
}

// A section of name=value lines into two parallel lists.
void ReadPairs(const TCustomSettingFile& file, const QString& section, QStringList& names, QStringList& values)
{
    names.clear();
    values.clear();
    for (const QString& line : file.GetSectionLines(section)) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        names.append(line.left(eq));
        values.append(line.mid(eq + 1));
    }
}

void WritePairs(TCustomSettingFile& file, const QString& section, const QStringList& names, const QStringList& values)
{
    file.DropSection(section);
    const qsizetype count = qMin(names.size(), values.size());
    for (qsizetype i = 0; i < count; ++i)
        file.PutString(section, KeyText(names[i]), TRecordLine::SingleLine(values[i]));
}

// Entries 0 .. count-1 under the prefix and their position.
void WriteIndexed(TCustomSettingFile& file, const QString& section, const QString& prefix, const QStringList& values,
                  qsizetype count)
{
    file.DropSection(section);
    count = qMin(count, values.size());
    for (qsizetype i = 0; i < count; ++i)
        file.PutString(section, prefix + QString::number(i), TRecordLine::SingleLine(values[i]));
}

// The number of entries kept of a list whose highest kept index is `highestIndex`.
qsizetype KeptCount(int highestIndex)
{
    return highestIndex < 0 ? 0 : qsizetype(highestIndex) + 1;
}

// A title that cannot end the key of a "LastURLs" line early. Loading drops the
// blanks around the first "=" of a line, so "||| =" would become the separator
// too: a title must not hold "|||" at all.
QString SavedPageTitle(const QString& title)
{
    return SafeLineStart(TRecordLine::CleanField(title).trimmed());
}

QString MessageOf(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

}  // namespace

QString TXIniKey::TextDefaultValue() const
{
    if (TextDefaultFunction)
        return TextDefaultFunction();
    return QString::fromUtf8(TextDefault ? TextDefault : "");
}

// ---------------------------------------------------------------------------

TXIniClass::TXIniClass(QString settingFileName, IXIniHost* host)
    : m_settingFileName(settingFileName.isEmpty() ? TSettingsPaths::GetSettingsFile() : std::move(settingFileName))
    , m_host(host)
{
}

TXIniClass::~TXIniClass() = default;

std::span<const TXIniKey> TXIniClass::Keys()
{
    return kKeys;
}

QString TXIniClass::CurrentVersion()
{
    return QStringLiteral("%1.%2.%3.0").arg(KIVO_VERSION_MAJOR).arg(KIVO_VERSION_MINOR).arg(KIVO_VERSION_PATCH);
}

void TXIniClass::LogException(const char* method, const QString& message) const
{
    const QString line = QStringLiteral("Exception - TXIniClass.") + QLatin1String(method) + QStringLiteral(": ") + message;
    if (m_host)
        m_host->LogError(line);
    else
        qCWarning(lcXIni).noquote() << line;
}

// ---------------------------------------------------------------------------
// Loading

void TXIniClass::LoadFromRegistry(QStringList& searchWords, QStringList& typedURLs, TProxiesDataArray& proxies,
                                  TGroupDataArray& groups, TLoginDataArray& logins)
{
    try {
        QString reason;
        if (!TSettingFile::IsUsableFile(m_settingFileName, &reason)) {
            // Not a file we may touch: the fields keep their values (the
            // defaults at start), the lists get theirs, it is said once, and no
            // save goes near that path while it stays so.
            const QString message = LanguagePack().Format(691, {reason});
            if (m_host)
                qCWarning(lcXIni).noquote() << message;
            LogException("LoadFromRegistry", message);
            const TSettingFile defaults{QString()};
            ReadLists(defaults, searchWords, typedURLs, proxies, groups, logins);
            return;
        }
        // Writers replace the file atomically, so reading needs no lock.
        const TSettingFile file(m_settingFileName);
        ReadKeys(file);
        ReadLists(file, searchWords, typedURLs, proxies, groups, logins);
    } catch (const std::exception& error) {
        LogException("LoadFromRegistry", MessageOf(error));
    }
}

void TXIniClass::ReadKeys(const TCustomSettingFile& file)
{
    for (const TXIniKey& key : kKeys) {
        const QString section = QLatin1String(key.Section);
        const QString name = QLatin1String(key.Name);
        switch (key.Kind) {
        case TXIniKey::Bool:
            this->*key.BoolField = file.GetBool(section, name, key.IntDefault != 0);
            break;
        case TXIniKey::Int: {
            const int value = file.GetInteger(section, name, key.IntDefault);
            this->*key.IntField = value < key.Lowest || value > key.Highest ? key.IntDefault : value;
            break;
        }
        case TXIniKey::Text:
            this->*key.TextField = file.GetString(section, name, key.TextDefaultValue());
            break;
        case TXIniKey::Lines:
            this->*key.TextField = DecodeLines(file.GetString(section, name, key.TextDefaultValue()));
            break;
        }
    }
}

void TXIniClass::ReadLists(const TCustomSettingFile& file, QStringList& searchWords, QStringList& typedURLs,
                           TProxiesDataArray& proxies, TGroupDataArray& groups, TLoginDataArray& logins)
{
    ReadShortCuts(file);

    ReadPairs(file, QStringLiteral("Translation"), TranslationNames, TranslationURLs);
    if (TranslationNames.isEmpty())
        SetDefaultTranslations();
    ReadPairs(file, QStringLiteral("Search"), SearchNames, SearchURLs);
    if (SearchNames.isEmpty())
        SetDefaultSearchEngines();
    ReadPairs(file, QStringLiteral("News"), NewsNames, NewsURLs);
    if (NewsNames.isEmpty())
        SetDefaultNews();

    BlockedURLs = SectionValues(file, QStringLiteral("BlockedURLs"));
    if (BlockedURLs.isEmpty())
        SetDefaultBlockedURLs();

    ToolsNames = SectionValues(file, QStringLiteral("ToolsNames"));
    ToolsFileNames = SectionValues(file, QStringLiteral("ToolsFileNames"));
    ToolsParameters = SectionValues(file, QStringLiteral("ToolsParameters"));
    if (ToolsNames.isEmpty())
        SetDefaultTools();

    searchWords = SectionValues(file, QStringLiteral("SearchWords"));
    typedURLs = SectionValues(file, QStringLiteral("URLEditList"));

    ReadLogins(file, logins);

    groups.clear();
    for (const QString& value : SectionValues(file, QStringLiteral("Groups")))
        groups.append(TGroupData::FromLine(value));

    proxies.clear();
    for (const QString& value : SectionValues(file, QStringLiteral("Proxies")))
        proxies.append(TProxies::FromLine(value));
    if (SelectedProxy < 0 || SelectedProxy >= proxies.size())
        SelectedProxy = -1;

    Aliases = file.GetSectionLines(QStringLiteral("Alias"));
    if (Aliases.isEmpty())
        SetDefaultAliases();
}

void TXIniClass::ReadShortCuts(const TCustomSettingFile& file) const
{
    if (!m_host)
        return;
    const QList<QAction*> actions = m_host->ShortCutActions();
    for (const QString& line : file.GetSectionLines(QStringLiteral("ShortCuts"))) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        QString name = line.left(eq);
        // The command was stored under its older name too.
        if (name == QLatin1String("DontBlockThisAction"))
            name = QStringLiteral("DontBlockThisURLAction");
        for (QAction* action : actions) {
            if (action->objectName() != name)
                continue;
            const QKeySequence shortCut = TShortCutText::FromText(line.mid(eq + 1));
            if (!shortCut.isEmpty())
                action->setShortcut(shortCut);
            break;
        }
    }
}

void TXIniClass::ReadLogins(const TCustomSettingFile& file, TLoginDataArray& logins)
{
    logins.clear();
    m_unreadableLogins.clear();
    for (const QString& line : file.GetSectionLines(QStringLiteral("AutoLogin"))) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString value = line.mid(eq + 1);
        if (std::optional<TLoginData> record = TLoginData::FromSettingValue(value)) {
            logins.append(*record);
            continue;
        }
        // One damaged line must not cost the records after it nor the sections
        // that follow; the line itself is written back unchanged at the next save.
        m_unreadableLogins.append(value);
        LogException("LoadFromRegistry",
                     QStringLiteral("AutoLogin line \"%1\" is no valid record; it is skipped and kept in the file")
                         .arg(line.left(eq)));
    }
}

// ---------------------------------------------------------------------------
// Saving

bool TXIniClass::SaveToINI(const QStringList& searchWords, const QStringList& typedURLs,
                           const TProxiesDataArray& proxies, const TGroupDataArray& groups,
                           const TLoginDataArray& logins)
{
    QString reason;
    if (!TSettingFile::IsUsableFile(m_settingFileName, &reason)) {
        // Told once at the load; the log keeps the record of each save missed.
        LogException("SaveToINI", reason);
        if (m_host && m_host->IsClosing())
            qCWarning(lcXIni).noquote() << LanguagePack().Format(692, {reason});
        return false;
    }
    const Kivo::TWaitCursor waitCursor;
    try {
        Version = CurrentVersion();
        // Read anew under the lock: what another program wrote since our load is kept.
        TSettingFileLock::Modify(m_settingFileName, [&](TSettingFile& file) {
            WriteKeys(file);
            WriteLists(file, searchWords, typedURLs, proxies, groups, logins);
        });
        return true;
    } catch (const std::exception& error) {
        const QString message = MessageOf(error);
        // While the window closes (and after the event loop has ended) no
        // window may wait for an answer: the failure goes to the log and to
        // standard error only.
        if (m_host && !m_host->IsClosing())
            m_host->ShowErrorBox(LangText(341) + u'\r' + message);
        else
            qCWarning(lcXIni).noquote() << LanguagePack().Format(692, {message});
        LogException("SaveToINI", message);
        return false;
    }
}

void TXIniClass::WriteKeys(TCustomSettingFile& file)
{
    for (const TXIniKey& key : kKeys) {
        const QString section = QLatin1String(key.Section);
        const QString name = QLatin1String(key.Name);
        switch (key.Kind) {
        case TXIniKey::Bool:
            file.PutBool(section, name, this->*key.BoolField);
            break;
        case TXIniKey::Int:
            file.PutInteger(section, name, this->*key.IntField);
            break;
        case TXIniKey::Text:
            file.PutString(section, name, TRecordLine::SingleLine(this->*key.TextField));
            break;
        case TXIniKey::Lines:
            file.PutString(section, name, EncodeLines(this->*key.TextField));
            break;
        }
    }
}

void TXIniClass::WriteLists(TCustomSettingFile& file, const QStringList& searchWords, const QStringList& typedURLs,
                            const TProxiesDataArray& proxies, const TGroupDataArray& groups,
                            const TLoginDataArray& logins) const
{
    WriteIndexed(file, QStringLiteral("BlockedURLs"), QStringLiteral("URL"), BlockedURLs, BlockedURLs.size());
    WriteIndexed(file, QStringLiteral("ToolsNames"), QStringLiteral("Name"), ToolsNames, ToolsNames.size());
    WriteIndexed(file, QStringLiteral("ToolsFileNames"), QStringLiteral("File"), ToolsFileNames, ToolsFileNames.size());
    WriteIndexed(file, QStringLiteral("ToolsParameters"), QStringLiteral("Param"), ToolsParameters,
                 ToolsParameters.size());
    WriteIndexed(file, QStringLiteral("SearchWords"), QStringLiteral("Word"), searchWords,
                 DontSaveSearchWords ? 0 : KeptCount(MaxSearchWords));
    WriteIndexed(file, QStringLiteral("URLEditList"), QStringLiteral("URL"), typedURLs,
                 DontSaveURLs ? 0 : KeptCount(MaxURLEditList));
    WritePairs(file, QStringLiteral("Translation"), TranslationNames, TranslationURLs);
    WriteShortCuts(file);
    WritePairs(file, QStringLiteral("Search"), SearchNames, SearchURLs);
    WritePairs(file, QStringLiteral("News"), NewsNames, NewsURLs);
    WriteOpenPages(file);

    const QString autoLogin = QStringLiteral("AutoLogin");
    file.DropSection(autoLogin);
    qsizetype n = 0;
    for (const TLoginData& record : logins)
        file.PutString(autoLogin, QStringLiteral("Login") + QString::number(n++), record.ToSettingValue());
    for (const QString& value : m_unreadableLogins)
        file.PutString(autoLogin, QStringLiteral("Login") + QString::number(n++), value);

    const QString groupSection = QStringLiteral("Groups");
    file.DropSection(groupSection);
    for (qsizetype i = 0; i < groups.size(); ++i)
        file.PutString(groupSection, QStringLiteral("Group") + QString::number(i), groups[i].ToLine());

    const QString alias = QStringLiteral("Alias");
    file.DropSection(alias);
    for (const QString& line : Aliases) {
        const qsizetype eq = line.indexOf(u'=');
        file.PutString(alias, KeyText(eq < 0 ? line : line.left(eq)),
                       eq < 0 ? QString() : TRecordLine::SingleLine(line.mid(eq + 1)));
    }

    const QString proxySection = QStringLiteral("Proxies");
    file.DropSection(proxySection);
    for (qsizetype i = 0; i < proxies.size(); ++i)
        file.PutString(proxySection, QStringLiteral("Proxy") + QString::number(i), proxies[i].ToLine());
}

void TXIniClass::WriteShortCuts(TCustomSettingFile& file) const
{
    // Without the main window's actions there is nothing to compare with: the
    // stored shortcuts stay as they are.
    const QList<QAction*> actions = m_host ? m_host->ShortCutActions() : QList<QAction*>();
    if (actions.isEmpty())
        return;
    const QString section = QStringLiteral("ShortCuts");
    file.DropSection(section);
    for (const QAction* action : actions) {
        const QString text = TShortCutText::ToText(action->shortcut());
        if (!text.isEmpty() && !action->objectName().isEmpty())
            file.PutString(section, KeyText(action->objectName()), text);
    }
}

void TXIniClass::WriteOpenPages(TCustomSettingFile& file) const
{
    if (!m_host)
        return;
    file.DropSection(kLastURLs);
    // Titles are the keys, and keys match without regard to case: a repeated
    // title gets a number, so that every open page keeps its line.
    QSet<QString> used;
    for (const TSavedPage& page : m_host->OpenPages()) {
        const QString url = TRecordLine::SingleLine(page.URL).trimmed();
        if (url.isEmpty())
            continue;
        const QString title = SavedPageTitle(page.Title);
        QString key = title + QStringLiteral("|||");
        for (int number = 2; used.contains(key.toCaseFolded()); ++number)
            key = title + QStringLiteral(" (%1)|||").arg(number);
        used.insert(key.toCaseFolded());
        file.PutString(kLastURLs, key, url);
    }
}

void TXIniClass::ExportToFile()
{
    if (!SaveOpenLinksOften || !m_host || m_host->IsClosing())
        return;
    if (!TSettingFile::IsUsableFile(m_settingFileName))
        return;  // said at the load
    try {
        // Never waits for the lock on the window thread: while another program
        // holds it, the pages are stored by a later try, with the state of then.
        const bool stored = TSettingFileLock::TryModify(m_settingFileName, [this](TSettingFile& file) {
            // The version tells the reader that the lines have the current form,
            // also in a file that no full save has written yet.
            file.PutString(QStringLiteral("Version"), QStringLiteral("Version"), CurrentVersion());
            WriteOpenPages(file);
        });
        if (!stored) {
            if (!m_exportRetry) {
                m_exportRetry = std::make_unique<QTimer>();
                m_exportRetry->setSingleShot(true);
                m_exportRetry->setInterval(kExportRetryMs);
                QObject::connect(m_exportRetry.get(), &QTimer::timeout, m_exportRetry.get(), [this] { ExportToFile(); });
            }
            m_exportRetry->start();
        }
    } catch (const std::exception& error) {
        LogException("ExportToFile", MessageOf(error));
    }
}

// ---------------------------------------------------------------------------
// Saved pages

TSavedPage TXIniClass::SplitSavedPageLine(const QString& line, bool currentForm)
{
    qsizetype at = currentForm ? line.indexOf(kLastURLsSeparator) : -1;
    qsizetype separatorSize = kLastURLsSeparator.size();
    if (at < 0) {
        at = line.indexOf(u'=');
        separatorSize = 1;
    }
    if (at < 0)
        return {line.trimmed(), QString()};
    return {line.left(at).trimmed(), line.mid(at + separatorSize).trimmed()};
}

QString TXIniClass::SavedPageChoiceLine(const TSavedPage& page)
{
    QString title = TRecordLine::SingleLine(page.Title);
    if (title.size() > 31)
        title = title.left(28).trimmed() + QStringLiteral("...");
    return title + u'\t' + page.URL;
}

QString TXIniClass::SavedPagesCaptionSuffix(qsizetype count)
{
    return count == 1 ? QString() : LanguagePack().Format(544, {QString::number(count)});
}

void TXIniClass::RestoreURLs()
{
    if (!m_host)
        return;
    try {
        QString version;
        QStringList lines;
        try {
            const TSettingFile file(m_settingFileName);
            version = file.GetString(QStringLiteral("Version"), QStringLiteral("Version"), QString());
            lines = file.GetSectionLines(kLastURLs);
        } catch (const ESettingFileError& error) {
            LogException("RestoreURLs", error.Message());  // counts as no saved pages
        }

        QList<TSavedPage> pages;
        for (const QString& line : lines)
            pages.append(SplitSavedPageLine(line, !version.isEmpty()));

        if (!pages.isEmpty() && RestoreOpenSites == 4) {
            QStringList choices;
            for (const TSavedPage& page : pages)
                choices.append(SavedPageChoiceLine(page));
            const std::weak_ptr<bool> alive = m_alive;
            m_host->ChooseSavedPages(choices, SavedPagesCaptionSuffix(pages.size()),
                                     [this, alive](const std::optional<QStringList>& chosen) {
                                         if (!alive.expired())
                                             OpenChosenPages(chosen);
                                     });
            return;
        }
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (EnableMaxOpenPages && i >= MaxOpenPages)
                break;
            if (!pages[i].URL.isEmpty())
                m_host->OpenSavedPage(pages[i].URL);
        }
        m_host->SelectFirstPage();
    } catch (const std::exception& error) {
        LogException("RestoreURLs", MessageOf(error));
    }
}

void TXIniClass::OpenChosenPages(const std::optional<QStringList>& chosen)
{
    if (!m_host || m_host->IsClosing())
        return;
    try {
        if (chosen) {
            for (const QString& line : *chosen) {
                const QString url = line.mid(line.indexOf(u'\t') + 1).trimmed();
                if (!url.isEmpty())
                    m_host->OpenSavedPage(url);
            }
        }
        m_host->SelectFirstPage();
    } catch (const std::exception& error) {
        LogException("RestoreURLs", MessageOf(error));
    }
}
