/*
 * Edits login records on the dialog's own copy, which the caller reads back after acceptance. List
 * rows and m_logins share their indexes, so each insertion or removal is made in both. SetEditMode
 * switches between viewing and editing: on return to viewing it reloads the fields from the
 * selected record, which is also how unsaved text is dropped. Selected() returning -1 while
 * editing means that a new record is being entered.
 */
#include "browser/sites/AutologinForm.h"

#include "ui_AutologinForm.h"

#include "browser/settings/LanguagePack.h"
#include "browser/shell/DialogService.h"
#include "browser/shell/ExceptionReport.h"
#include "browser/sites/Autologin.h"

#include <QEvent>
#include <QSignalBlocker>

namespace {
const QString kApplicationTitle = QStringLiteral("Kivo-Browser");
}

TAutologinForm::TAutologinForm(TLoginDataArray logins, int selected, IDialogService& dialogs, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::AutologinForm>())
    , m_logins(std::move(logins))
    , m_dialogs(dialogs)
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    for (const TLoginData& record : m_logins)
        m_ui->ListBox->addItem(record.Name);
    connect(m_ui->ListBox, &QListWidget::currentRowChanged, this, &TAutologinForm::ListBoxClick);
    connect(m_ui->NewBtn, &QPushButton::clicked, this, &TAutologinForm::NewBtnClick);
    connect(m_ui->EditBtn, &QPushButton::clicked, this, &TAutologinForm::EditBtnClick);
    connect(m_ui->DeleteBtn, &QPushButton::clicked, this, &TAutologinForm::DeleteBtnClick);
    connect(m_ui->OpenBtn, &QPushButton::clicked, this, &TAutologinForm::OpenBtnClick);
    connect(m_ui->SaveBtn, &QPushButton::clicked, this, &TAutologinForm::SaveBtnClick);
    connect(m_ui->DiscardBtn, &QPushButton::clicked, this, &TAutologinForm::DiscardBtnClick);
    connect(m_ui->OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->ShowDataCheck, &QCheckBox::toggled, this, [this](bool shown) {
        m_ui->DataEdit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    // An index out of range falls back to the first record, or to -1 for an empty list.
    if (selected < 0 || selected >= m_logins.size())
        selected = m_logins.isEmpty() ? -1 : 0;
    {
        // The row change would call ListBoxClick; the signal is held back because SetEditMode
        // below fills the fields anyway.
        const QSignalBlocker quiet(m_ui->ListBox);
        m_ui->ListBox->setCurrentRow(selected);
    }
    SetEditMode(false);
}

// Defined here because unique_ptr needs the complete Ui class to delete it.
TAutologinForm::~TAutologinForm() = default;

int TAutologinForm::Selected() const
{
    // The current row alone is not enough: a list can keep a current item after its selection was
    // cleared. Both must agree, else the result is -1.
    const int row = m_ui->ListBox->currentRow();
    return row >= 0 && row < m_logins.size() && m_ui->ListBox->currentItem()
                   && m_ui->ListBox->currentItem()->isSelected()
               ? row
               : -1;
}

void TAutologinForm::ListBoxClick()
{
    if (!m_editing)
        SetEditMode(false);
}

void TAutologinForm::ShowRecord()
{
    const int index = Selected();
    const bool selected = index >= 0;
    // Without a selection an empty record is shown, which clears the fields.
    const TLoginData record = selected ? m_logins.at(index) : TLoginData();
    const QString data = selected ? TAutologin::PlainLoginData(record) : QString();
    m_ui->NameEdit->setText(record.Name);
    m_ui->URLEdit->setText(record.URL);
    m_ui->DataEdit->setText(data);
    QPalette palette = m_ui->DataLabel->palette();
    // A red label marks a selected record whose login data comes out empty; such a record cannot
    // be opened either.
    palette.setColor(QPalette::WindowText, selected && data.isEmpty() ? QColor(Qt::red)
                                                                       : this->palette().color(QPalette::WindowText));
    m_ui->DataLabel->setPalette(palette);
}

void TAutologinForm::SetEditMode(bool editing)
{
    m_editing = editing;
    const QColor base = editing ? palette().color(QPalette::Base) : palette().color(QPalette::Button);
    for (QLineEdit* edit : {m_ui->NameEdit, m_ui->URLEdit, m_ui->DataEdit}) {
        edit->setReadOnly(!editing);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, base);
        edit->setPalette(palette);
    }
    // Must run before the buttons are set, since OpenBtn depends on the text now in DataEdit.
    if (!editing)
        ShowRecord();
    const bool selected = Selected() >= 0;
    // The list is locked while editing, so the row that SaveBtnClick writes to cannot change.
    m_ui->ListBox->setEnabled(!editing);
    m_ui->SaveBtn->setEnabled(editing);
    m_ui->DiscardBtn->setEnabled(editing);
    m_ui->NewBtn->setEnabled(!editing);
    m_ui->OkBtn->setEnabled(!editing);
    m_ui->CancelBtn->setEnabled(!editing);
    m_ui->EditBtn->setEnabled(!editing && selected);
    m_ui->DeleteBtn->setEnabled(!editing && selected);
    m_ui->OpenBtn->setEnabled(!editing && selected && !m_ui->DataEdit->text().isEmpty());
}

void TAutologinForm::NewBtnClick()
{
    Kivo::Guarded({}, "TAutoLoginForm.NewBtnClick", [&] {
        // With nothing selected, SaveBtnClick appends a record instead of replacing one.
        m_ui->ListBox->setCurrentRow(-1);
        m_ui->ListBox->clearSelection();
        SetEditMode(true);
        m_ui->NameEdit->clear();
        m_ui->URLEdit->clear();
        m_ui->DataEdit->clear();
        m_ui->NameEdit->setFocus();
    });
}

void TAutologinForm::EditBtnClick()
{
    if (Selected() >= 0)
        SetEditMode(true);
}

void TAutologinForm::DeleteBtnClick()
{
    Kivo::Guarded({}, "TAutoLoginForm.DeleteBtnClick", [&] {
        const int index = Selected();
        if (index < 0)
            return;
        const QString text = LanguagePack().Format(532, {m_logins.at(index).Name});
        if (m_dialogs.ShowDialogBox(this, kApplicationTitle, text, TDialogType::Question,
                                    QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return;
        m_logins.removeAt(index);
        {
            const QSignalBlocker quiet(m_ui->ListBox);
            // takeItem hands the item over to the caller, so it is deleted here.
            delete m_ui->ListBox->takeItem(index);
            // The record above is selected next: deleting row 2 selects row 1. Deleting row 0
            // gives -1, that is, no selection.
            m_ui->ListBox->setCurrentRow(index - 1);
            if (index == 0)
                m_ui->ListBox->clearSelection();
        }
        SetEditMode(false);
    });
}

void TAutologinForm::OpenBtnClick()
{
    const int index = Selected();
    if (index < 0)
        return;
    // Set before accept, because accept emits finished and the handler there reads OpenIndex.
    m_openIndex = index;
    accept();
}

void TAutologinForm::SaveBtnClick()
{
    Kivo::Guarded({}, "TAutoLoginForm.SaveBtnClick", [&] {
        const QString data = m_ui->DataEdit->text();
        // Empty login data is refused and the dialog stays in edit mode with the input kept.
        if (data.isEmpty()) {
            m_dialogs.ShowDialogBox(this, kApplicationTitle, LangText(533),
                                    TDialogType::Error, QMessageBox::Ok);
            return;
        }
        const int index = Selected();
        // An edited record keeps its Reserved value, so its text is read by the same rules as
        // before. New ones count as escaped: a value "a&b" has to be typed as "a%26b".
        TLoginData record = index >= 0 ? m_logins.at(index) : TLoginData{{}, {}, TAutologin::kEscapedData, {}};
        record.Name = m_ui->NameEdit->text();
        record.URL = m_ui->URLEdit->text();
        record.LoginData = TAutologin::ScrambledLoginData(data);
        {
            const QSignalBlocker quiet(m_ui->ListBox);
            if (index >= 0) {
                m_logins[index] = record;
                m_ui->ListBox->item(index)->setText(record.Name);
            } else {
                m_logins.append(record);
                m_ui->ListBox->addItem(record.Name);
                // Selects the added row, so that SetEditMode below shows the new record and not
                // empty fields.
                m_ui->ListBox->setCurrentRow(m_ui->ListBox->count() - 1);
            }
        }
        SetEditMode(false);
    });
}

void TAutologinForm::DiscardBtnClick()
{
    // Nothing was written to m_logins yet, so reloading from it undoes the edit. After "new" there
    // is no selection and the fields end up empty.
    SetEditMode(false);
}

void TAutologinForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
    }
    QDialog::changeEvent(event);
}
