#pragma once

// "Kivo-Navigation": the small floating toolbar shown while the menu bars are
// hidden (back, forward, stop, address, search, last closed page, close page).
// A tool window that stays on top without taking the focus from the main window.

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TKivoNavForm;
}

class QAction;

class TKivoNavForm : public QWidget {
    Q_OBJECT
public:
    // The command buttons in order; "-" a separator.
    static const char* const Commands[];

    // action: the window's command of that name.
    TKivoNavForm(const std::function<QAction*(const QString&)>& action, QWidget* parent = nullptr);
    ~TKivoNavForm() override;

Q_SIGNALS:
    // The window closes at this place.
    void Closing(QPoint position);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::TKivoNavForm> ui;
};
