/*
 * Shows the favorites store as a tree and turns clicks, menu commands and drags into operations on
 * that store. The store is the master: adding, renaming, moving and importing change it first, and
 * FillTree then rebuilds the items from it, which invalidates every item pointer held before.
 * Items carry path, folder mark and address in data roles, and the path links an item to its store
 * entry. m_filling and m_editing together let TreeEdited tell a name typed by the user from
 * changes made by code.
 */
#include "browser/shell/FavoritesGroup.h"

#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/DialogService.h"
#include "common/DesktopServices.h"
#include "common/PrivateFolder.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSaveFile>
#include <QSet>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <stdexcept>
#include <string_view>

namespace {

// Pairs the object name by which Entry finds a menu action with the number of its text in the
// language pack.
struct TMenuEntry {
    const char* Name;
    int TextNumber;
};

// The order is the order of the menu. The constructor sets separators before FavExpandAllPopup and
// FavRefreshPopup by name, so moving those rows moves the separators along.
const TMenuEntry kEntries[] = {
    {"FavOpenPopup", 202},       {"FavRenamePopup", 203},   {"FavDeletePopup", 85}, {"FavPropertiesPopup", 18},
    {"FavExpandAllPopup", 204},  {"FavCollapseAllPopup", 205}, {"FavRefreshPopup", 1},
};

// A bookmark file larger than this is not read.
constexpr qint64 kMaxImportBytes = 32 * 1024 * 1024;

// Works through the whole subtree, so folders inside a collapsed folder change as well.
void ExpandAll(QTreeWidgetItem* item, bool expand)
{
    item->setExpanded(expand);
    for (int i = 0; i < item->childCount(); ++i)
        ExpandAll(item->child(i), expand);
}

}  // namespace

// ---------------------------------------------------------------- tree

void TFavTree::dragMoveEvent(QDragMoveEvent* event)
{
    // The base class runs first for its own drag handling, such as the drop indicator and
    // scrolling at the edge. Its verdict on the event is then replaced: drags from this tree are
    // accepted, others refused.
    QTreeWidget::dragMoveEvent(event);
    if (event->source() == this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFavTree::dropEvent(QDropEvent* event)
{
    // The dragged item is taken to be the current one, as startDrag also starts from currentItem.
    QTreeWidgetItem* source = currentItem();
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    // The tree is rebuilt from the store; Qt must not move the item itself.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    // A drop on empty space has no target, and a drop on the item itself changes nothing; both end
    // here without calling the handler.
    if (event->source() == this && source && target && source != target && Dropped)
        Dropped(source, target);
}

void TFavTree::startDrag(Qt::DropActions actions)
{
    // Folders cannot be dragged; DropFavorite refuses them as a source too.
    QTreeWidgetItem* item = currentItem();
    if (!item || item->data(0, TFavoritesGroup::FolderRole).toBool())
        return;
    QTreeWidget::startDrag(actions);
}

// ---------------------------------------------------------------- group

TFavoritesGroup::TFavoritesGroup(TFavoritesStore& store, const TXIniClass& settings, IDialogService& dialogs,
                                 TDesktop desktop, TOpenAddress open, Kivo::TLogSink log, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_settings(settings)
    , m_dialogs(dialogs)
    , m_desktop(std::move(desktop))
    , m_open(std::move(open))
    , m_log(std::move(log))
    , m_tree(new TFavTree(this))
    , m_menu(new QMenu(m_tree))
{
    setObjectName(QStringLiteral("FavoritesBody"));
    m_tree->setObjectName(QStringLiteral("FavTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setUniformRowHeights(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setDragEnabled(true);
    m_tree->setAcceptDrops(true);
    m_tree->setDropIndicatorShown(true);
    m_tree->setDragDropMode(QAbstractItemView::InternalMove);
    m_tree->setAutoScrollMargin(15);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The tree only reports the pair of items; the move itself is made in the store by
    // DropFavorite.
    m_tree->Dropped = [this](QTreeWidgetItem* source, QTreeWidgetItem* target) { DropFavorite(source, target); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);

    m_menu->setObjectName(QStringLiteral("FavPopupMenu"));
    for (const TMenuEntry& entry : kEntries) {
        // Comparing with a string_view compares the characters; two const char* would compare
        // addresses.
        if (entry.Name == std::string_view("FavExpandAllPopup") || entry.Name == std::string_view("FavRefreshPopup"))
            m_menu->addSeparator();
        // The actions are created without text and get only their names. ApplyTexts fills in the
        // captions and has to run after this loop, as it looks up each action by that name.
        m_menu->addAction(QString())->setObjectName(QString::fromLatin1(entry.Name));
    }
    ApplyTexts();
    connect(Entry("FavOpenPopup"), &QAction::triggered, this, [this] {
        if (QTreeWidgetItem* item = m_tree->currentItem()) {
            // Opening a folder from the menu only expands it, while a click on it toggles between
            // open and closed.
            if (item->data(0, FolderRole).toBool())
                item->setExpanded(true);
            else
                Navigate(item);
        }
    });
    connect(Entry("FavRenamePopup"), &QAction::triggered, this, &TFavoritesGroup::RenameFavorite);
    connect(Entry("FavDeletePopup"), &QAction::triggered, this, &TFavoritesGroup::DeleteFavActionExecute);
    connect(Entry("FavPropertiesPopup"), &QAction::triggered, this, &TFavoritesGroup::PropertiesClick);
    connect(Entry("FavExpandAllPopup"), &QAction::triggered, this, [this] {
        for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
            ExpandAll(m_tree->topLevelItem(i), true);
    });
    connect(Entry("FavCollapseAllPopup"), &QAction::triggered, this, [this] {
        for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
            ExpandAll(m_tree->topLevelItem(i), false);
    });
    connect(Entry("FavRefreshPopup"), &QAction::triggered, this, &TFavoritesGroup::FavRefreshActionExecute);
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        Kivo::Guarded(m_log, "TMainForm.TreeViewContextPopup", [&] {
            // The menu commands work on the current item, so the item under the pointer is made
            // current before the menu opens. On empty space the earlier current item stays and the
            // commands apply to it.
            if (QTreeWidgetItem* item = m_tree->itemAt(position))
                m_tree->setCurrentItem(item);
            m_menu->popup(m_tree->viewport()->mapToGlobal(position));
        });
    });
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        Kivo::Guarded(m_log, "TMainForm.FavTreeNavigate", [&] {
            if (item->data(0, FolderRole).toBool())
                item->setExpanded(!item->isExpanded());
            else
                Navigate(item);
        });
    });
    // itemChanged is also emitted when code sets texts, icons or flags, so TreeEdited has to sort
    // out which changes came from the editor.
    connect(m_tree, &QTreeWidget::itemChanged, this, &TFavoritesGroup::TreeEdited);
}

// Returns null for a name that is not in kEntries; the callers here use the result unchecked.
QAction* TFavoritesGroup::Entry(const char* name) const
{
    return m_menu->findChild<QAction*>(QString::fromLatin1(name));
}

// Searches the whole tree for an exact path, letter case included, and returns null if no item has
// it.
QTreeWidgetItem* TFavoritesGroup::ItemOf(const QString& path) const
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if ((*it)->data(0, PathRole).toString() == path)
            return *it;
    }
    return nullptr;
}

void TFavoritesGroup::FavRefreshActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.FavRefreshActionExecute", [&] {
        // Rereads the store, whereas FillTree alone only shows again what the store already holds
        // in memory.
        m_store.Load(m_settings.SortFav);
        FillTree();
    });
}

void TFavoritesGroup::FillTree()
{
    // The items are about to be destroyed, so open folders and the current item are remembered by
    // path. A path that no longer exists after the rebuild is simply dropped.
    QSet<QString> expanded;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if ((*it)->isExpanded())
            expanded.insert((*it)->data(0, PathRole).toString());
    }
    const QString current = m_tree->currentItem() ? m_tree->currentItem()->data(0, PathRole).toString() : QString();
    // Filling sets texts and data on items already in the tree, which emits itemChanged; the flag
    // makes TreeEdited ignore that.
    m_filling = true;
    // Painting is off during the rebuild, so the half-filled tree is not shown.
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    AddNodes(nullptr, m_store.Tree().Children);
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const QString path = (*it)->data(0, PathRole).toString();
        if (expanded.contains(path))
            (*it)->setExpanded(true);
        if (path == current)
            m_tree->setCurrentItem(*it);
    }
    m_tree->setUpdatesEnabled(true);
    m_filling = false;
}

// Adds one level and calls itself for the children; a null parent stands for the top level of the
// tree.
void TFavoritesGroup::AddNodes(QTreeWidgetItem* parent, const QList<TFavorite>& nodes)
{
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon itemIcon = style()->standardIcon(QStyle::SP_FileLinkIcon);
    for (const TFavorite& node : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        item->setText(0, node.Name);
        item->setIcon(0, node.IsFolder ? folderIcon : itemIcon);
        item->setData(0, PathRole, node.Path);
        item->setData(0, FolderRole, node.IsFolder);
        item->setData(0, URLRole, node.URL);
        if (!node.IsFolder)
            item->setToolTip(0, node.URL);
        // Folders take drops but cannot be dragged; favorites do both. Neither is editable here:
        // RenameFavorite adds that flag to a single item for one edit.
        item->setFlags(node.IsFolder ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled)
                                     : (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled
                                        | Qt::ItemIsDropEnabled));
        AddNodes(item, node.Children);
    }
}

void TFavoritesGroup::Navigate(QTreeWidgetItem* item)
{
    if (!item || item->data(0, FolderRole).toBool())
        return;
    // Favorites with an empty address or about:blank open nothing, in whatever letter case the
    // latter is written.
    const QString address = item->data(0, URLRole).toString().trimmed();
    if (address.isEmpty() || address.compare(QStringLiteral("about:blank"), Qt::CaseInsensitive) == 0)
        return;
    m_open(address);
}

bool TFavoritesGroup::AddFavorite(const QString& title, const QString& address)
{
    bool added = false;
    Kivo::Guarded(m_log, "TMainForm.AddFavActionExecute", [&] {
        if (address.isEmpty())
            return;
        // An empty tree may mean that the store was not read yet, so it is loaded before the new
        // entry is added.
        if (m_store.Tree().Children.isEmpty())
            m_store.Load(m_settings.SortFav);
        const TFavoritesStore::TResult result = m_store.Add(m_store.Root(), title, address);
        if (!result.Ok) {
            ShowError(result);
            return;
        }
        // Set as soon as the store has accepted the entry; the result is false for an empty
        // address or a refused one.
        added = true;
        // The new entry is sorted in only if the setting asks for it; this has to come before
        // FillTree, which shows the store's order.
        if (m_settings.SortFav)
            m_store.Sort();
        FillTree();
        m_log(LanguagePack().Format(225, {address}), false);
    });
    return added;
}

void TFavoritesGroup::DeleteFavActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.DeleteFavActionExecute", [&] {
        QTreeWidgetItem* item = m_tree->currentItem();
        if (!item) {
            m_dialogs.ShowDialogBox(window(), QString(), LangText(237), TDialogType::Error, QMessageBox::Ok);
            return;
        }
        const QString path = item->data(0, PathRole).toString();
        // Only a folder is asked about, since its contents go with it. A single favorite is
        // deleted without a question.
        if (item->data(0, FolderRole).toBool()
            && m_dialogs.ShowDialogBox(window(), QString(), LanguagePack().Format(236, {item->text(0)}),
                                       TDialogType::Question, QMessageBox::Yes | QMessageBox::No)
                   != QMessageBox::Yes)
            return;
        const TFavoritesStore::TResult result = m_store.Delete(path);
        if (!result.Ok) {
            ShowError(result);
            return;
        }
        // Deleting the item also removes it and its children from the tree, so no rebuild is
        // needed after a successful delete.
        delete item;
    });
}

void TFavoritesGroup::RenameFavorite()
{
    Kivo::Guarded(m_log, "TMainForm.RenameFavActionExecute", [&] {
        QTreeWidgetItem* item = m_tree->currentItem();
        if (!item) {
            m_dialogs.ShowDialogBox(window(), QString(), LangText(237), TDialogType::Error, QMessageBox::Ok);
            return;
        }
        // Editing is allowed only when started this way.
        m_editing = true;
        // Changing the flags emits itemChanged. With m_editing already set, TreeEdited would take
        // that for the finished edit and rename the entry to its old name.
        m_filling = true;
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        m_filling = false;
        // This only opens the editor. The new name arrives later in TreeEdited, through
        // itemChanged.
        m_tree->editItem(item, 0);
    });
}

void TFavoritesGroup::TreeEdited(QTreeWidgetItem* item)
{
    // Goes on only for a change that follows RenameFavorite and was not made by code.
    if (m_filling || !m_editing)
        return;
    m_editing = false;
    Kivo::Guarded(m_log, "TMainForm.FavTreeEdited", [&] {
        m_filling = true;
        // Takes back the permission to edit, with m_filling set because this change of flags emits
        // itemChanged once more.
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        m_filling = false;
        const QString path = item->data(0, PathRole).toString();
        const TFavoritesStore::TResult result = m_store.Rename(path, item->text(0));
        if (!result.Ok)
            ShowError(result);
        // Runs after a failure too, so that the typed text gives way to the name the store still
        // has. The item pointer is invalid from here on.
        FillTree();
    });
}

void TFavoritesGroup::DropFavorite(QTreeWidgetItem* source, QTreeWidgetItem* target)
{
    Kivo::Guarded(m_log, "TMainForm.FavTreeDragDrop", [&] {
        if (!source || !target || source->data(0, FolderRole).toBool())
            return;
        // The target may be a folder or another favorite; its path is passed on as it is, and what
        // that means is left to the store's Move.
        const TFavoritesStore::TResult result =
            m_store.Move(source->data(0, PathRole).toString(), target->data(0, PathRole).toString());
        if (!result.Ok) {
            ShowError(result);
            return;
        }
        FillTree();
        // FillTree has destroyed source and target, so the moved entry is looked up again by the
        // path that Move returned.
        if (QTreeWidgetItem* moved = ItemOf(result.Path))
            m_tree->setCurrentItem(moved);
    });
}

void TFavoritesGroup::PropertiesClick()
{
    Kivo::Guarded(m_log, "TMainForm.FavPropertiesClick", [&] {
        QTreeWidgetItem* item = m_tree->currentItem();
        if (!item) {
            m_dialogs.ShowDialogBox(window(), QString(), LangText(237), TDialogType::Error, QMessageBox::Ok);
            return;
        }
        // The item's path is treated as a file system path, from which the folder and the time of
        // the last change are read.
        const QFileInfo info(item->data(0, PathRole).toString());
        // Builds one line each for name, location, address and date; for a folder the address line
        // is left out.
        m_dialogs.ShowDialogBox(
            window(), LangText(18),
            LangText(493) + u' ' + item->text(0) + u'\n' + LangText(627) + u' ' + info.absolutePath() + u'\n'
                + (item->data(0, FolderRole).toBool() ? QString()
                                                      : LangText(494) + u' ' + item->data(0, URLRole).toString() + u'\n')
                + LangText(631) + u' ' + info.lastModified().toString(QStringLiteral("dd.MM.yyyy hh:mm")),
            TDialogType::Information, QMessageBox::Ok);
    });
}

void TFavoritesGroup::OrganizeFavActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.OrganizeFavActionExecute", [&] {
        Kivo::EnsurePrivateFolder(m_store.Root());
        // m_desktop is a function, so the desktop services are obtained at the moment of use and
        // not kept.
        m_desktop().OpenUrl(QUrl::fromLocalFile(m_store.Root()));
    });
}

void TFavoritesGroup::FavImportActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.FavImportActionExecute", [&] {
        const QString fileName =
            m_dialogs.AskFileName(window(), TFileQuestion::Open, LangText(86), LangText(628));
        // An empty name means that no file was chosen; the command then ends without a message.
        if (fileName.isEmpty())
            return;
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        // The read takes at most kMaxImportBytes, 32 * 1024 * 1024 = 33,554,432 bytes, which
        // bounds the memory used for a huge file.
        const int added = m_store.Import(file.read(kMaxImportBytes), m_store.Root());
        // Import adds to the store at its root, so sorting, if set, comes after it and before the
        // tree is filled. The message then gives the number of added entries, even if it is 0.
        if (m_settings.SortFav)
            m_store.Sort();
        FillTree();
        m_dialogs.ShowDialogBox(window(), QString(), LanguagePack().Format(629, {QString::number(added)}),
                                TDialogType::Information, QMessageBox::Ok);
    });
}

void TFavoritesGroup::FavExportActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.FavExportActionExecute", [&] {
        const QString fileName =
            m_dialogs.AskFileName(window(), TFileQuestion::Save, LangText(87), LangText(628));
        if (fileName.isEmpty())
            return;
        // As in AddFavorite, an empty tree is loaded first, so that an export before the first
        // display is not empty.
        if (m_store.Tree().Children.isEmpty())
            m_store.Load(m_settings.SortFav);
        // QSaveFile writes to a temporary file and replaces the chosen one only in commit, so a
        // failed write leaves an existing file as it was.
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly) || file.write(m_store.Export()) < 0 || !file.commit())
            throw std::runtime_error(file.errorString().toStdString());
        m_dialogs.ShowDialogBox(window(), QString(), LanguagePack().Format(630, {fileName}),
                                TDialogType::Information, QMessageBox::Ok);
    });
}

void TFavoritesGroup::ShowError(const TFavoritesStore::TResult& result)
{
    // A failed result may carry the text number 0; the operation then ends without a message.
    if (result.Text == 0)
        return;
    m_dialogs.ShowDialogBox(window(), QString(), LanguagePack().Format(result.Text, result.Args), TDialogType::Error,
                            QMessageBox::Ok);
}

void TFavoritesGroup::ApplyTexts()
{
    for (const TMenuEntry& entry : kEntries)
        Entry(entry.Name)->setText(LangText(entry.TextNumber));
}

void TFavoritesGroup::changeEvent(QEvent* event)
{
    // Renews the menu captions when the language changes at run time; the base class still gets
    // the event afterwards.
    if (event->type() == QEvent::LanguageChange)
        ApplyTexts();
    QWidget::changeEvent(event);
}
