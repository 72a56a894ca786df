#pragma once

// The dialog that changes the access rights of a server file: nine boxes and
// the numeric mode they make.

#include <QDialog>

#include <memory>

namespace Ui {
class TAttribForm;
}
class QCheckBox;

class TAttribForm : public QDialog {
    Q_OBJECT
public:
    explicit TAttribForm(QWidget* parent = nullptr);
    ~TAttribForm() override;

    Ui::TAttribForm* Form() const { return m_ui.get(); }
    // Ticks the boxes from characters 2 to 10 of a listing's permissions
    // ("-rwxr-xr-x"): any character but "-" ticks its box.
    void SetPermissions(const QString& permissions);
    // The mode of the boxes (0 to 0777).
    int Mode() const;
    // The mode as the field shows it: decimal digits without leading zeros.
    static QString ModeText(int mode);

private:
    void CheckClick();
    QCheckBox* Box(int index) const;

    std::unique_ptr<Ui::TAttribForm> m_ui;
};
