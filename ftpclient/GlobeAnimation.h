#pragma once

// The small turning globe in the tool bar of the FTP client window; it turns
// while an action runs.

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
