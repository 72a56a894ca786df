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

void TDataMenu::AddContainer(QMenu* menu, int fixedHeads)
{
    m_containers.append({menu, fixedHeads});
}

void TDataMenu::Clear()
{
    for (QAction* action : std::exchange(m_actions, {})) {
        for (const TContainer& container : std::as_const(m_containers)) {
            if (container.Menu)
                container.Menu->removeAction(action);
        }
        // The command may be the one whose trigger runs this rebuild.
        action->deleteLater();
    }
    // Entries after the fixed heads that are not ours (separators of earlier builds).
    for (const TContainer& container : std::as_const(m_containers)) {
        if (!container.Menu)
            continue;
        const QList<QAction*> entries = container.Menu->actions();
        for (qsizetype i = container.FixedHeads; i < entries.size(); ++i)
            container.Menu->removeAction(entries.at(i));
    }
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

void TDataMenu::Rebuild(const QList<TEntry>& entries)
{
    Clear();
    for (const TEntry& entry : entries) {
        auto* action = new QAction(this);
        QString caption = entry.Caption;
        action->setText(caption.replace(QLatin1Char('&'), QLatin1String("&&")));
        action->setToolTip(entry.Hint.isEmpty() ? entry.Caption : entry.Hint);
        action->setStatusTip(entry.Hint);
        action->setData(entry.Tag);
        action->setProperty(TActionRegistry::CategoryProperty, m_category);
        if (entry.Checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        connect(action, &QAction::triggered, this, [this, entry] {
            if (m_execute)
                m_execute(entry);
        });
        for (const TContainer& container : std::as_const(m_containers)) {
            if (container.Menu)
                container.Menu->addAction(action);
        }
        m_actions.append(action);
    }
}
