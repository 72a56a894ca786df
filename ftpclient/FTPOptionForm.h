#pragma once

// The options dialog of KivoFTP: keep-alive, start-up, anonymous password,
// pane layout and the event sounds.

#include "common/FTPReg.h"
#include "ftpclient/FTPDialogService.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TTFTPOptionForm;
}

class TTFTPOptionForm : public QDialog {
    Q_OBJECT
public:
    explicit TTFTPOptionForm(std::shared_ptr<IFTPDialogService> dialogs, QWidget* parent = nullptr);
    ~TTFTPOptionForm() override;

    Ui::TTFTPOptionForm* Form() const { return m_ui.get(); }
    // Fills every control from the options; the first tab is shown.
    void LoadFrom(const XFTPReg& options);
    // Reads every control back into the options.
    void StoreInto(XFTPReg& options) const;
    // "Datei ä&ndern": a new file for the selected sound row.
    void ChangeSoundFileButtonClick();

private:
    void AntiIdleCheckBoxClick();

    std::unique_ptr<Ui::TTFTPOptionForm> m_ui;
    std::shared_ptr<IFTPDialogService> m_dialogs;
};
