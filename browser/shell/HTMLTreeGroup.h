#pragma once

// The group "HTML-Baum": the document tree of the active page, built when
// "Aktualisieren" is pressed. A tree that arrives after its page closed, or
// after the page went on to another document, is not shown.

#include "browser/shell/ExceptionReport.h"

#include <QWidget>

#include <functional>

class IWebView;
class QToolButton;
class QTreeWidget;

class THTMLTreeGroup : public QWidget {
    Q_OBJECT
public:
    using TActiveView = std::function<IWebView*()>;

    THTMLTreeGroup(TActiveView active, Kivo::TLogSink log, QWidget* parent = nullptr);

    QTreeWidget* HTMLTreeView() const { return m_tree; }
    QToolButton* RefreshButton() const { return m_button; }
    // RefreshHTMLTreeToolButtonClick; done (for tests) once the tree is shown or failed.
    void RefreshHTMLTreeToolButtonClick(std::function<void(bool)> done = {});
    bool IsBuilding() const { return m_building; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void ApplyTexts();

    TActiveView m_active;
    Kivo::TLogSink m_log;
    QToolButton* m_button;
    QTreeWidget* m_tree;
    bool m_building = false;
};
