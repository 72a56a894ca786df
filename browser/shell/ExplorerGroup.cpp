/*
 * Shows a folder tree and opens the file that is double-clicked. The model lives from
 * ShowLocalExplorer to HideLocalExplorer, and a null m_model marks the group as hidden.
 */
#include "browser/shell/ExplorerGroup.h"

#include "common/DesktopServices.h"

#include <QFileSystemModel>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

TExplorerGroup::TExplorerGroup(TDesktop desktop, Kivo::TLogSink log, QWidget* parent)
    : QWidget(parent)
    , m_desktop(std::move(desktop))
    , m_log(std::move(log))
    , m_view(new QTreeView(this))
{
    setObjectName(QStringLiteral("ExplorerBody"));
    m_view->setObjectName(QStringLiteral("ShellTreeView"));
    m_view->setHeaderHidden(true);
    // Lets the view measure one row instead of each.
    m_view->setUniformRowHeights(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    connect(m_view, &QTreeView::doubleClicked, this, &TExplorerGroup::ShellTreeViewDblClick);
}

void TExplorerGroup::ShowLocalExplorer(const QString& root)
{
    // The explorer's lines are no errors.
    const Kivo::TLogSink info = [this](const QString& line, bool) { m_log(line, false); };
    Kivo::Guarded(
        info, "TMainForm.ShowLocalExplorer",
        [&] {
            // A second call keeps the present tree, even for another root; hide it first to change
            // the folder.
            if (m_model)
                return;
            m_model = new QFileSystemModel(this);
            m_model->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
            m_model->setReadOnly(true);
            const QModelIndex top = m_model->setRootPath(root);
            m_view->setModel(m_model);
            // Must follow setModel, which resets the view's root index.
            m_view->setRootIndex(top);
            for (int column = 1; column < m_model->columnCount(); ++column)
                m_view->hideColumn(column);
        });
}

void TExplorerGroup::HideLocalExplorer()
{
    // The view lets go of the model before it is deleted. Calling this while hidden does nothing
    // harmful, as deleting null is allowed.
    m_view->setModel(nullptr);
    delete m_model;
    m_model = nullptr;
}

void TExplorerGroup::ShellTreeViewDblClick(const QModelIndex& index)
{
    const Kivo::TLogSink info = [this](const QString& line, bool) { m_log(line, false); };
    Kivo::Guarded(info, "TMainForm.ShellTreeViewDblClick", [&] {
        // Folders are left to the tree's own expanding.
        if (!m_model || !index.isValid() || m_model->isDir(index))
            return;
        // The desktop service is fetched only when a file is opened.
        m_desktop().OpenUrl(QUrl::fromLocalFile(m_model->filePath(index)));
    });
}
