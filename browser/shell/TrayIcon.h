#pragma once

// The notification-area icon of the main window ("UseNotify") with its menu
// NotifyPopupMenu: "&Wiederherstellen" (the default entry), a separator and
// "Beenden". A click or double click on the icon asks to restore the window, a
// right click opens the menu at the cursor.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>

class QAction;
class QMenu;
class QWidget;

class TTrayIcon : public QObject {
    Q_OBJECT
public:
    // shutdown: the command "Beenden" of the window.
    TTrayIcon(const QIcon& icon, const QString& tip, QAction* shutdown, QObject* parent = nullptr);
    ~TTrayIcon() override;

    // Adds the icon to the notification area, or removes it.
    void SetShown(bool shown);
    bool IsShown() const { return m_shown; }
    // A notification area exists, so the window can live there while hidden.
    static bool IsAvailable();

    // The icon's activation (WM_IconCallback).
    void WM_IconCallback(QSystemTrayIcon::ActivationReason reason);
    // The menu entry "&Wiederherstellen".
    void RestoreAppNotifyClick();
    void ApplyTexts();

    QMenu* NotifyPopupMenu() const { return m_menu; }
    QAction* RestoreAction() const { return m_restore; }
    QSystemTrayIcon* Icon() const { return m_icon; }
    // For tests: where the menu opens instead of the cursor position.
    void SetCursorPosition(std::function<QPoint()> cursor) { m_cursor = std::move(cursor); }

Q_SIGNALS:
    void RestoreRequested();

private:
    QSystemTrayIcon* m_icon;
    QMenu* m_menu;
    QAction* m_restore;
    bool m_shown = false;
    std::function<QPoint()> m_cursor;
};
