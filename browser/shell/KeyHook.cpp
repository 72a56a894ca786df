/*
 * Catches keyboard events for the whole application and turns those meant for the main window into
 * commands. eventFilter picks out the events of that window's widgets, and Handler maps a key to a
 * callable without running it. Qt sends a ShortcutOverride ahead of the KeyPress, so the first is
 * merely claimed and the second runs the command; Handler is asked both times.
 */
#include "browser/shell/KeyHook.h"

#include "browser/shell/ActionRegistry.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

TKeyHook::TKeyHook(TParts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    qApp->installEventFilter(this);
}

TKeyHook::~TKeyHook()
{
    qApp->removeEventFilter(this);
}

std::function<void()> TKeyHook::Handler(const QKeyEvent& key) const
{
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    // The keypad flag is dropped for comparing shortcuts, while modifiers keeps it to recognise
    // the keypad's zoom keys.
    const Qt::KeyboardModifiers plain = modifiers & ~Qt::KeypadModifier;
    const int code = key.key();
    // An empty Duplicate gives an empty handler, and the key goes on to its widget.
    if (plain == Qt::ControlModifier && code == Qt::Key_N)
        return m_parts.Duplicate;
    if (code == Qt::Key_Tab && plain == Qt::ControlModifier)
        return [this] { m_parts.ChangePage(true); };
    // With Shift held Qt usually reports Key_Backtab instead of Key_Tab, so both are taken.
    if ((code == Qt::Key_Backtab || code == Qt::Key_Tab) && plain == (Qt::ControlModifier | Qt::ShiftModifier))
        return [this] { m_parts.ChangePage(false); };
    if ((modifiers & Qt::KeypadModifier) && m_parts.UseNumToZoom && m_parts.UseNumToZoom()) {
        const char* zoom = code == Qt::Key_Plus       ? "ZoomPlus10Action"
                           : code == Qt::Key_Minus    ? "ZoomMinus10Action"
                           : code == Qt::Key_Asterisk ? "Set100ZoomAction"
                                                      : nullptr;
        if (zoom) {
            QAction* action = m_parts.Actions->Action(QString::fromLatin1(zoom));
            return [action] { action->trigger(); };
        }
    }
    if (code == 0 || code == Qt::Key_unknown || code == Qt::Key_Control || code == Qt::Key_Shift
        || code == Qt::Key_Alt || code == Qt::Key_Meta)
        return {};
    const QKeySequence pressed(QKeyCombination(plain, Qt::Key(code)));
    for (QAction* action : m_parts.Actions->All()) {
        // The first enabled match in the registry's order wins.
        if (action->isEnabled() && !action->shortcut().isEmpty() && action->shortcut() == pressed)
            return [action] { action->trigger(); };
    }
    return {};
}

bool TKeyHook::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Key events also reach objects that are no widgets, and dialogs are windows of their own;
    // both pass untouched.
    if (!widget || !m_parts.Window || widget->window() != m_parts.Window)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const std::function<void()> handler = Handler(*key);
    if (!handler)
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Taken here: the key comes back as a key press, which runs it once.
        event->accept();
        return true;
    }
    handler();
    return true;
}
