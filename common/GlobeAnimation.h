#pragma once

// The small turning globe in the tool bars of both programs: it turns while an
// action runs (FTP client) or while a page loads (browser). It steps a few
// times a second and paints its whole square itself: a step redraws the window
// the globe sits in, which with an engine view means composing all of it.

#include <QTimer>
#include <QWidget>

class TGlobeAnimation : public QWidget {
    Q_OBJECT
public:
    explicit TGlobeAnimation(QWidget* parent = nullptr);

    void Start();
    void Stop();
    bool Running() const { return m_timer.isActive(); }
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_phase = 0;
};
