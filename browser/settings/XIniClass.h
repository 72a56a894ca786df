#pragma once

// The browser's settings model: every option of the browser in memory, its load
// from and save to the main setting file, the built-in default lists, and the
// pages that were open at the last exit (section "LastURLs"). The main window
// holds the one object; other parts read and change its fields directly.

#include "browser/settings/GroupData.h"
#include "browser/settings/LoginData.h"
#include "browser/settings/Proxies.h"
#include "browser/settings/XIniHost.h"

#include <QString>
#include <QStringList>

#include <limits>
#include <memory>
#include <optional>
#include <span>

class QTimer;
class TCustomSettingFile;
struct TXIniKey;

class TXIniClass {
public:
    // `settingFileName` empty: the main setting file (TSettingsPaths::GetSettingsFile).
    explicit TXIniClass(QString settingFileName = {}, IXIniHost* host = nullptr);
    ~TXIniClass();
    TXIniClass(const TXIniClass&) = delete;
    TXIniClass& operator=(const TXIniClass&) = delete;

    void SetHost(IXIniHost* host) { m_host = host; }
    const QString& SettingFileName() const { return m_settingFileName; }

    // Reads every key and list. The three arrays are emptied and refilled, the
    // two lists cleared and refilled.
    void LoadFromRegistry(QStringList& searchWords, QStringList& typedURLs, TProxiesDataArray& proxies,
                          TGroupDataArray& groups, TLoginDataArray& logins);
    // Writes every key and list and stores the file. The file is read anew under
    // the shared lock first, so sections that another program wrote meanwhile
    // survive. False when it could not be stored (the error box was shown).
    bool SaveToINI(const QStringList& searchWords, const QStringList& typedURLs, const TProxiesDataArray& proxies,
                   const TGroupDataArray& groups, const TLoginDataArray& logins);
    // Rewrites only "LastURLs" from the open pages, when "SaveOpenLinksOften" is
    // set and the main window is not closing. Never waits for the setting lock:
    // when another process holds it, a timer tries again shortly.
    void ExportToFile();
    // Reopens the pages of "LastURLs": all of them (with "RestoreOpenSites" 1,
    // obeying the page limit) or those chosen in the page selection dialog (4);
    // then the first page becomes the selected page. The dialog is not waited
    // for: with 4 the pages open when it closes.
    void RestoreURLs();

    void SetDefaultTranslations();
    void SetDefaultSearchEngines();
    void SetDefaultNews();
    void SetDefaultBlockedURLs();
    void SetDefaultTools();
    void SetDefaultAliases();

    static QString DefaultSavePicsToDir();
    static QString DefaultLastWindowsUpdateRememberTime();
    // The program version as four numbers joined by ".", as "Version" stores it.
    static QString CurrentVersion();

    // The key table: section, name, field and default of every scalar setting.
    static std::span<const TXIniKey> Keys();

    // Title and address of one "LastURLs" line; `currentForm` is true when the
    // file names a version (title "|||=" address), false for the older form
    // (title "=" address).
    static TSavedPage SplitSavedPageLine(const QString& line, bool currentForm);
    // The line of the page selection dialog for a saved page, and its caption
    // suffix for a number of pages.
    static QString SavedPageChoiceLine(const TSavedPage& page);
    static QString SavedPagesCaptionSuffix(qsizetype count);

    // One field per key of the key table, named like the key.
#define KIVO_BOOL(section, key, def) bool key = def;
#define KIVO_INT(section, key, def) int key = def;
#define KIVO_INT_IN(section, key, def, lowest, highest) int key = def;
#define KIVO_TEXT(section, key, def) QString key = QStringLiteral(def);
#define KIVO_TEXT_FN(section, key, function) QString key = function();
#define KIVO_LINES(section, key, def) QString key = QStringLiteral(def);
#include "browser/settings/XIniKeys.def"

    // Parallel lists: entry i of a names list belongs to entry i of its URL list.
    QStringList TranslationNames;
    QStringList TranslationURLs;
    QStringList SearchNames;
    QStringList SearchURLs;
    QStringList NewsNames;
    QStringList NewsURLs;
    QStringList BlockedURLs;
    // One entry per tool in each of the three.
    QStringList ToolsNames;
    QStringList ToolsFileNames;
    QStringList ToolsParameters;
    // Lines of the form short name "=" address.
    QStringList Aliases;

private:
    void ReadKeys(const TCustomSettingFile& file);
    void WriteKeys(TCustomSettingFile& file);
    void ReadLists(const TCustomSettingFile& file, QStringList& searchWords, QStringList& typedURLs,
                   TProxiesDataArray& proxies, TGroupDataArray& groups, TLoginDataArray& logins);
    void WriteLists(TCustomSettingFile& file, const QStringList& searchWords, const QStringList& typedURLs,
                    const TProxiesDataArray& proxies, const TGroupDataArray& groups,
                    const TLoginDataArray& logins) const;
    void ReadShortCuts(const TCustomSettingFile& file) const;
    void WriteShortCuts(TCustomSettingFile& file) const;
    void ReadLogins(const TCustomSettingFile& file, TLoginDataArray& logins);
    void WriteOpenPages(TCustomSettingFile& file) const;
    void OpenChosenPages(const std::optional<QStringList>& chosen);
    void LogException(const char* method, const QString& message) const;

    QString m_settingFileName;
    IXIniHost* m_host = nullptr;
    // "AutoLogin" values that did not read as a record: kept, so that the next
    // save writes them back instead of losing them.
    QStringList m_unreadableLogins;
    // Expires with the object: an answer of the page selection dialog that
    // comes later is dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Stores the open pages again when the lock was busy.
    std::unique_ptr<QTimer> m_exportRetry;
};

// One entry of the key table.
struct TXIniKey {
    enum TKind { Bool, Int, Text, Lines };

    const char* Section;
    const char* Name;
    TKind Kind;
    bool TXIniClass::*BoolField = nullptr;
    int TXIniClass::*IntField = nullptr;
    QString TXIniClass::*TextField = nullptr;
    int IntDefault = 0;  // Bool (0 or 1) and Int
    int Lowest = std::numeric_limits<int>::min();
    int Highest = std::numeric_limits<int>::max();
    const char* TextDefault = nullptr;
    QString (*TextDefaultFunction)() = nullptr;

    QString TextDefaultValue() const;
};
