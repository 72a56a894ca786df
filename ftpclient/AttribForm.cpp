/*
 * Turns nine permission boxes into a numeric mode and ticks them from a listing's text. Each
 * toggle rewrites the number in the edit field, and the bit order rests on the order in Box.
 */
#include "ftpclient/AttribForm.h"
#include "ui_AttribForm.h"

TAttribForm::TAttribForm(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TAttribForm>())
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    for (int i = 0; i < 9; ++i)
        connect(Box(i), &QCheckBox::toggled, this, &TAttribForm::CheckClick);
    connect(m_ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TAttribForm::~TAttribForm() = default;

QCheckBox* TAttribForm::Box(int index) const
{
    QCheckBox* const boxes[] = {m_ui->UserReadCheckBox,   m_ui->UserWriteCheckBox,   m_ui->UserExecuteCheckBox,
                                m_ui->GroupReadCheckBox,  m_ui->GroupWriteCheckBox,  m_ui->GroupExecuteCheckBox,
                                m_ui->PublicReadCheckBox, m_ui->PublicWriteCheckBox, m_ui->PublicExecuteCheckBox};
    return boxes[index];
}

void TAttribForm::SetPermissions(const QString& permissions)
{
    // Box i reads character i + 1, so the type character is skipped; a short text unticks the
    // rest.
    for (int i = 0; i < 9; ++i) {
        const qsizetype at = i + 1;
        Box(i)->setChecked(at < permissions.size() && permissions.at(at) != QLatin1Char('-'));
    }
}

int TAttribForm::Mode() const
{
    int mode = 0;
    // Box 0 is the highest bit: rwxr-xr-x gives 0755, which is 493 in decimal.
    for (int i = 0; i < 9; ++i)
        if (Box(i)->isChecked())
            mode |= 1 << (8 - i);
    return mode;
}

QString TAttribForm::ModeText(int mode)
{
    // 0755 becomes 7 * 100 + 5 * 10 + 5 = 755, and 0044 becomes 44.
    const int digits = 100 * ((mode >> 6) & 7) + 10 * ((mode >> 3) & 7) + (mode & 7);
    return QString::number(digits);
}

void TAttribForm::CheckClick()
{
    m_ui->ManualEdit->setText(ModeText(Mode()));
}
