#pragma once

// The question what to do with a file that exists already at the target:
// overwrite, skip or cancel, optionally for all files of the run. It has no
// title bar buttons; Esc cancels.

#include <QDialog>

#include <memory>

namespace Ui {
class TFTPAskForm;
}

class TFTPAskForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int CancelResult = QDialog::Rejected;
    static constexpr int OverwriteResult = QDialog::Accepted;
    static constexpr int SkipResult = 2;

    explicit TFTPAskForm(QWidget* parent = nullptr);
    ~TFTPAskForm() override;

    Ui::TFTPAskForm* Form() const { return m_ui.get(); }
    void SetText(const QString& text);
    bool UseForAll() const;

Q_SIGNALS:
    void Shown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TFTPAskForm> m_ui;
};
