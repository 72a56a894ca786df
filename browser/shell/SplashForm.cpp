/*
 * Builds a frameless splash window that cuts itself to shape, centres itself and starts its own
 * closing timer in the constructor; painting uses the same 6-pixel inset as the mask, so the two
 * must change together.
 */
#include "browser/shell/SplashForm.h"

#include "browser/settings/LanguagePack.h"
#include "Version.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QTimer>

namespace {

QRegion RoundedRegion(const QRect& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, 8, 8);
    return QRegion(path.toFillPolygon().toPolygon());
}

}  // namespace

TSplashForm::TSplashForm()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SplashForm"));
    // Closing also deletes the window, so it has to be created with new, and a plain pointer to it
    // dangles after the timer has fired.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(436, 295);
    // Outer ring, a 3-pixel gap, then the picture.
    const QRect all = rect();
    // The smaller shape lies inside the larger, so the exclusive-or leaves just the 3-pixel band
    // between 436 x 295 and 430 x 289.
    const QRegion ring = RoundedRegion(all).xored(RoundedRegion(all.adjusted(3, 3, -3, -3)));
    setMask(ring.united(RoundedRegion(all.adjusted(6, 6, -6, -6))));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QTimer::singleShot(ShowMilliseconds, this, &QWidget::close);
}

void TSplashForm::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x1d, 0x4e, 0x89));
    painter.fillRect(rect().adjusted(6, 6, -6, -6), Qt::white);
    painter.setPen(QColor(0x1d, 0x4e, 0x89));
    QFont font = painter.font();
    font.setPointSize(28);
    font.setBold(true);
    painter.setFont(font);
    // Taking 40 pixels off the bottom lifts the centred text by 20.
    painter.drawText(rect().adjusted(0, 0, 0, -40), Qt::AlignCenter, QStringLiteral("Kivo-Browser"));
    font.setPointSize(10);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(rect().adjusted(0, 80, 0, 0), Qt::AlignCenter,
                     LangText(342) + QStringLiteral(KIVO_VERSION_STRING));
}
