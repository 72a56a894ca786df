/*
 * Draws a stylised turning globe from a single counter. While the timer runs, each tick advances
 * m_phase and asks for a repaint; paintEvent derives the whole picture from m_phase and keeps
 * nothing between calls. Stop puts the counter back to 0, so a resting globe looks the same each
 * time.
 */
#include "common/GlobeAnimation.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

TGlobeAnimation::TGlobeAnimation(QWidget* parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    m_timer.setInterval(120);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 24 steps of 120 ms make one turn of 2.88 seconds.
        m_phase = (m_phase + 1) % 24;
        update();
    });
}

void TGlobeAnimation::Start()
{
    // Starting an active timer again would restart its interval, so frequent calls could hold back
    // the next step.
    if (!m_timer.isActive())
        m_timer.start();
}

void TGlobeAnimation::Stop()
{
    m_timer.stop();
    m_phase = 0;
    update();
}

void TGlobeAnimation::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ball = QRectF(rect()).adjusted(3, 3, -3, -3);
    QRadialGradient sea(ball.center() - QPointF(4, 4), ball.width() / 1.4);
    sea.setColorAt(0, QColor(120, 180, 255));
    sea.setColorAt(1, QColor(20, 70, 170));
    painter.setBrush(sea);
    painter.setPen(QPen(QColor(10, 40, 110), 1));
    painter.drawEllipse(ball);

    QPainterPath clip;
    clip.addEllipse(ball);
    painter.setClipPath(clip);
    // Land masses move from left to right as the globe turns.
    const double shift = ball.width() * m_phase / 24.0;
    painter.setBrush(QColor(70, 160, 70));
    painter.setPen(Qt::NoPen);
    // Two copies one ball width apart close the gap: at phase 12 of a 22 pixel ball they start at
    // -11 and +11, so land leaving on the right comes in on the left.
    for (int copy = -1; copy <= 0; ++copy) {
        const double x = ball.left() + shift + copy * ball.width();
        painter.drawEllipse(QRectF(x + 2, ball.top() + 4, ball.width() * 0.35, ball.height() * 0.3));
        painter.drawEllipse(QRectF(x + ball.width() * 0.5, ball.top() + ball.height() * 0.45, ball.width() * 0.3,
                                   ball.height() * 0.4));
    }
    // Meridians and the equator.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 110), 1));
    for (int k = 0; k < 3; ++k) {
        // The three meridians are a third of a turn apart. At phase 0 their widths are 22, 11 and
        // 11 pixels; the cosine narrows and widens them as t runs from 0 to 1.
        const double t = std::fmod(m_phase / 24.0 + k / 3.0, 1.0);
        const double w = ball.width() * std::fabs(std::cos(t * M_PI));
        painter.drawEllipse(QRectF(ball.center().x() - w / 2, ball.top(), w, ball.height()));
    }
    painter.drawLine(QPointF(ball.left(), ball.center().y()), QPointF(ball.right(), ball.center().y()));
}
