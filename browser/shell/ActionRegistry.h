#pragma once

// The commands of the main window as QActions; objectName is the action's name,
// the caption comes from the language pack and the hint repeats the caption. Actions of a category carry it as a property.

#include <QAction>
#include <QHash>
#include <QString>

#include <cstddef>
#include <utility>

class QObject;
struct TCommandData;

// One command and the handler of a receiver that carries it out.
template <class TReceiver>
struct TActionBinding {
    const char* Name;
    void (TReceiver::*Handler)();
};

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
    // Commands without a counterpart and pending ones: disabled (after binding).
    void ApplyKinds();
    // The one enabling pass over the page-bound commands.
    void ApplyPageStates(bool pageActive, int pageCount);
    // False for a command that is pending, has no counterpart or only holds a menu.
    static bool IsCarriedOut(const QString& name);
    // The text numbers of every command's caption.
    static QList<int> TextNumbers();

    // Connects each named action's trigger to its handler on the receiver.
    template <class TReceiver, std::size_t N>
    void Bind(TReceiver* receiver, const TActionBinding<TReceiver> (&bindings)[N]) const
    {
        for (const TActionBinding<TReceiver>& binding : bindings)
            QObject::connect(Action(QString::fromLatin1(binding.Name)), &QAction::triggered, receiver,
                             binding.Handler);
    }

private:
    QHash<QString, QAction*> m_actions;
    // Every command with its data, in the order of the command set.
    QList<std::pair<QAction*, const TCommandData*>> m_ordered;
};
