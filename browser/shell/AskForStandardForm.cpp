/*
 * Wraps the generated form of a yes/no question and reads its check box; the answer itself is the
 * dialog's result.
 */
#include "browser/shell/AskForStandardForm.h"

#include "ui_AskForStandardForm.h"

TAskForStandardForm::TAskForStandardForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TAskForStandardForm>())
{
    ui->setupUi(this);
}

// Defined here because unique_ptr needs the complete Ui type to delete it.
TAskForStandardForm::~TAskForStandardForm() = default;

bool TAskForStandardForm::DontAskAgain() const
{
    return ui->DontAskCheckBox->isChecked();
}

void TAskForStandardForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}
