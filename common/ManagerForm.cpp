/*
 * Dialog for the list of saved FTP sites. It works on its own copy, Sites, whose positions match
 * the rows of the list box; every change to one must be made to the other. The dialog is in view
 * mode or in edit mode: the New and Edit buttons unlock the fields, and Save or the cancel button
 * of the edit locks them again. Entered values reach Sites only through SaveBtnClick, and
 * EditSites hands the copy back and stores it only when the dialog is accepted.
 */
#include "common/ManagerForm.h"

#include "ui_ManagerForm.h"

#include <QLoggingCategory>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>

#include <exception>
#include <iterator>

Q_LOGGING_CATEGORY(lcManagerForm, "kivo.managerform")

namespace {

const QString kAnonymousUser = QStringLiteral("anonymous");
// Indexed by the TFTPInformation::kSecurity values.
constexpr const char* kSecurityChoices[] = {"Nur unverschlüsseltes FTP", "TLS, wenn angeboten", "TLS verlangen",
                                            "Implizites TLS (Port 990)"};
// The position of a text is the stored security value, so a new value needs a text here. The
// assertion checks the number of texts, not their order.
static_assert(std::size(kSecurityChoices) == TFTPInformation::kSecurityImplicit + 1);
constexpr QSize kMinimumSize(530, 337);

bool AskYesNo(QWidget* parent, const QString& question)
{
    return QMessageBox::question(parent, QStringLiteral("Bestätigung"), question,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

// Runs one event handler; an exception ends the handler and is logged.
template <typename Body>
void Handle(const char* method, Body&& body)
{
    // Qt does not support exceptions that leave a slot, so they stop here. What the handler
    // changed before the exception stays changed.
    try {
        body();
    } catch (const std::exception& error) {
        qCWarning(lcManagerForm).noquote() << QStringLiteral("Exception - TManagerForm.%1: %2")
                                                  .arg(QLatin1String(method), QString::fromUtf8(error.what()));
    }
}

}  // namespace

TManagerForm::TManagerForm(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TManagerForm>())
    , m_confirm(AskYesNo)
{
    m_ui->setupUi(this);
    FillSecurityCombo(m_ui->SecurityCombo);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setFixedSize(sizeHint().expandedTo(kMinimumSize));

    // Wraps a handler without arguments so that it runs through Handle. Only the pointer to the
    // method name is kept, so the name must be a string literal.
    const auto on = [this](const char* method, void (TManagerForm::*handler)()) {
        return [this, method, handler] { Handle(method, [this, handler] { (this->*handler)(); }); };
    };
    connect(m_ui->ListBox, &QListWidget::itemSelectionChanged, this, on("ListBoxClick", &TManagerForm::ListBoxClick));
    connect(m_ui->NewButton, &QPushButton::clicked, this, on("NewButtonClick", &TManagerForm::NewButtonClick));
    connect(m_ui->EditBtn, &QPushButton::clicked, this, on("EditBtnClick", &TManagerForm::EditBtnClick));
    connect(m_ui->DelBtn, &QPushButton::clicked, this, on("DelBtnClick", &TManagerForm::DelBtnClick));
    connect(m_ui->SaveBtn, &QPushButton::clicked, this, on("SaveBtnClick", &TManagerForm::SaveBtnClick));
    connect(m_ui->CnBtn, &QPushButton::clicked, this, on("CnBtnClick", &TManagerForm::CnBtnClick));
    // textChanged also fires when code sets a text, so the Save button follows the values filled
    // in by the anonymous box.
    for (QLineEdit* edit : TextFields())
        connect(edit, &QLineEdit::textChanged, this, on("EditChange", &TManagerForm::EditChange));
    // clicked, unlike toggled, is not sent by setChecked. ShowEntry can therefore set the box
    // without overwriting the user and password of the site.
    connect(m_ui->AnonymousCheckBox, &QCheckBox::clicked, this, [this](bool checked) {
        Handle("AnonymousCheckBoxClick", [this, checked] { AnonymousCheckBoxClick(checked); });
    });
    connect(m_ui->ShowPasswordButton, &QToolButton::toggled, this, [this](bool shown) {
        Handle("ShowPasswordButtonToggle", [this, shown] { ShowPasswordButtonToggle(shown); });
    });
}

TManagerForm::~TManagerForm() = default;

// `sites` stays untouched unless the dialog is accepted. True means accepted; it does not tell
// whether the file could be written.
bool TManagerForm::EditSites(QWidget* parent, TFTPArray& sites, XFTPReg& store, const QString& anonymousPassword)
{
    TManagerForm form(parent);
    form.Sites = sites;
    form.AnonymousPassword = anonymousPassword;
    if (form.exec() != QDialog::Accepted)
        return false;
    sites = form.Sites;
    store.Save(sites);
    return true;
}

void TManagerForm::SetConfirmFunction(TConfirmFunction confirm)
{
    // An empty function brings back the message box, so m_confirm can be called without a check.
    m_confirm = confirm ? std::move(confirm) : TConfirmFunction(AskYesNo);
}

void TManagerForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window
    // returns. Running FormShow then would throw away an edit in progress.
    if (event->spontaneous())
        return;
    if (const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen())
        move(screen->availableGeometry().center() - rect().center());
    Handle("FormShow", [this] { FormShow(); });
}

void TManagerForm::FormShow()
{
    m_ui->PageControl->setCurrentIndex(0);
    m_ui->ShowPasswordButton->setChecked(false);
    NewEntry = false;
    {
        // Clearing and refilling must not run ListBoxClick, which would refill the fields from a
        // half-built list.
        const QSignalBlocker blocker(m_ui->ListBox);
        m_ui->ListBox->clear();
        for (const TFTPInformation& site : std::as_const(Sites))
            m_ui->ListBox->addItem(site.Name);
    }
    // Selects the first site, or shows blank fields when there is none. It has to precede
    // SetViewMode, which enables the Edit and Delete buttons by the selection.
    ShowEntry(0);
    LockFields();
    SetViewMode();
}

void TManagerForm::FillSecurityCombo(QComboBox* combo)
{
    combo->clear();
    for (const char* choice : kSecurityChoices)
        combo->addItem(QString::fromUtf8(choice));
}

std::array<QLineEdit*, 5> TManagerForm::TextFields() const
{
    return {m_ui->NameEdit, m_ui->HostEdit, m_ui->UserEdit, m_ui->PWDEdit, m_ui->RootDirEdit};
}

// The cancel button of the edit doubles as the mode flag: SetEditMode enables it and SetViewMode
// disables it. Enabling it anywhere else would change the mode.
bool TManagerForm::InEditMode() const
{
    return m_ui->CnBtn->isEnabled();
}

// A row can be current without being selected, so both are tested; the range check comes first
// because item(row) needs a valid row. -1 means that no site is selected.
qsizetype TManagerForm::SelectedIndex() const
{
    const int row = m_ui->ListBox->currentRow();
    return row >= 0 && row < Sites.size() && m_ui->ListBox->item(row)->isSelected() ? row : -1;
}

void TManagerForm::ShowBlankEntry(bool passive)
{
    m_ui->NameEdit->clear();
    m_ui->UserEdit->clear();
    m_ui->PWDEdit->clear();
    m_ui->HostEdit->clear();
    m_ui->RootDirEdit->setText(QStringLiteral("/"));
    m_ui->PortSpinEdit->setValue(XFTPReg::kDefaultPort);
    m_ui->PassiveCheckBox->setChecked(passive);
    m_ui->AnonymousCheckBox->setChecked(false);
    m_ui->SecurityCombo->setCurrentIndex(TFTPInformation::kSecurityWhenOffered);
    m_ui->EncodingCombo->setCurrentIndex(0);
}

// An index outside Sites, such as 0 for an empty list, gives blank fields and leaves the selection
// alone.
void TManagerForm::ShowEntry(qsizetype index)
{
    if (index < 0 || index >= Sites.size()) {
        ShowBlankEntry(false);
        return;
    }
    const TFTPInformation& site = Sites[index];
    m_ui->NameEdit->setText(site.Name);
    m_ui->UserEdit->setText(site.User);
    m_ui->HostEdit->setText(site.Host);
    m_ui->RootDirEdit->setText(site.RootDir);
    m_ui->PWDEdit->setText(site.PlainPassword());
    m_ui->PassiveCheckBox->setChecked(site.Passive);
    // A port of 0, the default of TFTPInformation, is shown as 1.
    m_ui->PortSpinEdit->setValue(XFTPReg::ClampPort(site.Port));
    m_ui->AnonymousCheckBox->setChecked(site.User.toUpper() == QStringLiteral("ANONYMOUS"));
    m_ui->SecurityCombo->setCurrentIndex(site.Security);
    // EnteredSite stores the text of this box, so an encoding name other than Windows-1252 is
    // shown as the first item and replaced by its text on the next save.
    m_ui->EncodingCombo->setCurrentIndex(site.NameEncoding == QLatin1String("Windows-1252") ? 1 : 0);
    // Without the blocker, selecting the row could run ListBoxClick, which calls ShowEntry again.
    // ClearAndSelect also marks the row as selected, which SelectedIndex demands.
    const QSignalBlocker blocker(m_ui->ListBox);
    m_ui->ListBox->setCurrentRow(int(index), QItemSelectionModel::ClearAndSelect);
}

void TManagerForm::ListBoxClick()
{
    const qsizetype index = SelectedIndex();
    if (index >= 0)
        ShowEntry(index);
    // In edit mode both buttons stay disabled, whatever the selection.
    if (!InEditMode()) {
        m_ui->EditBtn->setEnabled(index >= 0);
        m_ui->DelBtn->setEnabled(index >= 0);
    }
}

// The old row stays selected while the new site is typed in, so NewEntry, not the selection, tells
// SaveBtnClick to append. Edit mode comes first because EditChange does nothing outside it.
void TManagerForm::NewButtonClick()
{
    NewEntry = true;
    SetEditMode();
    ShowBlankEntry(true);
    EditChange();
    m_ui->NameEdit->setFocus();
    m_ui->PageControl->setCurrentIndex(0);
}

void TManagerForm::EditBtnClick()
{
    m_ui->PageControl->setCurrentIndex(0);
    NewEntry = false;
    SetEditMode();
    m_ui->NameEdit->setFocus();
}

TFTPInformation TManagerForm::EnteredSite() const
{
    TFTPInformation site;
    site.Name = m_ui->NameEdit->text().trimmed();
    site.User = m_ui->UserEdit->text().trimmed();
    site.Host = m_ui->HostEdit->text().trimmed();
    site.RootDir = m_ui->RootDirEdit->text().trimmed();
    // The password is the one text that is not trimmed, since spaces may belong to it.
    site.SetPlainPassword(m_ui->PWDEdit->text());
    site.Passive = m_ui->PassiveCheckBox->isChecked();
    site.Port = XFTPReg::ClampPort(m_ui->PortSpinEdit->value());
    // currentIndex is -1 when nothing is chosen; the stored value must not be negative.
    site.Security = std::max(0, m_ui->SecurityCombo->currentIndex());
    site.NameEncoding = m_ui->EncodingCombo->currentText();
    return site;
}

void TManagerForm::SaveBtnClick()
{
    if (NewEntry) {
        NewEntry = false;
        // Appending leaves the index of every existing site as it was. Nothing is written to the
        // file yet.
        Sites.append(EnteredSite());
        m_ui->ListBox->addItem(Sites.last().Name);
        ShowEntry(Sites.size() - 1);
    } else if (const qsizetype index = SelectedIndex(); index >= 0) {
        Sites[index] = EnteredSite();
        m_ui->ListBox->item(int(index))->setText(Sites[index].Name);
    }
    SetViewMode();
}

void TManagerForm::CnBtnClick()
{
    NewEntry = false;
    // Refilling the fields discards what was typed; the first site is shown, not the one that was
    // being edited.
    ShowEntry(0);
    SetViewMode();
}

void TManagerForm::DelBtnClick()
{
    const qsizetype index = SelectedIndex();
    if (index < 0)
        return;
    const QString question =
        QStringLiteral("Willst Du den Eintrag '%1' wirklich löschen?").arg(Sites[index].Name);
    if (!m_confirm(this, question))
        return;
    // After deleting index 2 of three sites, qMin(2, 1) shows index 1; after deleting index 0, the
    // site that moved up to 0 is shown.
    Sites.removeAt(index);
    {
        const QSignalBlocker blocker(m_ui->ListBox);
        // takeItem hands the item over to the caller, who has to delete it.
        delete m_ui->ListBox->takeItem(int(index));
    }
    // The line that moved into the deleted one's place (or the new last line) is
    // shown, so the fields never show a site that is gone.
    ShowEntry(Sites.isEmpty() ? -1 : qMin(index, Sites.size() - 1));
    SetViewMode();
}

// The password and the root folder count too, which is why a blank entry starts with "/".
bool TManagerForm::AllFieldsFilled() const
{
    for (const QLineEdit* edit : TextFields())
        if (edit->text().isEmpty())
            return false;
    return true;
}

void TManagerForm::EditChange()
{
    // ShowEntry also changes the texts in view mode, where Save must stay disabled.
    if (InEditMode())
        m_ui->SaveBtn->setEnabled(AllFieldsFilled());
}

void TManagerForm::AnonymousCheckBoxClick(bool checked)
{
    if (checked) {
        m_ui->UserEdit->setText(kAnonymousUser);
        m_ui->PWDEdit->setText(AnonymousPassword);
    } else {
        // Emptying the two fields also disables Save, through EditChange, until they are filled
        // again.
        m_ui->UserEdit->clear();
        m_ui->PWDEdit->clear();
    }
    m_ui->PortSpinEdit->setValue(XFTPReg::kDefaultPort);
}

void TManagerForm::ShowPasswordButtonToggle(bool shown)
{
    m_ui->PWDEdit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
}

void TManagerForm::SetEditMode()
{
    UnlockFields();
    // An existing site with all fields filled can be saved at once, without a change.
    m_ui->SaveBtn->setEnabled(AllFieldsFilled());
    // With OK disabled, the dialog cannot be accepted by its button while an edit is neither saved
    // nor given up.
    for (QPushButton* button : {m_ui->EditBtn, m_ui->OKButton, m_ui->DelBtn, m_ui->CancelButton, m_ui->NewButton})
        button->setEnabled(false);
    m_ui->CnBtn->setEnabled(true);
    // Choosing another site now would replace the fields being edited.
    m_ui->ListBox->setEnabled(false);
    ColourFields(true);
}

void TManagerForm::SetViewMode()
{
    m_ui->SaveBtn->setEnabled(false);
    m_ui->CnBtn->setEnabled(false);
    // Reads the selection as it is now, so callers set the row first.
    const bool selected = SelectedIndex() >= 0;
    m_ui->EditBtn->setEnabled(selected);
    m_ui->DelBtn->setEnabled(selected);
    for (QPushButton* button : {m_ui->OKButton, m_ui->CancelButton, m_ui->NewButton})
        button->setEnabled(true);
    m_ui->ListBox->setEnabled(true);
    ColourFields(false);
    LockFields();
}

void TManagerForm::LockFields()
{
    SetFieldsLocked(true);
}

void TManagerForm::UnlockFields()
{
    SetFieldsLocked(false);
}

void TManagerForm::SetFieldsLocked(bool locked)
{
    // Read-only text can still be selected and copied. Check boxes and combo boxes have no such
    // state and are disabled instead.
    for (QLineEdit* edit : TextFields())
        edit->setReadOnly(locked);
    m_ui->PortSpinEdit->setReadOnly(locked);
    m_ui->AnonymousCheckBox->setEnabled(!locked);
    m_ui->PassiveCheckBox->setEnabled(!locked);
    m_ui->SecurityCombo->setEnabled(!locked);
    m_ui->EncodingCombo->setEnabled(!locked);
}

// Editable fields have the normal field background, read-only ones the colour of
// the buttons.
void TManagerForm::ColourFields(bool editable)
{
    const QPalette normal = palette();
    QPalette locked = normal;
    locked.setColor(QPalette::Base, normal.color(QPalette::Button));
    // The element type is spelled out because line edits and the port box share only a base class.
    for (QWidget* field : std::initializer_list<QWidget*>{m_ui->NameEdit, m_ui->HostEdit, m_ui->UserEdit,
                                                         m_ui->PWDEdit, m_ui->RootDirEdit, m_ui->PortSpinEdit})
        field->setPalette(editable ? normal : locked);
}
