#pragma once

// "Webadresse": an address typed or chosen from the URL list. Enter in the combo
// completes the text by the modifiers held (in any letter case) and confirms;
// "&OK" confirms the text as it stands.

#include "browser/shell/AddressInput.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;

namespace Ui {
class TGetURLForm;
}

class TGetURLForm : public QDialog {
    Q_OBJECT
public:
    TGetURLForm(const QStringList& urls, const TCompletionPairs& completion, QWidget* parent = nullptr);
    ~TGetURLForm() override;

    QComboBox* URLComboBox() const;
    QString Text() const;

    // Shows the dialog modal to its window without waiting for it; `done` gets
    // the text once confirmed. The dialog deletes itself when it closes.
    static TGetURLForm* Ask(QWidget* parent, const QStringList& urls, const TCompletionPairs& completion,
                            std::function<void(const QString&)> done);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void URLComboBoxChange();

    std::unique_ptr<Ui::TGetURLForm> ui;
    TCompletionPairs m_completion;
};
