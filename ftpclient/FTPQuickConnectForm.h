#pragma once

// The quick connect dialog: host, user, password, folder, port, security and
// passive mode of a connection that is not saved.

#include <QDialog>

#include <memory>

namespace Ui {
class TFTPQuickConnectForm;
}

class TFTPQuickConnectForm : public QDialog {
    Q_OBJECT
public:
    explicit TFTPQuickConnectForm(QWidget* parent = nullptr);
    ~TFTPQuickConnectForm() override;

    Ui::TFTPQuickConnectForm* Form() const { return m_ui.get(); }
    void SetHost(const QString& host);
    void SetPassword(const QString& password);
    void SetUser(const QString& user);
    void SetRootDir(const QString& dir);
    void SetPort(int port);
    // One of the TFTPInformation::kSecurity values, as the connection manager offers them.
    void SetSecurity(int security);
    QString Host() const;
    QString User() const;
    QString Password() const;
    QString RootDir() const;
    int Port() const;
    bool Passive() const;
    int Security() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TFTPQuickConnectForm> m_ui;
};
