/*
 * Builds a column of buttons that mirror registered commands and shows it in the side panel
 * according to the full-screen state. Attach has to come first: until it has stored the panel,
 * FullScreenChanged does nothing.
 */
#include "browser/shell/FullScreenGroup.h"

#include "browser/shell/ActionRegistry.h"
#include "browser/shell/SidePanel.h"

#include <QAction>
#include <QToolButton>
#include <QVBoxLayout>

TFullScreenGroup::TFullScreenGroup(TActionRegistry& actions, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FullScreenButtons"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(1);
    for (const char* name : {"ToggleFullscreenAction", "ShowStatusBarInFullScreenAction", "ShowButtonsInFullScreenAction"}) {
        QAction* action = actions.Action(QString::fromLatin1(name));
        // The button takes text, tick and enabled state from its command.
        auto* button = new QToolButton(this);
        // The object name is derived from the command's: "ToggleFullscreenAction" gives
        // "ToggleFullscreenButton".
        button->setObjectName(QString::fromLatin1(name).replace(QStringLiteral("Action"), QStringLiteral("Button")));
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(button);
    }
}

void TFullScreenGroup::Attach(TSidePanel& panel)
{
    m_panel = &panel;
    panel.SetGroupBody(TSidePanel::FullScreenGroup, this);
    // The body must already be in its slot and m_panel set, because this call looks the group up
    // through the panel to hide and close it.
    FullScreenChanged(false);
}

void TFullScreenGroup::FullScreenChanged(bool on)
{
    if (!m_panel)
        return;
    TSidePanelGroup* group = m_panel->Group(TSidePanel::FullScreenGroup);
    group->SetAvailable(on);
    group->SetOpen(on);
}
