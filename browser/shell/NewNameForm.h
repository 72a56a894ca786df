#pragma once

// "Listeneintrag benennen ...": a name of the user's own for an open page, and
// whether the page keeps it when it navigates on.

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TNewNameForm;
}

class TNewNameForm : public QDialog {
    Q_OBJECT
public:
    explicit TNewNameForm(QWidget* parent = nullptr);
    ~TNewNameForm() override;

    void SetValues(const QString& name, bool keepName);
    QString Name() const;
    bool KeepName() const;

    // Shows the dialog modal to its window without waiting for it; `done` gets
    // the name and the flag once confirmed. The dialog deletes itself when it closes.
    static TNewNameForm* Ask(QWidget* parent, const QString& name,
                             std::function<void(const QString& name, bool keepName)> done);

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::TNewNameForm> ui;
};
