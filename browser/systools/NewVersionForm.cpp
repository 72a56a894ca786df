/*
 * Checks a version file on a server and offers a download when it names a newer version. The first
 * show event starts a timer, which leads to GetInfo; its fetch ends in either ShowResult or
 * ShowFailure, and both set m_done and emit Finished. The status is remembered as a text number
 * with its argument, so changeEvent can word it in a new language. Ask is the usual entry and ties
 * the accepted dialog to the caller's download function.
 */
#include "browser/systools/NewVersionForm.h"

#include "ui_NewVersionForm.h"

#include "browser/settings/LanguagePack.h"
#include "browser/systools/SmallDownload.h"
#include "common/SettingFiles.h"

#include <QNetworkAccessManager>
#include <QStyle>

namespace {
// The version file is a few lines; anything larger is no version file.
constexpr qint64 kMaxUpdateFileBytes = 64 * 1024;
}  // namespace

// Nothing is fetched yet. The dialog service is held by reference and has to outlive the dialog.
TNewVersionForm::TNewVersionForm(const QUrl& updateFile, const QString& ownVersion, IDialogService& dialogs,
                                 QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TNewVersionForm>())
    , m_updateFile(updateFile)
    , m_ownVersion(ownVersion)
    , m_dialogs(dialogs)
{
    ui->setupUi(this);
    ui->Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    // An address without a host, such as that of a local file, is shown whole.
    m_statusArgument = updateFile.host().isEmpty() ? updateFile.toString() : updateFile.host();
    ui->StatusLabel->setText(LanguagePack().Format(m_statusText, {m_statusArgument}));
    Timer.setSingleShot(true);
    Timer.setInterval(StartDelayMs);
    connect(&Timer, &QTimer::timeout, this, &TNewVersionForm::TimerTimer);
    // The buttons just close the dialog with a result; the download itself hangs on the accepted
    // signal connected in Ask.
    connect(ui->DownloadBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where the Ui class is complete; the unique_ptr could not delete it from the
// header.
TNewVersionForm::~TNewVersionForm() = default;

QString TNewVersionForm::StatusText() const
{
    return ui->StatusLabel->text();
}

bool TNewVersionForm::IsDownloadEnabled() const
{
    return ui->DownloadBtn->isEnabled();
}

// The raw text is handed out even when it is no version, so that the caller can quote it in the
// error.
std::optional<QVersionNumber> TNewVersionForm::ReadVersion(const QByteArray& updateIni, QString* text)
{
    TSettingFile file{QString()};
    file.LoadFromData(updateIni);
    const QString value = file.GetString(QStringLiteral("Version"), QStringLiteral("Version"), QString()).trimmed();
    if (text)
        *text = value;
    qsizetype suffix = 0;
    const QVersionNumber version = QVersionNumber::fromString(value, &suffix);
    // The whole value has to be a version: "2.1" is read to its end at 3, but "2.1beta" stops at 3
    // of 7 characters and is refused. A missing entry gives a null version.
    if (version.isNull() || suffix != value.size())
        return std::nullopt;
    return version;
}

// Scheme, host and port of the version file stay; its path, query and fragment are dropped before
// the fixed page is put in.
QUrl TNewVersionForm::DownloadPage(const QUrl& updateFile)
{
    QUrl page = updateFile.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    page.setPath(QStringLiteral("/freeware/KivoBrowser/index.php"));
    return page;
}

// Returns at once, as open() does not wait for an answer. The returned pointer is good until the
// dialog closes.
TNewVersionForm* TNewVersionForm::Ask(QWidget* parent, const QUrl& updateFile, const QString& ownVersion,
                                      IDialogService& dialogs, std::function<void()> download)
{
    auto* form = new TNewVersionForm(updateFile, ownVersion, dialogs, parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    connect(form, &QDialog::accepted, form, [download = std::move(download)] {
        if (download)
            download();
    });
    form->open();
    return form;
}

void TNewVersionForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FormShow: the dialog is painted first, the check follows.
    if (!std::exchange(m_started, true))
        Timer.start();
}

void TNewVersionForm::TimerTimer()
{
    Timer.stop();
    GetInfo();
}

void TNewVersionForm::GetInfo()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    FetchSmallFile(*m_network, m_updateFile, kMaxUpdateFileBytes, m_timeoutMs, this,
                   [this](const TDownloadResult& download) {
                       if (!download.Ok) {
                           ShowFailure(LangText(637) + QLatin1Char('\r') + LangText(638));
                           return;
                       }
                       QString text;
                       const std::optional<QVersionNumber> offered = ReadVersion(download.Data, &text);
                       // Compared part by part as numbers, so 1.10 is newer than 1.9. An equal or
                       // older version gives no offer.
                       const QVersionNumber own = QVersionNumber::fromString(m_ownVersion);
                       if (!offered) {
                           // Unreadable is a failure, never an offer.
                           ShowFailure(LanguagePack().Format(639, {text}));
                           return;
                       }
                       if (QVersionNumber::compare(*offered, own) > 0) {
                           // Kept for changeEvent, which needs the number and the version to build
                           // the sentence again.
                           m_statusText = 640;
                           m_statusArgument = text;
                           ShowResult(LanguagePack().Format(640, {text}), true);
                       } else {
                           m_statusText = 641;
                           ShowResult(LangText(641), false);
                       }
                   });
}

void TNewVersionForm::ShowResult(const QString& text, bool offer)
{
    QFont bold = ui->StatusLabel->font();
    bold.setBold(true);
    ui->StatusLabel->setFont(bold);
    ui->StatusLabel->setText(text);
    // The default moves to the download button, so the Enter key then accepts the offer.
    if (offer) {
        ui->DownloadBtn->setEnabled(true);
        ui->OKBtn->setDefault(false);
        ui->DownloadBtn->setDefault(true);
    }
    // Set before the signal, so a listener that asks IsDone() gets true.
    m_done = true;
    Q_EMIT Finished();
}

void TNewVersionForm::ShowFailure(const QString& text)
{
    // The end is announced before the box, so listeners need not wait until the user has dismissed
    // it. The status line is left unchanged.
    m_done = true;
    Q_EMIT Finished();
    m_dialogs.ShowDialogBox(this, QString(), text, TDialogType::Error, QMessageBox::Ok);
}

void TNewVersionForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // retranslateUi can overwrite the label with its design text, so the current status is
        // written after it.
        ui->StatusLabel->setText(LanguagePack().Format(m_statusText, {m_statusArgument}));
    }
    QDialog::changeEvent(event);
}
