/*
 * Lets the user edit an address before it is handed to a callback. Ask builds the dialog, fills it
 * and returns at once; the answer arrives through the finished signal. The enabled state of the OK
 * button is the single record of whether the text is acceptable, kept current by URLEditChange and
 * read again on closing.
 */
#include "browser/shell/BlockURLForm.h"

#include "ui_BlockURLForm.h"

TBlockURLForm::TBlockURLForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TBlockURLForm>())
{
    ui->setupUi(this);
    connect(ui->URLEdit, &QLineEdit::textChanged, this, &TBlockURLForm::URLEditChange);
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The field starts empty without a textChanged signal, so the button is disabled by hand.
    URLEditChange();
}

TBlockURLForm::~TBlockURLForm() = default;

void TBlockURLForm::SetURL(const QString& address)
{
    ui->URLEdit->setText(address);
    URLEditChange();
}

QString TBlockURLForm::URL() const
{
    return ui->URLEdit->text();
}

void TBlockURLForm::URLEditChange()
{
    const QString text = ui->URLEdit->text();
    ui->OKButton->setEnabled(!text.isEmpty() && text.toUpper() != QStringLiteral("ABOUT:BLANK"));
}

// The returned pointer is valid only until the dialog closes.
TBlockURLForm* TBlockURLForm::Ask(QWidget* parent, const QString& address, std::function<void(const QString&)> done)
{
    auto* form = new TBlockURLForm(parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->SetURL(address);
    connect(form, &QDialog::finished, form, [form, done = std::move(done)](int result) {
        // Enter in the field must not add what "&OK" would refuse.
        if (result == QDialog::Accepted && form->ui->OKButton->isEnabled())
            done(form->URL());
    });
    form->open();
    return form;
}

void TBlockURLForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
    }
    QDialog::changeEvent(event);
}
