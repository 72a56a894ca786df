#pragma once

// The HTTrack commands of the main window: copying the page on display with
// httrack (started in a terminal through the desktop services, in its project
// folder) and opening the overview page of the copied sites.

#include "browser/shell/ExceptionReport.h"
#include "browser/systools/HTTrackForm.h"
#include "browser/systools/WindowsTools.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class IDesktopServices;
class IDialogService;
class IWebView;
class QWidget;
class TActionRegistry;
class TXIniClass;

class THTTrackControl : public QObject {
    Q_OBJECT
public:
    struct TParts {
        QWidget* Window;  // parent of the dialog and the boxes
        TActionRegistry* Actions;
        std::function<IWebView*()> ActivePage;
        std::function<void(const QString&)> OpenInNewPage;
    };

    THTTrackControl(const TParts& parts, TXIniClass& settings, IDialogService& dialogs,
                    std::function<IDesktopServices&()> desktop, Kivo::TLogSink log, QObject* parent = nullptr);

    // Looks for httrack ("HTTrackDir", else PATH) and the base folder and sets
    // both commands' states. It searches PATH: after start-up and after the
    // options dialog only.
    void EnableHTTrackActions();
    // "Aktuelle Seite mittels HTTrack downloaden" needs a page on display too.
    void UpdateActions(bool pageActive);
    bool HTTrackFound() const { return !m_program.isEmpty(); }

    // The dialog for the active page, window-modal and not waited for. The
    // dialog is handed to prepare (tests fill and close it) instead of shown
    // when set.
    void HTTrackThisPageActionExecute();
    std::function<void(THTTrackForm&)> PrepareForm;
    // What "&OK" starts: base folder stored, project folder made, httrack
    // started there, overview page rewritten. False after a box saying why.
    bool StartCopy(const THTTrackForm::TChoice& choice);
    // The overview page of the base folder in a new page, or a box when there is none.
    void LocalHTTrackPagesActionExecute();

    // Stores the settings after the base folder changed.
    std::function<void()> SaveSettings;
    // Default: QStandardPaths::findExecutable. Tests use fake programs.
    TWindowsTools::TFinder Finder = &TWindowsTools::FindExecutable;

    // httrack in "httrackDir" when it is a program there, else on PATH; empty when none.
    static QString FindProgram(const QString& httrackDir, const TWindowsTools::TFinder& find);
    // The program and its arguments: httrack inside a terminal when there is one.
    static QStringList Command(const QString& program, const QStringList& arguments,
                               const TWindowsTools::TFinder& find);

private:
    void ShowError(const QString& text);

    TParts m_parts;
    TXIniClass& m_settings;
    IDialogService& m_dialogs;
    std::function<IDesktopServices&()> m_desktop;
    Kivo::TLogSink m_log;
    QString m_program;
    bool m_pageActive = false;
};
