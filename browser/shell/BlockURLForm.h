#pragma once

// "Diese URL künftig blocken ...": the address (or a pattern made from it) that
// is to be blocked from now on.

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TBlockURLForm;
}

class TBlockURLForm : public QDialog {
    Q_OBJECT
public:
    explicit TBlockURLForm(QWidget* parent = nullptr);
    ~TBlockURLForm() override;

    void SetURL(const QString& address);
    QString URL() const;

    // Shows the dialog modal to its window without waiting for it; `done` gets
    // the field's text after "&OK". The dialog deletes itself when it closes.
    static TBlockURLForm* Ask(QWidget* parent, const QString& address, std::function<void(const QString&)> done);

protected:
    void changeEvent(QEvent* event) override;

private:
    void URLEditChange();

    std::unique_ptr<Ui::TBlockURLForm> ui;
};
