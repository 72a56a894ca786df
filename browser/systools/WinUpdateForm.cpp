/*
 * Shows the reminder's period and the time of the last look, filling both into texts from the
 * language pack at construction and again when the language changes.
 */
#include "browser/systools/WinUpdateForm.h"

#include "ui_WinUpdateForm.h"

#include "browser/settings/LanguagePack.h"

#include <QEvent>

namespace {
constexpr int kReminderText = 908;
constexpr int kLastLookText = 911;
constexpr int kFirstPeriodText = 912;  // "3 Tagen" .. "4 Wochen" for the settings 1..5
}  // namespace

TWinUpdateForm::TWinUpdateForm(int interval, const QString& last, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TWinUpdateForm>()), m_interval(interval), m_last(last)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    ApplyTexts();
}

TWinUpdateForm::~TWinUpdateForm() = default;

QString TWinUpdateForm::ReminderText() const
{
    return ui->ReminderLabel->text();
}

void TWinUpdateForm::ApplyTexts()
{
    // Setting 3 gives 912 + 3 - 1 = 914; qBound keeps a setting outside 1..5 within the texts
    // 912..916.
    const int period = kFirstPeriodText + qBound(1, m_interval, 5) - 1;
    ui->ReminderLabel->setText(LanguagePack().Format(kReminderText, {LangText(period)}));
    ui->Label3->setText(LanguagePack().Format(kLastLookText, {m_last}));
}

void TWinUpdateForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi puts the form's design texts back, so ApplyTexts has to come after it.
        ui->retranslateUi(this);
        ApplyTexts();
    }
    QDialog::changeEvent(event);
}
