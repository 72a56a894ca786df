#pragma once

// "Liste der geblockten Seiten bearbeiten": the switch and sound of page
// blocking and the pattern list, one pattern per row (Insert adds a row,
// Ctrl+Delete removes one).

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

namespace Ui {
class TEditBlockForm;
}

class TEditBlockForm : public QDialog {
    Q_OBJECT
public:
    struct TValues {
        bool BlockURLs = true;
        bool BlockSound = true;
        QStringList Patterns;
    };

    explicit TEditBlockForm(QWidget* parent = nullptr);
    ~TEditBlockForm() override;

    void SetValues(const TValues& values, int blockedCount);
    // The check boxes and the rows in order, empty rows included.
    TValues Values() const;

    void InsertRow();
    void DeleteRow();

    // Shows the dialog modal to its window without waiting for it; `done` gets
    // the values after "&OK". The dialog deletes itself when it closes.
    static TEditBlockForm* Ask(QWidget* parent, const TValues& values, int blockedCount,
                               std::function<void(const TValues&)> done);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::TEditBlockForm> ui;
    int m_blockedCount = 0;
};
