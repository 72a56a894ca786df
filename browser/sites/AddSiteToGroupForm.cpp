#include "browser/sites/AddSiteToGroupForm.h"

#include "ui_AddSiteToGroupForm.h"

#include "browser/settings/LanguagePack.h"

#include <QAction>
#include <QEvent>

TAddSiteToGroupForm::TAddSiteToGroupForm(const QStringList& names, bool allChecked, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::AddSiteToGroupForm>())
{
    m_ui->setupUi(this);
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, m_ui->GroupList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    }
    SetAllChecked(allChecked);
    auto* checkAll = m_checkAll = new QAction(m_ui->GroupList);
    auto* checkNone = m_checkNone = new QAction(m_ui->GroupList);
    connect(checkAll, &QAction::triggered, this, [this] { SetAllChecked(true); });
    connect(checkNone, &QAction::triggered, this, [this] { SetAllChecked(false); });
    m_ui->GroupList->addAction(checkAll);
    m_ui->GroupList->addAction(checkNone);
    m_ui->GroupList->setContextMenuPolicy(Qt::ActionsContextMenu);
    ApplyTexts();
    connect(m_ui->OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TAddSiteToGroupForm::~TAddSiteToGroupForm() = default;

void TAddSiteToGroupForm::SetTexts(int caption, int label)
{
    m_caption = caption;
    m_label = label;
    ApplyTexts();
}

void TAddSiteToGroupForm::ApplyTexts()
{
    setWindowTitle(LangText(m_caption));
    m_ui->QuestionLabel->setText(LangText(m_label));
    m_checkAll->setText(LangText(316));
    m_checkNone->setText(LangText(512));
}

void TAddSiteToGroupForm::SetAllChecked(bool checked)
{
    for (int i = 0; i < m_ui->GroupList->count(); ++i)
        SetChecked(i, checked);
}

void TAddSiteToGroupForm::SetChecked(int index, bool checked)
{
    if (QListWidgetItem* item = m_ui->GroupList->item(index))
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QList<int> TAddSiteToGroupForm::CheckedIndices() const
{
    QList<int> checked;
    for (int i = 0; i < m_ui->GroupList->count(); ++i)
        if (m_ui->GroupList->item(i)->checkState() == Qt::Checked)
            checked.append(i);
    return checked;
}

void TAddSiteToGroupForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        ApplyTexts();
    }
    QDialog::changeEvent(event);
}
