/*
 * Edits a list of aliases as a table of name and address. The constructor splits the lines into
 * rows, accept checks the names, and Lines joins the rows back into text. Ask wraps this into one
 * call that hands over the result through a callback.
 */
#include "browser/sites/AliasForm.h"

#include "ui_AliasForm.h"

#include "browser/settings/LanguagePack.h"
#include "browser/sites/AliasList.h"

#include <QKeyEvent>

TAliasForm::TAliasForm(const QStringList& aliases, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TAliasForm>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    for (const QString& line : aliases) {
        const TAlias alias = SplitAlias(line);
        AddRow(alias.Name, alias.Address);
    }
    ui->AliasEditor->setColumnWidth(0, 120);
    ui->AliasEditor->installEventFilter(this);
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TAliasForm::~TAliasForm() = default;

QTableWidget* TAliasForm::AliasEditor() const
{
    return ui->AliasEditor;
}

void TAliasForm::AddRow(const QString& name, const QString& address)
{
    const int row = ui->AliasEditor->rowCount();
    ui->AliasEditor->insertRow(row);
    ui->AliasEditor->setItem(row, 0, new QTableWidgetItem(name));
    ui->AliasEditor->setItem(row, 1, new QTableWidgetItem(address));
}

// A cell that was never filled has no item and reads as empty.
QString TAliasForm::CellText(int row, int column) const
{
    const QTableWidgetItem* item = ui->AliasEditor->item(row, column);
    return item ? item->text() : QString();
}

QStringList TAliasForm::Lines() const
{
    QStringList lines;
    for (int row = 0; row < ui->AliasEditor->rowCount(); ++row) {
        const QString name = CellText(row, 0);
        const QString address = CellText(row, 1);
        // Rows left blank are dropped, and accept skips the same ones, so an unused new row does
        // not block OK.
        if (name.isEmpty() && address.trimmed().isEmpty())
            continue;
        lines.append(AliasLine({name, address}));
    }
    return lines;
}

void TAliasForm::accept()
{
    for (int row = 0; row < ui->AliasEditor->rowCount(); ++row) {
        const QString name = CellText(row, 0);
        if (name.isEmpty() && CellText(row, 1).trimmed().isEmpty())
            continue;
        // The first invalid name keeps the dialog open, since QDialog::accept is not reached; the
        // cursor goes to that cell.
        if (!IsValidAliasName(name)) {
            m_errorRow = row;
            ShowRowError();
            ui->AliasEditor->setCurrentCell(row, 0);
            ui->AliasEditor->setFocus();
            return;
        }
    }
    QDialog::accept();
}

void TAliasForm::ShowRowError()
{
    // A negative m_errorRow means no error. Rows count from 0 but are shown from 1, so row 2 is
    // reported as 3.
    ui->ErrorLabel->setText(m_errorRow < 0 ? QString() : LanguagePack().Format(542, {QString::number(m_errorRow + 1)}));
}

bool TAliasForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->AliasEditor && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
            AddRow({}, {});
            ui->AliasEditor->setCurrentCell(ui->AliasEditor->rowCount() - 1, 0);
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            const int row = ui->AliasEditor->currentRow();
            if (row >= 0)
                ui->AliasEditor->removeRow(row);
            // The key is consumed even without a current row, so the table does not act on it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Returns at once, as open() does not wait. The form deletes itself on closing, so the pointer
// must not be kept beyond that; done is called only on OK, while the rows can still be read.
TAliasForm* TAliasForm::Ask(QWidget* parent, const QStringList& aliases, std::function<void(const QStringList&)> done)
{
    auto* form = new TAliasForm(aliases, parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    connect(form, &QDialog::accepted, form, [form, done = std::move(done)] { done(form->Lines()); });
    form->open();
    return form;
}

void TAliasForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // The message is built in code, so it has to be set again in the new language.
        ShowRowError();
    }
    QDialog::changeEvent(event);
}
