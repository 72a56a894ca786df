/*
 * Shows a randomly drawn tip in a small dialog. The constructor draws the first one, the button
 * goes through NextTip to ShowTip, and ApplyTexts writes the texts for m_current, also after a
 * language change.
 */
#include "browser/shell/TipForm.h"

#include "ui_TipForm.h"

#include "browser/settings/LanguagePack.h"

int TTipForm::NextTip(int current, int count, QRandomGenerator& random)
{
    if (count < 2)
        return count == 1 ? 0 : current;
    // One draw from the others: never the same twice, never a loop.
    int next = int(random.bounded(count - 1));
    // With count 5 and current 2 the draw gives 0 to 3: 0 and 1 stay, 2 and 3 become 3 and 4, so
    // each other tip is equally likely.
    if (current >= 0 && next >= current)
        ++next;
    return next;
}

TTipForm::TTipForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , ui(std::make_unique<Ui::TTipForm>())
    , m_random(QRandomGenerator::securelySeeded())
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(ui->NextButton, &QPushButton::clicked, this, &TTipForm::NextTipClick);
    ShowTip(int(m_random.bounded(TipCount)));
}

TTipForm::~TTipForm() = default;

void TTipForm::ShowTip(int index)
{
    // An index out of range leaves the present tip standing.
    if (index < 0 || index >= TipCount)
        return;
    m_current = index;
    ApplyTexts();
}

void TTipForm::NextTipClick()
{
    ShowTip(NextTip(m_current, TipCount, m_random));
}

void TTipForm::ApplyTexts()
{
    setWindowTitle(LanguagePack().Format(718, {QString::number(TipCount)}));
    if (m_current < 0)
        return;
    // The index counts from 0, the title from 1.
    ui->TipGroupBox->setTitle(LangText(817) + QString::number(m_current + 1) + QLatin1Char(' '));
    ui->TipLabel->setText(LangText(FirstTipText + m_current));
}

void TTipForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // This puts back the texts of the form file, so ApplyTexts must follow it.
        ui->retranslateUi(this);
        ApplyTexts();
    }
    QDialog::changeEvent(event);
}
