#pragma once

// The fast search: the group "Schnellsuche" of the side panel with the combo
// `FastSearchComboBox` and the button `FastSearchSpeedButton`, the list of search
// words behind it, and one search at one engine of the settings' table.

#include "browser/shell/ExceptionReport.h"

#include <QObject>
#include <QStringList>

#include <functional>

class IWebView;
class QComboBox;
class QGroupBox;
class QToolButton;
class QWidget;
class TXIniClass;

class TFastSearch : public QObject {
    Q_OBJECT
public:
    // Opens an address as the page list does; returns the page's view or none.
    using TOpenAddress = std::function<IWebView*(const QString& address)>;

    // `searchWords` is the main window's list; it and the settings outlive this.
    TFastSearch(QStringList& searchWords, const TXIniClass& settings, TOpenAddress open, Kivo::TLogSink log,
                QWidget* parent);

    QGroupBox* Group() const { return m_group; }
    QComboBox* ComboBox() const { return m_combo; }

    // One search at the engine of that index: the words go to the head of the
    // list, the engine's address with the encoded words opens and gets the focus.
    void SearchForThisTopic(const QString& words, int engine);
    // Refills the combo from the list of search words.
    void LoadFastSearchCombo();
    void ClearSearchWords();
    // Enter in the combo and the button: the text at the standard engine.
    void SearchAtStandardEngine();
    void Focus();

Q_SIGNALS:
    // Esc in the combo: the active page should take the focus.
    void Escaped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList& m_searchWords;
    const TXIniClass& m_settings;
    TOpenAddress m_open;
    Kivo::TLogSink m_log;
    QGroupBox* m_group;
    QComboBox* m_combo;
    QToolButton* m_button;
};
