#pragma once

// The group "Verlauf" of the side panel: a filter field over the history tree
// by day and host. The tree is built when the group is first opened; a click
// on a visit opens its address.

#include "browser/shell/ExceptionReport.h"

#include <QWidget>

#include <functional>

class QAction;
class QLineEdit;
class QTreeView;
class THistoryModel;
class THistoryStore;

class THistoryGroup : public QWidget {
    Q_OBJECT
public:
    using TOpenAddress = std::function<void(const QString& address)>;

    THistoryGroup(THistoryStore& store, TOpenAddress open, Kivo::TLogSink log, QWidget* parent = nullptr);

    // VerlaufGroupOpen: the first opening builds the tree.
    void VerlaufGroupOpen();
    // "Verlauf aktualisieren" (also after the history was deleted).
    void RefreshHistoryTreeActionExecute();
    bool IsBuilt() const { return m_built; }

    THistoryModel* Model() const { return m_model; }
    QTreeView* TreeView() const { return m_view; }
    QLineEdit* FilterEdit() const { return m_filter; }
    QAction* RefreshAction() const { return m_refresh; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void ApplyTexts();
    void HistoryTreeViewClick(const QModelIndex& index);

    THistoryStore& m_store;
    TOpenAddress m_open;
    Kivo::TLogSink m_log;
    THistoryModel* m_model;
    QLineEdit* m_filter;
    QTreeView* m_view;
    QAction* m_refresh;
    bool m_built = false;
};
