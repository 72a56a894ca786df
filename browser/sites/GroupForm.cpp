/*
 * Edits page groups on the dialog's own copy: a list of groups on one side, and the name, option
 * and page table of the selected one on the other. List rows and m_groups share their indexes, and
 * m_startUpGroup is a position in the same order, so a deletion has to adjust all three.
 * SetEditMode(false) is the common way back to viewing; it reloads the controls from m_groups and
 * so drops whatever was not saved. Edits reach m_groups in SaveBtnClick alone.
 */
#include "browser/sites/GroupForm.h"

#include "ui_GroupForm.h"

#include "browser/settings/LanguagePack.h"
#include "browser/shell/DialogService.h"
#include "browser/shell/ExceptionReport.h"
#include "browser/sites/Groups.h"

#include <QShortcut>
#include <QEvent>
#include <QSignalBlocker>

namespace {
const QString kApplicationTitle = QStringLiteral("Kivo-Browser");
}

TGroupForm::TGroupForm(TGroupDataArray groups, int startUpGroup, IDialogService& dialogs, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::GroupForm>())
    , m_groups(std::move(groups))
    , m_dialogs(dialogs)
    , m_startUpGroup(startUpGroup)
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    m_ui->ListEditor->setHorizontalHeaderLabels({LangText(509), LangText(490)});
    for (const TGroupData& group : m_groups)
        m_ui->ListBox->addItem(group.Name);
    connect(m_ui->ListBox, &QListWidget::currentRowChanged, this, [this] {
        // While a group is being edited a row change must not reload the controls over the input.
        if (!m_editing)
            SetEditMode(false);
    });
    connect(m_ui->NewBtn, &QPushButton::clicked, this, &TGroupForm::NewBtnClick);
    connect(m_ui->EditBtn, &QPushButton::clicked, this, &TGroupForm::EditBtnClick);
    connect(m_ui->OpenBtn, &QPushButton::clicked, this, &TGroupForm::OpenBtnClick);
    connect(m_ui->DeleteBtn, &QPushButton::clicked, this, &TGroupForm::DeleteBtnClick);
    connect(m_ui->SaveBtn, &QPushButton::clicked, this, &TGroupForm::SaveBtnClick);
    connect(m_ui->DiscardBtn, &QPushButton::clicked, this, &TGroupForm::DiscardBtnClick);
    connect(m_ui->OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The shortcut works only while the table or one of its children has the focus, so Insert
    // keeps its usual meaning in the name field.
    auto* insert = new QShortcut(QKeySequence(Qt::Key_Insert), m_ui->ListEditor, nullptr, nullptr,
                                 Qt::WidgetWithChildrenShortcut);
    connect(insert, &QShortcut::activated, this, &TGroupForm::InsertRow);
    auto* remove = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), m_ui->ListEditor, nullptr, nullptr,
                                 Qt::WidgetWithChildrenShortcut);
    connect(remove, &QShortcut::activated, this, &TGroupForm::DeleteRow);
    {
        // Held back because SetEditMode below loads the first group anyway.
        const QSignalBlocker quiet(m_ui->ListBox);
        m_ui->ListBox->setCurrentRow(m_groups.isEmpty() ? -1 : 0);
    }
    SetEditMode(false);
}

TGroupForm::~TGroupForm() = default;

int TGroupForm::Selected() const
{
    const int row = m_ui->ListBox->currentRow();
    // An item can be current without being selected, as after clearSelection; that counts as no
    // group and gives -1.
    return row >= 0 && row < m_groups.size() && m_ui->ListBox->currentItem()
                   && m_ui->ListBox->currentItem()->isSelected()
               ? row
               : -1;
}

void TGroupForm::ShowPageCount(int count)
{
    // Kept so that changeEvent can word the same count again in another language.
    m_pageCount = count;
    QString text;
    // Negative means that no group is selected, unlike 0, which is a group without pages. One page
    // has its own wording; 0, 2 and more put the number before the text.
    if (count < 0)
        text = LangText(511);
    else if (count == 1)
        text = LangText(513);
    else
        text = QString::number(count) + LangText(514);
    m_ui->StatusLabel->setText(text);
}

void TGroupForm::ShowGroup()
{
    const int index = Selected();
    const TGroupData group = index >= 0 ? m_groups.at(index) : TGroupData();
    m_ui->GroupNameEdit->setText(group.Name);
    m_ui->CloseAllCheck->setChecked(group.CloseAll);
    // Drops the previous group's rows, and with them their items, which the table owns.
    m_ui->ListEditor->setRowCount(0);
    for (const TGroupURLList& page : group.URLs) {
        const int row = m_ui->ListEditor->rowCount();
        m_ui->ListEditor->insertRow(row);
        m_ui->ListEditor->setItem(row, 0, new QTableWidgetItem(page.Title));
        m_ui->ListEditor->setItem(row, 1, new QTableWidgetItem(page.URL));
    }
    ShowPageCount(index >= 0 ? static_cast<int>(group.URLs.size()) : -1);
}

void TGroupForm::SetEditMode(bool editing)
{
    m_editing = editing;
    if (!editing) {
        // Leaving edit mode by saving or discarding ends a "new" entry, so the next save cannot
        // append by mistake.
        m_new = false;
        ShowGroup();
    }
    const QColor base = editing ? palette().color(QPalette::Base) : palette().color(QPalette::Button);
    for (QWidget* widget : {static_cast<QWidget*>(m_ui->GroupNameEdit), static_cast<QWidget*>(m_ui->ListEditor)}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Base, base);
        widget->setPalette(palette);
    }
    m_ui->GroupNameEdit->setReadOnly(!editing);
    m_ui->ListEditor->setEditTriggers(editing ? QAbstractItemView::AllEditTriggers
                                              : QAbstractItemView::NoEditTriggers);
    // Viewing selects whole pages; editing selects single cells, so that a title or an address can
    // be changed alone.
    m_ui->ListEditor->setSelectionBehavior(editing ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    m_ui->CloseAllCheck->setEnabled(editing);
    m_ui->HintLabel->setEnabled(editing);
    const bool selected = Selected() >= 0;
    // Locked while editing, so the group that SaveBtnClick replaces stays the selected one.
    m_ui->ListBox->setEnabled(!editing);
    m_ui->NewBtn->setEnabled(!editing);
    m_ui->OkBtn->setEnabled(!editing);
    m_ui->CancelBtn->setEnabled(!editing);
    m_ui->EditBtn->setEnabled(!editing && selected);
    m_ui->OpenBtn->setEnabled(!editing && selected);
    m_ui->DeleteBtn->setEnabled(!editing && selected);
    m_ui->SaveBtn->setEnabled(editing);
    m_ui->DiscardBtn->setEnabled(editing);
}

void TGroupForm::NewBtnClick()
{
    Kivo::Guarded({}, "TGroupForm.NewBtnClick", [&] {
        {
            const QSignalBlocker quiet(m_ui->ListBox);
            m_ui->ListBox->setCurrentRow(-1);
            m_ui->ListBox->clearSelection();
        }
        // Needed to empty the controls: the list's signal is blocked above, and SetEditMode(true)
        // does not reload them.
        ShowGroup();
        SetEditMode(true);
        // Tells SaveBtnClick to append. Only SetEditMode(false) clears it again.
        m_new = true;
        m_ui->GroupNameEdit->setFocus();
    });
}

void TGroupForm::EditBtnClick()
{
    if (Selected() >= 0)
        SetEditMode(true);
}

void TGroupForm::OpenBtnClick()
{
    const int index = Selected();
    if (index < 0)
        return;
    // Set before accept, which closes the dialog and emits finished.
    m_openIndex = index;
    accept();
}

void TGroupForm::DeleteBtnClick()
{
    Kivo::Guarded({}, "TGroupForm.DeleteBtnClick", [&] {
        const int index = Selected();
        if (index < 0)
            return;
        const QString text = LanguagePack().Format(534, {m_groups.at(index).Name});
        if (m_dialogs.ShowDialogBox(this, kApplicationTitle, text, TDialogType::Question,
                                    QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return;
        // The start-up group is known by its position, and removing a group moves the later ones
        // up by one, so the position is worked out again from the deleted index.
        m_startUpGroup = TGroups::StartUpGroupAfterDelete(m_startUpGroup, index);
        m_groups.removeAt(index);
        {
            const QSignalBlocker quiet(m_ui->ListBox);
            delete m_ui->ListBox->takeItem(index);
            // Selects the group above: deleting row 3 selects row 2, while deleting row 0 leaves
            // none selected.
            m_ui->ListBox->setCurrentRow(index - 1);
            if (index == 0)
                m_ui->ListBox->clearSelection();
        }
        SetEditMode(false);
    });
}

void TGroupForm::SaveBtnClick()
{
    Kivo::Guarded({}, "TGroupForm.SaveBtnClick", [&] {
        TGroupData group;
        group.Name = m_ui->GroupNameEdit->text();
        group.CloseAll = m_ui->CloseAllCheck->isChecked();
        for (int row = 0; row < m_ui->ListEditor->rowCount(); ++row) {
            // Cells never filled have no item: InsertRow adds a bare row, so both pointers can be
            // null and then count as empty text.
            const QTableWidgetItem* title = m_ui->ListEditor->item(row, 0);
            const QTableWidgetItem* url = m_ui->ListEditor->item(row, 1);
            const TGroupURLList page{title ? title->text() : QString(), url ? url->text() : QString()};
            // Rows inserted and left empty are no pages.
            if (!page.Title.isEmpty() || !page.URL.isEmpty())
                group.URLs.append(page);
        }
        // Stays in force to the end of the lambda, so selecting an added row does not trigger a
        // reload of its own; SetEditMode does that once at the end.
        const QSignalBlocker quiet(m_ui->ListBox);
        const int index = Selected();
        if (m_new || index < 0) {
            m_groups.append(group);
            m_ui->ListBox->addItem(group.Name);
            m_ui->ListBox->setCurrentRow(m_ui->ListBox->count() - 1);
        } else {
            // The whole group is replaced, with its pages in the table's present order.
            m_groups[index] = group;
            m_ui->ListBox->item(index)->setText(group.Name);
        }
        SetEditMode(false);
    });
}

void TGroupForm::DiscardBtnClick()
{
    // Reloads the selected group from m_groups; after "new" none is selected and the controls
    // become empty.
    SetEditMode(false);
}

void TGroupForm::InsertRow()
{
    if (!m_editing)
        return;
    // The new row goes below the current one: with row 1 current it becomes row 2. Without a
    // current row it is added at the end.
    const int row = m_ui->ListEditor->currentRow() < 0 ? m_ui->ListEditor->rowCount()
                                                       : m_ui->ListEditor->currentRow() + 1;
    m_ui->ListEditor->insertRow(row);
    m_ui->ListEditor->setCurrentCell(row, 0);
}

void TGroupForm::DeleteRow()
{
    // Outside edit mode the shortcut does nothing, since the table then only displays the stored
    // group.
    if (m_editing && m_ui->ListEditor->currentRow() >= 0)
        m_ui->ListEditor->removeRow(m_ui->ListEditor->currentRow());
}

void TGroupForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        // The headers and the page count were set from code, so they are set again after
        // retranslateUi has put in the form's own texts.
        m_ui->ListEditor->setHorizontalHeaderLabels({LangText(509), LangText(490)});
        ShowPageCount(m_pageCount);
    }
    QDialog::changeEvent(event);
}
