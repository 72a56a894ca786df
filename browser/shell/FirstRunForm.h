#pragma once

// "Erster Start von Kivo-Browser": the two settings a new user should decide on
// before browsing (script error windows, the side panel hiding itself).

#include "browser/shell/DialogService.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TFirstRunForm;
}

class TFirstRunForm : public QDialog {
    Q_OBJECT
public:
    explicit TFirstRunForm(QWidget* parent = nullptr);
    ~TFirstRunForm() override;

    TFirstRunAnswer Answer() const;

    // Shows the dialog modal to its window without waiting for it; `done` gets
    // the check boxes however it closes (it has only "&OK"). The dialog deletes
    // itself when it closes.
    static TFirstRunForm* Ask(QWidget* parent, std::function<void(const TFirstRunAnswer&)> done);

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::TFirstRunForm> ui;
};
