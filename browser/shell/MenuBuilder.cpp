/*
 * Turns a table of blank-separated command names into the menu bar, its nested sub-menus and the
 * pop-up menus. Build and BuildPopup both hand a table row to Fill, which walks the row's items,
 * takes shared actions from the registry and calls itself for sub-menus. Menus built this way are
 * recorded by name in m_menus, and ApplyTexts runs last to title the recorded ones from the
 * language pack or from a command's caption. A name without a table row, or an owner's entry that
 * can't be supplied, ends the build with std::out_of_range.
 */
#include "browser/shell/MenuBuilder.h"

#include "browser/settings/LanguagePack.h"
#include "browser/shell/ActionRegistry.h"

#include <QMenu>
#include <QMenuBar>

#include <stdexcept>

namespace {

// clang-format off
const QList<TMenuData> kMenus = {
    {"FileMenu", 582, nullptr,
     "NewPageAction - OpenLocalFileAction SaveBrowserContentAsAction GetAllBrowserPicsAction - BrowserPrintAction "
     "BrowserPreviewAction BrowserPrintWithOptionsAction - ShutdownAction"},
    {"EditMenu", 583, nullptr,
     ">FavoritesMenu - SearchAction BrowserSearchAction BrowserCopyToClipboardAction LanguageDialogAction - "
     "BrowserIEOptionsAction SetBrowserDesignModeAction - BabelAction PagePropertiesAction - ManualMemReorgAction "
     "EditAliasAction - ShowStatusAction ChooseKivoLangAction OptionenAction"},
    {"FavoritesMenu", 590, nullptr,
     "AddFavAction FavInExplorerAction OrganizeFavAction - FavImportAction FavExportAction - LinkCheckerAction"},
    {"ViewMenu", 584, nullptr,
     ">FullScreenMenu >WindowMenu - NextKivoPageAction PrevKivoPageAction - BrowserBackAction BrowserNextAction "
     "BrowserStopAction - BrowserRefreshAction - >TextSizeMenu >ZoomMenu SaveFavIconAction - OpenInNewWindowAction - "
     "ShowHTMLAction BrowserViewSourceAction - ScrollAwayMenuAction ShowSidePanelManualAction - UpADirectoryAction"},
    {"FullScreenMenu", 591, nullptr,
     "ToggleFullscreenAction - ShowStatusBarInFullScreenAction ShowButtonsInFullScreenAction"},
    {"WindowMenu", 592, nullptr,
     "CloseCurrentAction MultiCloseAction - RefreshAllAction OpenLastClosedAction CloneInstanceAction - CloseAllAction"},
    {"TextSizeMenu", 593, nullptr,
     "VerySmallFontSizeAction SmallFontSizeAction NormalFontSizeAction BigFontSizeAction VeryBigFontSizeAction"},
    {"ZoomMenu", 594, nullptr,
     "ZoomMinus100Action ZoomMinus10Action Set100ZoomAction ZoomPlus10Action ZoomPlus100Action"},
    {"InternetMenu", 585, nullptr,
     "StartToBrowseAction - >IEMenu >BlockerMenu - BrowserGoHomeAction SetAsIEStandardSiteAction - GetURLAction "
     "OpenURLFromClipboardAction CopyURLToClipboardAction - SendLinkAsMailAction WriteMailAction - >AutoScrollMenu - "
     "HTTrackThisPageAction LocalHTTrackPagesAction - TraceRouteAction IPToHostAction - WorkOfflineAction"},
    {"IEMenu", 595, nullptr,
     "ShowMSInternetOptionsAction - SetStandardEditorAction ReloadIESettingsAction"},
    {"BlockerMenu", 596, nullptr,
     "BlockPopupsAction EnableBlockingAction - BlockThisURLAction DontBlockThisURLAction - EditBlackWhiteListAction "
     "ShowLastBlockedWinAction"},
    {"AutoScrollMenu", 597, nullptr,
     "AutoscrollPageAction - SlowAutoScrollAction MedAutoScrollAction FastAutoScrollAction"},
    {"ExtrasMenu", 586, nullptr,
     ">WindowsExtrasMenu >ClearListsMenu - ShowCollectorAction HighlightBrowserTextAction - ShowCacheAction "
     "ZoneInformationAction - PhotographBrowserAction - ShowNewsClientAction ShowAdressBookAction"},
    {"WindowsExtrasMenu", 598, nullptr,
     "WindowsUpdateAction - >WindowsFoldersMenu >ControlPanelMenu >WinNTMenu - ShowDosAction RegEditAction CalcAction "
     "ExFindAction - NetSendAction TelnetAction - compmgmtAction devmgmtAction diskmgmtAction eventvwrAction "
     "secpolAction servicesAction ShowXPKeyMgrAction - InfoboxAction"},
    {"WindowsFoldersMenu", 599, nullptr,
     "GotoArbeitsplatzAction SystemsteuerungAction EigeneDateienAction DesktopAction ProgrammeAction AutostartAction "
     "StartmenuAction NetwerkumgebungAction DruckerAction SchriftartenAction PapierkorbAction GotoFavoritenAction "
     "GotoSendToAction - GotoStartMenuAllUsersAction GotoProgramsAlluserAction GotoAutostartAllUsersAction "
     "GotoDesktopAllUsersAction - GotoRecentAction GotoVorlagenAction GotoAnwendungsdatenAction "
     "GotoDruckumgebungAction - GotoTempIntAction GotoCookiesAction GotoVerlaufAction"},
    {"ControlPanelMenu", 600, nullptr,
     "GotoControlPanelAction ReloadControlPanelAppletsAction - SystemControlPanelAction ViewControlPanelAction "
     "SoftwareControlPanelAction SoundsMultimediaControlPanelAction - MouseControlPanelAction "
     "KeyboardControlPanelAction EingabehilfenAction - CountryControlPanelAction TelefonControlPanelAction "
     "DateTimeAction - GameControllerAction"},
    {"WinNTMenu", 601, nullptr,
     "certmgrAction ciadvAction dfrgAction lusrmgrAction MSSystemInformationAction ProgramAccessAndDefaultsAction - "
     "comexpAction wmimgmtAction rsopAction perfmonAction ntmsoprqAction ntmsmgrAction fsmgmtAction gpeditAction"},
    {"ClearListsMenu", 602, nullptr,
     "DelAllVerlaufslistenAction - DeleteIECacheAction DeleteCookiesAction DeleteHistoryAction - "
     "DeleteLastPagesAction DelURLListAction DelSearchWordsAction"},
    {"FTPMenu", -1, "FTPDummyAction",
     "UseInternalFTPAction - CreateNewFTPClientAction FTPQuickConnectAction - FTPConnectionManagerAction - "
     "CloseAllFTPClientsAction -"},
    {"GroupsMenu", -1, "GroupAction",
     "ModifyGroupsAction AddCurrentSitesToGroupAction AddSiteToGroupAction - ExportGroupAction ImportGroupAction -"},
    {"AutoLoginMenu", 589, nullptr,
     "ModifyAutoLoginDataAction GetAutoLoginDataFromCurrentPageAction ExecuteAutoLoginAction -"},
    {"ToolsMenu", -1, "ToolsAction", "ModifyToolsAction -"},
    {"WindowListMenu", -1, "WindowListAction", ""},
    {"LastPagesMenu", -1, "LastPagesListAction", ""},
    {"LinksMenu", 587, nullptr,
     "LarkwoodAction - WindowsUpdateAction - >ComputerLinksMenu >GamesLinksMenu - >NewsLinksMenu >PoliticsLinksMenu - "
     "GotoKunstdruckgalerieAction >MoreLinksMenu GotoDasJobportalAction"},
    {"ComputerLinksMenu", 603, nullptr,
     "WhoIsAction GotoWinHTTrackAction GotoHTMLValidatorAction GotoAdAwareAction GotoWinFAQAction"},
    {"GamesLinksMenu", 604, nullptr, "GotoGWarsAction - GotoWarcraft3deAction GotoWar3BlizzardAction"},
    {"NewsLinksMenu", 605, nullptr, "GotoNTVAction HeiseAction TelepolisAction GlobalSecurityOrgAction"},
    {"PoliticsLinksMenu", 606, nullptr,
     "NotZionAction GotoDirektXNewsAction GotoDasGibtsDochNichtAction Stop1984Action GotoGlobalResearchAction"},
    {"MoreLinksMenu", 607, nullptr,
     "GotoStadtPlanAction GotoWetterComAction GotoWetterdeAction GotoRezepteAction"},
    // The context menu of the open pages (tree and tabs).
    {"BrowserPopupMenu", -1, nullptr,
     ">RefreshPopupMenu - *RenamePage *NamebeineuerNavigationbeibehalten1 *Bildvorschauanzeigen1"},
    {"RefreshPopupMenu", 198, nullptr,
     "RefreshIn5SecAction RefreshIn15SecAction RefreshIn30SecAction RefreshIn1MinAction RefreshIn5MinAction "
     "NoAutoRefreshAction *CustomRefreshPopup"},
    {"HelpMenu", 588, nullptr,
     "NetHelpAction ShowTipsAction ShowKeysAction ShowCustomizeDlgAction - GotoKivoBrowserAction "
     "GotoKivoBrowserForumAction - CheckForNewVersionAction - AboutAction"},
};
// clang-format on

const char* const kBar[] = {"FileMenu",  "EditMenu",       "ViewMenu",      "InternetMenu",
                            "ExtrasMenu", "FTPMenu",       "GroupsMenu",    "AutoLoginMenu",
                            "ToolsMenu", "WindowListMenu", "LastPagesMenu", "LinksMenu",
                            "HelpMenu"};

// Compares names exactly, case included, and takes the first match, so Name must be unique in
// kMenus. An unknown name throws, so a new name in kBar or after ">" needs its own table row. The
// reference points into the constant table and needs no copy.
const TMenuData& Find(const QString& name)
{
    for (const TMenuData& data : kMenus) {
        if (name == QLatin1String(data.Name))
            return data;
    }
    throw std::out_of_range("unknown menu " + name.toStdString());
}

// Skipping empty parts makes an empty Items string, as in WindowListMenu, give no entries at all.
// "ModifyToolsAction -" gives two: the command and a closing separator that sets off the entries
// added at run time.
QStringList Items(const TMenuData& data)
{
    return QString::fromLatin1(data.Items).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}  // namespace

const QList<TMenuData>& TMenuBuilder::Table()
{
    return kMenus;
}

// Reads the same kBar that Build walks, so the reported order can't drift from the order in the
// bar.
QStringList TMenuBuilder::BarOrder()
{
    QStringList names;
    for (const char* name : kBar)
        names.append(QString::fromLatin1(name));
    return names;
}

// Gathers the title commands as well as the items, row by row in table order. Duplicates stay:
// WindowsUpdateAction comes out twice, once from WindowsExtrasMenu and once from LinksMenu, so a
// caller that needs a set must remove them.
QStringList TMenuBuilder::CommandNames()
{
    QStringList names;
    for (const TMenuData& data : kMenus) {
        if (data.TitleAction)
            names.append(QString::fromLatin1(data.TitleAction));
        for (const QString& item : Items(data)) {
            // Separators, sub-menus and owner's entries aren't commands of the registry. What is
            // left here is exactly what Fill passes to the registry, so a new prefix must be
            // handled in both places.
            if (item != QLatin1String("-") && !item.startsWith(QLatin1Char('>')) && !item.startsWith(QLatin1Char('*')))
                names.append(item);
        }
    }
    return names;
}

// Sub-menu and owner's entries count too, since the split items are simply counted. For ToolsMenu
// the result is 2, which is also the index of the first entry that follows the fixed ones; for
// LastPagesMenu it is 0. An unknown name throws from Find.
int TMenuBuilder::FixedEntries(const QString& name)
{
    return int(Items(Find(name)).size());
}

TMenuBuilder::TMenuBuilder(QMenuBar* bar, TActionRegistry& actions)
    : m_bar(bar)
    , m_actions(actions)
{
}

// Can run again on a bar that is already filled: top-level menus are found by objectName and kept,
// while their contents are made anew. An exception from Fill leaves the bar built only up to that
// point and skips the titles.
void TMenuBuilder::Build()
{
    // This also forgets menus recorded by BuildPopup; ApplyTexts skips them until they are built
    // again.
    m_menus.clear();
    QHash<QString, QMenu*> existing;
    // Only direct children are wanted, because sub-menus are children of the menu they open from
    // and Fill creates those itself. The map must be filled before the loop below looks for menus
    // to reuse.
    for (QMenu* menu : m_bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        existing.insert(menu->objectName(), menu);
    // Clearing takes the entries off the bar but doesn't delete the menus, which remain its
    // children. That is why the pointers just collected can still be used.
    m_bar->clear();
    for (const char* name : kBar) {
        const QString menuName = QString::fromLatin1(name);
        QMenu* menu = existing.value(menuName);
        if (menu)
            menu->clear();
        else
            menu = new QMenu(m_bar);
        // The object name is what a later Build uses to recognise this menu.
        menu->setObjectName(menuName);
        m_menus.insert(menuName, menu);
        m_bar->addMenu(menu);
        Fill(Find(menuName), menu);
    }
    // Titles come last because ApplyTexts looks the menus up in m_menus, which is complete only
    // after the loop.
    ApplyTexts();
}

// Appends the items of one table row to a menu and descends into sub-menus, for example
// ExtrasMenu, then WindowsExtrasMenu, then WindowsFoldersMenu. Nothing stops a cycle, so a row
// must not lead back to itself through ">" items. The widget passed must really be a QMenu, as the
// cast is unchecked.
QMenu* TMenuBuilder::Fill(const TMenuData& data, QWidget* menuWidget)
{
    auto* menu = static_cast<QMenu*>(menuWidget);
    for (const QString& item : Items(data)) {
        if (item == QLatin1String("-")) {
            menu->addSeparator();
        } else if (item.startsWith(QLatin1Char('>'))) {
            const QString subName = item.mid(1);
            auto* sub = new QMenu(menu);
            sub->setObjectName(subName);
            // Recorded so that ApplyTexts can title it. The map holds one menu per name, so a
            // sub-menu listed in two rows would get its title only in the copy built last.
            m_menus.insert(subName, sub);
            menu->addMenu(sub);
            Fill(Find(subName), sub);
        } else if (item.startsWith(QLatin1Char('*'))) {
            // The callback is set only while BuildPopup runs. A "*Name" item in a menu of the bar
            // would therefore find no callback and throw below. The callback receives the name
            // without the star.
            QAction* own = m_ownEntries ? m_ownEntries(item.mid(1)) : nullptr;
            if (!own)
                throw std::out_of_range("no entry " + item.toStdString() + " for the menu " + std::string(data.Name));
            menu->addAction(own);
        } else {
            // The action is shared, not copied: the same registry action can sit in several menus,
            // and a change to its text or state shows in each of them.
            menu->addAction(m_actions.Action(item));
        }
    }
    return menu;
}

// Refills a menu that belongs to the caller, who may call this before each showing. The old
// entries go first, then the row is filled in, with ownEntries supplying the "*Name" items. If
// something throws, the menu stays partly filled.
void TMenuBuilder::BuildPopup(const QString& name, QMenu* menu,
                              const std::function<QAction*(const QString&)>& ownEntries)
{
    // The owner's entries and the commands stay; what an earlier build made goes.
    for (QAction* action : menu->actions()) {
        // actions() returns a copy of the list, so removing entries inside the loop is fine.
        // QMenu::clear isn't equivalent, because it would also delete an owner's action whose
        // parent is this menu.
        menu->removeAction(action);
        // Parentage tells what Fill made: its sub-menus and separators are children of this menu.
        // deleteLater puts off the deletion until control returns to the event loop.
        if (action->menu() && action->menu()->parent() == menu)
            action->menu()->deleteLater();
        else if (action->isSeparator() && action->parent() == menu)
            action->deleteLater();
    }
    menu->setObjectName(name);
    m_menus.insert(name, menu);
    m_ownEntries = ownEntries;
    try {
        Fill(Find(name), menu);
    } catch (...) {
        // The callback is dropped on failure as well, so that it can't be called after its
        // captured data is gone, or by a later Build.
        m_ownEntries = {};
        throw;
    }
    m_ownEntries = {};
    ApplyTexts();
}

// Walks the whole table, so a call from BuildPopup refreshes the bar's titles too. It can be
// repeated after a language change, since captions are read afresh each time.
void TMenuBuilder::ApplyTexts()
{
    for (const TMenuData& data : kMenus) {
        QMenu* menu = m_menus.value(QString::fromLatin1(data.Name));
        // The lookup gives null for a menu not built yet and, through QPointer, for one already
        // destroyed. BrowserPopupMenu has neither a number nor a title command and keeps whatever
        // title its owner gave it.
        if (!menu || (data.TextNumber < 0 && !data.TitleAction))
            continue;
        // A title command takes precedence over the number, so FTPMenu shows the caption of
        // FTPDummyAction and its -1 never reaches LangText.
        menu->setTitle(data.TitleAction ? m_actions.Action(QString::fromLatin1(data.TitleAction))->text()
                                        : LangText(data.TextNumber));
    }
}
