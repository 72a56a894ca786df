#include "browser/shell/CaptionFlash.h"

#include <QWidget>

TCaptionFlash::TCaptionFlash(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    m_timer.setInterval(TickInterval);
    connect(&m_timer, &QTimer::timeout, this, &TCaptionFlash::Tick);
}

void TCaptionFlash::ShowWindowCaption(const QString& caption)
{
    if (IsRunning())
        SavedCaption = caption;
    else
        m_window->setWindowTitle(caption);
}

void TCaptionFlash::Flash(const QString& text, const QString& marker)
{
    if (!m_window->windowTitle().startsWith(marker))
        SavedCaption = m_window->windowTitle();
    m_window->setWindowTitle(text);
    FlashCaption = text;
    TitleRestoreCountdown = 0;
    // Runs freely while a flash lasts, like a one-second housekeeping clock.
    if (!m_timer.isActive())
        m_timer.start();
}

void TCaptionFlash::Tick()
{
    if (!IsRunning()) {
        m_timer.stop();
        return;
    }
    if (TitleRestoreCountdown++ < 3)
        return;
    if (m_window->windowTitle() == FlashCaption)
        m_window->setWindowTitle(SavedCaption);
    TitleRestoreCountdown = -1;
    m_timer.stop();
}
