#pragma once

// "Autologin": the records of automatic logins, edited on a copy of the
// array. The login data is shown masked until "Daten anzeigen" is ticked.

#include "browser/settings/LoginData.h"

#include <QDialog>

#include <memory>

class IDialogService;

namespace Ui {
class AutologinForm;
}

class TAutologinForm : public QDialog {
    Q_OBJECT
public:
    // selected: the record shown first (-1: the first record, if any).
    TAutologinForm(TLoginDataArray logins, int selected, IDialogService& dialogs, QWidget* parent = nullptr);
    ~TAutologinForm() override;

    const TLoginDataArray& Logins() const { return m_logins; }
    // The record "Öffnen" asked for (index within Logins), else -1.
    int OpenIndex() const { return m_openIndex; }
    bool Editing() const { return m_editing; }

    void NewBtnClick();
    void EditBtnClick();
    void DeleteBtnClick();
    void OpenBtnClick();
    void SaveBtnClick();
    void DiscardBtnClick();

private:
    void ListBoxClick();
    void ShowRecord();
    void SetEditMode(bool editing);
    int Selected() const;

    std::unique_ptr<Ui::AutologinForm> m_ui;
    TLoginDataArray m_logins;
    IDialogService& m_dialogs;
    int m_openIndex = -1;
    bool m_editing = false;
};
