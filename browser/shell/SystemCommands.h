#pragma once

// The commands that reach into the desktop: the default browser question and
// registration, the start page and source editor, the developer tools,
// deleting cookies, the clipboard watch, mail, the program's shortcuts, the
// menu cache refresh, the tip of the day and the keyboard page.

#include "browser/shell/ExceptionReport.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class IDesktopServices;
class IDialogService;
class IEngineProfile;
class IWebView;
class QWidget;
class TActionRegistry;
class TBrowserList;
class TDesktopShortcuts;
class TTipForm;
class TXIniClass;

class TSystemCommands : public QObject {
    Q_OBJECT
public:
    struct TParts {
        QWidget* Window = nullptr;
        TActionRegistry* Actions = nullptr;
        TBrowserList* Pages = nullptr;
        TXIniClass* Settings = nullptr;
        IEngineProfile* Profile = nullptr;
        TDesktopShortcuts* Shortcuts = nullptr;
        std::function<IDesktopServices&()> Desktop;
        // A new page whatever "In neuem Fenster öffnen" says; empty: no load.
        std::function<IWebView*(const QString&)> OpenInNewPage;
        std::function<void()> SaveSettings;
        std::function<void()> ShowOptions;
        // Proxy and user agent applied again from the settings.
        std::function<void()> ReapplyNetworkSettings;
        std::function<void()> RefreshCacheViewer;
    };

    // Shortcut places of the options dialog; quick launch and send-to have no
    // counterpart on this desktop.
    enum class TLinkPlace { StartMenu, Autostart, QuickLaunch, Desktop, SendTo };

    // The clipboard's text shortened for a hint.
    static constexpr int MaxHintText = 200;
    // A page title put into a mail subject at most this long.
    static constexpr int MaxMailSubject = 200;

    // "mailto:?body=<address>&subject=<title>", each percent-encoded.
    static QUrl LinkMail(const QString& address, const QString& title);
    // The hint of "URL aus Zwischenablage öffnen" for the clipboard text: the
    // status text (plain) and the tooltip (rich text showing the text as it is).
    static QString ClipboardHint(const QString& caption, const QString& text, bool richText);
    // The keyboard page: rows of shortcut and caption, sorted by "shortcut=caption".
    struct TKeyRow {
        QString Shortcut;
        QString Caption;
    };
    static QString KeyboardPage(const QString& title, const QString& applicationTitle, const QString& version,
                                QList<TKeyRow> rows);
    static const QUrl& KeyboardPageAddress();

    TSystemCommands(TParts parts, IDialogService& dialogs, Kivo::TLogSink log, QObject* parent = nullptr);

    void BindActions();
    // Joins the clipboard watch (after start-up).
    void WatchClipboard();

    bool IsStandardBrowser() const;
    // Start-up: asks when "CheckForStandard" is set and the check fails.
    void CheckForStandard();
    void SetAsStandardBrowserActionExecute();
    void SetAsIEStandardSiteActionExecute();
    void SetStandardEditorActionExecute();
    void ShowMSInternetOptionsActionExecute();
    void ReloadIESettingsActionExecute();
    void ToggleScriptDebugger(bool on);
    bool GetScriptDebugStatus() const;
    void DisableScriptDebuggerActionExecute();
    // ask: from a command (asks first); without: at exit. done runs when the
    // store has removed them.
    void DeleteCookiesAction(bool ask, std::function<void()> done = {});
    void OpenURLFromClipboardActionExecute();
    void ClipboardChanged();
    void WriteMailActionExecute();
    void SendLinkAsMailActionExecute();
    // Toggles the shortcut of a place; true when it exists afterwards.
    bool CreateSystemLinks(TLinkPlace place);
    QString GetSystemLink(TLinkPlace place) const;
    // Refreshes the desktop's menu cache; done gets the tool's success.
    void IconCache(std::function<void(bool)> done);
    void ShowTipsActionExecute();
    TTipForm* TipForm() const;
    void ShowKeysActionExecute();
    // The HTML of the keyboard page from the commands' shortcuts.
    QString GetAboutBlank() const;

protected:
    // The clipboard hint follows the language.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OpenMail(const QUrl& url);

    TParts m_parts;
    IDialogService& m_dialogs;
    Kivo::TLogSink m_log;
    QPointer<TTipForm> m_tipForm;
    bool m_watchingClipboard = false;
};
