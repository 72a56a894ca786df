#pragma once

// The programs the browser starts for the user: the user's own tools (kept in
// the settings and listed in the tools menu) and the stand-ins for the Windows
// administration commands. Every start goes through the desktop services with
// an argument list, never through a shell, and a start that fails shows a box
// with the program and the reason.

#include "browser/shell/ExceptionReport.h"
#include "browser/systools/WindowsTools.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class IDesktopServices;
class IDialogService;
class QAction;
class QMenu;
class QWidget;
class TActionRegistry;
class TToolForm;
class TXIniClass;

class TToolsControl : public QObject {
    Q_OBJECT
public:
    struct TParts {
        QWidget* Window;  // parent of the boxes
        TActionRegistry* Actions;
        QMenu* Menu;  // the tools menu: the fixed entries it holds already, then one per tool
    };

    TToolsControl(const TParts& parts, TXIniClass& settings, IDialogService& dialogs,
                  std::function<IDesktopServices&()> desktop, Kivo::TLogSink log, QObject* parent = nullptr);

    // The menu title again from the language pack.
    void ApplyTexts();
    // The tool actions afresh from the settings lists.
    void RefreshToolsActions();
    void DeleteToolsActions();
    const QList<QAction*>& ToolsActions() const { return m_toolsActions; }
    // Starts tool index; an index outside the lists shows text 277.
    void ToolsActionsExecute(int index);
    // The tools dialog, window-modal and not waited for; the tools menu afresh
    // and the settings stored however it closes. The dialog is handed to
    // prepare (tests answer and close it) instead of shown when set.
    void ModifyToolsActionExecute();
    std::function<void(TToolForm&)> PrepareToolForm;
    // Stores the settings after the tools changed.
    std::function<void()> SaveSettings;
    // Starts file with the parameter string split into arguments (quotes group,
    // nothing is expanded) in the file's folder; false after the failure box.
    bool LaunchTool(const QString& file, const QString& parameters);

    // Shows the Windows commands that have a program here and hides the rest.
    // Runs after start-up: it searches PATH.
    void ApplyWindowsTools();
    // Starts the stand-in of the named Windows command.
    void WindowsToolExecute(const QString& name);
    // The names of the Windows commands with stand-ins.
    QStringList WindowsToolNames() const;
    // Default: QStandardPaths::findExecutable. Tests use fake programs.
    TWindowsTools::TFinder Finder = &TWindowsTools::FindExecutable;

private:
    bool Start(const QString& program, const QStringList& arguments, const QString& folder);
    void ShowStartFailure(const QString& program, const QString& reason);

    TParts m_parts;
    TXIniClass& m_settings;
    IDialogService& m_dialogs;
    std::function<IDesktopServices&()> m_desktop;
    Kivo::TLogSink m_log;
    QList<TWindowsTool> m_windowsTools;
    QList<QAction*> m_toolsActions;
    qsizetype m_fixedMenuEntries = 0;
};
