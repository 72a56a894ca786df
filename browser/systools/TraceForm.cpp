/*
 * Shows a trace route while it runs. The buttons start and cancel the engine, whose signals add
 * rows, change them and report the end. Row i of the list is line i of the engine, which is why
 * the list is emptied before each start. The status is kept as a text number with an argument, so
 * that it can be written again in another language.
 */
#include "browser/systools/TraceForm.h"

#include "ui_TraceForm.h"

#include "browser/settings/LanguagePack.h"
#include "browser/shell/DialogService.h"
#include "browser/systools/TraceRoute.h"

#include <QEvent>

namespace {

constexpr int kNoAddressText = 883;
constexpr int kIcmpText = 884;
constexpr int kUdpText = 885;
constexpr int kNoProbeText = 886;
constexpr int kNoTargetText = 887;
constexpr int kRunningText = 888;

}  // namespace

TTraceForm::TTraceForm(IDialogService& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::TTraceForm>()), m_dialogs(dialogs),
      m_engine(new TTraceRoute(this))
{
    ui->setupUi(this);
    ui->Splitter->setStretchFactor(0, 0);
    ui->Splitter->setStretchFactor(1, 1);
    ui->ListView->setColumnWidth(0, 70);
    ui->ListView->setColumnWidth(1, 160);
    ui->ListView->setColumnWidth(2, 100);
    connect(ui->StartBtn, &QPushButton::clicked, this, &TTraceForm::StartBtnClick);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &TTraceForm::CancelBtnClick);
    connect(ui->IPEdit, &QLineEdit::returnPressed, this, &TTraceForm::StartBtnClick);
    connect(m_engine, &TTraceRoute::LineAdded, this, &TTraceForm::AddRow);
    connect(m_engine, &TTraceRoute::LineChanged, this, &TTraceForm::UpdateRow);
    connect(m_engine, &TTraceRoute::MechanismChosen, this, &TTraceForm::ShowMechanism);
    connect(m_engine, &TTraceRoute::Finished, this, &TTraceForm::Finished);
}

// Defined here, where Ui::TTraceForm is complete, as the unique_ptr needs.
TTraceForm::~TTraceForm() = default;

void TTraceForm::StartBtnClick()
{
    // The Return key in the address field also leads here, even while the start button is
    // disabled.
    if (m_engine->Running())
        return;
    const QString address = ui->IPEdit->text().trimmed();
    if (address.isEmpty()) {
        m_dialogs.ShowDialogBox(this, QString(), LangText(kNoAddressText), TDialogType::Error, QMessageBox::Ok);
        return;
    }
    ui->ListView->clear();
    ui->StartBtn->setEnabled(false);
    ui->CancelBtn->setEnabled(true);
    // Set before Start, which can emit MechanismChosen or even Finished before it returns; set
    // afterwards, this would overwrite their status.
    m_statusText = kRunningText;
    m_statusArgument.clear();
    ApplyStatus();
    m_engine->TimeOut = ui->TimeOutSpinEdit->value();
    m_engine->MaxHops = ui->HopsSpinEdit->value();
    m_engine->Start(address);
}

void TTraceForm::CancelBtnClick()
{
    m_engine->Cancel();
}

void TTraceForm::AddRow(int index)
{
    // The item appends itself to the list, which then owns it. Each semicolon-separated field
    // becomes one column.
    auto* item = new QTreeWidgetItem(ui->ListView, m_engine->Lines().at(index).split(QLatin1Char(';')));
    ui->ListView->scrollToItem(item);
}

void TTraceForm::UpdateRow(int index)
{
    if (QTreeWidgetItem* item = ui->ListView->topLevelItem(index)) {
        const QStringList fields = m_engine->Lines().at(index).split(QLatin1Char(';'));
        for (int c = 0; c < fields.size(); ++c)
            item->setText(c, fields.at(c));
    }
}

void TTraceForm::ShowMechanism()
{
    m_statusText = m_engine->Mechanism() == QStringLiteral("ICMP") ? kIcmpText : kUdpText;
    ApplyStatus();
}

void TTraceForm::Finished()
{
    ui->StartBtn->setEnabled(true);
    ui->CancelBtn->setEnabled(false);
    // A failure replaces the status. Without one, the text naming the mechanism stays; the running
    // text is still there only if the run was cancelled before a mechanism was chosen, and then
    // the line is emptied.
    if (!m_engine->Failure().isEmpty()) {
        m_statusText = m_engine->Unresolved() ? kNoTargetText : kNoProbeText;
        m_statusArgument = m_engine->Failure();
        ApplyStatus();
    } else if (m_statusText == kRunningText) {
        m_statusText = 0;
        ApplyStatus();
    }
}

void TTraceForm::ApplyStatus()
{
    ui->StatusLine->setText(m_statusText == 0 ? QString() : LanguagePack().Format(m_statusText, {m_statusArgument}));
}

QList<QStringList> TTraceForm::Rows() const
{
    QList<QStringList> rows;
    for (int i = 0; i < ui->ListView->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < ui->ListView->columnCount(); ++c)
            cells.append(ui->ListView->topLevelItem(i)->text(c));
        rows.append(cells);
    }
    return rows;
}

QString TTraceForm::StatusText() const
{
    return ui->StatusLine->text();
}

void TTraceForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // This renews the designed texts only; the status has to be formatted anew from its
        // number.
        ui->retranslateUi(this);
        ApplyStatus();
    }
    QWidget::changeEvent(event);
}
