/*
 * Keeps one set of QActions in step with a list of entries and shows those same action objects in
 * every attached menu. Rebuild drops surplus actions, updates the kept ones in place, appends new
 * ones and falls back on Reinsert when ContainersInOrder finds a menu that differs. An action
 * knows nothing but its position and looks its entry up when triggered, so m_actions and m_entries
 * must stay parallel. Clear empties the list but keeps the menus for the next Rebuild, while
 * Forget gives them up too.
 */
#include "browser/shell/DataMenu.h"

#include "browser/shell/ActionRegistry.h"

#include <QAction>
#include <QMenu>

#include <utility>

TDataMenu::TDataMenu(QString category, TExecute execute, QObject* parent)
    : QObject(parent)
    , m_category(std::move(category))
    , m_execute(std::move(execute))
{
}

TDataMenu::~TDataMenu() = default;

// Records the menu without filling it: commands that exist already reach it with the next Rebuild,
// whose order check finds it short and calls Reinsert.
void TDataMenu::AddContainer(QMenu* menu, int fixedHeads)
{
    m_containers.append({menu, fixedHeads});
}

void TDataMenu::Clear()
{
    m_entries.clear();
    // The member list is empty before the first action goes, and with m_entries cleared too, a
    // late trigger fails the index test in MakeAction.
    for (QAction* action : std::exchange(m_actions, {})) {
        for (const TContainer& container : std::as_const(m_containers)) {
            if (container.Menu)
                container.Menu->removeAction(action);
        }
        // The command may be the one whose trigger runs this rebuild.
        action->deleteLater();
    }
    // Entries after the fixed heads that are not ours (separators of earlier builds).
    for (const TContainer& container : std::as_const(m_containers))
        RemoveAfterHeads(container);
}

void TDataMenu::Forget()
{
    Clear();
    for (const TContainer& container : std::as_const(m_containers)) {
        if (container.Menu)
            container.Menu->clear();
    }
    m_containers.clear();
}

QAction* TDataMenu::MakeAction(int index)
{
    auto* action = new QAction(this);
    action->setProperty(TActionRegistry::CategoryProperty, m_category);
    // The entry is read when the command runs: a rebuild may have changed it.
    connect(action, &QAction::triggered, this, [this, index] {
        if (m_execute && index < m_entries.size()) {
            // A copy, since m_execute may start a Rebuild that replaces m_entries while the entry
            // is still in use.
            const TEntry entry = m_entries.at(index);
            m_execute(entry);
        }
    });
    return action;
}

bool TDataMenu::ContainersInOrder() const
{
    for (const TContainer& container : m_containers) {
        if (!container.Menu)
            continue;
        const QList<QAction*> entries = container.Menu->actions();
        // With 2 fixed heads and 3 commands a menu must hold 5 entries, the commands at places 2
        // to 4.
        if (entries.size() != container.FixedHeads + m_actions.size())
            return false;
        for (qsizetype i = 0; i < m_actions.size(); ++i) {
            if (entries.at(container.FixedHeads + i) != m_actions.at(i))
                return false;
        }
    }
    return true;
}

void TDataMenu::Reinsert()
{
    for (const TContainer& container : std::as_const(m_containers)) {
        if (RemoveAfterHeads(container))
            container.Menu->addActions(m_actions);
    }
}

bool TDataMenu::RemoveAfterHeads(const TContainer& container)
{
    if (!container.Menu)
        return false;
    const QList<QAction*> entries = container.Menu->actions();
    for (qsizetype i = container.FixedHeads; i < entries.size(); ++i)
        container.Menu->removeAction(entries.at(i));
    return true;
}

void TDataMenu::Rebuild(const QList<TEntry>& entries)
{
    // Commands beyond the new list leave the menus first and go later.
    while (m_actions.size() > entries.size()) {
        QAction* action = m_actions.takeLast();
        for (const TContainer& container : std::as_const(m_containers)) {
            if (container.Menu)
                container.Menu->removeAction(action);
        }
        action->deleteLater();
    }
    m_entries = entries;
    const qsizetype kept = m_actions.size();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const TEntry& entry = entries.at(i);
        if (i >= kept)
            m_actions.append(MakeAction(int(i)));
        QAction* action = m_actions.at(i);
        QString caption = entry.Caption;
        caption.replace(QLatin1Char('&'), QLatin1String("&&"));
        if (action->text() != caption)
            action->setText(caption);
        const QString& tip = entry.Hint.isEmpty() ? entry.Caption : entry.Hint;
        if (action->toolTip() != tip)
            action->setToolTip(tip);
        if (action->statusTip() != entry.Hint)
            action->setStatusTip(entry.Hint);
        // An action without data also reads as 0, so the validity test is what gives a new command
        // its Tag 0.
        if (action->data().toInt() != entry.Tag || !action->data().isValid())
            action->setData(entry.Tag);
        if (action->isCheckable() != entry.Checked)
            action->setCheckable(entry.Checked);
        // A click toggles a checkable action by itself; comparing with its own state brings the
        // mark back.
        if (action->isChecked() != entry.Checked)
            action->setChecked(entry.Checked);
    }
    // New commands at the end are appended to every menu that shows the rest.
    if (kept < m_actions.size()) {
        const QList<QAction*> added = m_actions.mid(kept);
        for (const TContainer& container : std::as_const(m_containers)) {
            // With 2 heads and 3 kept commands, only a menu of 5 entries is extended here; others
            // wait for Reinsert.
            if (container.Menu && container.Menu->actions().size() == container.FixedHeads + kept)
                container.Menu->addActions(added);
        }
    }
    if (!ContainersInOrder())
        Reinsert();
}
