/*
 * Collects two yes/no choices in a dialog and hands them to a callback when it ends, without
 * blocking the caller.
 */
#include "browser/shell/FirstRunForm.h"

#include "ui_FirstRunForm.h"

TFirstRunForm::TFirstRunForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFirstRunForm>())
{
    ui->setupUi(this);
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

TFirstRunForm::~TFirstRunForm() = default;

TFirstRunAnswer TFirstRunForm::Answer() const
{
    return {ui->DisableScriptDebuggerCheckBox->isChecked(), ui->AutoHideSideChannelCheckBox->isChecked()};
}

TFirstRunForm* TFirstRunForm::Ask(QWidget* parent, std::function<void(const TFirstRunAnswer&)> done)
{
    auto* form = new TFirstRunForm(parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    // finished is emitted on accept and on reject alike, so leaving with Esc also delivers the
    // current ticks. The form is still alive at this point, which lets Answer read them.
    connect(form, &QDialog::finished, form, [form, done = std::move(done)](int) {
        if (done)
            done(form->Answer());
    });
    form->open();
    return form;
}

void TFirstRunForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}
