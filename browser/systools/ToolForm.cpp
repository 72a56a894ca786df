/*
 * Edits the list of external tools kept as three parallel lists in the settings: names, files and
 * parameters, where the list box row is the index into all three. The dialog is either in normal
 * mode, where rows are picked, opened or deleted, or in edit mode, where the fields are writable
 * and the list is locked. Saving or cancelling returns to normal mode and reloads the fields from
 * the settings. Changes go straight into the settings object.
 */
#include "browser/systools/ToolForm.h"

#include "ui_ToolForm.h"

#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/DialogService.h"

#include <QEvent>
#include <QFileInfo>

#include <utility>

namespace {
constexpr int kChooseFileText = 904;
constexpr int kDeleteQuestionText = 905;
}  // namespace

TToolForm::TToolForm(TXIniClass& settings, IDialogService& dialogs, std::function<void(int)> open,
                     Kivo::TLogSink log, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TToolForm>()), m_settings(settings), m_dialogs(dialogs),
      m_open(std::move(open)), m_log(std::move(log))
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    connect(ui->NewBtn, &QPushButton::clicked, this, &TToolForm::NewBtnClick);
    connect(ui->ModifyBtn, &QPushButton::clicked, this, &TToolForm::ModifyBtnClick);
    connect(ui->SaveBtn, &QPushButton::clicked, this, &TToolForm::SaveBtnClick);
    connect(ui->DontSaveBtn, &QPushButton::clicked, this, &TToolForm::DontSaveBtnClick);
    connect(ui->DelBtn, &QPushButton::clicked, this, &TToolForm::DelBtnClick);
    connect(ui->OpenBtn, &QPushButton::clicked, this, &TToolForm::OpenBtnClick);
    connect(ui->OpenBitBtn, &QPushButton::clicked, this, &TToolForm::OpenBitBtnClick);
    connect(ui->ListBox, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { SelectItem(ui->ListBox->row(item)); });
    FormShow();
}

// Defined here because deleting the Ui object needs its full type, which ui_ToolForm.h supplies.
TToolForm::~TToolForm() = default;

// Runs a handler's body through Kivo::Guarded under a name such as "TToolForm.SaveBtnClick". A
// return inside a body leaves only that lambda, not the method around it.
template <class Body>
void TToolForm::Guard(const char* operation, Body&& body)
{
    // Kept in a variable so that the pointer from c_str() stays valid for the whole call.
    const std::string where = std::string("TToolForm.") + operation;
    Kivo::Guarded(m_log, where.c_str(), std::forward<Body>(body));
}

void TToolForm::FormShow()
{
    Guard("FormShow", [&] {
        ui->ListBox->clear();
        ui->ListBox->addItems(m_settings.ToolsNames);
        // Comes before SelectItem, which leaves the buttons alone while edit mode is on.
        ChangeToNormalMode();
        SelectItem(m_settings.ToolsNames.isEmpty() ? -1 : 0);
    });
}

// Makes the row current and shows its tool; an index out of range, such as -1, clears both
// selection and fields.
void TToolForm::SelectItem(int index)
{
    Guard("SelectItem", [&] {
        const bool valid = index >= 0 && index < ui->ListBox->count();
        if (valid) {
            ui->ListBox->setCurrentRow(index);
            // value() yields an empty string past the end, so a file or parameter list shorter
            // than the names does no harm here.
            SetFields(m_settings.ToolsNames.value(index), m_settings.ToolsFileNames.value(index),
                      m_settings.ToolsParameters.value(index));
        } else {
            ui->ListBox->setCurrentRow(-1);
            ui->ListBox->clearSelection();
            SetFields(QString(), QString(), QString());
        }
        // In edit mode these buttons must stay disabled, whatever row is selected.
        if (!m_editMode) {
            ui->DelBtn->setEnabled(valid);
            ui->OpenBtn->setEnabled(valid);
            ui->ModifyBtn->setEnabled(valid);
        }
    });
}

int TToolForm::SelectedIndex() const
{
    const QList<QListWidgetItem*> selected = ui->ListBox->selectedItems();
    return selected.isEmpty() ? -1 : ui->ListBox->row(selected.first());
}

bool TToolForm::EditMode() const
{
    return m_editMode;
}

void TToolForm::SetFields(const QString& name, const QString& file, const QString& parameters)
{
    ui->NameEdit->setText(name);
    ui->FileEdit->setText(file);
    ui->ParamEdit->setText(parameters);
}

void TToolForm::ChangeToEditMode()
{
    Guard("ChangeToEditMode", [&] {
        // The list is locked along with the buttons, so the user cannot move the selection while a
        // row is edited; SaveBtnClick finds its target by that selection.
        m_editMode = true;
        for (QWidget* widget : {static_cast<QWidget*>(ui->NewBtn), static_cast<QWidget*>(ui->DelBtn),
                                static_cast<QWidget*>(ui->OKBtn), static_cast<QWidget*>(ui->OpenBtn),
                                static_cast<QWidget*>(ui->ModifyBtn), static_cast<QWidget*>(ui->ListBox)})
            widget->setEnabled(false);
        for (QWidget* widget : {static_cast<QWidget*>(ui->OpenBitBtn), static_cast<QWidget*>(ui->SaveBtn),
                                static_cast<QWidget*>(ui->DontSaveBtn)})
            widget->setEnabled(true);
        for (QLineEdit* edit : {ui->NameEdit, ui->FileEdit, ui->ParamEdit})
            edit->setReadOnly(false);
        // Enter now saves; ChangeToNormalMode gives the default back to the OK button.
        ui->SaveBtn->setDefault(true);
    });
}

void TToolForm::ChangeToNormalMode()
{
    Guard("ChangeToNormalMode", [&] {
        m_editMode = false;
        ui->NewBtn->setEnabled(true);
        ui->OKBtn->setEnabled(true);
        // The buttons follow the selection at this moment, so callers that move it either do so
        // first or call SelectItem afterwards.
        const bool selected = SelectedIndex() >= 0;
        ui->DelBtn->setEnabled(selected);
        ui->OpenBtn->setEnabled(selected);
        ui->ModifyBtn->setEnabled(selected);
        for (QWidget* widget : {static_cast<QWidget*>(ui->OpenBitBtn), static_cast<QWidget*>(ui->SaveBtn),
                                static_cast<QWidget*>(ui->DontSaveBtn)})
            widget->setEnabled(false);
        ui->ListBox->setEnabled(true);
        for (QLineEdit* edit : {ui->NameEdit, ui->FileEdit, ui->ParamEdit})
            edit->setReadOnly(true);
        ui->OKBtn->setDefault(true);
    });
}

void TToolForm::NewBtnClick()
{
    Guard("NewBtnClick", [&] {
        m_newEntry = true;
        ChangeToEditMode();
        // With no row selected, a cancel finds index -1 and leaves the fields empty.
        ui->ListBox->setCurrentRow(-1);
        ui->ListBox->clearSelection();
        SetFields(QString(), QString(), QString());
        ui->NameEdit->setFocus();
    });
}

void TToolForm::ModifyBtnClick()
{
    Guard("ModifyBtnClick", [&] {
        if (SelectedIndex() < 0)
            return;
        m_newEntry = false;
        ChangeToEditMode();
        ui->NameEdit->setFocus();
    });
}

void TToolForm::SaveBtnClick()
{
    Guard("SaveBtnClick", [&] {
        if (!m_editMode)
            return;
        const QString name = ui->NameEdit->text();
        const QString file = ui->FileEdit->text();
        const QString parameters = ui->ParamEdit->text();
        int index = SelectedIndex();
        // Without a selected row there is nothing to overwrite, so the entry is appended as well.
        if (m_newEntry || index < 0) {
            // The three lists stay parallel, however the file had them.
            const qsizetype count = m_settings.ToolsNames.size();
            // Pads or cuts both lists to the number of names before appending. With 3 names and 2
            // files, the new file would otherwise land at index 2 and belong to the third tool;
            // now all three go to index 3.
            m_settings.ToolsFileNames.resize(count);
            m_settings.ToolsParameters.resize(count);
            m_settings.ToolsNames.append(name);
            m_settings.ToolsFileNames.append(file);
            m_settings.ToolsParameters.append(parameters);
            ui->ListBox->addItem(name);
            // The count from before the append is the row of the new entry.
            index = int(count);
        } else {
            m_settings.ToolsNames[index] = name;
            // Only lengthened when too short, so that the index exists; later entries are kept.
            if (m_settings.ToolsFileNames.size() <= index)
                m_settings.ToolsFileNames.resize(index + 1);
            if (m_settings.ToolsParameters.size() <= index)
                m_settings.ToolsParameters.resize(index + 1);
            m_settings.ToolsFileNames[index] = file;
            m_settings.ToolsParameters[index] = parameters;
            ui->ListBox->item(index)->setText(name);
        }
        m_newEntry = false;
        // Select the row first, since ChangeToNormalMode reads the selection; SelectItem then
        // shows the stored values.
        ui->ListBox->setCurrentRow(index);
        ChangeToNormalMode();
        SelectItem(index);
    });
}

void TToolForm::DontSaveBtnClick()
{
    Guard("DontSaveBtnClick", [&] {
        m_newEntry = false;
        // After a modify the row is still selected, so SelectItem brings back its stored texts and
        // drops the typed ones.
        const int index = SelectedIndex();
        ChangeToNormalMode();
        SelectItem(index);
    });
}

void TToolForm::DelBtnClick()
{
    Guard("DelBtnClick", [&] {
        const int index = SelectedIndex();
        if (index < 0)
            return;
        // Any answer but Yes leaves the lists untouched.
        if (m_dialogs.ShowDialogBox(this, QString(),
                                    LanguagePack().Format(kDeleteQuestionText, {m_settings.ToolsNames.value(index)}),
                                    TDialogType::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        m_settings.ToolsNames.removeAt(index);
        // The file and parameter lists may be shorter than the names, so each is checked before
        // its entry goes.
        if (index < m_settings.ToolsFileNames.size())
            m_settings.ToolsFileNames.removeAt(index);
        if (index < m_settings.ToolsParameters.size())
            m_settings.ToolsParameters.removeAt(index);
        // takeItem hands the item over to the caller, who must delete it.
        delete ui->ListBox->takeItem(index);
        // Moves to the row above: deleting row 2 selects row 1. Deleting row 0 selects the new row
        // 0, or nothing when the list is now empty.
        SelectItem(index - 1 >= 0 ? index - 1 : (ui->ListBox->count() > 0 ? 0 : -1));
    });
}

void TToolForm::OpenBtnClick()
{
    Guard("OpenBtnClick", [&] {
        const int index = SelectedIndex();
        if (index < 0)
            return;
        // The callback gets the index into the settings' lists and runs before the dialog closes;
        // without a callback the dialog just closes.
        if (m_open)
            m_open(index);
        accept();
    });
}

void TToolForm::OpenBitBtnClick()
{
    Guard("OpenBitBtnClick", [&] {
        const QString file = m_dialogs.AskFileName(this, TFileQuestion::Open, LangText(kChooseFileText), QString());
        if (file.isEmpty())
            return;
        ui->FileEdit->setText(file);
        // Replaces any name typed before with the file's name, "/usr/bin/gimp" giving "gimp", and
        // the focus moves there so it can be changed. An empty answer leaves both fields as they
        // were.
        ui->NameEdit->setText(QFileInfo(file).fileName());
        ui->NameEdit->setFocus();
    });
}

void TToolForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}
