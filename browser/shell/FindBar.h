#pragma once

// Find on page: a bar under the pages with the text, "Groß-/Kleinschreibung"
// and "n von m". Enter shows the next match, Shift+Enter the previous one; Esc
// clears the marks and closes the bar.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class IWebView;
class QCheckBox;
class QLabel;
class QToolButton;
class QLineEdit;

class TFindBar : public QWidget {
    Q_OBJECT
public:
    // Names the page to search in: the active one.
    TFindBar(std::function<IWebView*()> activeView, QWidget* parent);

    QLineEdit* FindEdit() const { return m_edit; }
    QLabel* ResultLabel() const { return m_result; }

    // BrowserSearchAction: shows the bar with the text selected.
    void Open();
    void FindNext(bool backward);
    void CloseBar();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowResult(int serial, int active, int count, bool ok);
    void ShowResultText();
    void ApplyTexts();

    std::function<IWebView*()> m_activeView;
    QPointer<IWebView> m_searched;
    QLineEdit* m_edit;
    QCheckBox* m_caseSensitive;
    QLabel* m_result;
    QLabel* m_label = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_close = nullptr;
    int m_serial = 0;
    // The match shown (active, count), kept to be shown again in another language.
    std::optional<std::pair<int, int>> m_shownResult;
};
