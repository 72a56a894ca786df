/*
 * Lets the user write a message and send it through a TNetSend, with a status line for the
 * outcome. Each edit runs EditChange, which recounts the bytes and decides whether the button is
 * enabled. SendBtnClick hands the fields to the sender, whose callback stores the result,
 * refreshes the texts and emits Sent. The status is kept as a result and not as text, so a
 * language change can word it again.
 */
#include "browser/systools/NetSendForm.h"

#include "ui_NetSendForm.h"

#include "browser/settings/LanguagePack.h"
#include "browser/systools/NetworkFunctions.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>

namespace {
constexpr int kBytesText = 895;
}  // namespace

TNetSendForm::TNetSendForm(QWidget* parent) : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::TNetSendForm>())
{
    ui->setupUi(this);
    // Closing frees the window, so it has to be created with new, and holders need a guarded
    // pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    connect(ui->ToEdit, &QLineEdit::textChanged, this, &TNetSendForm::EditChange);
    connect(ui->FromEdit, &QLineEdit::textChanged, this, &TNetSendForm::EditChange);
    connect(ui->TextMemo, &QPlainTextEdit::textChanged, this, &TNetSendForm::EditChange);
    connect(ui->SendBtn, &QPushButton::clicked, this, &TNetSendForm::SendBtnClick);
    // Changing a window flag hides the window, so it has to be shown again.
    connect(ui->StayOnTopCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
        show();
    });
    if (m_sender.Program.isEmpty())
        m_status = TNetSendResult{TNetSendResult::TKind::NoProgram, {}};
    ApplyTexts();
    EditChange();
}

// The sender is destroyed after this body and drops its callback, which would otherwise have
// restored the cursor.
TNetSendForm::~TNetSendForm()
{
    // A message on its way is dropped with the window.
    if (m_sender.Busy())
        QGuiApplication::restoreOverrideCursor();
}

void TNetSendForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events repeat, for instance after the stay-on-top box is toggled, but the address is
    // looked up once.
    if (m_askedForAddress)
        return;
    m_askedForAddress = true;
    NetworkFunctions::GetComputerIP(this, [this](const QString& address) {
        // The lookup answers later; an address typed or set in the meantime is kept.
        if (ui->FromEdit->text().isEmpty())
            ui->FromEdit->setText(address);
    });
}

// A program that turns up clears just the status about its absence; the outcome of an earlier try
// stays visible.
void TNetSendForm::SetProgram(const QString& program)
{
    m_sender.Program = program;
    if (program.isEmpty())
        m_status = TNetSendResult{TNetSendResult::TKind::NoProgram, {}};
    else if (m_status && m_status->Kind == TNetSendResult::TKind::NoProgram)
        m_status.reset();
    ApplyTexts();
    EditChange();
}

void TNetSendForm::SetMessage(const QString& to, const QString& from, const QString& text)
{
    ui->ToEdit->setText(to);
    ui->FromEdit->setText(from);
    ui->TextMemo->setPlainText(text);
}

bool TNetSendForm::SendEnabled() const
{
    return ui->SendBtn->isEnabled();
}

QString TNetSendForm::StatusText() const
{
    return ui->StatusBar->text();
}

// With a text of 1601 bytes the label turns red and the button goes off, but the text itself is
// not cut. Busy() keeps the button off when the user types during a send.
void TNetSendForm::EditChange()
{
    const int bytes = TNetSend::MessageBytes(ui->TextMemo->toPlainText());
    ui->BytesLabel->setText(
        LanguagePack().Format(kBytesText, {QString::number(bytes), QString::number(TNetSend::kMaxMessageBytes)}));
    ui->BytesLabel->setStyleSheet(bytes > TNetSend::kMaxMessageBytes ? QStringLiteral("color: #c00000;") : QString());
    ui->SendBtn->setEnabled(!m_sender.Program.isEmpty() && !m_sender.Busy() &&
                            !TNetSend::InvalidIPAddress(ui->ToEdit->text()) &&
                            !TNetSend::InvalidIPAddress(ui->FromEdit->text()) && bytes <= TNetSend::kMaxMessageBytes);
}

void TNetSendForm::SendBtnClick()
{
    // The method is public and can be called without the button, so the conditions of EditChange
    // are enforced here as well.
    if (!ui->SendBtn->isEnabled())
        return;
    // Set before Send, because a refusal runs the callback at once and that takes the cursor off
    // again.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ui->SendBtn->setEnabled(false);
    QPointer<TNetSendForm> self(this);
    m_sender.Send(ui->ToEdit->text(), ui->FromEdit->text(), ui->TextMemo->toPlainText(),
                  [self](TNetSendResult result) {
                      QGuiApplication::restoreOverrideCursor();
                      if (!self)
                          return;
                      self->SetStatus(result);
                      // The sender is no longer busy at this point, so the button can come back.
                      self->EditChange();
                      // Emitted after each reported try, also a failed one; listeners read the
                      // outcome from the status.
                      Q_EMIT self->Sent();
                  });
}

void TNetSendForm::SetStatus(const TNetSendResult& result)
{
    m_status = result;
    ApplyTexts();
}

void TNetSendForm::ApplyTexts()
{
    ui->StatusBar->setText(m_status ? TNetSend::StatusText(*m_status) : QString());
    EditChange();
}

void TNetSendForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // This can put the form's design texts back over the status and byte labels, so ApplyTexts
        // has to follow.
        ui->retranslateUi(this);
        ApplyTexts();
    }
    QWidget::changeEvent(event);
}
