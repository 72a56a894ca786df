/*
 * Edits the order and visibility of toolbar entries in a checkable list. A layout is a list of
 * names in which a leading "##" marks a hidden entry; SetLayout turns it into rows and Layout
 * turns the rows back. The list widget holds the working state, so nothing reaches the caller
 * until OK runs the callback given to Ask.
 */
#include "browser/shell/CustomizeToolbarForm.h"

#include "ui_CustomizeToolbarForm.h"

#include <QListWidgetItem>

namespace {
// Holds the entry's name, since the visible text is a caption that changes with the language.
constexpr int kNameRole = Qt::UserRole;
}

TCustomizeToolbarForm::TCustomizeToolbarForm(TCaption caption, QStringList standard, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TCustomizeToolbarForm>())
    , m_caption(std::move(caption))
    , m_standard(std::move(standard))
{
    ui->setupUi(this);
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->UpBtn, &QPushButton::clicked, this, [this] { Move(-1); });
    connect(ui->DownBtn, &QPushButton::clicked, this, [this] { Move(1); });
    // Refills the rows only; Cancel still discards this like other edits.
    connect(ui->StandardBtn, &QPushButton::clicked, this, [this] { SetLayout(m_standard); });
}

TCustomizeToolbarForm::~TCustomizeToolbarForm() = default;

void TCustomizeToolbarForm::SetLayout(const QStringList& layout)
{
    ui->ControlList->clear();
    for (const QString& entry : layout) {
        const bool hidden = entry.startsWith(QLatin1String("##"));
        // "##Back" gives the name "Back" and an unchecked row; Layout puts the marks in front
        // again.
        const QString name = hidden ? entry.mid(2) : entry;
        auto* item = new QListWidgetItem(m_caption ? m_caption(name) : name, ui->ControlList);
        item->setData(kNameRole, name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(hidden ? Qt::Unchecked : Qt::Checked);
    }
    // Without a current row the Up and Down buttons would do nothing.
    if (ui->ControlList->count() > 0)
        ui->ControlList->setCurrentRow(0);
}

QStringList TCustomizeToolbarForm::Layout() const
{
    QStringList layout;
    for (int row = 0; row < ui->ControlList->count(); ++row) {
        const QListWidgetItem* item = ui->ControlList->item(row);
        const QString name = item->data(kNameRole).toString();
        layout.append(item->checkState() == Qt::Checked ? name : QStringLiteral("##") + name);
    }
    return layout;
}

void TCustomizeToolbarForm::Move(int step)
{
    const int row = ui->ControlList->currentRow();
    const int target = row + step;
    // Row -1 means no selection. With three rows, moving row 2 down gives target 3 and is ignored.
    if (row < 0 || target < 0 || target >= ui->ControlList->count())
        return;
    // takeItem hands the item over and insertItem gives it back to the list, so its name and check
    // mark move along.
    QListWidgetItem* item = ui->ControlList->takeItem(row);
    ui->ControlList->insertItem(target, item);
    ui->ControlList->setCurrentRow(target);
}

TCustomizeToolbarForm* TCustomizeToolbarForm::Ask(QWidget* parent, TCaption caption, const QStringList& standard,
                                                  const QStringList& layout,
                                                  std::function<void(const QStringList&)> done)
{
    auto* form = new TCustomizeToolbarForm(std::move(caption), standard, parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->SetLayout(layout);
    connect(form, &QDialog::accepted, form, [form, done = std::move(done)] { done(form->Layout()); });
    form->open();
    return form;
}

void TCustomizeToolbarForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // The captions come from the callback, so they are fetched anew by name; order and check
        // marks stay as edited.
        for (int row = 0; row < ui->ControlList->count(); ++row) {
            QListWidgetItem* item = ui->ControlList->item(row);
            if (m_caption)
                item->setText(m_caption(item->data(kNameRole).toString()));
        }
    }
    QDialog::changeEvent(event);
}
