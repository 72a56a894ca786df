/*
 * Fills the main and URL toolbars from fixed tables and lets their controls be reordered, hidden,
 * saved and restored. Build creates the controls and records each under its name in m_entries,
 * with the names of either bar in a list of their own; the other methods rely on these records, so
 * Build comes first. A layout is a list of names in order, where a leading "##" marks a hidden
 * control. Load turns a stored layout into calls of Apply, and Save writes back what the bars show
 * at that moment.
 */
#include "browser/shell/ToolbarLayout.h"

#include "browser/settings/LanguagePack.h"
#include "browser/shell/ActionRegistry.h"
#include "common/SettingFiles.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {

// clang-format off
constexpr TToolbarEntry kMain[] = {
    {"BrowserBackToolButton", "BrowserBackAction"},
    {"BrowserNextToolButton", "BrowserNextAction"},
    {"BrowserStopToolButton", "BrowserStopAction"},
    {"BrowserRefreshToolButton", "BrowserRefreshAction"},
    {"##NewPageToolButton", "NewPageAction"},
    {"BrowserGoHomeToolButton", "BrowserGoHomeAction"},
    {"##UpADirToolButton", "UpADirectoryAction"},
    {"Spacer12", "-"},
    {"OpenLocalFileToolButton", "OpenLocalFileAction"},
    {"##SaveBrowserContentToolButton", "SaveBrowserContentAsAction"},
    {"##OpenURLFromClipboardToolButton", "OpenURLFromClipboardAction"},
    {"GetAllBrowserPicsToolButton", "GetAllBrowserPicsAction"},
    {"BrowserPrintToolButton", "BrowserPrintAction"},
    {"BrowserPreviewToolButton", "BrowserPreviewAction"},
    {"ShowHTMLToolButton", "ShowHTMLAction"},
    {"##BrowserViewSourceToolButton", "BrowserViewSourceAction"},
    {"##SetBrowserDesignModeToolButton", "SetBrowserDesignModeAction"},
    {"##PhotographToolButton", "PhotographBrowserAction"},
    {"FontSizeToolButton", "NormalFontSizeAction"},
    {"##PagePropertiesToolButton", "PagePropertiesAction"},
    {"##BrowserCopyToClipboardToolButton", "BrowserCopyToClipboardAction"},
    {"BrowserIEOptionsToolButton", "BrowserIEOptionsAction"},
    {"Spacer13", "-"},
    {"ZoomComboBox", nullptr},
    {"Spacer14", "-"},
    {"NextKivoPageToolButton", "NextKivoPageAction"},
    {"PrevKivoPageToolButton", "PrevKivoPageAction"},
    {"Spacer15", "-"},
    {"WriteMailToolButton", "WriteMailAction"},
    {"SendLinkAsMailToolButton", "SendLinkAsMailAction"},
    {"AddFavToolButton", "AddFavAction"},
    {"##LinkCheckerToolButton", "LinkCheckerAction"},
    {"ViewDriveCToolButton", "ViewDriveCAction"},
    {"SearchToolButton", "SearchAction"},
    {"##GetURLToolButton", "GetURLAction"},
    {"BabelToolButton", "BabelAction"},
    {"Spacer16", "-"},
    {"OptionenToolButton", "OptionenAction"},
    {"##ShowMSInternetOptionsToolButton", "ShowMSInternetOptionsAction"},
    {"##ShowStatusToolButton", "ShowStatusAction"},
    {"AutoScrollToolButton", "AutoscrollPageAction"},
    {"FullscreenToolButton", "ToggleFullscreenAction"},
    {"BlockPopupsToolButton", "BlockPopupsAction"},
    {"BlockPagesToolButton", "EnableBlockingAction"},
    {"OpenInNewWindowToolButton", "OpenInNewWindowAction"},
    {"##BackgroundOpenToolButton", nullptr},
    {"MenuScrollAwayToolButton", "ScrollAwayMenuAction"},
    {"##WorkOfflineToolButton", "WorkOfflineAction"},
    {"##Spacer17", "-"},
    {"CloseAllToolButton", "CloseAllAction"},
    {"##Spacer6", "-"},
    {"##ModifyAutoLoginDataToolButton", "ModifyAutoLoginDataAction"},
    {"##GetAutoLoginDataToolButton", "GetAutoLoginDataFromCurrentPageAction"},
    {"##ExecuteAutoLoginToolButton", "ExecuteAutoLoginAction"},
    {"##Spacer7", "-"},
    {"##UseInternalFTPToolButton", "UseInternalFTPAction"},
    {"##CreateNewFTPClientToolButton", "CreateNewFTPClientAction"},
    {"##FTPQuickConnectToolButton", "FTPQuickConnectAction"},
    {"##CloseAllFTPClientsToolButton", "CloseAllFTPClientsAction"},
    {"##FTPConnectionManagerToolButton", "FTPConnectionManagerAction"},
    {"##Spacer30", "-"},
    {"##AddCurrentSitesToGroupToolButton", "AddCurrentSitesToGroupAction"},
    {"##ModifyGroupsToolButton", "ModifyGroupsAction"},
    {"##AddSiteToGroupToolButton", "AddSiteToGroupAction"},
    {"##Spacer28", "-"},
    {"##HTTrackThisPageToolButton", "HTTrackThisPageAction"},
    {"##ShowCollectorToolButton", "ShowCollectorAction"},
    {"##TraceRouteToolButton", "TraceRouteAction"},
    {"##ModifyToolsToolButton", "ModifyToolsAction"},
    {"Spacer8", "-"},
    {"WindowsUpdateToolButton", "WindowsUpdateAction"},
    {"##Spacer3", "-"},
    {"compmgmtToolButton", "compmgmtAction"},
    {"##servicesToolButton", "servicesAction"},
    {"##certmgrToolButton", "certmgrAction"},
    {"##ciadvToolButton", "ciadvAction"},
    {"##devmgmtToolButton", "devmgmtAction"},
    {"##dfrgToolButton", "dfrgAction"},
    {"##diskmgmtToolButton", "diskmgmtAction"},
    {"##eventvwrToolButton", "eventvwrAction"},
    {"##fsmgmtToolButton", "fsmgmtAction"},
    {"##Spacer2", "-"},
    {"##Spacer5", "-"},
    {"##gpeditToolButton", "gpeditAction"},
    {"##lusrmgrToolButton", "lusrmgrAction"},
    {"##ntmsmgrToolButton", "ntmsmgrAction"},
    {"##ntmsoprqToolButton", "ntmsoprqAction"},
    {"##perfmonToolButton", "perfmonAction"},
    {"##rsopToolButton", "rsopAction"},
    {"##secpolToolButton", "secpolAction"},
    {"##wmimgmtToolButton", "wmimgmtAction"},
    {"##comexpToolButton", "comexpAction"},
    {"##Spacer27", "-"},
    {"##RegEditToolButton", "RegEditAction"},
    {"##ShowDosToolButton", "ShowDosAction"},
    {"##CalcToolButton", "CalcAction"},
    {"##Spacer1", "-"},
    {"##ExFindToolButton", "ExFindAction"},
    {"##netSendToolButton", "NetSendAction"},
    {"##Spacer18", "-"},
    {"##DelAllVerlaufslistenToolButton", "DelAllVerlaufslistenAction"},
    {"##Spacer29", "-"},
    {"##netHelpToolButton", "NetHelpAction"},
    {"##TipsToolButton", "ShowTipsAction"},
    {"##ShowKeysToolButton", "ShowKeysAction"},
    {"##Spacer4", "-"},
    {"##Spacer40", "-"},
    {"##Spacer41", "-"},
    {"##Spacer42", "-"},
    {"##Spacer43", "-"},
    {"##Spacer44", "-"},
    {"##Spacer45", "-"},
    {"##Spacer46", "-"},
    {"##Spacer47", "-"},
};
// clang-format on

// The command buttons of the URL toolbar, in front of its address box and globe.
const char* const kURL[] = {"StartToBrowseToolButton", "ZoomMinus10ToolButton",    "Set100ZoomToolButton",
                            "ZoomPlus10ToolButton",    "OpenLastClosedToolButton", "CloseCurrentToolButton"};
// Paired with kURL by index: the entry at one position is the command of the button at the same
// position. Both arrays must keep the same length and order.
const char* const kURLCommands[] = {"StartToBrowseAction", "ZoomMinus10Action",    "Set100ZoomAction",
                                    "ZoomPlus10Action",    "OpenLastClosedAction", "CloseCurrentAction"};

// Save, Load and the first-run layout share these section names; changing one would leave layouts
// already stored under the old name unread.
const QString kMainSection = QStringLiteral("MainToolbar");
const QString kURLSection = QStringLiteral("URLToolbar");
// Names that belong to no control of the toolbar.
const QString kNoControl = QStringLiteral("BackgroundOpenToolButton");

// The prefix belongs to the layout, not to the control: "##TipsToolButton" and "TipsToolButton"
// both lead to the name "TipsToolButton".
QString Bare(const QString& name)
{
    return name.startsWith(QLatin1String("##")) ? name.mid(2) : name;
}

// The count is passed separately because it may differ from the number of names written, as in
// CreateStdLayoutForFirstRun.
void WriteLayout(TCustomSettingFile& file, const QString& section, const QStringList& layout, int count)
{
    // Dropped first, or a shorter layout would leave old Control entries behind its own last one.
    file.DropSection(section);
    file.PutString(section, QStringLiteral("TextOptions"), QStringLiteral("0"));
    file.PutInteger(section, QStringLiteral("Count"), count);
    for (qsizetype i = 0; i < layout.size(); ++i)
        file.PutString(section, QStringLiteral("Control%1").arg(i), layout.at(i));
}

}  // namespace

std::span<const TToolbarEntry> TToolbarLayout::StandardMain()
{
    return kMain;
}

// Keeps the "##" marks of the table, so applying this list also hides the controls that are hidden
// by default.
QStringList TToolbarLayout::StandardMainLayout()
{
    QStringList layout;
    for (const TToolbarEntry& entry : kMain)
        layout.append(QString::fromLatin1(entry.Name));
    return layout;
}

// Needs the URL names that Build collects; before Build the URL section would be written with
// Count 0.
void TToolbarLayout::CreateStdLayoutForFirstRun(TCustomSettingFile& file) const
{
    const QStringList main = StandardMainLayout();
    // The table has one entry for which Build makes no control, so Count is one less than the
    // names written. Load compares Count with the number of controls and would reject the full
    // figure.
    WriteLayout(file, kMainSection, main, int(main.size()) - 1);
    // The URL toolbar's standard is the order it is built in.
    const QStringList url = m_urlNames;
    WriteLayout(file, kURLSection, url, int(url.size()));
}

// Keeps the bars and the registry without touching them; the registry is held by reference and
// must outlive this object.
TToolbarLayout::TToolbarLayout(QToolBar* main, QToolBar* url, TActionRegistry& actions, QObject* parent)
    : QObject(parent)
    , m_main(main)
    , m_url(url)
    , m_actions(actions)
{
}

// Creates all controls, first on the main bar, then on the URL bar, and ends with the standard
// layout. Run it once: names are appended to the lists and never removed here, so a second run
// would enter them twice.
void TToolbarLayout::Build()
{
    m_main->clear();
    for (const TToolbarEntry& entry : kMain) {
        const QString name = Bare(QString::fromLatin1(entry.Name));
        // Must come before the test for a missing action, because this entry has none either and
        // would otherwise become a second zoom box.
        if (name == kNoControl)
            continue;
        QAction* control = nullptr;
        if (!entry.Action) {
            // The zoom box of the zoom commands.
            auto* zoom = new QComboBox(m_main);
            zoom->setObjectName(name);
            zoom->setEditable(true);
            zoom->addItems({QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("150%"),
                            QStringLiteral("200%")});
            zoom->setCurrentText(QStringLiteral("100%"));
            // Starts disabled; nothing in this class enables it, so that is left to the code that
            // handles zooming.
            zoom->setEnabled(false);
            // The action returned by addWidget is what gets recorded, since a toolbar shows, hides
            // and moves an embedded widget through its action, not through the widget.
            control = m_main->addWidget(zoom);
        } else if (QLatin1String(entry.Action) == QLatin1String("-")) {
            control = m_main->addSeparator();
        } else {
            auto* button = new QToolButton(m_main);
            button->setObjectName(name);
            // The default action gives the button its icon, text and enabled state and is
            // triggered by a click, so no connection is needed here.
            button->setDefaultAction(m_actions.Action(QString::fromLatin1(entry.Action)));
            button->setAutoRaise(true);
            button->setToolButtonStyle(Qt::ToolButtonFollowStyle);
            control = m_main->addWidget(button);
            m_commands.insert(name, QString::fromLatin1(entry.Action));
        }
        // Set for separators too, which have no name of their own but must be found again in a
        // saved layout.
        control->setObjectName(name);
        m_entries.insert(name, control);
        m_mainNames.append(name);
    }
    // The URL toolbar: its command buttons in front of the address box and the globe.
    const QList<QAction*> existing = m_url->actions();
    // Every button is inserted in front of this same action, which keeps them in the order of the
    // table. On an empty bar it is null and insertWidget appends.
    QAction* first = existing.isEmpty() ? nullptr : existing.first();
    for (std::size_t i = 0; i < std::size(kURLCommands); ++i) {
        const QString name = QString::fromLatin1(kURL[i]);
        QAction* command = m_actions.Action(QString::fromLatin1(kURLCommands[i]));
        // A command already on the bar (the "Los!" button) moves into its place.
        m_url->removeAction(command);
        auto* button = new QToolButton(m_url);
        button->setObjectName(name);
        button->setDefaultAction(command);
        button->setAutoRaise(true);
        QAction* control = m_url->insertWidget(first, button);
        control->setObjectName(name);
        // Registered at once, so that the loop over the remaining controls below can tell these
        // buttons apart.
        RegisterURL(name, control);
        m_commands.insert(name, QString::fromLatin1(kURLCommands[i]));
    }
    // The other controls of the URL toolbar (label, address box, globe) by their widget's name.
    for (QAction* control : m_url->actions()) {
        // A reverse lookup from action to name; a control that already has an entry was handled
        // above and is skipped.
        if (!m_entries.key(control).isEmpty())
            continue;
        QWidget* widget = m_url->widgetForAction(control);
        QString name = widget ? widget->objectName() : control->objectName();
        // The number is the count of names so far: after the six buttons, an unnamed control
        // coming next is called URLControl6. Such a name depends on the build order, and a stored
        // layout fits only while that order stays the same.
        if (name.isEmpty())
            name = QStringLiteral("URLControl%1").arg(m_urlNames.size());
        control->setObjectName(name);
        RegisterURL(name, control);
    }
    // The controls already stand in table order, so this only sets which of them are visible.
    ApplyMain(StandardMainLayout());
}

// Both steps belong together: the hash finds the control, and the list tells that it is on the URL
// bar and in which order it was built.
void TToolbarLayout::RegisterURL(const QString& name, QAction* entry)
{
    m_entries.insert(name, entry);
    m_urlNames.append(name);
}

QToolButton* TToolbarLayout::Button(const QString& name) const
{
    QAction* entry = m_entries.value(name);
    // m_entries holds the controls of both bars, and widgetForAction finds a widget only on the
    // bar that holds it, so the right bar is picked first.
    QToolBar* bar = m_mainNames.contains(name) ? m_main : m_url;
    // Null for an unknown name and also for separators and the zoom box, as the cast accepts tool
    // buttons only.
    return entry ? qobject_cast<QToolButton*>(bar->widgetForAction(entry)) : nullptr;
}

// A click on the button still runs its command; only the arrow beside it opens the menu. Names
// without a tool button are ignored. The button does not take ownership of the menu, so the caller
// must keep it alive.
void TToolbarLayout::AttachMenu(const QString& name, QMenu* menu)
{
    if (QToolButton* button = Button(name)) {
        button->setMenu(menu);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

// The text a user sees for a control: the command's own text where there is one, then fixed texts
// for separators and the zoom box, and the bare name as a last resort.
QString TToolbarLayout::Caption(const QString& name) const
{
    const QString command = m_commands.value(name);
    if (!command.isEmpty())
        return m_actions.Action(command)->text().remove(QLatin1Char('&'));
    if (name.startsWith(QLatin1String("Spacer")))
        return LangText(919);
    if (name == QLatin1String("ZoomComboBox"))
        return LangText(594).remove(QLatin1Char('&'));
    return name;
}

// Reads the layout back from the bar itself, so it reflects the present order and visibility
// whoever changed them. Actions without an entry are left out.
QStringList TToolbarLayout::Layout(const QToolBar* bar, const QHash<QString, QAction*>& entries)
{
    QStringList layout;
    for (QAction* control : bar->actions()) {
        const QString name = entries.key(control);
        if (name.isEmpty())
            continue;
        // This is the flag of the action, not of the widget on screen, so hiding the whole toolbar
        // does not mark its controls as hidden.
        layout.append(control->isVisible() ? name : QStringLiteral("##") + name);
    }
    return layout;
}

QStringList TToolbarLayout::MainLayout() const
{
    return Layout(m_main, m_entries);
}

QStringList TToolbarLayout::URLLayout() const
{
    return Layout(m_url, m_entries);
}

void TToolbarLayout::Apply(QToolBar* bar, const QStringList& names, const QStringList& layout,
                           const QHash<QString, QAction*>& entries)
{
    // Named controls first, in the layout's order; the others keep their order behind them.
    QList<QAction*> order;
    // Holds only controls named in the layout; the others are missing from it and so keep the
    // visibility they have.
    QHash<QAction*, bool> visible;
    for (const QString& item : layout) {
        const QString name = Bare(item);
        // The names of this bar act as a filter, since entries covers both bars: without it a name
        // from the other toolbar would pull that control over here.
        QAction* control = names.contains(name) ? entries.value(name) : nullptr;
        // Unknown and empty names are passed over, and of a name given twice the first mention
        // counts.
        if (!control || order.contains(control))
            continue;
        order.append(control);
        visible.insert(control, !item.startsWith(QLatin1String("##")));
    }
    // For a bar A, B, C and the layout "C", "##A" the order becomes C, A, B: A is hidden and B
    // keeps its state.
    for (QAction* control : bar->actions()) {
        if (!order.contains(control))
            order.append(control);
    }
    // When nothing moves, only the visibility is set and the controls stay on the bar.
    const bool sameOrder = order == bar->actions();
    for (QAction* control : order) {
        if (sameOrder) {
            if (visible.contains(control))
                control->setVisible(visible.value(control));
            continue;
        }
        // Removing each control and appending it in turn leaves the bar in the wanted order at the
        // end. The loop runs over the separate list, so changing the bar does not disturb it.
        bar->removeAction(control);
        bar->addAction(control);
        if (visible.contains(control))
            control->setVisible(visible.value(control));
    }
}

void TToolbarLayout::ApplyMain(const QStringList& layout)
{
    Apply(m_main, m_mainNames, layout, m_entries);
}

void TToolbarLayout::ApplyURL(const QStringList& layout)
{
    Apply(m_url, m_urlNames, layout, m_entries);
}

// Call it after Build, which creates the controls. Each bar is read by itself, so a layout that
// does not fit one bar does not stop the other.
void TToolbarLayout::Load(const TCustomSettingFile& file)
{
    const auto read = [&file](const QString& section, int controls) {
        QStringList layout;
        // A layout stored for a different number of controls is ignored. The default -1 matches no
        // real count, so a missing section is treated the same way.
        if (file.GetInteger(section, QStringLiteral("Count"), -1) != controls)
            return layout;
        for (int i = 0; i < controls; ++i)
            layout.append(file.GetString(section, QStringLiteral("Control%1").arg(i), QString()));
        return layout;
    };
    const QStringList main = read(kMainSection, MainCount());
    // An empty list means that nothing usable was stored, and the bar keeps its present layout.
    if (!main.isEmpty())
        ApplyMain(main);
    const QStringList url = read(kURLSection, int(m_urlNames.size()));
    if (!url.isEmpty())
        ApplyURL(url);
}

void TToolbarLayout::Save(TCustomSettingFile& file) const
{
    const QStringList main = MainLayout();
    // The list read from the bar contains only controls that exist, so its size is the count Load
    // expects, with nothing to subtract as in the first-run layout.
    WriteLayout(file, kMainSection, main, int(main.size()));
    const QStringList url = URLLayout();
    WriteLayout(file, kURLSection, url, int(url.size()));
}
