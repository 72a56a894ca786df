/*
 * Wraps the tree of open pages in a panel and runs its context menu, key filter and icon size. The
 * constructor creates the group's own menu actions; BuildMenu later fills the menu and gathers the
 * refresh actions into one exclusive group. Before the menu pops up its ticks are set from the
 * active page and the settings, and a click writes the choice back to them. Slots run inside
 * Kivo::Guarded with the log sink, and most act on whatever page the list calls active.
 */
#include "browser/shell/OpenPagesGroup.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebView.h"
#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/MenuBuilder.h"
#include "browser/shell/NewNameForm.h"

#include <QActionGroup>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// CustomRefreshPopup stands in both tables: the own entries create its action, and the refresh
// entries put it into the exclusive group with the others.
struct TMenuEntry {
    const char* Name;
    int TextNumber;  // entries of this group; the commands bring their captions
    int Seconds;     // refresh entries: the interval; -1 off, 0 the page options
};

// The refresh commands of the main window (their tag is the interval) and the
// entry for an interval of the user's own.
const TMenuEntry kRefreshEntries[] = {
    {"RefreshIn5SecAction", -1, 5},    {"RefreshIn15SecAction", -1, 15}, {"RefreshIn30SecAction", -1, 30},
    {"RefreshIn1MinAction", -1, 60},   {"RefreshIn5MinAction", -1, 300}, {"NoAutoRefreshAction", -1, -1},
    {"CustomRefreshPopup", 199, 0},
};

// The entries of this group in the menu table.
const TMenuEntry kOwnEntries[] = {
    {"CustomRefreshPopup", 199, 0},
    {"RenamePage", 196, 0},
    {"NamebeineuerNavigationbeibehalten1", 197, 0},
    {"Bildvorschauanzeigen1", 200, 0},
};

}  // namespace

// The order matters: the own actions must exist and carry their object names before Entry looks
// them up, because its result is dereferenced without a test here and in ApplyTexts.
TOpenPagesGroup::TOpenPagesGroup(QTreeWidget* tree, TBrowserList& list, TXIniClass& settings, Kivo::TLogSink log,
                                 QWidget* parent)
    : QWidget(parent)
    , m_tree(tree)
    , m_list(list)
    , m_settings(settings)
    , m_log(std::move(log))
    , m_menu(new QMenu(tree))
    , m_refreshGroup(new QActionGroup(this))
{
    setObjectName(QStringLiteral("OpenPagesBody"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tree);
    tree->installEventFilter(this);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);

    m_menu->setObjectName(QStringLiteral("BrowserPopupMenu"));
    m_refreshGroup->setExclusive(true);
    // The own entries wait in the menu's children until the menu is built.
    for (const TMenuEntry& entry : kOwnEntries) {
        auto* action = new QAction(m_menu);
        action->setObjectName(QString::fromLatin1(entry.Name));
    }
    QAction* custom = Entry("CustomRefreshPopup");
    custom->setCheckable(true);
    // The zero sends a click on this entry to the page options in RefreshPopupClick.
    custom->setData(0);
    Entry("NamebeineuerNavigationbeibehalten1")->setCheckable(true);
    Entry("Bildvorschauanzeigen1")->setCheckable(true);
    ApplyTexts();

    connect(m_refreshGroup, &QActionGroup::triggered, this, &TOpenPagesGroup::RefreshPopupClick);
    connect(Entry("RenamePage"), &QAction::triggered, this, &TOpenPagesGroup::RenamePageClick);
    // triggered comes from a user's choice and not from setChecked, so BrowserPopupMenuPopup can
    // set the ticks without writing them back to the page or the settings.
    connect(Entry("NamebeineuerNavigationbeibehalten1"), &QAction::triggered, this, [this](bool keep) {
        Kivo::Guarded(m_log, "TMainForm.NamebeineuerNavigationbeibehalten1Click", [&] {
            if (TBrowserClass* page = m_list.GetActiveClass())
                page->KeepName = keep;
        });
    });
    connect(Entry("Bildvorschauanzeigen1"), &QAction::triggered, this, [this](bool on) {
        Kivo::Guarded(m_log, "TMainForm.Bildvorschauanzeigen1Click", [&] {
            m_settings.ShowPreviewInList = on;
            ApplyPreview();
        });
    });
    // For a scroll area such as the tree, Qt gives this position in viewport coordinates, so the
    // viewport has to map it to the screen.
    connect(tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { PopupAt(m_tree->viewport()->mapToGlobal(position)); });
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] { Q_EMIT PageOptionsRequested(); });
    ApplyPreview();
}

void TOpenPagesGroup::BuildMenu(TMenuBuilder& builder)
{
    // The lookup offers the builder the own actions by object name and gives nullptr for any other
    // name.
    builder.BuildPopup(QStringLiteral("BrowserPopupMenu"), m_menu, [this](const QString& name) {
        return m_menu->findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
    });
    // Emptied first, so that after a rebuild the group holds just the entries found in the menu
    // now, in table order. A command that is not in the menu is left out.
    for (QAction* action : m_refreshGroup->actions())
        m_refreshGroup->removeAction(action);
    for (const TMenuEntry& entry : kRefreshEntries) {
        if (QAction* action = Entry(entry.Name))
            m_refreshGroup->addAction(action);
    }
}

QList<QAction*> TOpenPagesGroup::RefreshEntries() const
{
    return m_refreshGroup->actions();
}

void TOpenPagesGroup::PopupAt(const QPoint& globalPosition)
{
    Kivo::Guarded(m_log, "TMainForm.BrowserPopupMenuPopup", [&] {
        if (!m_list.GetActiveClass())
            return;
        // The ticks are brought up to date before the menu becomes visible.
        BrowserPopupMenuPopup();
        m_menu->popup(globalPosition);
    });
}

// Looks at the menu's direct children first, which finds the own entries from the constructor on,
// then searches the menu and its sub-menus level by level. The result is nullptr when no action
// has that name.
QAction* TOpenPagesGroup::Entry(const char* name) const
{
    const QString wanted = QString::fromLatin1(name);
    if (auto* own = m_menu->findChild<QAction*>(wanted, Qt::FindDirectChildrenOnly))
        return own;
    // The commands of the main window in the menu and its sub-menus.
    QList<QMenu*> menus{m_menu};
    while (!menus.isEmpty()) {
        QMenu* menu = menus.takeFirst();
        for (QAction* action : menu->actions()) {
            if (action->objectName() == wanted)
                return action;
            if (action->menu())
                menus.append(action->menu());
        }
    }
    return nullptr;
}

// An interval from the table gives its own entry, any other the custom one: 60 gives
// RefreshIn1MinAction, -1 gives NoAutoRefreshAction, while 45 and 0 give CustomRefreshPopup.
const char* TOpenPagesGroup::RefreshEntryFor(int seconds)
{
    for (const TMenuEntry& entry : kRefreshEntries) {
        if (entry.Seconds == seconds && seconds != 0)
            return entry.Name;
    }
    return "CustomRefreshPopup";
}

void TOpenPagesGroup::BrowserPopupMenuPopup()
{
    Kivo::Guarded(m_log, "TMainForm.BrowserPopupMenuPopup", [&] {
        const int seconds = m_list.GetActiveRefreshInterval();
        // Ticking one action unticks the rest through the exclusive group. The test covers a menu
        // that is not built yet, where the commands cannot be found.
        if (QAction* ticked = Entry(RefreshEntryFor(seconds)))
            ticked->setChecked(true);
        const TBrowserClass* page = m_list.GetActiveClass();
        Entry("NamebeineuerNavigationbeibehalten1")->setChecked(page && page->KeepName);
        Entry("Bildvorschauanzeigen1")->setChecked(m_settings.ShowPreviewInList);
    });
}

void TOpenPagesGroup::RefreshPopupClick(QAction* entry)
{
    Kivo::Guarded(m_log, "TMainForm.RefreshPopupClick", [&] {
        // The action's data decides: 300 switches refresh on with 300 seconds, -1 switches it off.
        // An action without data reads as 0 and so asks for the page options.
        const int seconds = entry->data().toInt();
        if (seconds > 0)
            m_list.SetActiveRefreshInterval(true, seconds);
        else if (seconds < 0)
            m_list.SetActiveRefreshInterval(false, 30);
        else
            Q_EMIT PageOptionsRequested();
        // The tick follows the page, also when the page options are not there.
        BrowserPopupMenuPopup();
    });
}

void TOpenPagesGroup::RenamePageClick()
{
    Kivo::Guarded(m_log, "TMainForm.RenamePageClick", [&] {
        TBrowserClass* page = m_list.GetActiveClass();
        if (!page)
            return;
        // The dialog does not block, so the page may close or change its place before OK. The
        // guarded pointer and the fresh index lookup below make sure the name goes to the same
        // view, or nowhere.
        QPointer<IWebView> view = page->WebBrowser();
        TNewNameForm::Ask(window(), page->Title, [this, view](const QString& name, bool keepName) {
            Kivo::Guarded(m_log, "TMainForm.RenamePageClick", [&] {
                const int index = view ? m_list.GetBrowserIndex(view) : -1;
                if (index < 0)
                    return;
                TBrowserClass* renamed = m_list.GetList(index);
                renamed->Title = name;
                renamed->KeepName = keepName;
                // The tree row comes from a separate index, not from the list index above.
                // topLevelItem gives nullptr for a row out of range, and then only the page itself
                // is renamed.
                if (QTreeWidgetItem* item = m_tree->topLevelItem(m_list.GetBrowserPageControlIndex(view)))
                    item->setText(0, name);
                renamed->SetTabName();
            });
        });
    });
}

void TOpenPagesGroup::ApplyPreview()
{
    // The side of the square icons in pixels: 32 with the preview, 16 without. Call this again
    // after each change of the setting, as the tree does not follow it by itself.
    const int size = m_settings.ShowPreviewInList ? 32 : 16;
    m_tree->setIconSize(QSize(size, size));
}

bool TOpenPagesGroup::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses of the tree are filtered. Tab and Backtab pass too, so the keyboard focus
    // can leave the tree; returning true ends the handling of the event.
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter activates the page (the tree's own activation); every other key
        // is swallowed, so that moving the selection never switches pages.
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Tab && key != Qt::Key_Backtab)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TOpenPagesGroup::ApplyTexts()
{
    // The constructor calls this while the menu is still empty, so the sub-menu may be absent. The
    // own entries exist by then and always get their captions.
    if (auto* refresh = m_menu->findChild<QMenu*>(QStringLiteral("RefreshPopupMenu")))
        refresh->setTitle(LangText(198));
    for (const TMenuEntry& entry : kOwnEntries)
        Entry(entry.Name)->setText(LangText(entry.TextNumber));
}

void TOpenPagesGroup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ApplyTexts();
    QWidget::changeEvent(event);
}
