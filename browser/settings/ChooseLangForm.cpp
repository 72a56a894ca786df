/*
 * Lets the user pick one language from a list and reports the choice through a callback. Ask
 * creates the dialog, fills it with SetLanguages, opens it and returns at once; the answer arrives
 * later through the finished signal.
 */
#include "browser/settings/ChooseLangForm.h"

#include "ui_ChooseLangForm.h"

TChooseLangForm::TChooseLangForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TChooseLangForm>())
{
    ui->setupUi(this);
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TChooseLangForm::~TChooseLangForm() = default;

void TChooseLangForm::SetLanguages(const QStringList& languages, const QString& current)
{
    ui->ComboBox->clear();
    ui->ComboBox->addItems(languages);
    int selected = 0;
    for (int i = 0; i < languages.size(); ++i) {
        if (languages[i].compare(current, Qt::CaseInsensitive) == 0) {
            selected = i;
            break;
        }
    }
    // An empty list has no entry to select, and the index -1 makes Ask skip the callback even
    // after OK.
    ui->ComboBox->setCurrentIndex(languages.isEmpty() ? -1 : selected);
}

QString TChooseLangForm::SelectedLanguage() const
{
    return ui->ComboBox->currentText();
}

bool TChooseLangForm::IsFirstSelected() const
{
    return ui->ComboBox->currentIndex() == 0;
}

// The returned pointer is valid only until the dialog closes.
TChooseLangForm* TChooseLangForm::Ask(QWidget* parent, const QStringList& languages, const QString& current,
                                      std::function<void(const QString&)> done)
{
    auto* form = new TChooseLangForm(parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->SetLanguages(languages, current);
    // The callback moves into the lambda because Ask has returned by the time the user answers.
    // Cancel ends without a call.
    connect(form, &QDialog::finished, form, [form, done = std::move(done)](int result) {
        if (result == QDialog::Accepted && form->ui->ComboBox->currentIndex() >= 0)
            done(form->SelectedLanguage());
    });
    form->open();
    return form;
}

void TChooseLangForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}
