/*
 * Shows a list of entries with check boxes and reports which rows stayed checked. The caller fills
 * it with SetEntries, may place it with PlaceAtCursor, and reads CheckedIndices afterwards; the
 * check state lives only in the list items.
 */
#include "browser/shell/MultiSelectForm.h"

#include "ui_MultiSelectForm.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

TMultiSelectForm::TMultiSelectForm(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::MultiSelectForm>())
{
    m_ui->setupUi(this);
    connect(m_ui->CheckAllButton, &QPushButton::clicked, this, [this] { SetAllChecked(true); });
    connect(m_ui->CheckNoneButton, &QPushButton::clicked, this, [this] { SetAllChecked(false); });
}

// Defaulted here because the unique_ptr needs the complete Ui class to delete it, and the header
// only forward declares that class.
TMultiSelectForm::~TMultiSelectForm() = default;

void TMultiSelectForm::SetEntries(const QStringList& entries)
{
    m_ui->SiteList->clear();
    for (const QString& entry : entries) {
        auto* item = new QListWidgetItem(entry, m_ui->SiteList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
}

QList<int> TMultiSelectForm::CheckedIndices() const
{
    // Row numbers in ascending order; empty when nothing is checked.
    QList<int> checked;
    for (int i = 0; i < m_ui->SiteList->count(); ++i) {
        if (m_ui->SiteList->item(i)->checkState() == Qt::Checked)
            checked.append(i);
    }
    return checked;
}

void TMultiSelectForm::SetAllChecked(bool checked)
{
    for (int i = 0; i < m_ui->SiteList->count(); ++i)
        m_ui->SiteList->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TMultiSelectForm::PlaceAtCursor()
{
    QPoint position = QCursor::pos();
    // With no screen under the cursor the position is used as it is. Example: right() 1919, width
    // 400, cursor x 1700: 2100 exceeds 1917, so x becomes 1517.
    if (const QScreen* screen = QGuiApplication::screenAt(position)) {
        const QRect area = screen->geometry();
        if (position.x() + width() > area.right() - 2)
            position.setX(area.right() - 2 - width());
        if (position.y() + height() > area.bottom() - 32)
            position.setY(area.bottom() - 32 - height());
    }
    move(position);
}

void TMultiSelectForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
    }
    QDialog::changeEvent(event);
}
