#pragma once

// The picture the about box opens: a raccoon waving from behind the globe.

#include <QDialog>
#include <QPixmap>

#include <memory>

namespace Ui {
class TWaschbaerForm;
}

class TWaschbaerForm : public QDialog {
    Q_OBJECT
public:
    explicit TWaschbaerForm(QWidget* parent = nullptr);
    ~TWaschbaerForm() override;

    // 400 × 264 pixels, drawn here.
    static QPixmap Picture();

private:
    std::unique_ptr<Ui::TWaschbaerForm> m_ui;
};
