/*
 * Collects the project, address, base folder and options of a site copy and hands them out as one
 * TChoice. SetPage fills the fields, each edit of the three required ones updates the OK button,
 * and Choice reads the widgets when it is called. The button's enabled state is the only record of
 * whether the input is complete, and CanAccept returns it to those who handle the finished signal.
 * Ask bundles creation, filling and the result callback for callers that need no more.
 */
#include "browser/systools/HTTrackForm.h"

#include "ui_HTTrackForm.h"

#include "browser/settings/LanguagePack.h"
#include "browser/shell/DialogService.h"

#include <QFileInfo>

namespace {

constexpr int kBaseDirCaptionText = 1016;

}  // namespace

THTTrackForm::THTTrackForm(IDialogService& dialogs, QWidget* parent)
    : QDialog(parent)
    , m_dialogs(dialogs)
    , ui(std::make_unique<Ui::THTTrackForm>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    connect(ui->ProjectComboBox, &QComboBox::editTextChanged, this, &THTTrackForm::UpdateOKButton);
    connect(ui->WebAddressEdit, &QLineEdit::textChanged, this, &THTTrackForm::UpdateOKButton);
    connect(ui->BaseDirEdit, &QLineEdit::textChanged, this, &THTTrackForm::UpdateOKButton);
    connect(ui->BaseDirButton, &QToolButton::clicked, this, &THTTrackForm::BaseDirButtonClick);
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The signals report only changes, so the state for the empty fields has to be set once by
    // hand.
    UpdateOKButton();
}

THTTrackForm::~THTTrackForm() = default;

void THTTrackForm::SetPage(const QString& baseDir, const QStringList& projects, const QString& title,
                           const QString& address)
{
    ui->BaseDirEdit->setText(baseDir);
    ui->ProjectComboBox->clear();
    ui->ProjectComboBox->addItems(projects);
    // The title as the folder it would become.
    const QString name = THTTrack::ProjectFolderName(title);
    // Compares the folder name, not the raw title. With projects "alpha" and "news", the title
    // "News" selects index 1 and the copy goes to the existing folder; "Wiki" matches none and is
    // appended as index 2.
    int index = -1;
    for (int i = 0; i < projects.size() && index < 0; ++i) {
        if (projects.at(i).compare(name, Qt::CaseInsensitive) == 0)
            index = i;
    }
    if (index < 0) {
        ui->ProjectComboBox->addItem(name);
        index = ui->ProjectComboBox->count() - 1;
    }
    ui->ProjectComboBox->setCurrentIndex(index);
    ui->WebAddressEdit->setText(address);
    UpdateOKButton();
}

THTTrackForm::TChoice THTTrackForm::Choice() const
{
    TChoice choice;
    // The box can be edited, so the text is turned into a folder name again: a typed "a/b" becomes
    // "a_b". THTTrack::ProjectFolder would refuse the raw text.
    choice.Project = THTTrack::ProjectFolderName(ui->ProjectComboBox->currentText());
    choice.BaseDir = ui->BaseDirEdit->text().trimmed();
    THTTrackOptions& options = choice.Options;
    options.Address = ui->WebAddressEdit->text().trimmed();
    options.Action = ui->ActionComboBox->currentIndex();
    options.ParallelDownloads = ui->MaxDownloadsSpinEdit->value();
    options.Retries = ui->RetrySpinEdit->value();
    options.NoRelativeLinks = ui->NoRelativeLinksCheckBox->isChecked();
    options.ErrorPage = ui->ErrorPageCheckBox->isChecked();
    options.Cookies = ui->CookiesCheckBox->isChecked();
    options.MetaTags = ui->MetaTagsCheckBox->isChecked();
    options.StayOnAddress = ui->StayOnAddressCheckBox->isChecked();
    options.Verbose = ui->VerboseCheckBox->isChecked();
    return choice;
}

bool THTTrackForm::CanAccept() const
{
    return ui->OKButton->isEnabled();
}

void THTTrackForm::UpdateOKButton()
{
    // Only blank fields are refused here. Whether the address has a usable scheme and host is
    // decided later by THTTrack::Arguments.
    ui->OKButton->setEnabled(!ui->ProjectComboBox->currentText().trimmed().isEmpty() &&
                             !ui->WebAddressEdit->text().trimmed().isEmpty() &&
                             !ui->BaseDirEdit->text().trimmed().isEmpty());
}

void THTTrackForm::BaseDirButtonClick()
{
    QString folder = m_dialogs.AskFolder(this, LangText(kBaseDirCaptionText), ui->BaseDirEdit->text());
    // An empty result leaves the field as it was, as does a path that is no existing folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    ui->BaseDirEdit->setText(folder);
}

THTTrackForm* THTTrackForm::Ask(QWidget* parent, IDialogService& dialogs, const QString& baseDir,
                                const QStringList& projects, const QString& title, const QString& address,
                                std::function<void(const TChoice&)> done)
{
    auto* form = new THTTrackForm(dialogs, parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->SetPage(baseDir, projects, title, address);
    // Runs after Ask has returned, so whatever the callback refers to must still exist when the
    // dialog closes. Reading the form here is possible because Qt defers the deletion to the event
    // loop.
    connect(form, &QDialog::finished, form, [form, done = std::move(done)](int result) {
        // Enter in a field must not start what "&OK" would refuse.
        if (result == QDialog::Accepted && form->CanAccept() && done)
            done(form->Choice());
    });
    form->open();
    // The pointer is valid only until the dialog has closed and deleted itself; the caller must
    // not delete or keep it.
    return form;
}

void THTTrackForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}
