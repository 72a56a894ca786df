#pragma once

// The four views of the FTP client window as drag sources and drop targets.
// The window decides what a drag carries and what a drop does; the views only
// pass the events on.

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>

struct TDropHooks {
    // The data of a drag starting from the view; none: no drag.
    std::function<QMimeData*()> MakeDrag;
    // Whether the data may be dropped at the position (viewport coordinates).
    std::function<bool(const QMimeData*, const QPoint&)> CanDrop;
    std::function<void(const QMimeData*, const QPoint&)> Drop;
};

template <typename Base>
class TDragDropView : public Base {
public:
    using Base::Base;

    TDropHooks Hooks;

protected:
    void startDrag(Qt::DropActions) override
    {
        if (!Hooks.MakeDrag)
            return;
        QMimeData* data = Hooks.MakeDrag();
        if (!data)
            return;
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction, Qt::CopyAction);
    }
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (Accepts(event->mimeData(), event->position().toPoint()))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (Accepts(event->mimeData(), event->position().toPoint()))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dropEvent(QDropEvent* event) override
    {
        const QPoint at = event->position().toPoint();
        if (!Accepts(event->mimeData(), at)) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        Hooks.Drop(event->mimeData(), at);
    }

private:
    bool Accepts(const QMimeData* data, const QPoint& at) const
    {
        return data && Hooks.CanDrop && Hooks.Drop && Hooks.CanDrop(data, at);
    }
};

// The local file list and the server list.
class TFileView : public TDragDropView<QTreeView> {
public:
    using TDragDropView::TDragDropView;
};

// The local folder tree.
class TFolderTreeView : public TDragDropView<QTreeView> {
public:
    using TDragDropView::TDragDropView;
};

// The server folder tree.
class TServerTreeWidget : public TDragDropView<QTreeWidget> {
public:
    using TDragDropView::TDragDropView;
};
