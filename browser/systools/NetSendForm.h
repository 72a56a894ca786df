#pragma once

// "Nachricht senden": a short text to another computer over the messenger
// protocol (smbclient). Sending is possible while both addresses are strict
// IPv4 addresses, the text fits into one message and smbclient is installed;
// the status line tells why not, and the outcome of each try.

#include "browser/systools/NetSend.h"

#include <optional>

#include <QWidget>

#include <memory>

namespace Ui {
class TNetSendForm;
}

class TNetSendForm : public QWidget {
    Q_OBJECT
public:
    explicit TNetSendForm(QWidget* parent = nullptr);
    ~TNetSendForm() override;

    TNetSend& Sender() { return m_sender; }
    // Another smbclient (tests); empty: none installed.
    void SetProgram(const QString& program);
    bool SendEnabled() const;
    QString StatusText() const;
    void SetMessage(const QString& to, const QString& from, const QString& text);
    void SendBtnClick();

Q_SIGNALS:
    void Sent();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void EditChange();
    void ApplyTexts();
    void SetStatus(const TNetSendResult& result);

    std::unique_ptr<Ui::TNetSendForm> ui;
    TNetSend m_sender;
    bool m_askedForAddress = false;
    // The last status, shown again in another language.
    std::optional<TNetSendResult> m_status;
};
