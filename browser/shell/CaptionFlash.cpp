/*
 * Shows a temporary window title and puts the page's title back later. TitleRestoreCountdown
 * carries the state: -1 means idle, 0 to 3 count the ticks of a running flash.
 */
#include "browser/shell/CaptionFlash.h"

#include <QWidget>

TCaptionFlash::TCaptionFlash(QWidget* window)
    : QObject(window)
    , m_window(window)
{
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
}

void TCaptionFlash::Tick()
{
    if (!IsRunning())
        return;
    // Ticks one to three see 0, 1 and 2 and leave; the fourth sees 3 and goes on.
    if (TitleRestoreCountdown++ < 3)
        return;
    if (m_window->windowTitle() == FlashCaption)
        m_window->setWindowTitle(SavedCaption);
    TitleRestoreCountdown = -1;
}
