/*
 * Filters the window's UpdateRequest events so that they pass at most once per interval. A request
 * that comes too soon is swallowed and noted in m_waiting; the timer, or Stop, then posts a new
 * one in its place.
 */
#include "browser/shell/ComposePacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <utility>

TComposePacer::TComposePacer(QWidget* window, int intervalMs)
    : QObject(window)
    , m_window(window)
    , m_intervalMs(intervalMs)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TComposePacer::AskForCompose);
    window->installEventFilter(this);
}

TComposePacer::~TComposePacer()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void TComposePacer::Stop()
{
    if (!m_active)
        return;
    m_active = false;
    m_timer.stop();
    if (m_window)
        m_window->removeEventFilter(this);
    AskForCompose();
}

bool TComposePacer::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_active || watched != m_window || event->type() != QEvent::UpdateRequest)
        return false;
    const qint64 now = m_clock.elapsed();
    if (m_lastCompose >= 0 && now - m_lastCompose < m_intervalMs) {
        // The window's repaint manager still counts its request as under way
        // and asks for no other; the one asked for later takes all changes.
        m_waiting = true;
        // With an interval of 100 ms and the last compose 30 ms ago, the timer runs 70 ms. Further
        // requests meanwhile do not restart it, so a steady stream cannot push the compose back.
        if (!m_timer.isActive())
            m_timer.start(static_cast<int>(m_intervalMs - (now - m_lastCompose)));
        return true;
    }
    m_lastCompose = now;
    m_waiting = false;
    return false;
}

void TComposePacer::AskForCompose()
{
    // Clearing the flag here keeps a late timer from posting again when a compose has already
    // passed.
    if (!std::exchange(m_waiting, false) || !m_window)
        return;
    QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}
