#pragma once

// The commands of the main window as QActions; objectName is the action's name,
// the caption comes from the language pack (or is fixed where no number exists)
// and the hint repeats the caption. Actions of a category carry it as a property.

#include <QHash>
#include <QString>

class QAction;
class QObject;

class TActionRegistry {
public:
    // The dynamic property that holds an action's category ("Seitenblocker").
    static constexpr const char* CategoryProperty = "Category";

    explicit TActionRegistry(QObject* owner);

    // The action of that name; throws std::out_of_range for an unknown name.
    QAction* Action(const QString& name) const;
    QList<QAction*> All() const { return m_actions.values(); }
    // Captions and hints again from the language pack.
    void ApplyTexts();

private:
    QHash<QString, QAction*> m_actions;
};
