#pragma once

// The two toolbars of the main window and their layouts in KivoToolbars.ini.
// Every control of the main toolbar has a name ("BrowserBackToolButton",
// "Spacer12", "ZoomComboBox"); a layout is the list of names in order, a
// leading "##" hiding the control. Hiding a control hides only its toolbar
// entry, never the command behind it.

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <span>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class TActionRegistry;
class TCustomSettingFile;

struct TToolbarEntry {
    const char* Name;    // with "##" when hidden in the standard layout
    const char* Action;  // the command; "-" a spacer; nullptr no command
};

class TToolbarLayout : public QObject {
    Q_OBJECT
public:
    // The main toolbar's standard layout, as the first run writes it.
    static std::span<const TToolbarEntry> StandardMain();
    static QStringList StandardMainLayout();
    // Writes the standard layouts (sections "MainToolbar" and "URLToolbar").
    void CreateStdLayoutForFirstRun(TCustomSettingFile& file) const;

    TToolbarLayout(QToolBar* main, QToolBar* url, TActionRegistry& actions, QObject* parent = nullptr);

    // Makes the controls of the main toolbar in standard order and shows the
    // standard layout. The URL toolbar's controls exist already.
    void Build();
    // The layout of the file when its "Count" matches the toolbar; else nothing changes.
    void Load(const TCustomSettingFile& file);
    void Save(TCustomSettingFile& file) const;

    QStringList MainLayout() const;
    QStringList URLLayout() const;
    // Order and visibility of the controls named; unknown names are skipped.
    void ApplyMain(const QStringList& layout);
    void ApplyURL(const QStringList& layout);
    // The number of controls of the main toolbar.
    int MainCount() const { return int(m_mainNames.size()); }

    // The toolbar entry of a control (hide it to hide the button).
    QAction* Entry(const QString& name) const { return m_entries.value(name); }
    QToolButton* Button(const QString& name) const;
    // A drop-down menu beside the button of that control.
    void AttachMenu(const QString& name, QMenu* menu);
    // A caption for a control in the customizing dialog.
    QString Caption(const QString& name) const;

private:
    static void Apply(QToolBar* bar, const QStringList& names, const QStringList& layout,
                      const QHash<QString, QAction*>& entries);
    static QStringList Layout(const QToolBar* bar, const QHash<QString, QAction*>& entries);
    void RegisterURL(const QString& name, QAction* entry);

    QToolBar* m_main;
    QToolBar* m_url;
    TActionRegistry& m_actions;
    QStringList m_mainNames;
    QStringList m_urlNames;
    QHash<QString, QAction*> m_entries;  // both toolbars
    QHash<QString, QString> m_commands;  // control -> command
};
