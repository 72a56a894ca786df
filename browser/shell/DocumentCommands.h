#pragma once

// Commands on the document of the active page: a picture of the page
// ("Abphotographieren"), its edit mode ("Editiermodus") and the highlighting
// of a text.

#include "browser/shell/ExceptionReport.h"

#include <QObject>

class IDialogService;
class QWidget;
class TActionRegistry;
class TBrowserClass;
class TBrowserList;

class TDocumentCommands : public QObject {
    Q_OBJECT
public:
    struct TParts {
        QWidget* Window;
        TActionRegistry* Actions;
        TBrowserList* Pages;
    };
    TDocumentCommands(const TParts& parts, IDialogService& dialogs, Kivo::TLogSink log, QObject* parent = nullptr);

    void PhotographBrowserActionExecute();
    void SetBrowserDesignModeActionExecute();
    void HighlightBrowserTextActionExecute();
    // The edit mode check follows the page now active.
    void UpdateActions(TBrowserClass* page);

Q_SIGNALS:
    // A picture of the page was written (or failed).
    void PhotographDone(bool ok);

private:
    TParts m_parts;
    IDialogService& m_dialogs;
    Kivo::TLogSink m_log;
};
