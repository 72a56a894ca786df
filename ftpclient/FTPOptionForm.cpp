/*
 * Runs the options dialog by copying values between an XFTPReg and the widgets in both directions.
 * LoadFrom fills the controls and StoreInto reads them back, so an edit reaches the options when
 * the caller stores it. The sound list is driven by a table that pairs a caption with a member
 * pointer, and the constructor, load and store walk it in the same order. Picking a sound file
 * runs in a coroutine that may still be waiting when the form is destroyed.
 */
#include "ftpclient/FTPOptionForm.h"
#include "ui_FTPOptionForm.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QScreen>

namespace {

// The sound rows in order, with the option each shows.
struct TSoundRow {
    const char* Caption;
    // A pointer to member, so one loop can read or write the option in whichever XFTPReg it is
    // given.
    QString XFTPReg::*Option;
};
// Entry i here is top-level item i of SoundListView. The loops in LoadFrom and StoreInto count to
// 6, so a new row needs both bounds raised as well.
const TSoundRow SoundRows[] = {
    {"Verbindung aufbauen", &XFTPReg::SoundConnect},
    {"Verbindung beendet", &XFTPReg::SoundDisconnect},
    {"Transfer komplett", &XFTPReg::SoundTransferComplete},
    {"Datei existiert schon", &XFTPReg::SoundFileExists},
    {"Fehler", &XFTPReg::SoundError},
    {"Anti-Idle", &XFTPReg::SoundAntiIdle},
};

}  // namespace

TTFTPOptionForm::TTFTPOptionForm(std::shared_ptr<IFTPDialogService> dialogs, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TTFTPOptionForm>()), m_dialogs(std::move(dialogs))
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // The rows must exist before LoadFrom, which uses topLevelItem(i) without a null check. The
    // list owns the new items.
    for (const TSoundRow& row : SoundRows)
        new QTreeWidgetItem(m_ui->SoundListView, QStringList{QString::fromUtf8(row.Caption), QString()});
    connect(m_ui->AntiIdleCheckBox, &QCheckBox::toggled, this, &TTFTPOptionForm::AntiIdleCheckBoxClick);
    connect(m_ui->ChangeSoundFileButton, &QPushButton::clicked, this, &TTFTPOptionForm::ChangeSoundFileButtonClick);
    connect(m_ui->SoundListView, &QTreeWidget::itemDoubleClicked, this,
            &TTFTPOptionForm::ChangeSoundFileButtonClick);
    connect(m_ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because unique_ptr needs the complete Ui type to delete it, and the header has just
// the forward declaration.
TTFTPOptionForm::~TTFTPOptionForm() = default;

void TTFTPOptionForm::LoadFrom(const XFTPReg& options)
{
    m_ui->PageControl->setCurrentIndex(0);
    m_ui->AntiIdleCheckBox->setChecked(options.AntiIdle);
    m_ui->AntiIdleTimeSpinEdit->setValue(options.AntiIdleTime);
    // A stored value other than 1 shows the first entry, so a mode of 7 comes back from StoreInto
    // as 0 unless the user changes it.
    m_ui->IdleModeComboBox->setCurrentIndex(options.IdleMode == 1 ? 1 : 0);
    m_ui->VerboseCheckBox->setChecked(options.Verbose);
    m_ui->StartMaximizedCheckBox->setChecked(options.StartMaximized);
    m_ui->AskBeforeReconnectCheckBox->setChecked(options.AskBeforeReconnect);
    m_ui->AnonymousPWDEdit->setText(options.AnonymousPWD);
    m_ui->AutoSizeCheckBox->setChecked(options.AutoSizeLists);
    m_ui->ShowLinesCheckBox->setChecked(options.ShowLinesInTrees);
    m_ui->BigSplitterCheckBox->setChecked(options.BigSplitter);
    m_ui->UseSoundEventsCheckBox->setChecked(options.UseSoundEvents);
    for (int i = 0; i < 6; ++i)
        m_ui->SoundListView->topLevelItem(i)->setText(1, options.*SoundRows[i].Option);
    // setChecked emits toggled just when the state changes; this call sets the dependent controls
    // when it does not.
    AntiIdleCheckBoxClick();
}

void TTFTPOptionForm::StoreInto(XFTPReg& options) const
{
    options.AntiIdle = m_ui->AntiIdleCheckBox->isChecked();
    options.AntiIdleTime = m_ui->AntiIdleTimeSpinEdit->value();
    options.IdleMode = m_ui->IdleModeComboBox->currentIndex();
    options.Verbose = m_ui->VerboseCheckBox->isChecked();
    options.StartMaximized = m_ui->StartMaximizedCheckBox->isChecked();
    options.AskBeforeReconnect = m_ui->AskBeforeReconnectCheckBox->isChecked();
    options.AnonymousPWD = m_ui->AnonymousPWDEdit->text();
    options.AutoSizeLists = m_ui->AutoSizeCheckBox->isChecked();
    options.ShowLinesInTrees = m_ui->ShowLinesCheckBox->isChecked();
    options.BigSplitter = m_ui->BigSplitterCheckBox->isChecked();
    options.UseSoundEvents = m_ui->UseSoundEventsCheckBox->isChecked();
    for (int i = 0; i < 6; ++i)
        options.*SoundRows[i].Option = m_ui->SoundListView->topLevelItem(i)->text(1);
}

void TTFTPOptionForm::AntiIdleCheckBoxClick()
{
    const bool on = m_ui->AntiIdleCheckBox->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_ui->IdleModeComboBox), static_cast<QWidget*>(m_ui->AntiIdleTimeSpinEdit),
                       static_cast<QWidget*>(m_ui->AfterLabel), static_cast<QWidget*>(m_ui->SecondsLabel),
                       static_cast<QWidget*>(m_ui->RunLabel)})
        w->setEnabled(on);
}

void TTFTPOptionForm::ChangeSoundFileButtonClick()
{
    QTreeWidgetItem* row = m_ui->SoundListView->currentItem();
    if (!row || !m_dialogs)
        return;
    auto* dialog = new QFileDialog(this, QStringLiteral("Sounddatei wählen"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setNameFilters({QStringLiteral("Wave-Dateien (*.wav)"), QStringLiteral("Alle Dateien (*)")});
    dialog->setDefaultSuffix(QStringLiteral("wav"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    const QString current = row->text(1);
    if (!current.isEmpty())
        dialog->selectFile(current);
    // The lambda captures nothing: its object is gone after this statement, while parameters are
    // kept in the coroutine frame across the wait.
    [](QPointer<TTFTPOptionForm> self, QFileDialog* fileDialog, std::shared_ptr<IFTPDialogService> dialogs,
       QTreeWidgetItem* item) -> QCoro::Task<void> {
        const int result = co_await dialogs->Run(fileDialog);
        // self is tested first, because the file dialog is a child of the form and is destroyed
        // with it.
        if (self && result == QDialog::Accepted && !fileDialog->selectedFiles().isEmpty()) {
            const QString file = fileDialog->selectedFiles().first();
            // The name must be an existing file, and the row must still be in the list after the
            // wait.
            if (QFileInfo(file).isFile() && self->m_ui->SoundListView->indexOfTopLevelItem(item) >= 0)
                item->setText(1, file);
        }
        if (self)
            fileDialog->deleteLater();
    }(QPointer<TTFTPOptionForm>(this), dialog, m_dialogs, row);
}
