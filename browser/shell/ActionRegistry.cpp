#include "browser/shell/ActionRegistry.h"

#include "browser/settings/LanguagePack.h"

#include <QAction>
#include <QKeySequence>

#include <span>
#include <stdexcept>

namespace {

struct TActionData {
    const char* Name;
    int TextNumber;       // -1: the fixed caption below
    const char* Caption;  // German caption without a text number
    const char* Shortcut;
    bool Checkable;
};

// clang-format off
constexpr TActionData kActions[] = {
    {"BrowserBackAction",       6, nullptr, "Alt+Backspace",       false},
    {"BrowserNextAction",       7, nullptr, "Alt+Shift+Backspace", false},
    {"BrowserStopAction",       8, nullptr, "Ctrl+Alt+X",          false},
    {"BrowserRefreshAction",    9, nullptr, "F5",                  false},
    {"ShowStatusAction",       20, nullptr, "Ctrl+Shift+F1",       false},
    {"NextKivoPageAction",     25, nullptr, "F1",                  false},
    {"PrevKivoPageAction",     26, nullptr, "F2",                  false},
    {"MultiCloseAction",       30, nullptr, "Ctrl+Del",            false},
    {"CloseAllAction",         31, nullptr, "Ctrl+Shift+F12",      false},
    {"CloseCurrentAction",     35, nullptr, "F12",                 false},
    {"ShutdownAction",         36, nullptr, nullptr,               false},
    {"OpenInNewWindowAction",  40, nullptr, "Shift+F11",           true},
    {"OpenLastClosedAction",   76, nullptr, "Ctrl+U",              false},
    {"RefreshAllAction",       81, nullptr, "Ctrl+F5",             false},
    {"NewPageAction",         141, nullptr, nullptr,               false},
    {"DeleteLastPagesAction",  -1, "'Letzte Seiten' löschen", nullptr, false},
    {"PhotographBrowserAction",   -1, "Abphotographieren", nullptr, false},
    {"SetBrowserDesignModeAction", 82, nullptr, nullptr,           true},
    {"HighlightBrowserTextAction", -1, "Text hervorheben", nullptr, false},
    {"DelURLListAction",        5, nullptr, nullptr,               false},
    {"DelSearchWordsAction",  132, nullptr, nullptr,               false},
    {"EnableFastSearchAction", 84, nullptr, "Shift+F3",            false},
    {"GetURLAction",           43, nullptr, "F4",                  false},
    {"BrowserSearchAction",    11, nullptr, "Ctrl+F",              false},
    {"SearchAction",           -1, "Suche ...", "F3",               false},
};

// Category "Bearbeiten".
constexpr TActionData kEditActions[] = {
    {"EditAliasAction",       166, nullptr, nullptr,  false},
};

// Category "Internet".
constexpr TActionData kInternetActions[] = {
    {"StartToBrowseAction",    66, nullptr, nullptr,  false},
};

// Category "Seitenblocker".
constexpr TActionData kBlockerActions[] = {
    {"BlockThisURLAction",      90, nullptr, "Ctrl+B",   false},
    {"EnableBlockingAction",   137, nullptr, "Shift+F6", true},
    {"DontBlockThisURLAction", 161, nullptr, nullptr,    false},
    {"EditBlackWhiteListAction", -1, "Liste der geblockten Seiten bearbeiten", nullptr, false},
    {"ShowLastBlockedWinAction", 167, nullptr, nullptr,  false},
    {"BlockPopupsAction",       -1, "Popups blocken", "Shift+F7", true},
};

// Category "AutoLogin".
constexpr TActionData kAutoLoginActions[] = {
    {"ModifyAutoLoginDataAction",            143, nullptr, "Ctrl+F6", false},
    {"GetAutoLoginDataFromCurrentPageAction", 142, nullptr, nullptr,  false},
    {"ExecuteAutoLoginAction",                -1, "AutoLogin ausführen", nullptr, false},
    {"AutoLoginDummyAction",                  -1, "&AutoLogin", nullptr, false},
};

// Category "Gruppen".
constexpr TActionData kGroupActions[] = {
    {"ModifyGroupsAction",           145, nullptr, "Ctrl+F4", false},
    {"AddCurrentSitesToGroupAction", 144, nullptr, nullptr,   false},
    {"AddSiteToGroupAction",         160, nullptr, nullptr,   false},
    {"ExportGroupAction",            165, nullptr, nullptr,   false},
    {"ImportGroupAction",            164, nullptr, nullptr,   false},
    {"GroupAction",                  146, nullptr, nullptr,   false},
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
    ApplyTexts();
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
            const QString caption =
                data.TextNumber >= 0 ? LangText(data.TextNumber) : QString::fromUtf8(data.Caption);
            action->setText(caption);
            action->setToolTip(caption);
        }
    }
}
