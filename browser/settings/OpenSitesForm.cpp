/*
 * Lets the user pick pages from a checkable list and passes the choice to a callback. Ask creates
 * and fills the dialog and returns at once; the answer arrives later through the finished signal.
 * The title is kept in two parts, design caption and suffix, so that it can be rebuilt after a
 * language change.
 */
#include "browser/settings/OpenSitesForm.h"

#include "ui_OpenSitesForm.h"

TOpenSitesForm::TOpenSitesForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TOpenSitesForm>())
{
    ui->setupUi(this);
    // Has to follow setupUi, which sets the title read here.
    m_designCaption = windowTitle();
    connect(ui->MarkAllButton, &QPushButton::clicked, this, &TOpenSitesForm::MarkAllButtonClick);
    connect(ui->MarkNoneButton, &QPushButton::clicked, this, &TOpenSitesForm::MarkNoneButtonClick);
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because the unique_ptr needs the complete Ui type to delete it.
TOpenSitesForm::~TOpenSitesForm() = default;

void TOpenSitesForm::SetLines(const QStringList& lines, const QString& captionSuffix)
{
    m_captionSuffix = captionSuffix;
    setWindowTitle(m_designCaption + captionSuffix);
    ui->SiteList->clear();
    for (const QString& line : lines) {
        // Passing the list as parent both appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(line, ui->SiteList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    if (ui->SiteList->count() > 0)
        ui->SiteList->setCurrentRow(0);
}

QStringList TOpenSitesForm::CheckedLines() const
{
    QStringList lines;
    for (int i = 0; i < ui->SiteList->count(); ++i) {
        const QListWidgetItem* item = ui->SiteList->item(i);
        if (item->checkState() == Qt::Checked)
            lines.append(item->text());
    }
    return lines;
}

void TOpenSitesForm::MarkAllButtonClick()
{
    SetAllChecked(true);
}

void TOpenSitesForm::MarkNoneButtonClick()
{
    SetAllChecked(false);
}

void TOpenSitesForm::SetAllChecked(bool checked)
{
    for (int i = 0; i < ui->SiteList->count(); ++i)
        ui->SiteList->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

TOpenSitesForm* TOpenSitesForm::Ask(QWidget* parent, const QStringList& lines, const QString& captionSuffix,
                                    IXIniHost::TChoiceDone done)
{
    auto* form = new TOpenSitesForm(parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->SetLines(lines, captionSuffix);
    // The list can still be read here, since deletion on close is deferred to the event loop.
    // Closing the window without a button counts as rejecting.
    connect(form, &QDialog::finished, form, [form, done = std::move(done)](int result) {
        if (result == QDialog::Accepted)
            done(form->CheckedLines());
        else
            done(std::nullopt);
    });
    form->open();
    return form;
}

void TOpenSitesForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // This resets the title to the bare caption in the new language, so the caption is read
        // again and the suffix put back.
        ui->retranslateUi(this);
        m_designCaption = windowTitle();
        setWindowTitle(m_designCaption + m_captionSuffix);
    }
    QDialog::changeEvent(event);
}
