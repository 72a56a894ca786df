#pragma once

// The group "Explorer": the local folders and files from the home folder down,
// shown only with "ShowLocalExplorer". The model is made when the group is
// first shown, never before the first page is painted. A double-click opens
// a file with the desktop's program.

#include "browser/shell/ExceptionReport.h"

#include <QWidget>

#include <functional>

class IDesktopServices;
class QFileSystemModel;
class QTreeView;

class TExplorerGroup : public QWidget {
    Q_OBJECT
public:
    using TDesktop = std::function<IDesktopServices&()>;

    TExplorerGroup(TDesktop desktop, Kivo::TLogSink log, QWidget* parent = nullptr);

    // Builds the tree (once) rooted at the folder; HideLocalExplorer drops it.
    void ShowLocalExplorer(const QString& root);
    void HideLocalExplorer();
    bool IsShown() const { return m_model != nullptr; }
    QTreeView* ShellTreeView() const { return m_view; }
    QFileSystemModel* Model() const { return m_model; }
    void ShellTreeViewDblClick(const QModelIndex& index);

private:
    TDesktop m_desktop;
    Kivo::TLogSink m_log;
    QTreeView* m_view;
    QFileSystemModel* m_model = nullptr;
};
