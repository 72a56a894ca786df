#pragma once

// The keyboard of the main window: every key press aimed at a widget inside it
// (the page's own widget too) passes here first, in this order: Ctrl+N
// duplicates the active page, Ctrl+(Shift+)Tab flips pages, the keypad's
// "+", "-" and "*" zoom (with "UseNumToZoom"), the shortcut of an enabled
// command runs it; anything else goes on to its widget.

#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QWidget;
class TActionRegistry;

class TKeyHook : public QObject {
    Q_OBJECT
public:
    struct TParts {
        QWidget* Window = nullptr;
        TActionRegistry* Actions = nullptr;
        std::function<bool()> UseNumToZoom;
        std::function<void()> Duplicate;
        std::function<void(bool forward)> ChangePage;
    };

    // Installs itself as an event filter of the application.
    explicit TKeyHook(TParts parts, QObject* parent = nullptr);
    ~TKeyHook() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the key does, or nothing: run reports whether it was taken.
    std::function<void()> Handler(const QKeyEvent& key) const;

    TParts m_parts;
};
