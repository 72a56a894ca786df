/*
 * Paints a fixed picture from simple shapes and shows it in a dialog that cannot be resized. The
 * shapes are painted from back to front, so the order of the drawing calls decides what covers
 * what.
 */
#include "ftpclient/WaschbaerForm.h"
#include "ui_WaschbaerForm.h"

#include <QPainter>
#include <QPainterPath>

TWaschbaerForm::TWaschbaerForm(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TWaschbaerForm>())
{
    m_ui->setupUi(this);
    // The label gets its size before sizeHint() is read below, so the dialog is fixed around the
    // whole picture.
    m_ui->Picture->setFixedSize(400, 264);
    m_ui->Picture->setPixmap(Picture());
    setFixedSize(sizeHint());
}

TWaschbaerForm::~TWaschbaerForm() = default;

QPixmap TWaschbaerForm::Picture()
{
    QPixmap picture(400, 264);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 264);
    sky.setColorAt(0, QColor(140, 190, 240));
    sky.setColorAt(1, QColor(230, 240, 250));
    // A new pixmap has undefined content, so the gradient has to cover all of it before anything
    // else is drawn.
    p.fillRect(picture.rect(), sky);
    // A hill and the globe behind it.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 120, 200));
    p.drawEllipse(QPointF(300, 150), 70, 70);
    p.setBrush(QColor(80, 160, 80));
    p.drawEllipse(QPointF(275, 125), 28, 20);
    p.drawEllipse(QPointF(320, 170), 22, 30);
    p.setBrush(QColor(90, 150, 70));
    // Drawn after the globe to hide its foot: the globe reaches down to y = 220, the hill begins
    // at y = 190.
    p.drawEllipse(QRectF(-60, 190, 520, 160));
    // The raccoon: body, head, mask, ears, eyes, nose and a waving paw.
    const QColor fur(120, 120, 125);
    const QColor dark(40, 40, 45);
    p.setBrush(fur);
    p.drawEllipse(QPointF(150, 200), 55, 45);
    // Striped tail.
    for (int i = 0; i < 5; ++i) {
        // The rings run from (210, 215) to (266, 191), each over the one before; rings 1 and 3 are
        // dark.
        p.setBrush(i % 2 ? dark : fur);
        p.drawEllipse(QPointF(210 + i * 14, 215 - i * 6), 14, 11);
    }
    p.setBrush(fur);
    p.drawEllipse(QPointF(150, 125), 48, 40);
    p.drawPolygon(QPolygonF({QPointF(112, 105), QPointF(118, 70), QPointF(138, 95)}));
    p.drawPolygon(QPolygonF({QPointF(188, 105), QPointF(182, 70), QPointF(162, 95)}));
    p.setBrush(QColor(235, 235, 235));
    p.drawEllipse(QPointF(150, 140), 30, 20);
    p.setBrush(dark);
    QPainterPath mask;
    mask.addEllipse(QPointF(132, 122), 17, 11);
    mask.addEllipse(QPointF(168, 122), 17, 11);
    p.drawPath(mask);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(134, 121), 5, 5);
    p.drawEllipse(QPointF(166, 121), 5, 5);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(135, 121), 2.5, 2.5);
    p.drawEllipse(QPointF(167, 121), 2.5, 2.5);
    p.drawEllipse(QPointF(150, 140), 6, 4);
    p.setBrush(fur);
    p.save();
    // The origin moves to the lower end of the arm first, so the rotation swings the arm about
    // that point and tilts it to the left. restore() then puts the text back upright.
    p.translate(95, 160);
    p.rotate(-35);
    p.drawRoundedRect(QRectF(-10, -60, 20, 62), 10, 10);
    p.restore();
    // The shapes were drawn without a pen, but text is drawn with it.
    p.setPen(QColor(30, 30, 60));
    QFont font = p.font();
    font.setPointSize(16);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(10, 10, 380, 40), Qt::AlignLeft, QStringLiteral("Hallo!"));
    return picture;
}
