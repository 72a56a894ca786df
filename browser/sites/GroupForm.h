#pragma once

// "Gruppen": the site groups, edited on a copy of the array.

#include "browser/settings/GroupData.h"

#include <QDialog>

#include <memory>

class IDialogService;

namespace Ui {
class GroupForm;
}

class TGroupForm : public QDialog {
    Q_OBJECT
public:
    TGroupForm(TGroupDataArray groups, int startUpGroup, IDialogService& dialogs, QWidget* parent = nullptr);
    ~TGroupForm() override;

    const TGroupDataArray& Groups() const { return m_groups; }
    // "StartUpGroup" as it follows the deletions made here.
    int StartUpGroup() const { return m_startUpGroup; }
    // The group "Gruppe öffnen" asked for (index within Groups), else -1.
    int OpenIndex() const { return m_openIndex; }
    bool Editing() const { return m_editing; }

    void NewBtnClick();
    void EditBtnClick();
    void OpenBtnClick();
    void DeleteBtnClick();
    void SaveBtnClick();
    void DiscardBtnClick();
    void InsertRow();
    void DeleteRow();

private:
    void ShowGroup();
    void SetEditMode(bool editing);
    void ShowPageCount(int count);
    int Selected() const;

    std::unique_ptr<Ui::GroupForm> m_ui;
    TGroupDataArray m_groups;
    IDialogService& m_dialogs;
    int m_startUpGroup;
    int m_openIndex = -1;
    bool m_editing = false;
    bool m_new = false;
};
