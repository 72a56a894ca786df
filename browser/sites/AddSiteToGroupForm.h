#pragma once

// "Zu einer Gruppe hinzufügen": a check list of the groups; also asks which
// groups to export.

#include <QDialog>
#include <QList>
#include <QStringList>

#include <memory>

namespace Ui {
class AddSiteToGroupForm;
}

class TAddSiteToGroupForm : public QDialog {
    Q_OBJECT
public:
    TAddSiteToGroupForm(const QStringList& names, bool allChecked, QWidget* parent = nullptr);
    ~TAddSiteToGroupForm() override;

    void SetLabel(const QString& text);
    void SetAllChecked(bool checked);
    void SetChecked(int index, bool checked);
    QList<int> CheckedIndices() const;

private:
    std::unique_ptr<Ui::AddSiteToGroupForm> m_ui;
};
