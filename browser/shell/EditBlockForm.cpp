/*
 * Edits the settings of page blocking in a dialog whose widgets hold the values while it is open.
 * Ask creates the form, fills it through SetValues, and hands the result of Values to its callback
 * on acceptance. The blocked count is the one value kept in a member, since its label is built
 * again when the language changes.
 */
#include "browser/shell/EditBlockForm.h"

#include "ui_EditBlockForm.h"

#include "browser/settings/LanguagePack.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

TEditBlockForm::TEditBlockForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TEditBlockForm>())
{
    ui->setupUi(this);
    // One column as wide as the screen: long patterns stay readable in one row.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // 1920 stands in when there is no primary screen.
    ui->BlockedURLsGrid->setColumnWidth(0, screen ? screen->geometry().width() : 1920);
    // Key presses go to the focused grid first, so the dialog must filter them there.
    ui->BlockedURLsGrid->installEventFilter(this);
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TEditBlockForm::~TEditBlockForm()
{
    // The grid is a child widget deleted by the base destructor, after ui is gone; the filter,
    // which reads ui, is detached before that.
    ui->BlockedURLsGrid->removeEventFilter(this);
}

void TEditBlockForm::SetValues(const TValues& values, int blockedCount)
{
    m_blockedCount = blockedCount;
    ui->BlockedCountLabel->setText(LanguagePack().Format(227, {QString::number(blockedCount)}));
    ui->BlockedURLsCheckBox->setChecked(values.BlockURLs);
    ui->BlockSoundCheckBox->setChecked(values.BlockSound);
    QTableWidget* grid = ui->BlockedURLsGrid;
    // Drops the old rows and with them the current cell, so an empty list leaves no current row.
    grid->setRowCount(0);
    grid->setRowCount(int(values.Patterns.size()));
    for (int row = 0; row < grid->rowCount(); ++row)
        grid->setItem(row, 0, new QTableWidgetItem(values.Patterns[row]));
    if (grid->rowCount() > 0)
        grid->setCurrentCell(0, 0);
}

TEditBlockForm::TValues TEditBlockForm::Values() const
{
    TValues values;
    values.BlockURLs = ui->BlockedURLsCheckBox->isChecked();
    values.BlockSound = ui->BlockSoundCheckBox->isChecked();
    const QTableWidget* grid = ui->BlockedURLsGrid;
    for (int row = 0; row < grid->rowCount(); ++row) {
        const QTableWidgetItem* item = grid->item(row, 0);
        // A cell without an item counts as an empty pattern, which keeps one entry per row.
        values.Patterns.append(item ? item->text() : QString());
    }
    return values;
}

void TEditBlockForm::InsertRow()
{
    QTableWidget* grid = ui->BlockedURLsGrid;
    // With row 1 of 3 current, the new row becomes 1 and the old one moves to 2; with no current
    // row it is appended as row 3.
    const int row = grid->currentRow() < 0 ? grid->rowCount() : grid->currentRow();
    grid->insertRow(row);
    grid->setItem(row, 0, new QTableWidgetItem);
    grid->setCurrentCell(row, 0);
}

void TEditBlockForm::DeleteRow()
{
    QTableWidget* grid = ui->BlockedURLsGrid;
    if (grid->currentRow() >= 0)
        grid->removeRow(grid->currentRow());
}

bool TEditBlockForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->BlockedURLsGrid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must match exactly; Shift+Insert or a plain Delete passes on to the base
        // class.
        if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
            InsertRow();
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            DeleteRow();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

TEditBlockForm* TEditBlockForm::Ask(QWidget* parent, const TValues& values, int blockedCount,
                                    std::function<void(const TValues&)> done)
{
    auto* form = new TEditBlockForm(parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->SetValues(values, blockedCount);
    // Cancelling calls nothing. The deletion on close is deferred, so the widgets can still be
    // read here.
    connect(form, &QDialog::finished, form, [form, done = std::move(done)](int result) {
        if (result == QDialog::Accepted)
            done(form->Values());
    });
    form->open();
    return form;
}

void TEditBlockForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // The count is not part of the form's own texts, so the label is filled again after
        // retranslateUi.
        ui->BlockedCountLabel->setText(LanguagePack().Format(227, {QString::number(m_blockedCount)}));
    }
    QDialog::changeEvent(event);
}
