#pragma once

// The group "Geöffnete Seiten" of the side panel: the open-pages tree
// `BrowserItemsListBox` with its keys and its context menu `BrowserPopupMenu`
// (automatic refresh, a name of the user's own, the picture preview).

#include "browser/shell/ExceptionReport.h"

#include <QWidget>

#include <functional>

class QAction;
class QActionGroup;
class QMenu;
class QTreeWidget;
class TBrowserList;
class TMenuBuilder;
class TXIniClass;

class TOpenPagesGroup : public QWidget {
    Q_OBJECT
public:
    // The tree moves into this group; the list and the settings outlive it.
    TOpenPagesGroup(QTreeWidget* tree, TBrowserList& list, TXIniClass& settings, Kivo::TLogSink log,
                    QWidget* parent = nullptr);

    QMenu* BrowserPopupMenu() const { return m_menu; }
    // Fills the context menu from the menu table: the refresh commands of the
    // main window and this group's own entries.
    void BuildMenu(TMenuBuilder& builder);
    // The context menu at that point of the screen, for the active page.
    void PopupAt(const QPoint& globalPosition);
    // The refresh entries, one of them ticked.
    QList<QAction*> RefreshEntries() const;
    // Ticks the refresh entry of the active page's interval and the keep-name entry.
    void BrowserPopupMenuPopup();
    // The name of the refresh entry ticked for an interval (-1: off).
    static const char* RefreshEntryFor(int seconds);
    // An entry of the menu or its sub-menu by name; nullptr before BuildMenu.
    QAction* Entry(const char* name) const;
    // "Seite umbennen": the dialog for the active page.
    void RenamePageClick();
    // Assigns the picture size of the tree from "ShowPreviewInList".
    void ApplyPreview();

Q_SIGNALS:
    // A double-click on a page: its page options.
    void PageOptionsRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplyTexts();
    void RefreshPopupClick(QAction* entry);

    QTreeWidget* m_tree;
    TBrowserList& m_list;
    TXIniClass& m_settings;
    Kivo::TLogSink m_log;
    QMenu* m_menu;
    QActionGroup* m_refreshGroup;
};
