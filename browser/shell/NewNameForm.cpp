/*
 * Asks for a name and a keep flag; Ask creates the dialog, fills it and hands both values to a
 * callback on OK, while Cancel ends it without a call.
 */
#include "browser/shell/NewNameForm.h"

#include "ui_NewNameForm.h"

TNewNameForm::TNewNameForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TNewNameForm>())
{
    ui->setupUi(this);
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TNewNameForm::~TNewNameForm() = default;

void TNewNameForm::SetValues(const QString& name, bool keepName)
{
    ui->NameEdit->setText(name);
    // Selected, so that typing replaces the old name at once.
    ui->NameEdit->selectAll();
    ui->KeepNameCheckBox->setChecked(keepName);
}

QString TNewNameForm::Name() const
{
    return ui->NameEdit->text();
}

bool TNewNameForm::KeepName() const
{
    return ui->KeepNameCheckBox->isChecked();
}

TNewNameForm* TNewNameForm::Ask(QWidget* parent, const QString& name,
                                std::function<void(const QString&, bool)> done)
{
    auto* form = new TNewNameForm(parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->SetValues(name, true);
    // Qt deletes a closing dialog through deleteLater, so its fields can still be read here. The
    // callback must not be empty. The pointer Ask returns dangles once the dialog has been
    // deleted.
    connect(form, &QDialog::accepted, form, [form, done = std::move(done)] { done(form->Name(), form->KeepName()); });
    form->open();
    return form;
}

void TNewNameForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}
