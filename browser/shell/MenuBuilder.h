#pragma once

// Builds the main menu bar and its sub-menus from one table of command names.
// Menus that a component fills at run time (FTP sites, tools, groups, logins,
// the window list, the last pages) keep their fixed head entries from the table;
// the data-built entries follow them.

#include <QHash>
#include <QList>
#include <QString>

class QMenu;
class QMenuBar;
class QWidget;
class TActionRegistry;

struct TMenuData {
    const char* Name;         // objectName of the menu
    int TextNumber;           // title; -1: the caption of TitleAction
    const char* TitleAction;  // nullptr, or the command whose caption is the title
    const char* Items;        // command names, "-" a separator, ">Name" a sub-menu; blank separated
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
    QHash<QString, QMenu*> m_menus;
};
