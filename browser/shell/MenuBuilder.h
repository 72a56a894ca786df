#pragma once

// Builds the main menu bar and its sub-menus from one table of command names.
// Menus that a component fills at run time (FTP sites, tools, groups, logins,
// the window list, the last pages) keep their fixed head entries from the table;
// the data-built entries follow them.

#include <QHash>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class TActionRegistry;

struct TMenuData {
    const char* Name;         // objectName of the menu
    int TextNumber;           // title; -1: the caption of TitleAction
    const char* TitleAction;  // nullptr, or the command whose caption is the title
    // Command names, "-" a separator, ">Name" a sub-menu, "*Name" an entry of
    // the menu's owner (pop-up menus only); blank separated.
    const char* Items;
};

class TMenuBuilder {
public:
    // The menus of the menu bar, left to right, and their sub-menus.
    static const QList<TMenuData>& Table();
    // The top-level menus in bar order.
    static QStringList BarOrder();
    // Every command name the table uses.
    static QStringList CommandNames();

    TMenuBuilder(QMenuBar* bar, TActionRegistry& actions);

    // Empties the bar and fills it from the table. Existing menus of the bar with
    // a table name are reused (emptied first), so components keep their pointers.
    void Build();
    // Fills a pop-up menu of the table (emptied first): commands of the
    // registry, and the owner's own entries ("*Name") from ownEntries.
    void BuildPopup(const QString& name, QMenu* menu, const std::function<QAction*(const QString&)>& ownEntries);
    // The menu of that objectName (after Build), nullptr when unknown.
    QMenu* Menu(const QString& name) const { return m_menus.value(name); }
    // Titles again from the language pack.
    void ApplyTexts();
    // The number of fixed entries (commands and separators) of a menu.
    static int FixedEntries(const QString& name);

private:
    QMenu* Fill(const TMenuData& data, QWidget* parent);

    QMenuBar* m_bar;
    TActionRegistry& m_actions;
    QHash<QString, QPointer<QMenu>> m_menus;
    std::function<QAction*(const QString&)> m_ownEntries;
};
