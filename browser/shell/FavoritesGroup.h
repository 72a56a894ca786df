#pragma once

// The group "Favoriten" of the side panel: the favorites tree `FavTree` over
// the favorites store, with its context menu, renaming in place, drag and drop
// of items between folders, and the commands of "Favoritenverwaltung".

#include "browser/shell/ExceptionReport.h"
#include "browser/shell/FavoritesStore.h"

#include <QTreeWidget>
#include <QWidget>

#include <functional>

class IDesktopServices;
class IDialogService;
class QAction;
class QMenu;
class TXIniClass;

// The tree itself: drags only items, scrolls near its edges, and hands a drop
// to its owner instead of moving items on its own.
class TFavTree : public QTreeWidget {
    Q_OBJECT
public:
    using QTreeWidget::QTreeWidget;
    // Where a drop of the source would land (the target node) and the result.
    std::function<void(QTreeWidgetItem* source, QTreeWidgetItem* target)> Dropped;

protected:
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions actions) override;
};

class TFavoritesGroup : public QWidget {
    Q_OBJECT
public:
    static constexpr int PathRole = Qt::UserRole;
    static constexpr int FolderRole = Qt::UserRole + 1;
    static constexpr int URLRole = Qt::UserRole + 2;

    using TOpenAddress = std::function<void(const QString& address)>;
    using TDesktop = std::function<IDesktopServices&()>;

    TFavoritesGroup(TFavoritesStore& store, const TXIniClass& settings, IDialogService& dialogs, TDesktop desktop,
                    TOpenAddress open, Kivo::TLogSink log, QWidget* parent = nullptr);

    TFavTree* FavTree() const { return m_tree; }
    QMenu* ContextMenu() const { return m_menu; }
    QAction* Entry(const char* name) const;

    // "Favoriten aktualisieren": read anew, sorted with "SortFav".
    void FavRefreshActionExecute();
    // Opens the favorite of the node (items only, never about:blank).
    void Navigate(QTreeWidgetItem* item);
    // "Favorit hinzufügen": the page's title and address as a new favorite.
    bool AddFavorite(const QString& title, const QString& address);
    void DeleteFavActionExecute();
    void RenameFavorite();
    void PropertiesClick();
    // Drops the source node on the target node (FavTreeDragDrop).
    void DropFavorite(QTreeWidgetItem* source, QTreeWidgetItem* target);
    void OrganizeFavActionExecute();
    void FavImportActionExecute();
    void FavExportActionExecute();

    QTreeWidgetItem* ItemOf(const QString& path) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void ApplyTexts();
    void FillTree();
    void AddNodes(QTreeWidgetItem* parent, const QList<TFavorite>& nodes);
    void ShowError(const TFavoritesStore::TResult& result);
    void TreeEdited(QTreeWidgetItem* item);

    TFavoritesStore& m_store;
    const TXIniClass& m_settings;
    IDialogService& m_dialogs;
    TDesktop m_desktop;
    TOpenAddress m_open;
    Kivo::TLogSink m_log;
    TFavTree* m_tree;
    QMenu* m_menu;
    bool m_filling = false;
    bool m_editing = false;
};
