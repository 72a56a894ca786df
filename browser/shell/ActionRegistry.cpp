#include "browser/shell/ActionRegistry.h"

#include "browser/settings/LanguagePack.h"
#include "browser/shell/CommandSet.h"

#include <QAction>
#include <QKeySequence>

#include <span>
#include <stdexcept>

namespace {

struct TActionData {
    const char* Name;
    int TextNumber;
    const char* Shortcut;
    bool Checkable;
};

// clang-format off
constexpr TActionData kActions[] = {
    {"BrowserBackAction",            6, "Alt+Backspace",        false},
    {"BrowserNextAction",            7, "Alt+Shift+Backspace",  false},
    {"BrowserStopAction",            8, "Ctrl+Alt+X",           false},
    {"BrowserRefreshAction",         9, "F5",                   false},
    {"ShowStatusAction",            20, "Ctrl+Shift+F1",        false},
    {"NextKivoPageAction",          25, "F1",                   false},
    {"PrevKivoPageAction",          26, "F2",                   false},
    {"MultiCloseAction",            30, "Ctrl+Del",             false},
    {"CloseAllAction",              31, "Ctrl+Shift+F12",       false},
    {"CloseCurrentAction",          35, "F12",                  false},
    {"ShutdownAction",              36, nullptr,                false},
    {"OpenInNewWindowAction",       40, "Shift+F11",            true},
    {"OpenLastClosedAction",        76, "Ctrl+U",               false},
    {"RefreshAllAction",            81, "Ctrl+F5",              false},
    {"NewPageAction",              141, nullptr,                false},
    {"ChooseKivoLangAction",       278, nullptr,                false},
    {"LanguageDialogAction",       169, nullptr,                false},
    {"OptionenAction",              23, nullptr,                false},
    {"DeleteLastPagesAction",      318, nullptr,                false},
    {"PhotographBrowserAction",    481, nullptr,                false},
    {"SetBrowserDesignModeAction",  82, nullptr,                true},
    {"HighlightBrowserTextAction", 140, nullptr,                false},
    {"DelURLListAction",             5, nullptr,                false},
    {"DelSearchWordsAction",       132, nullptr,                false},
    {"EnableFastSearchAction",      84, "Shift+F3",             false},
    {"GetURLAction",                43, "F4",                   false},
    {"BrowserSearchAction",         11, "Ctrl+F",               false},
    {"SearchAction",               519, "F3",                   false},
    {"ShowSidePanelManualAction",  182, "F8",                   false},
    {"FillLinkListAction",           0, nullptr,                false},
    {"FavRefreshAction",             1, nullptr,                false},
    {"RefreshHistoryTreeAction",     2, nullptr,                false},
};

// Category "Bearbeiten".
constexpr TActionData kEditActions[] = {
    {"EditAliasAction", 166, nullptr,  false},
    {"ManualMemReorgAction", 168, nullptr,  false},
};

// Category "Internet".
constexpr TActionData kInternetActions[] = {
    {"StartToBrowseAction",  66, nullptr,  false},
    {"TraceRouteAction",    178, nullptr,  false},
    {"IPToHostAction",      177, nullptr,  false},
};

// Category "Seitenblocker".
constexpr TActionData kBlockerActions[] = {
    {"BlockThisURLAction",        90, "Ctrl+B",    false},
    {"EnableBlockingAction",     137, "Shift+F6",  true},
    {"DontBlockThisURLAction",   161, nullptr,     false},
    {"EditBlackWhiteListAction", 304, nullptr,     false},
    {"ShowLastBlockedWinAction", 167, nullptr,     false},
    {"BlockPopupsAction",        319, "Shift+F7",  true},
};

// Category "AutoLogin".
constexpr TActionData kAutoLoginActions[] = {
    {"ModifyAutoLoginDataAction",             143, "Ctrl+F6",  false},
    {"GetAutoLoginDataFromCurrentPageAction", 142, nullptr,    false},
    {"ExecuteAutoLoginAction",                482, nullptr,    false},
    {"AutoLoginDummyAction",                  483, nullptr,    false},
};

// Category "Gruppen".
constexpr TActionData kGroupActions[] = {
    {"ModifyGroupsAction",           145, "Ctrl+F4",  false},
    {"AddCurrentSitesToGroupAction", 144, nullptr,    false},
    {"AddSiteToGroupAction",         160, nullptr,    false},
    {"ExportGroupAction",            165, nullptr,    false},
    {"ImportGroupAction",            164, nullptr,    false},
    {"GroupAction",                  146, nullptr,    false},
};

// Category "FTP".
constexpr TActionData kFTPActions[] = {
    {"FTPDummyAction",             580, nullptr,  false},
    {"CreateNewFTPClientAction",   153, nullptr,  false},
    {"FTPQuickConnectAction",      154, nullptr,  false},
    {"CloseAllFTPClientsAction",   155, nullptr,  false},
    {"FTPConnectionManagerAction", 156, nullptr,  false},
    {"UseInternalFTPAction",       157, nullptr,  true},
};
// The page tools.
constexpr TActionData kPageToolActions[] = {
    {"ShowHTMLAction",         139, "Ctrl+F9",     false},
    {"ShowCollectorAction",     95, nullptr,       false},
    {"BrowserIEOptionsAction",  24, "F10",         false},
    {"ZoneInformationAction",   32, nullptr,       false},
    {"ShowCacheAction",         21, "Ctrl+Alt+C",  false},
    {"DeleteIECacheAction",     89, nullptr,       false},
    {"LinkCheckerAction",      102, nullptr,       false},
    {"GetAllBrowserPicsAction",  74, nullptr,       false},
};

// Category "Favoritenverwaltung".
constexpr TActionData kFavoritesActions[] = {
    {"AddFavAction",         17, "Ctrl+Alt+F",  false},
    {"FavInExplorerAction",  37, nullptr,       false},
    {"OrganizeFavAction",    42, nullptr,       false},
    {"DeleteFavAction",      85, nullptr,       false},
    {"FavImportAction",      86, nullptr,       false},
    {"FavExportAction",      87, nullptr,       false},
};

// Category "Windows-Extras": stand-ins for the Windows tools (browser/systools/WindowsTools.json).
constexpr TActionData kWindowsExtraActions[] = {
    {"certmgrAction",                       47, nullptr,  false},
    {"ciadvAction",                         48, nullptr,  false},
    {"compmgmtAction",                      49, nullptr,  false},
    {"devmgmtAction",                       50, nullptr,  false},
    {"dfrgAction",                          51, nullptr,  false},
    {"diskmgmtAction",                      52, nullptr,  false},
    {"eventvwrAction",                      53, nullptr,  false},
    {"fsmgmtAction",                        54, nullptr,  false},
    {"gpeditAction",                        55, nullptr,  false},
    {"lusrmgrAction",                       56, nullptr,  false},
    {"ntmsmgrAction",                       57, nullptr,  false},
    {"ntmsoprqAction",                      58, nullptr,  false},
    {"perfmonAction",                       59, nullptr,  false},
    {"rsopAction",                          60, nullptr,  false},
    {"secpolAction",                        61, nullptr,  false},
    {"servicesAction",                      62, nullptr,  false},
    {"wmimgmtAction",                       63, nullptr,  false},
    {"comexpAction",                        64, nullptr,  false},
    {"RegEditAction",                       65, nullptr,  false},
    {"CalcAction",                          88, nullptr,  false},
    {"MSSystemInformationAction",          163, nullptr,  false},
    {"ShowXPKeyMgrAction",                 920, nullptr,  false},
    {"GotoControlPanelAction",             106, nullptr,  false},
    {"ReloadControlPanelAppletsAction",    921, nullptr,  false},
    {"MouseControlPanelAction",            922, nullptr,  false},
    {"KeyboardControlPanelAction",         923, nullptr,  false},
    {"EingabehilfenAction",                924, nullptr,  false},
    {"SoftwareControlPanelAction",         925, nullptr,  false},
    {"ViewControlPanelAction",             926, nullptr,  false},
    {"CountryControlPanelAction",          927, nullptr,  false},
    {"GameControllerAction",               928, nullptr,  false},
    {"SoundsMultimediaControlPanelAction", 929, nullptr,  false},
    {"TelefonControlPanelAction",          930, nullptr,  false},
    {"SystemControlPanelAction",           931, nullptr,  false},
    {"DateTimeAction",                     932, nullptr,  false},
    {"OpenWithBoxAction",                  933, nullptr,  false},
    {"InfoboxAction",                      934, nullptr,  false},
    {"TelnetAction",                       935, nullptr,  false},
    {"ShowDosAction",                       75, nullptr,  false},
    {"ExFindAction",                       133, nullptr,  false},
    {"NetSendAction",                      158, nullptr,  false},
};

// Category "Werkzeuge".
constexpr TActionData kToolsActions[] = {
    {"ModifyToolsAction", 180, nullptr,  false},
    {"WindowsUpdateAction", 906, nullptr,  false},
};

// Category "Hilfe".
constexpr TActionData kHelpActions[] = {
    {"CheckForNewVersionAction", 136, nullptr,  false},
    {"AboutAction", 41, nullptr,  false},
};
// clang-format on

struct TActionTable {
    const char* Category;  // nullptr: not yet sorted into a category
    std::span<const TActionData> Actions;
};

const TActionTable kTables[] = {
    {nullptr, kActions},
    {"Seitenblocker", kBlockerActions},
    {"AutoLogin", kAutoLoginActions},
    {"Gruppen", kGroupActions},
    {"Internet", kInternetActions},
    {"Bearbeiten", kEditActions},
    {"FTP", kFTPActions},
    {nullptr, kPageToolActions},
    {"Favoritenverwaltung", kFavoritesActions},
    {"Windows-Extras", kWindowsExtraActions},
    {"Werkzeuge", kToolsActions},
    {"Hilfe", kHelpActions},
};

}  // namespace

TActionRegistry::TActionRegistry(QObject* owner)
{
    for (const TActionTable& table : kTables) {
        for (const TActionData& data : table.Actions) {
            auto* action = new QAction(owner);
            action->setObjectName(QString::fromLatin1(data.Name));
            action->setCheckable(data.Checkable);
            if (data.Shortcut)
                action->setShortcut(QKeySequence(QString::fromLatin1(data.Shortcut)));
            if (table.Category)
                action->setProperty(CategoryProperty, QString::fromUtf8(table.Category));
            m_actions.insert(action->objectName(), action);
        }
    }
    // The command set: the remaining commands, and category, shortcut, tag and
    // start state of every command in it.
    for (const TCommandData& data : CommandSet::All()) {
        const QString name = QString::fromLatin1(data.Name);
        QAction* action = m_actions.value(name);
        if (!action) {
            action = new QAction(owner);
            action->setObjectName(name);
            m_actions.insert(name, action);
        }
        action->setCheckable(data.Flags & TCommandFlag::Checkable);
        action->setShortcut(data.Shortcut ? QKeySequence(QString::fromLatin1(data.Shortcut)) : QKeySequence());
        if (*data.Category)
            action->setProperty(CategoryProperty, QString::fromUtf8(data.Category));
        else
            action->setProperty(CategoryProperty, QVariant());
        action->setData(data.Tag);
        action->setEnabled(!(data.Flags & TCommandFlag::DisabledAtStart));
        action->setVisible(!(data.Flags & TCommandFlag::HiddenAtStart));
    }
    ApplyTexts();
}

void TActionRegistry::ApplyKinds()
{
    for (const TCommandData& data : CommandSet::All()) {
        if (data.Kind != TCommandKind::NoEquivalent && data.Kind != TCommandKind::Pending)
            continue;
        QAction* action = m_actions.value(QString::fromLatin1(data.Name));
        action->setEnabled(false);
        // A command without a counterpart stays visible, so that its hint can say why.
        if (data.Kind == TCommandKind::NoEquivalent)
            action->setVisible(true);
    }
}

bool TActionRegistry::IsCarriedOut(const QString& name)
{
    const TCommandData* data = CommandSet::Find(name);
    return !data || data->Kind == TCommandKind::Handler;
}

void TActionRegistry::ApplyPageStates(bool pageActive, int pageCount)
{
    for (const TCommandData& data : CommandSet::All()) {
        if (data.Kind != TCommandKind::Handler)
            continue;
        QAction* action = m_actions.value(QString::fromLatin1(data.Name));
        if (data.Flags & TCommandFlag::ActivePage)
            action->setEnabled(pageActive);
        else if (data.Flags & TCommandFlag::TwoPages)
            action->setEnabled(pageCount > 1);
    }
}

QList<int> TActionRegistry::TextNumbers()
{
    QList<int> numbers;
    for (const TActionTable& table : kTables) {
        for (const TActionData& data : table.Actions)
            numbers.append(data.TextNumber);
    }
    for (const TCommandData& data : CommandSet::All()) {
        if (data.TextNumber >= 0)
            numbers.append(data.TextNumber);
    }
    return numbers;
}

QAction* TActionRegistry::Action(const QString& name) const
{
    QAction* action = m_actions.value(name);
    if (!action)
        throw std::out_of_range("unknown action " + name.toStdString());
    return action;
}

void TActionRegistry::ApplyTexts()
{
    for (const TActionTable& table : kTables) {
        for (const TActionData& data : table.Actions) {
            QAction* action = m_actions.value(QString::fromLatin1(data.Name));
            const QString caption = LangText(data.TextNumber);
            action->setText(caption);
            action->setToolTip(caption);
        }
    }
    const QString noEquivalent = LangText(344);
    for (const TCommandData& data : CommandSet::All()) {
        QAction* action = m_actions.value(QString::fromLatin1(data.Name));
        const QString caption = CommandSet::Caption(data);
        action->setText(caption);
        action->setToolTip(data.Kind == TCommandKind::NoEquivalent ? caption + QStringLiteral(" - ") + noEquivalent
                                                                   : caption);
    }
}
