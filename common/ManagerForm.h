#pragma once

// The connection manager: the modal dialog in which the user adds, edits and
// deletes saved FTP sites. Both programs use it. It works on its own copy of the
// sites; the caller takes them back only when the dialog ends with OK.

#include "common/FTPReg.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>
#include <memory>

namespace Ui {
class TManagerForm;
}
class QComboBox;
class QLineEdit;

class TManagerForm : public QDialog {
    Q_OBJECT

public:
    // Asks a yes/no question; true means yes. Tests put in an answer of their own.
    using TConfirmFunction = std::function<bool(QWidget* parent, const QString& question)>;

    explicit TManagerForm(QWidget* parent = nullptr);
    ~TManagerForm() override;

    // Shows the dialog on a copy of `sites`; on OK takes the edited list back into
    // `sites` and saves it with `store` (which then tells the other program).
    // Returns true on OK. For a user command only: the dialog runs modally.
    static bool EditSites(QWidget* parent, TFTPArray& sites, XFTPReg& store,
                          const QString& anonymousPassword = QString());

    void SetConfirmFunction(TConfirmFunction confirm);

    // Fills a combo box with the ways a site can be secured, in the order of
    // the TFTPInformation::kSecurity values (the quick connect dialog shows
    // the same choice).
    static void FillSecurityCombo(QComboBox* combo);

    TFTPArray Sites;           // set before showing, read back after OK
    bool NewEntry = false;     // the fields hold a site that is not in the list yet
    QString AnonymousPassword; // filled in by the Anonymous box

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void ListBoxClick();
    void NewButtonClick();
    void EditBtnClick();
    void DelBtnClick();
    void SaveBtnClick();
    void CnBtnClick();
    void EditChange();
    void AnonymousCheckBoxClick(bool checked);
    void ShowPasswordButtonToggle(bool shown);

    // Name, host, user, password and root folder: the fields that must be filled.
    std::array<QLineEdit*, 5> TextFields() const;
    bool InEditMode() const;
    void ShowEntry(qsizetype index);
    // Empty name, user, password and host; root folder "/", port 21.
    void ShowBlankEntry(bool passive);
    void SetEditMode();
    void SetViewMode();
    void LockFields();
    void UnlockFields();
    void SetFieldsLocked(bool locked);
    void ColourFields(bool editable);
    bool AllFieldsFilled() const;
    qsizetype SelectedIndex() const;
    TFTPInformation EnteredSite() const;

    std::unique_ptr<Ui::TManagerForm> m_ui;
    TConfirmFunction m_confirm;
};
