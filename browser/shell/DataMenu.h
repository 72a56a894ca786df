#pragma once

// One list of commands made at run time from data (open pages, last pages,
// drives, translations, back history, logins, groups) and the menus that show
// it. A rebuild reuses the commands it has, changing only what differs, and
// removes the ones left over from the menus before letting them go later, so
// that a rebuild started by one of its own entries is safe.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class QAction;
class QMenu;

class TDataMenu : public QObject {
    Q_OBJECT
public:
    struct TEntry {
        QString Caption;
        QString Hint;
        QVariant Data;
        int Tag = 0;
        bool Checked = false;
    };
    using TExecute = std::function<void(const TEntry& entry)>;

    TDataMenu(QString category, TExecute execute, QObject* parent = nullptr);
    ~TDataMenu() override;

    // Shows the list in menu after its first fixedHeads entries, which a rebuild keeps.
    void AddContainer(QMenu* menu, int fixedHeads = 0);
    // The commands of the entries, in order; the previous ones go first.
    void Rebuild(const QList<TEntry>& entries);
    // Removes the commands (Delete...Actions).
    void Clear();
    // Clears and forgets the menus: later rebuilds only keep the list (CleanActions).
    void Forget();
    QList<QAction*> Actions() const { return m_actions; }

private:
    QString m_category;
    TExecute m_execute;
    struct TContainer {
        QPointer<QMenu> Menu;
        int FixedHeads = 0;
    };
    // The menus show the fixed heads and then exactly the list, in order.
    bool ContainersInOrder() const;
    void Reinsert();
    // Takes every entry after the container's fixed heads out of its menu;
    // false for a container whose menu is gone.
    static bool RemoveAfterHeads(const TContainer& container);
    QAction* MakeAction(int index);

    QList<TContainer> m_containers;
    QList<QAction*> m_actions;
    QList<TEntry> m_entries;  // what each command stands for, by position
};
