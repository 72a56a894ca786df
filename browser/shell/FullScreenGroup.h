#pragma once

// The group "Vollbildmodus" of the side panel: buttons of the full-screen
// commands. It is there only while the window is in full screen, where menu
// and button bars may be gone, and opens with it.

#include <QWidget>

class TActionRegistry;
class TSidePanel;

class TFullScreenGroup : public QWidget {
    Q_OBJECT
public:
    TFullScreenGroup(TActionRegistry& actions, QWidget* parent = nullptr);

    // Fills the panel's slot; the group starts hidden (no full screen yet).
    void Attach(TSidePanel& panel);
    // The group follows the window's full-screen state.
    void FullScreenChanged(bool on);

private:
    TSidePanel* m_panel = nullptr;
};
