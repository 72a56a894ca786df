#pragma once

// The address bar `URLEdit`: an editable combo whose drop-down and completer show
// the URL list of the main window. It reports Enter with the modifiers held (also
// when the completer's pop-up has the keyboard) and copies the whole text on
// Ctrl+C without a selection. What the text means is decided elsewhere
// (AddressInput.h). It knows whether the user is typing: text changed by hand
// and not yet sent, while the field has the keyboard.

#include <QObject>
#include <QStringList>
#include <Qt>

class QComboBox;
class QCompleter;
class QLineEdit;
class QStringListModel;
class QWidget;

class TAddressBar : public QObject {
    Q_OBJECT
public:
    // The list is the main window's URL list; it outlives the bar.
    TAddressBar(QStringList& typedURLs, QWidget* parent);

    QComboBox* Combo() const { return m_combo; }
    QLineEdit* LineEdit() const;
    QCompleter* Completer() const { return m_completer; }

    QString Text() const;
    // Replaces the text; it counts as shown, not as typed.
    void SetText(const QString& text);
    // True while the field has the keyboard and holds text the user changed
    // since it was last shown or sent.
    bool IsBeingEdited() const;
    // The typed text was sent: from now on it is only shown.
    void Commit();
    // The drop-down shows the list again (after the settings were loaded).
    void ReloadList();
    // The address goes to the head of the list (unless the head is the same
    // address in any case); the list keeps at most `maxEntries`.
    void InsertInURLList(const QString& address, int maxEntries);
    void ClearList();

Q_SIGNALS:
    void EnterPressed(Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList& m_typedURLs;
    QComboBox* m_combo;
    QStringListModel* m_model;
    QCompleter* m_completer;
};
