#pragma once

// The commands that the main window carries out itself: opening local files
// and the start page, the page-bound commands (parent folder, duplicate, copy,
// site icon, properties, source, offline), the desktop folders and the fixed
// web addresses, the translation service and the clearing of all lists.

#include "common/ExceptionReport.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class IDesktopServices;
class IDialogService;
class IWebView;
class QWidget;
class TActionRegistry;
class TBrowserList;
class TXIniClass;

class TShellCommands : public QObject {
    Q_OBJECT
public:
    struct TParts {
        QWidget* Window = nullptr;
        TActionRegistry* Actions = nullptr;
        TBrowserList* Pages = nullptr;
        TXIniClass* Settings = nullptr;
        std::function<IDesktopServices&()> Desktop;
        // A page opened whatever "In neuem Fenster öffnen" says.
        std::function<IWebView*(const QString&)> OpenInNewPage;
        std::function<QString()> TemporaryFileName;
        std::function<void(const QString&)> SetAcceptLanguage;
        std::function<QString()> AcceptLanguage;
        // The deletions of "Alles ausführen", without their own questions.
        std::function<void()> ClearHistory;
        std::function<void()> ClearCache;
    };

    TShellCommands(TParts parts, IDialogService& dialogs, Kivo::TLogSink log, QObject* parent = nullptr);

    // Connects the commands of this class.
    void BindActions();
    // Check states that follow the active page.
    void UpdateActions();

    void OpenLocalFileActionExecute();
    void CloneInstanceActionExecute();
    void UpADirectoryActionExecute();
    void BrowserGoHomeActionExecute();
    void SaveFavIconActionExecute();
    void PagePropertiesActionExecute();
    void BrowserViewSourceActionExecute();
    void LanguageDialogActionExecute();
    void DelAllVerlaufslistenActionExecute();
    void WorkOfflineActionExecute();
    void CopyURLToClipboardActionExecute();
    void BrowserCopyToClipboardActionExecute();
    void BabelActionExecute();
    void ViewDriveCActionExecute();
    void ShowNewsClientActionExecute();
    // A desktop folder of the "Windows-Ordner" table, by action name.
    void OpenSpecialFolder(const QString& actionName);
    void OpenLink(const QString& actionName);

    // The folder of a "Windows-Ordner" command; empty when the desktop has none.
    static QString SpecialFolder(const QString& actionName);
    // The fixed web address of a "Links" command or of the help; empty when none is known.
    static QUrl LinkAddress(const QString& actionName);
    // The start page of the translation service: scheme and host of the first template.
    static QUrl TranslationStartPage(const QStringList& templates);

private:
    IWebView* Active() const;

    TParts m_parts;
    IDialogService& m_dialogs;
    Kivo::TLogSink m_log;
};
