#pragma once

// "markierte Fenster schliessen": a check list of the open pages.

#include <QDialog>
#include <QList>
#include <QStringList>

#include <memory>

namespace Ui {
class MultiSelectForm;
}

class TMultiSelectForm : public QDialog {
    Q_OBJECT
public:
    explicit TMultiSelectForm(QWidget* parent = nullptr);
    ~TMultiSelectForm() override;

    void SetEntries(const QStringList& entries);
    QList<int> CheckedIndices() const;
    void SetAllChecked(bool checked);
    // Top-left corner at the mouse cursor, kept 2 pixels from the right and 32
    // pixels from the bottom edge of the screen.
    void PlaceAtCursor();

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::MultiSelectForm> m_ui;
};
