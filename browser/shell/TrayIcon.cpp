/*
 * Puts an icon in the notification area and turns its activation into a restore request or a popup
 * menu. Clicks on the icon and the menu's default entry end in the same signal, RestoreRequested;
 * acting on it is left to the receiver.
 */
#include "browser/shell/TrayIcon.h"

#include "browser/settings/LanguagePack.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

TTrayIcon::TTrayIcon(const QIcon& icon, const QString& tip, QAction* shutdown, QObject* parent)
    : QObject(parent)
    , m_icon(new QSystemTrayIcon(icon, this))
    , m_menu(new QMenu)
    , m_restore(new QAction(this))
    , m_cursor([] { return QCursor::pos(); })
{
    m_icon->setObjectName(QStringLiteral("TrayIcon"));
    m_icon->setToolTip(tip);
    m_menu->setObjectName(QStringLiteral("NotifyPopupMenu"));
    m_restore->setObjectName(QStringLiteral("Wiederherstellen1"));
    m_menu->addAction(m_restore);
    m_menu->setDefaultAction(m_restore);
    m_menu->addSeparator();
    if (shutdown)
        m_menu->addAction(shutdown);
    ApplyTexts();
    connect(m_restore, &QAction::triggered, this, &TTrayIcon::RestoreAppNotifyClick);
    connect(m_icon, &QSystemTrayIcon::activated, this, &TTrayIcon::WM_IconCallback);
}

TTrayIcon::~TTrayIcon()
{
    m_icon->hide();
    // A QMenu takes only a QWidget as parent, so the menu has none and is deleted here; the icon
    // and the restore entry are children of this object.
    delete m_menu;
}

bool TTrayIcon::IsAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::SetShown(bool shown)
{
    m_shown = shown;
    m_icon->setVisible(shown);
}

void TTrayIcon::ApplyTexts()
{
    m_restore->setText(LangText(821));
}

void TTrayIcon::WM_IconCallback(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    // A double click can arrive as Trigger followed by DoubleClick, so a receiver must tolerate a
    // repeated request.
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::DoubleClick:
        Q_EMIT RestoreRequested();
        break;
    case QSystemTrayIcon::Context:
        m_menu->popup(m_cursor());
        break;
    default:
        break;
    }
}

void TTrayIcon::RestoreAppNotifyClick()
{
    Q_EMIT RestoreRequested();
}
