#pragma once

// The reminder to look for system updates: how long since the last look, and
// two buttons (look now: accepted; not now: rejected). No title bar buttons.

#include <QDialog>

#include <memory>

namespace Ui {
class TWinUpdateForm;
}

class TWinUpdateForm : public QDialog {
    Q_OBJECT
public:
    // interval: the setting 1..5 (its period names the time); last: the stored time text.
    TWinUpdateForm(int interval, const QString& last, QWidget* parent = nullptr);
    ~TWinUpdateForm() override;

    QString ReminderText() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void ApplyTexts();

    std::unique_ptr<Ui::TWinUpdateForm> ui;
    int m_interval;
    QString m_last;
};
