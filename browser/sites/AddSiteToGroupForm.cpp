/*
 * Shows a list of names with check boxes and reports the ticked ones by position. The constructor
 * fills the list and sets all boxes alike; the caller may then adjust single boxes and reads
 * CheckedIndices after the dialog is accepted.
 */
#include "browser/sites/AddSiteToGroupForm.h"

#include "ui_AddSiteToGroupForm.h"

#include <QAction>

TAddSiteToGroupForm::TAddSiteToGroupForm(const QStringList& names, bool allChecked, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::AddSiteToGroupForm>())
{
    m_ui->setupUi(this);
    // Items are appended in the order of names, so the reported indices fit that list as long as
    // the widget does not sort.
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, m_ui->GroupList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    }
    // An item shows a check box only once it has a check state, so this call is needed even for
    // false.
    SetAllChecked(allChecked);
    auto* checkAll = new QAction(QStringLiteral("Alle markieren"), m_ui->GroupList);
    auto* checkNone = new QAction(QStringLiteral("Alle demakieren"), m_ui->GroupList);
    connect(checkAll, &QAction::triggered, this, [this] { SetAllChecked(true); });
    connect(checkNone, &QAction::triggered, this, [this] { SetAllChecked(false); });
    m_ui->GroupList->addAction(checkAll);
    m_ui->GroupList->addAction(checkNone);
    m_ui->GroupList->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_ui->OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TAddSiteToGroupForm::~TAddSiteToGroupForm() = default;

void TAddSiteToGroupForm::SetLabel(const QString& text)
{
    m_ui->QuestionLabel->setText(text);
}

void TAddSiteToGroupForm::SetAllChecked(bool checked)
{
    for (int i = 0; i < m_ui->GroupList->count(); ++i)
        SetChecked(i, checked);
}

void TAddSiteToGroupForm::SetChecked(int index, bool checked)
{
    // An index outside the list gives a null item and is ignored.
    if (QListWidgetItem* item = m_ui->GroupList->item(index))
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Ascending, and empty when nothing is ticked; the first and third of three give 0 and 2.
QList<int> TAddSiteToGroupForm::CheckedIndices() const
{
    QList<int> checked;
    for (int i = 0; i < m_ui->GroupList->count(); ++i)
        if (m_ui->GroupList->item(i)->checkState() == Qt::Checked)
            checked.append(i);
    return checked;
}
