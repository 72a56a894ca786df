#pragma once

// "Schnellsuche": search words and the engines to ask, only the standard engine
// ticked at first. "&Suche starten" needs a text (blanks count); each ticked
// engine gets one search, in table order.

#include <QDialog>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QListWidget;

namespace Ui {
class TSearchForm;
}

class TSearchForm : public QDialog {
    Q_OBJECT
public:
    TSearchForm(const QStringList& searchWords, const QStringList& engineNames, int standardEngine,
                QWidget* parent = nullptr);
    ~TSearchForm() override;

    QComboBox* SearchEdit() const;
    QListWidget* WhereCheckListBox() const;
    QString Words() const;
    QList<int> CheckedEngines() const;
    void CheckAll(bool checked);

    // Shows the dialog modal to its window without waiting for it; `done` gets
    // the words and the ticked engines. The dialog deletes itself when it closes.
    using TDone = std::function<void(const QString& words, const QList<int>& engines)>;
    static TSearchForm* Ask(QWidget* parent, const QStringList& searchWords, const QStringList& engineNames,
                            int standardEngine, TDone done);

protected:
    void changeEvent(QEvent* event) override;

private:
    void SearchEditChange();
    void Animate();

    std::unique_ptr<Ui::TSearchForm> ui;
    int m_frame = 0;
    QAction* m_checkAll = nullptr;
    QAction* m_checkNone = nullptr;
};
