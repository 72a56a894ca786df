#pragma once

// The history combo `BrowserPathEdit` on the panel `BrowserPathPanel`: every
// completed document of any page, newest first, as "dd.MM.yyyy hh:mm:ss;  "
// and the address. It takes no keys; choosing an entry opens its address.

#include <QDateTime>
#include <QObject>
#include <QString>

class QComboBox;
class QWidget;

class THistoryCombo : public QObject {
    Q_OBJECT
public:
    // The combo keeps this many entries, the newest.
    static constexpr int MaxEntries = 1000;

    explicit THistoryCombo(QWidget* parent);

    QWidget* Panel() const { return m_panel; }
    QComboBox* BrowserPathEdit() const { return m_combo; }

    void Add(const QDateTime& when, const QString& address);

    static QString EntryText(const QDateTime& when, const QString& address);
    // The address of an entry: after the first ";" and the two blanks, trimmed.
    static QString EntryAddress(const QString& entry);

Q_SIGNALS:
    void OpenRequested(const QString& address);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_panel;
    QComboBox* m_combo;
};
