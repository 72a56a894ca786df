/*
 * Creates one QAction per entry of the command set and keeps it both by name, for lookup, and in
 * command order, for the passes over all actions. The constructor sets the start state and the
 * texts. ApplyKinds and ApplyPageStates then change disjoint kinds of commands, so neither undoes
 * the other.
 */
#include "browser/shell/ActionRegistry.h"

#include "browser/settings/LanguagePack.h"
#include "browser/shell/CommandSet.h"

#include <QAction>
#include <QKeySequence>

#include <stdexcept>

TActionRegistry::TActionRegistry(QObject* owner)
{
    // Category, shortcut, tag and start state of every command from the command set.
    for (const TCommandData& data : CommandSet::All()) {
        const QString name = QString::fromLatin1(data.Name);
        auto* action = new QAction(owner);
        action->setObjectName(name);
        action->setCheckable(data.Flags & TCommandFlag::Checkable);
        if (data.Shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(data.Shortcut)));
        // Category is dereferenced without a null check, so a command without one must hold an
        // empty string, whereas Shortcut may be null.
        if (*data.Category)
            action->setProperty(CategoryProperty, QString::fromUtf8(data.Category));
        action->setData(data.Tag);
        action->setEnabled(!(data.Flags & TCommandFlag::DisabledAtStart));
        action->setVisible(!(data.Flags & TCommandFlag::HiddenAtStart));
        m_actions.insert(name, action);
        // Stores the address of the command's entry, so the entries must stay in place while the
        // registry is in use.
        m_ordered.append({action, &data});
    }
    ApplyTexts();
}

void TActionRegistry::ApplyKinds()
{
    for (const auto& [action, data] : std::as_const(m_ordered)) {
        if (data->Kind != TCommandKind::NoEquivalent && data->Kind != TCommandKind::Pending)
            continue;
        action->setEnabled(false);
        // A command without a counterpart stays visible, so that its hint can say why.
        if (data->Kind == TCommandKind::NoEquivalent)
            action->setVisible(true);
    }
}

// A name that the command set does not know also gives true.
bool TActionRegistry::IsCarriedOut(const QString& name)
{
    const TCommandData* data = CommandSet::Find(name);
    return !data || data->Kind == TCommandKind::Handler;
}

void TActionRegistry::ApplyPageStates(bool pageActive, int pageCount)
{
    for (const auto& [action, data] : std::as_const(m_ordered)) {
        if (data->Kind != TCommandKind::Handler)
            continue;
        // ActivePage takes precedence when both flags are set; with neither, the state stays as it
        // was. For TwoPages, one page disables the action and two enable it.
        if (data->Flags & TCommandFlag::ActivePage)
            action->setEnabled(pageActive);
        else if (data->Flags & TCommandFlag::TwoPages)
            action->setEnabled(pageCount > 1);
    }
}

// A negative TextNumber is left out; numbers shared by several commands appear repeatedly.
QList<int> TActionRegistry::TextNumbers()
{
    QList<int> numbers;
    for (const TCommandData& data : CommandSet::All()) {
        if (data.TextNumber >= 0)
            numbers.append(data.TextNumber);
    }
    return numbers;
}

QAction* TActionRegistry::Action(const QString& name) const
{
    QAction* action = m_actions.value(name);
    // value() gives null for an unknown name; throwing here means callers never receive null.
    if (!action)
        throw std::out_of_range("unknown action " + name.toStdString());
    return action;
}

// Builds each text anew from the caption, so repeated calls do not pile up the suffix.
void TActionRegistry::ApplyTexts()
{
    const QString noEquivalent = LangText(344);
    for (const auto& [action, data] : std::as_const(m_ordered)) {
        const QString caption = CommandSet::Caption(*data);
        action->setText(caption);
        action->setToolTip(data->Kind == TCommandKind::NoEquivalent ? caption + QStringLiteral(" - ") + noEquivalent
                                                                    : caption);
    }
}
