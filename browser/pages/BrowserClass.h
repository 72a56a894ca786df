#pragma once

// One open page: its web view on its tab sheet, its own state, and the handlers
// of the view's events. Pages are made and freed only by the page list.

#include "browser/shell/ExceptionReport.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>

class IBrowserListHost;
class IWebView;
class IWebViewFactory;
class QTreeWidgetItem;
class QWidget;
class TBrowserList;
struct TNavigationRequest;
struct TNewWindowRequest;
struct TScriptDialogRequest;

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

    // The tab caption from Title: "Lade ..." without a title, long titles cut to
    // TabCaptionSize - 4 characters and " ...", the first "&" removed.
    static QString TabCaption(const QString& title, int tabCaptionSize);
    void SetTabName();
    bool IsBusy() const;

    // The open-pages entry text and tab caption come back to Title once the page
    // is idle (also run by the housekeeping timer).
    void ThrowDisableListEntryCounterEvent();

private:
    void WebBrowserBeforeNavigate2(TNavigationRequest& request);
    void WebBrowserNavigateComplete2();
    void WebBrowserProgressChange(int progress, int maximum);
    void WebBrowserTitleChange(const QString& text);
    void WebBrowserDocumentComplete(bool ok);
    void WebBrowserWindowClosing();
    void WebBrowserNewWindow2(TNewWindowRequest& request);
    void WebBrowserCommandStateChange();
    void WebBrowserShowMessage(TScriptDialogRequest& request);
    void WebBrowserScriptError(const QString& message, int line, const QString& source);

    bool IsActive() const;
    QTreeWidgetItem* ListEntry() const;
    void Log(const QString& message, bool error = false) const;
    Kivo::TLogSink LogSink() const;

    TBrowserList& m_list;
    IBrowserListHost& m_host;
    QWidget* m_tabSheet;
    std::unique_ptr<IWebView> m_webBrowser;
};
