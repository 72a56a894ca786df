#include "ftpclient/FTPQuickConnectForm.h"
#include "ui_FTPQuickConnectForm.h"

#include <QScreen>

TFTPQuickConnectForm::TFTPQuickConnectForm(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TFTPQuickConnectForm>())
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    connect(m_ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TFTPQuickConnectForm::~TFTPQuickConnectForm() = default;

void TFTPQuickConnectForm::SetHost(const QString& host) { m_ui->HostEdit->setText(host); }
void TFTPQuickConnectForm::SetPassword(const QString& password) { m_ui->PWDEdit->setText(password); }
void TFTPQuickConnectForm::SetRootDir(const QString& dir) { m_ui->RootDir->setText(dir); }
void TFTPQuickConnectForm::SetPort(int port) { m_ui->PortSpinEdit->setValue(port); }
QString TFTPQuickConnectForm::Host() const { return m_ui->HostEdit->text(); }
QString TFTPQuickConnectForm::User() const { return m_ui->UserEdit->text(); }
void TFTPQuickConnectForm::SetUser(const QString& user) { m_ui->UserEdit->setText(user); }
QString TFTPQuickConnectForm::Password() const { return m_ui->PWDEdit->text(); }
QString TFTPQuickConnectForm::RootDir() const { return m_ui->RootDir->text(); }
int TFTPQuickConnectForm::Port() const { return m_ui->PortSpinEdit->value(); }
bool TFTPQuickConnectForm::Passive() const { return m_ui->PassiveCheckBox->isChecked(); }

void TFTPQuickConnectForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    m_ui->HostEdit->setFocus();
}
