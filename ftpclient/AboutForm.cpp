/*
 * Builds the program's about box: a painted icon and name, three links, the version and a running
 * time that is refreshed every second. The constructor wires the links, pictures and timer;
 * showing the box fills in the texts and starts the timer. Links go out through the desktop
 * service and the picture box through the dialog service, and without the service in question such
 * a click has no effect.
 */
#include "ftpclient/AboutForm.h"
#include "ui_AboutForm.h"

#include "Version.h"
#include "ftpclient/WaschbaerForm.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>

namespace {

// Our own project pages; the maker's sites.
const char* const Links[] = {"https://larkwood.example.org/kivo/", "https://larkwood.example.org/kivo/ftp/",
                             "https://larkwood.example.org/"};
// Paired with Links by index; the constructor's loop relies on three entries in both.
const char* const LinkTexts[] = {"Kivo - Startseite", "Kivo-FTP", "Larkwood"};

QPixmap ProgramName()
{
    QPixmap name(220, 50);
    name.fill(Qt::white);
    QPainter p(&name);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font = p.font();
    font.setPointSize(22);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    // The black text lies one pixel up and left of the white one drawn next, so only its edge
    // stays visible on the white ground.
    p.drawText(QRect(2, 2, 218, 48), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Kivo-FTP"));
    p.setPen(Qt::white);
    p.drawText(QRect(3, 3, 218, 48), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Kivo-FTP"));
    return name;
}

QPixmap ProgramIcon()
{
    QPixmap icon(64, 64);
    icon.fill(Qt::white);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 100, 200));
    p.setPen(QPen(QColor(20, 50, 120), 2));
    p.drawEllipse(QRectF(6, 6, 52, 52));
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(QPointF(20, 32), QPointF(44, 32));
    p.drawLine(QPointF(36, 24), QPointF(44, 32));
    p.drawLine(QPointF(36, 40), QPointF(44, 32));
    return icon;
}

}  // namespace

TAboutForm::TAboutForm(QElapsedTimer createTick, std::shared_ptr<IFTPDialogService> dialogs,
                       std::shared_ptr<IDesktopServices> desktop, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TAboutForm>())
    , m_createTick(createTick)
    , m_dialogs(std::move(dialogs))
    , m_desktop(std::move(desktop))
{
    m_ui->setupUi(this);
    // The pixmaps are filled with white, so the panel behind them must be white too or their
    // rectangles would show.
    QPalette white = m_ui->HeaderPanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_ui->HeaderPanel->setPalette(white);
    m_ui->KivoImage->setPixmap(ProgramIcon());
    m_ui->ProgramNameLabel->setPixmap(ProgramName());
    QLabel* const links[] = {m_ui->Link1Label, m_ui->Link2Label, m_ui->Link3Label};
    for (int i = 0; i < 3; ++i) {
        links[i]->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                              .arg(QString::fromLatin1(Links[i]).toHtmlEscaped(), QString::fromUtf8(LinkTexts[i])));
        // The label must not open the address itself; it then emits linkActivated, and the handler
        // below passes the link to the desktop service.
        links[i]->setOpenExternalLinks(false);
        connect(links[i], &QLabel::linkActivated, this, [this](const QString& link) {
            if (m_desktop)
                m_desktop->OpenUrl(QUrl(link));
        });
    }
    // The two picture labels report no clicks of their own here, so eventFilter watches their
    // mouse events.
    m_ui->KivoImage->installEventFilter(this);
    m_ui->ProgramNameLabel->installEventFilter(this);
    m_runtimeTimer.setInterval(1000);
    connect(&m_runtimeTimer, &QTimer::timeout, this, &TAboutForm::RuntimeTimerTimer);
    connect(m_ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutForm::~TAboutForm() = default;

QString TAboutForm::Version()
{
    return QStringLiteral(KIVO_VERSION_STRING);
}

QString TAboutForm::RuntimeText(qint64 elapsedMs)
{
    // Leading units of zero are left out, and so are zeros in between; seconds are always shown.
    // 90061000 ms gives "1 Tage -- 1 Std -- 1 Min -- 1 Sek", while 3605000 ms gives "1 Std -- 5
    // Sek".
    const qint64 days = elapsedMs / 86400000;
    const qint64 t = elapsedMs % 86400000;
    QString text = QStringLiteral("Kivo-FTP läuft seit ");
    if (days > 0)
        text += QString::number(days) + QStringLiteral(" Tage -- ");
    if (t / 3600000 > 0)
        text += QString::number(t / 3600000) + QStringLiteral(" Std -- ");
    if (t % 3600000 / 60000 > 0)
        text += QString::number(t % 3600000 / 60000) + QStringLiteral(" Min -- ");
    return text + QString::number(t % 60000 / 1000) + QStringLiteral(" Sek");
}

void TAboutForm::RuntimeTimerTimer()
{
    // An elapsed timer that was never started has no usable reading, so the text then shows 0
    // seconds.
    m_ui->RuntimeText->setText(RuntimeText(m_createTick.isValid() ? m_createTick.elapsed() : 0));
}

void TAboutForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // Called once directly, because the timer's first tick comes only after a second and the label
    // would lack its text until then.
    RuntimeTimerTimer();
    m_runtimeTimer.start();
    m_ui->OKButton->setFocus();
    m_ui->VersionLabel->setText(QStringLiteral("Version ") + Version());
}

void TAboutForm::mousePressEvent(QMouseEvent* event)
{
    // The body of the box drags it, as its title bar would.
    if (event->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_ui->KivoImage || watched == m_ui->ProgramNameLabel) && event->type() == QEvent::MouseButtonRelease) {
        OpenPicture();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutForm::OpenPicture()
{
    if (!m_dialogs)
        return;
    // The lambda captures nothing: a coroutine copies its parameters into its frame, whereas
    // captures would die with the temporary lambda at the first suspension. The QPointer tells
    // afterwards whether this form still exists.
    [](QPointer<TAboutForm> self, std::shared_ptr<IFTPDialogService> dialogs) -> QCoro::Task<void> {
        auto picture = std::make_unique<TWaschbaerForm>(self);
        co_await dialogs->Run(picture.get());
        // If the form was destroyed during the wait, Qt has already deleted the picture box as its
        // child; giving up ownership avoids a second delete. Otherwise the unique_ptr deletes it
        // here.
        if (!self)
            (void)picture.release();  // went with its parent
    }(QPointer<TAboutForm>(this), m_dialogs);
}
