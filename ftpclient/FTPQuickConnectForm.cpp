/*
 * Wraps the quick connect dialog in getters and setters over its widgets, which are the one place
 * the values are held. The constructor fills the security list and then ties the port to it, so a
 * default port follows the choice.
 */
#include "ftpclient/FTPQuickConnectForm.h"
#include "ui_FTPQuickConnectForm.h"

#include "common/FTPReg.h"
#include "common/ManagerForm.h"

#include <QScreen>

namespace {

constexpr int kImplicitPort = 990;

}  // namespace

TFTPQuickConnectForm::TFTPQuickConnectForm(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TFTPQuickConnectForm>())
{
    m_ui->setupUi(this);
    TManagerForm::FillSecurityCombo(m_ui->SecurityCombo);
    // Chosen before the handler below is connected, so this first selection leaves the port alone.
    m_ui->SecurityCombo->setCurrentIndex(TFTPInformation::kSecurityWhenOffered);
    // Implicit TLS has a port of its own: the port follows while it is a default one.
    connect(m_ui->SecurityCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A default port changes to 990 for implicit TLS and back again afterwards; a port typed
        // by hand, such as 2121, matches neither test and stays.
        const bool implicit = index == TFTPInformation::kSecurityImplicit;
        if (implicit && Port() == XFTPReg::kDefaultPort)
            SetPort(kImplicitPort);
        else if (!implicit && Port() == kImplicitPort)
            SetPort(XFTPReg::kDefaultPort);
    });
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
// A new index runs the port handler too, so a caller that needs a certain port should call SetPort
// after this.
void TFTPQuickConnectForm::SetSecurity(int security) { m_ui->SecurityCombo->setCurrentIndex(security); }
int TFTPQuickConnectForm::Security() const { return m_ui->SecurityCombo->currentIndex(); }

void TFTPQuickConnectForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centres on the screen area that panels leave free.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    m_ui->HostEdit->setFocus();
}
