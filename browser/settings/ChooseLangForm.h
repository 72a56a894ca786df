#pragma once

// The language choice: the built-in German table first, then every pack file
// of the program folder under its language name.

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

namespace Ui {
class TChooseLangForm;
}

class TChooseLangForm : public QDialog {
    Q_OBJECT
public:
    explicit TChooseLangForm(QWidget* parent = nullptr);
    ~TChooseLangForm() override;

    // The list entries; the first one whose text equals current (ignoring case)
    // is selected, else the first.
    void SetLanguages(const QStringList& languages, const QString& current);
    QString SelectedLanguage() const;
    bool IsFirstSelected() const;

    // Shows the dialog modal to its window without waiting for it; `done` gets
    // the chosen language after OK. The dialog deletes itself when it closes.
    static TChooseLangForm* Ask(QWidget* parent, const QStringList& languages, const QString& current,
                                std::function<void(const QString&)> done);

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::TChooseLangForm> ui;
};
