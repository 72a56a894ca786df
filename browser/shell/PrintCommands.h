#pragma once

// Printing and saving the active page: print, print with page setup, the
// print preview (the page's PDF drawn page by page, made before the preview
// opens, so that the preview never waits on the engine) and "save as" in the
// three formats of the engine. One print job runs at a time: the print
// commands stay disabled until it ends, and a failed job is reported.

#include "browser/pages/engine/WebView.h"
#include "common/ExceptionReport.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class IDialogService;
class QPrinter;
class QWidget;
class TActionRegistry;
class TBrowserList;

class TPrintCommands : public QObject {
    Q_OBJECT
public:
    struct TParts {
        QWidget* Window = nullptr;
        TActionRegistry* Actions = nullptr;
        TBrowserList* Pages = nullptr;
    };

    TPrintCommands(TParts parts, IDialogService& dialogs, Kivo::TLogSink log, QObject* parent = nullptr);
    ~TPrintCommands() override;

    void BindActions();
    // After the enabling pass: the print commands stay off while a job runs.
    void UpdateActions();
    bool IsPrinting() const { return m_busy; }

    void BrowserPrintActionExecute();
    void BrowserPrintWithOptionsActionExecute();
    void BrowserPreviewActionExecute();
    void SaveBrowserContentAsActionExecute();

    // Draws every page of the PDF onto the printer, one sheet each; false
    // when the PDF cannot be read.
    static bool PaintPdf(const QByteArray& pdf, QPrinter* printer);
    // The filters of the save dialog, in the order of TSaveFormat.
    static QStringList SaveFilters();
    // The file name for the chosen format: the suffix of the format when it has none.
    static QString SaveFileName(const QString& chosen, TSaveFormat format);
    // A file name made of the page title (one safe path component).
    static QString SuggestedName(const QString& title);

Q_SIGNALS:
    // A print job or a save ended (tests wait for it).
    void PrintFinished(bool ok);
    void SaveFinished(const QString& fileName, bool ok);

private:
    void Print(bool withPageSetup);
    void StartJob();
    void EndJob(bool ok, bool report);
    IWebView* Active() const;

    TParts m_parts;
    IDialogService& m_dialogs;
    Kivo::TLogSink m_log;
    bool m_busy = false;
    // The printer of the job under way; the engine draws on it until the job ends.
    std::shared_ptr<QPrinter> m_printer;
};
