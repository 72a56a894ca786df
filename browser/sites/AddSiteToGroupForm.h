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

    // The caption and question as text numbers, so they follow a language switch.
    void SetTexts(int caption, int label);
    void SetAllChecked(bool checked);
    void SetChecked(int index, bool checked);
    QList<int> CheckedIndices() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void ApplyTexts();

    std::unique_ptr<Ui::AddSiteToGroupForm> m_ui;
    QAction* m_checkAll = nullptr;
    QAction* m_checkNone = nullptr;
    int m_caption = 486;
    int m_label = 487;
};
