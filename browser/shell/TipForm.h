#pragma once

// "Tip des Tages": one of the program's tips at random; "Nächster Tip" shows
// another one, never the same twice in a row.

#include <QDialog>
#include <QRandomGenerator>

#include <memory>

namespace Ui {
class TTipForm;
}

class TTipForm : public QDialog {
    Q_OBJECT
public:
    // The numbers of the tip texts, in order.
    static constexpr int FirstTipText = 694;
    static constexpr int TipCount = 23;

    // A tip index other than current (0-based) out of count; with fewer than
    // two tips there is no other one and current (or 0) comes back.
    static int NextTip(int current, int count, QRandomGenerator& random);

    explicit TTipForm(QWidget* parent = nullptr);
    ~TTipForm() override;

    int CurrentTip() const { return m_current; }
    // Shows the tip of that index (0-based).
    void ShowTip(int index);
    void NextTipClick();

protected:
    void changeEvent(QEvent* event) override;

private:
    void ApplyTexts();

    std::unique_ptr<Ui::TTipForm> ui;
    QRandomGenerator m_random;
    int m_current = -1;
};
