#pragma once

// Paces the composing of a window while its first page is on the way to its
// first frame. The engine's view makes the whole window compose as one picture
// (every changed button, progress step or tab text redraws all of it), and
// each compose holds the main thread, on which the engine also commits the
// page. Until Stop() the window is composed at most once per interval: a
// compose asked for sooner waits for the rest of the interval and then takes
// every change made meanwhile at once. Nothing is dropped, only gathered.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

class TComposePacer : public QObject {
public:
    TComposePacer(QWidget* window, int intervalMs);
    ~TComposePacer() override;

    // Composes freely from now on; a compose that waits is asked for at once.
    void Stop();
    bool Active() const { return m_active; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AskForCompose();

    QPointer<QWidget> m_window;
    int m_intervalMs;
    QElapsedTimer m_clock;
    qint64 m_lastCompose = -1;
    bool m_active = true;
    bool m_waiting = false;
    QTimer m_timer;
};
