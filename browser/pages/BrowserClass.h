#pragma once

// One open page: its web view on its tab sheet, its own state, and the handlers
// of the view's events. Pages are made and freed only by the page list.

#include "browser/pages/DownloadOptions.h"
#include "browser/shell/ExceptionReport.h"

#include <QDateTime>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <memory>

class IBrowserListHost;
class IWebView;
class IWebViewFactory;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TBrowserList;
struct TNavigationRequest;
struct TNewWindowRequest;
struct TScriptDialogRequest;
struct TProxyLoginRequest;

class TBrowserClass : public QObject {
    Q_OBJECT
public:
    TBrowserClass(TBrowserList& list, IBrowserListHost& host, IWebViewFactory& factory, QWidget* tabSheet);
    ~TBrowserClass() override;

    IWebView* WebBrowser() const { return m_webBrowser.get(); }
    QWidget* TabSheet() const { return m_tabSheet; }

    QString Title;
    bool KeepName = false;
    bool CanGoBack = false;
    bool CanGoForward = false;
    bool Busy = false;
    bool Secure = false;
    bool PopupGuard = true;
    bool SkipNextNavigation = false;
    bool AutoLoginPending = false;
    int AutoLoginIndex = -1;
    bool AutoRefresh = false;
    int AutoRefreshSeconds = 0;
    QDateTime LastLoad;
    // The look of the page's browser. Only NoScrollbars has an equivalent in
    // the engine; the others are kept as they were set.
    bool No3DBorder = false;
    bool UseFlatScrollBars = false;
    bool NoScrollbars = false;
    bool UseTheme = true;
    bool DisablePICS = false;

    // The download options of the page; setting them applies them to what the
    // page loads from then on.
    TDownloadOptions DownloadOptions() const { return m_downloadOptions; }
    void SetDownloadOptions(TDownloadOptions options);
    // The five flags changed: the engine takes the scroll bars, then the page reloads.
    void ApplyAppearance();

    // The tab caption from Title: "Lade ..." without a title, long titles cut to
    // TabCaptionSize - 4 characters and " ...", the first "&" removed.
    static QString TabCaption(const QString& title, int tabCaptionSize);
    void SetTabName();
    bool IsBusy() const;

    // The open-pages entry text and tab caption come back to Title once the page
    // is idle (also run by the housekeeping timer).
    void ThrowDisableListEntryCounterEvent();
    // Automatic refresh, checked every second by the housekeeping timer.
    void ShouldWeRefresh();
    // Automatic scrolling: on/off and the tick interval (49 ms scrolls faster).
    void SetAutoScroll(bool on);
    bool AutoScrolling() const { return m_scrollTimer.isActive(); }
    void SetScrollInterval(int ms) { m_scrollTimer.setInterval(ms); }
    int ScrollInterval() const { return m_scrollTimer.interval(); }
    // The page's zoom in whole percent (10..3000, 100 at first); it holds for
    // every document the page shows from now on.
    int Zoom() const { return m_zoom; }
    void SetZoom(int percent);
    // The page's text size (0..4, 2 the engine's normal size).
    int TextSize() const { return m_textSize; }
    void SetTextSize(int level);

    // The site icon on the page's tab and open-pages node ("LoadFavIcon"); the
    // engine fetches it with the page.
    void ShowFavIcon();
    const QIcon& FavIcon() const { return m_favIcon; }
    // The DOM of the document as a tree under the tree's top level.
    void GetHTMLTree(QTreeWidget* tree);

    // A script box of the page is open: the page cannot be freed until it returns.
    bool InScriptDialog() const { return m_dialogDepth > 0; }
    // The page list asked to close the page while its script box was open.
    void CloseAfterDialog() { m_closeAfterDialog = true; }

    // Script boxes one load may open; more are refused, so that a page cannot
    // keep the user in a loop of boxes.
    static constexpr int MaxScriptDialogsPerLoad = 5;
    // Downloads of one page running at once; refused downloads one load
    // reports in the log before it goes quiet.
    static constexpr int MaxRunningDownloads = 3;
    static constexpr int MaxReportedRefusalsPerLoad = 5;
    // Options that the engine has no equivalent for: kept in the settings and
    // shown in the options dialog, without effect on the page.
    static const QStringList& DownloadOptionsWithoutEffect();

private:
    void WebBrowserBeforeNavigate2(TNavigationRequest& request);
    void WebBrowserNavigateComplete2();
    void QueueProgress(int percent);
    void WebBrowserProgressChange(int progress, int maximum);
    void WebBrowserTitleChange(const QString& text);
    void WebBrowserDocumentComplete(bool ok);
    void DocumentCompleted(bool ok);
    void WebBrowserWindowClosing();
    void WebBrowserNewWindow2(TNewWindowRequest& request);
    void WebBrowserCommandStateChange();
    void WebBrowserShowMessage(TScriptDialogRequest& request);
    void WebBrowserProxyLogin(TProxyLoginRequest& request);
    void WebBrowserFileDownload(TDownloadRequest& request);
    // A download or hand-off of the page refused: in the log, a few per load.
    void ReportRefusal(const QString& message);
    void WebBrowserScriptError(const QString& message, int line, const QString& source);
    void WebBrowserNavigateError(const QUrl& url, int statusCode, const QString& error);
    void WebBrowserStatusTextChange(const QString& text);
    void WebBrowserLoadStarted();
    void BrowserClick();
    void ScrollTimerTimer();
    void GetStandardOptions();
    void ApplyZoom();

    bool IsActive() const;
    QTreeWidgetItem* ListEntry() const;
    void Log(const QString& message, bool error = false) const;
    Kivo::TLogSink LogSink() const;

    TBrowserList& m_list;
    IBrowserListHost& m_host;
    QWidget* m_tabSheet;
    std::unique_ptr<IWebView> m_webBrowser;
    QTimer m_clickTimer;
    QTimer m_scrollTimer;
    static constexpr int kProgressStepMs = 150;
    QTimer m_progressTimer;
    int m_pendingProgress = -1;  // a step waiting for m_progressTimer
    // Counts the loads of the page; a completion is handled only for its own load.
    quint64 m_loadSerial = 0;
    int m_dialogsThisLoad = 0;
    int m_refusalsThisLoad = 0;
    // The current load is recorded in the history: later titles update it.
    bool m_inHistory = false;
    int m_dialogDepth = 0;
    bool m_closeAfterDialog = false;
    QIcon m_favIcon;
    TDownloadOptions m_downloadOptions = 0;
    int m_zoom = 100;
    int m_textSize = 2;
    // A CSS zoom of the root may be on the current document.
    bool m_cssZoomed = false;
};
