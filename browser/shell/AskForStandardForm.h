#pragma once

// "Standardbrowser": the question at start-up whether the program shall become
// the desktop's default browser, with "don't ask me again".

#include <QDialog>

#include <memory>

namespace Ui {
class TAskForStandardForm;
}

class TAskForStandardForm : public QDialog {
    Q_OBJECT
public:
    explicit TAskForStandardForm(QWidget* parent = nullptr);
    ~TAskForStandardForm() override;

    bool DontAskAgain() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::TAskForStandardForm> ui;
};
