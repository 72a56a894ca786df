#pragma once

// The main window of the browser. It owns the page list, the status log and the
// commands, and keeps the life-cycle entry points (FormCreate, FormShow,
// LoadSettings, FormCloseQuery, FormClose, FormDestroy) as thin methods over
// the components in their own files.

#include "browser/pages/BrowserListHost.h"
#include "browser/shell/CommandLine.h"
#include "browser/shell/DialogService.h"
#include "browser/shell/ExceptionReport.h"
#include "browser/settings/XIniClass.h"
#include "browser/settings/XIniHost.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class IWebViewFactory;
class TGlobeAnimation;
class TAddressBar;
class TFastSearch;
class TFTPClientControl;
class TToolsControl;
class THTTrackControl;
class TNetworkTools;
class TUpdateReminder;
class TFindBar;
class THistoryCombo;
class TProxyController;
class TSideViews;
struct TAddressInput;
struct TAddressLookups;
class QLabel;
class QMenu;
class QLineEdit;
class QProgressBar;
class TActionRegistry;
class TAutologin;
class TDocumentCommands;
class TPageTools;
class TLinkAndPictureTools;
class TGroups;
class TBrowserList;
class TCaptionFlash;
class TDesktopShortcuts;
class TSystemCommands;
class TViewCommands;
class IDesktopServices;
class TStatusArea;
class TStatusLog;
class TTemporaryFiles;
class TURLBlocker;
class THousekeeping;
class TTrayIcon;
class TGlobalHotKey;
class TMenuBuilder;
class TDataMenus;
class TShellCommands;
class TKeyHook;
class TToolbarLayout;
class TPrintCommands;

namespace Ui {
class MainForm;
}

class TMainForm : public QMainWindow, public IBrowserListHost, public IXIniHost {
    Q_OBJECT
public:
    static const QString ApplicationTitle;

    // FormCreate. The factory and the dialog service outlive the window.
    TMainForm(IWebViewFactory& factory, IDialogService& dialogs, TStartOptions start = {}, QWidget* parent = nullptr);
    // FormDestroy.
    ~TMainForm() override;

    // The work of the first showing (settings, geometry, the first page), done
    // before the window appears so that it is shown once, complete, with the
    // first page already loading in its tab. show() does it when not yet done.
    void PrepareShow();
    // The first page is painted, or there is none to wait for: the start-up
    // work that the first frame does not need has run (saved pages after the
    // first one, the log's font).
    bool IsStartUpComplete() const { return m_startUpComplete; }

    TBrowserList& BrowserList() { return *m_browserList; }
    TStatusLog& StatusLog() { return *m_statusLog; }
    QAction* Action(const QString& name) const;
    TXIniClass& MutableSettings() { return m_settings; }
    // The line edit of the address bar `URLEdit`.
    QLineEdit* URLEdit() const;
    TAddressBar& AddressBar() { return *m_addressBar; }
    TFastSearch& FastSearch() { return *m_fastSearch; }
    TFindBar& FindBar() { return *m_findBar; }
    THistoryCombo& HistoryCombo() { return *m_historyCombo; }
    // Every line of the alias list named exactly as the text opens its address.
    bool CheckForAlias(const QString& text);
    void SearchForThisTopic(const QString& words, int engine);
    void LoadFastSearchCombo();

    TProxyController& ProxyController() { return *m_proxyController; }
    // Applies "UseProxy", "SelectedProxy" and the proxy list after they changed
    // (the options dialog); done runs once the engine follows.
    void ApplyProxySettings(std::function<void()> done = {});
    void SetProxy();
    void SetUserAgent();
    void RemoveUserAgent();
    bool IsStatusPanelShown() const;
    // The caption flash of the blocking reports (SavedCaption, FlashCaption,
    // TitleRestoreCountdown).
    TCaptionFlash& CaptionFlash() { return *m_captionFlash; }
    TURLBlocker& URLBlocker() { return *m_urlBlocker; }
    // Report of a blocked page.
    void ThisURLWasBlocked(const QString& address, const QString& parentTitle);
    const QString& LastBlockedURL() const;
    int PagesOpenedSinceStart() const { return m_pagesOpened; }

    // The one entry point for status log lines.
    void AddToLittleMemo(const QString& message, bool error) override;
    // Writes the log, newest line first; logs text 218 or 219.
    bool SaveLogAsTXT(const QString& fileName);
    // The log's context menu: "Schriftart" (tag 0), "Schritart als Standard
    // setzen" (tag 1), "als TXT-Datei speichern".
    void SchriftartStatusPopupMenuItemClick(int tag);
    void AlsTXTDateispeichern1Click();
    // The folder of the log files written at exit.
    static QString LogFolder();

    QMessageBox::StandardButton ShowDialogBox(const QString& text, TDialogType type,
                                              QMessageBox::StandardButtons buttons);
    QMessageBox::StandardButton AskWithRemember(const QString& caption, const QString& text, TDialogType type,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultAnswer, bool& remember);

    // An address handed over by a later start; opened by WMOpenURL. Addresses
    // that arrive while one is pending wait their turn.
    void QueueOpenURL(const QString& text);
    // Closes the window in the usual order without asking (termination signals).
    void CloseWithoutAsking();

    void ChangeActivePage(bool down);
    // Installs the pack in use as the program's translator: every open window
    // then re-applies its texts (changeEvent).
    void InitializeLanguage();
    // The language dialog; its choice goes to ChangeLanguage.
    void ChooseKivoLangActionExecute();
    // Uses the built-in table (BuiltInName) or the pack of that name from the
    // program folder. "UseLanguage" takes the name only once the pack loaded;
    // otherwise an error box names the file and nothing changes.
    bool ChangeLanguage(const QString& language);
    // "Programm-Optionen": the options dialog; after OK its values go back to
    // the settings, are stored and applied.
    void OptionenActionExecute();
    // Applies the settings to the running program: the status log, blocking,
    // the FTP client switch and the tabs (asking first when the tab look
    // changed while pages are open). Start-up runs it after loading them.
    void ApplySettings(bool askForTabs = false);
    // Applies "UseTabs" and "UseTabButtons"; with ask and open pages it first
    // asks whether to close them (Ignore: close and open them again afterwards).
    void InitializeTabState(bool ask);
    // A new page whatever "In neuem Fenster öffnen" says.
    IWebView* OpenInNewPage(const QString& address);

    // A new empty file in the program's private temporary folder.
    QString GetTemporaryFileName();
    void DeleteAllTempFiles();

    // IBrowserListHost
    const TXIniClass& Settings() const override { return m_settings; }
    bool IsClosing() const override { return Closing; }
    void ExportToFile() override;
    bool OpenInNewWindowChecked() const override;
    QTabWidget* BrowserPageControl() override;
    QTreeWidget* BrowserItemsListBox() override;
    void BListAddInstance(IWebView* view, const QString& address, TBrowserClass* page) override;
    void BListDeleteInstance(IWebView* view, const QString& title, QWidget* tabSheet) override;
    void ShowWindowCaption(const QString& caption) override;
    void ShowAddress(const QString& address) override;
    void SetToolButtons(TBrowserClass* page) override;
    void ShowProgress(int percent) override;
    bool CheckForBlockedURLs(IWebView* view, const QString& address) override;
    void ThisPopupWasBlocked(const QString& parentTitle) override;
    void OpenFTPperURL(const QString& address) override;
    void InsertInURLList(const QString& address) override;
    void DocumentCompletedAt(const QString& address) override;
    void AddToHistory(const QString& address, const QString& title) override;
    void UpdateHistoryTitle(const QString& address, const QString& title) override;
    void ShowStatusText(const QString& text) override;
    QMessageBox::StandardButton ShowScriptDialog(const QString& text, TDialogType type,
                                                 QMessageBox::StandardButtons buttons) override;
    std::optional<QString> AskScriptText(const QString& text, const QString& defaultText) override;
    void AnswerProxyLogin(TProxyLoginRequest& request) override;
    QString AskDownloadTarget(const QString& proposedName, const QString& folder, qint64 bytes) override;
    void AutoLoginDocumentComplete(TBrowserClass* page, bool ok) override;
    void ReorganizeMemory() override;
    void IsPageLoaded() override;
    void BuildWinsMenu() override;

    // Automatic logins (the commands of the category "AutoLogin").
    TAutologin& Autologin() { return *m_autologin; }
    bool OpenAutoLoginperName(const QString& name);
    void AutoLoginActionExecute(int index);
    bool IsActualPageAutoLoginPage(TBrowserClass* page) const;
    // Rebuilds the per-record entries of the autologin menu.
    void RefreshAutoLoginActions();

    // The FTP clients (the commands of the category "FTP").
    TFTPClientControl& FTPClientControl() { return *m_ftpClients; }
    // The menu bar and the data-built menus.
    TMenuBuilder& MenuBuilder() { return *m_menuBuilder; }
    TDataMenus& DataMenus() { return *m_dataMenus; }
    TShellCommands& ShellCommands() { return *m_shellCommands; }
    TPrintCommands& PrintCommands() { return *m_printCommands; }
    TToolbarLayout& Toolbars() { return *m_toolbars; }
    TToolsControl& ToolsControl() { return *m_tools; }
    THTTrackControl& HTTrackControl() { return *m_httrack; }
    TNetworkTools& NetworkTools() { return *m_networkTools; }
    TUpdateReminder& UpdateReminder() { return *m_updateReminder; }
    // Zoom, full screen and the bars; the commands that reach into the desktop.
    TViewCommands& ViewCommands() { return *m_viewCommands; }
    TSystemCommands& SystemCommands() { return *m_systemCommands; }
    // The desktop services, made on first use; tests put their own in first.
    IDesktopServices& Desktop();
    void SetDesktop(std::unique_ptr<IDesktopServices> desktop);
    // The About box, modal.
    void AboutActionExecute();
    bool OpenFTPperName(const QString& name);
    int FTPNameExists(const QString& name);
    void RefreshFTPActions();
    void DeleteAllFTPClients();
    // The views of the side panel.
    TSideViews& SideViews() { return *m_sideViews; }
    // One root per news feed of the settings (after the options dialog).
    void RefreshRootNews();
    // "Nach neuer Version suchen ...": the version dialog over "UpdateCheckURL".
    void CheckForNewVersionActionExecute();

    // Commands on the active page's document.
    TDocumentCommands& DocumentCommands() { return *m_documentCommands; }
    // The source window, collector, cache viewer, page options and zones.
    TPageTools& PageTools() { return *m_pageTools; }
    // The link checker and the picture grabber.
    TLinkAndPictureTools& LinkAndPictureTools() { return *m_linkAndPictureTools; }

    // Site groups (the commands of the category "Gruppen").
    TGroups& SiteGroups() { return *m_groups; }
    bool OpenGroupperName(const QString& name);
    void GroupActionsExecute(int index);
    void OpenStartUpGroup(int index);
    // Rebuilds the per-group entries of the group menu.
    void RefreshGroupActions();

    // IXIniHost
    QList<QAction*> ShortCutActions() const override;
    QList<TSavedPage> OpenPages() const override;
    bool OpenSavedPage(const QString& url) override;
    void SelectFirstPage() override;
    void ChooseSavedPages(const QStringList& lines, const QString& captionSuffix, TChoiceDone done) override;
    void LogError(const QString& line) override;
    void ShowErrorBox(const QString& text) override;

    // Collections of the main window that the settings model loads and saves.
    QStringList SearchWords;
    QStringList TypedURLs;
    TProxiesDataArray Proxies;
    TGroupDataArray Groups;
    TLoginDataArray Logins;

    bool Closing = false;

    // Housekeeping: the one-second clock, the tray icon, the hot key and the
    // way back to the front.
    THousekeeping& Housekeeping() { return *m_housekeeping; }
    void ClockTimerTimer();
    // Processors + 1 (the machine total, last); takes the first sample.
    int GetProcessorCount();
    // The tray icon; none until "UseNotify" first asked for it.
    TTrayIcon* TrayIcon() const { return m_trayIcon; }
    TGlobalHotKey& GlobalHotKey() { return *m_hotKey; }
    // Grabs Ctrl+Alt+F("HotKey" + 1) when "HotKeyEnabled", after removing the old one.
    void RegisterMyHotKey();
    void WMHotKey(int id);
    // Shows the tray icon while "UseNotify" is set (start-up and after the options).
    void ApplyNotifySettings();
    void ApplicationEventsMinimize();
    void ApplicationEventsRestore();
    void ApplicationEventsActivate();
    void BringAppToFront();
    // Out of the tray, restored, raised and activated; alerts when the desktop
    // refuses the focus. True when the window is active afterwards.
    bool ForceForegroundWindow(QWidget* window);
    // The width the side panel takes when open.
    int SidePanelOpenWidth() const;
    void FormResize();

Q_SIGNALS:
    // The window has closed for good (FormClose has run): the program ends,
    // whatever other window is still open.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Kivo::TLogSink LogSink();
    void FormCreate();
    void FormCreateHousekeeping();
    void FormShow();
    void LoadSettings();
    bool SaveSettings();
    bool SaveSettingsModel();
    bool FormCloseQuery();
    void FormClose();
    void FormDestroy();
    void OpenStartPages();
    void WatchFirstPage(IWebView* view);
    void CompleteStartUp();
    // The first-run dialog, once "FirstRun" is set; its answer clears the flag.
    void ShowFirstRunForm();
    void WMOpenURL();
    // True (and logged) for a javascript: address that came from outside.
    bool RefuseScriptFromOutside(const QString& address);
    void BindActions();
    QString DatePaneText(const QDate& date) const;

    void BrowserPageControlChange(int index);
    void SetActiveBrowserItem();
    void CloseCurrentActionExecute();
    void CloseAllActionExecute();
    void MultiCloseActionExecute();

    void OpenLastClosedActionExecute();
    void ShowStatusActionExecute();
    void StatusMemoJumpToUrl(const QString& address);
    // The address bar and the commands around typed text.
    void URLEditKeyDown(Qt::KeyboardModifiers modifiers);
    void StartToBrowseActionExecute();
    void DelURLListActionExecute();
    void DelSearchWordsActionExecute();
    void EnableFastSearchActionExecute();
    void GetURLActionExecute();
    void EditAliasActionExecute();
    void BrowserSearchActionExecute();
    void SearchActionExecute();
    TAddressLookups AddressLookups();
    void OpenTypedInput(const TAddressInput& input);
    void UpdateLastClosedAction();

    std::unique_ptr<Ui::MainForm> m_ui;
    IWebViewFactory& m_factory;
    IDialogService& m_dialogs;
    TStartOptions m_start;
    TXIniClass m_settings{QString(), this};
    // The open pages are stored only once the start pages are open, so that a
    // page opened before them cannot replace the pages saved at the last exit.
    bool m_startPagesOpened = false;
    TStatusLog* m_statusLog = nullptr;
    TStatusArea* m_statusArea = nullptr;
    TCaptionFlash* m_captionFlash = nullptr;
    TURLBlocker* m_urlBlocker = nullptr;
    TDesktopShortcuts* m_shortcuts = nullptr;
    TAutologin* m_autologin = nullptr;
    TGroups* m_groups = nullptr;
    TDocumentCommands* m_documentCommands = nullptr;
    TFTPClientControl* m_ftpClients = nullptr;
    TPageTools* m_pageTools = nullptr;
    TLinkAndPictureTools* m_linkAndPictureTools = nullptr;
    TSideViews* m_sideViews = nullptr;
    TToolsControl* m_tools = nullptr;
    THTTrackControl* m_httrack = nullptr;
    TNetworkTools* m_networkTools = nullptr;
    TUpdateReminder* m_updateReminder = nullptr;
    std::unique_ptr<TActionRegistry> m_actions;
    std::unique_ptr<TBrowserList> m_browserList;
    std::unique_ptr<TTemporaryFiles> m_tempFiles;
    std::unique_ptr<IDesktopServices> m_desktop;
    TAddressBar* m_addressBar = nullptr;
    // The page whose address the address field shows.
    QPointer<IWebView> m_addressPage;
    TFastSearch* m_fastSearch = nullptr;
    TFindBar* m_findBar = nullptr;
    THistoryCombo* m_historyCombo = nullptr;
    std::unique_ptr<TProxyController> m_proxyController;
    bool m_userAgentSet = false;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_statusText = nullptr;
    QLabel* m_datePane = nullptr;
    qint64 m_startTick = 0;  // shown by the About box
    int m_pagesOpened = 0;
    bool m_closeWithoutAsking = false;
    bool m_destroyed = false;
    bool m_formShown = false;
    bool m_startUpComplete = false;
    bool m_openInBackground = false;
    bool m_selectFirstPageLater = false;
    QPointer<IWebView> m_firstPage;
    // Saved pages after the first, opened once the first one is painted.
    QStringList m_deferredPages;
    QStringList m_pendingOpenURLs;
    std::unique_ptr<TMenuBuilder> m_menuBuilder;
    TDataMenus* m_dataMenus = nullptr;
    TShellCommands* m_shellCommands = nullptr;
    TPrintCommands* m_printCommands = nullptr;
    TKeyHook* m_keyHook = nullptr;
    QString m_acceptLanguage;
    void BindShellCommands();
    void BuildToolbars();
    void ShowCustomizeDlgActionExecute();
    std::unique_ptr<TToolbarLayout> m_toolbars;
    void LoadToolbarLayouts();
    void SaveToolbarLayouts();
    QMenu* m_wins = nullptr;
    QMenu* m_travel = nullptr;
    QMenu* m_drives = nullptr;
    QMenu* m_babel = nullptr;
    THousekeeping* m_housekeeping = nullptr;
    TTrayIcon* m_trayIcon = nullptr;
    TGlobalHotKey* m_hotKey = nullptr;
    QLabel* m_timePane = nullptr;
    TGlobeAnimation* m_busyGlobe = nullptr;
    // The view and desktop commands (MainFormView.cpp).
    TViewCommands* m_viewCommands = nullptr;
    TSystemCommands* m_systemCommands = nullptr;
    void BindViewCommands();
    void AttachViewControls();
    void CompleteViewStartUp();
    void CloseViewCommands();
};
