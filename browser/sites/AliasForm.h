#pragma once

// "Alias": the alias list as a grid of names and addresses. Insert adds a row,
// Ctrl+Del deletes the current one; "&OK" refuses a name that is empty or holds
// "=" (it would be lost at the next load) and rows left wholly empty are dropped.

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QTableWidget;

namespace Ui {
class TAliasForm;
}

class TAliasForm : public QDialog {
    Q_OBJECT
public:
    explicit TAliasForm(const QStringList& aliases, QWidget* parent = nullptr);
    ~TAliasForm() override;

    QTableWidget* AliasEditor() const;
    // One line per row: name "=" address, in grid order.
    QStringList Lines() const;

    void accept() override;

    // Shows the dialog modal to its window without waiting for it; `done` gets
    // the lines after "&OK". The dialog deletes itself when it closes.
    static TAliasForm* Ask(QWidget* parent, const QStringList& aliases, std::function<void(const QStringList&)> done);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddRow(const QString& name, const QString& address);
    QString CellText(int row, int column) const;
    void ShowRowError();

    std::unique_ptr<Ui::TAliasForm> ui;
    // The row the error line names, -1 for none.
    int m_errorRow = -1;
};
