/*
 * Asks the question and hands the choice back as the dialog's result code; UseForAll has to be
 * read from the form before it is deleted.
 */
#include "ftpclient/FTPAskForm.h"
#include "ui_FTPAskForm.h"

TFTPAskForm::TFTPAskForm(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TFTPAskForm>())
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    m_ui->UseForAllCheckBox->setChecked(false);
    connect(m_ui->OverwriteButton, &QPushButton::clicked, this, [this] { done(OverwriteResult); });
    connect(m_ui->SkipButton, &QPushButton::clicked, this, [this] { done(SkipResult); });
    connect(m_ui->CancelButton, &QPushButton::clicked, this, [this] { done(CancelResult); });
}

TFTPAskForm::~TFTPAskForm() = default;

void TFTPAskForm::SetText(const QString& text)
{
    m_ui->MyLabel->setText(text);
}

bool TFTPAskForm::UseForAll() const
{
    return m_ui->UseForAllCheckBox->isChecked();
}

void TFTPAskForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Without a parent the dialog stays where it was put.
    if (QWidget* owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    // Comes after the move, so a listener reacts to a question already in place.
    Q_EMIT Shown();
}
