#pragma once

// The surface of one embedded web view that the pages of the browser use. The
// Qt WebEngine implementation lives beside this file; tests use the fake.

#include <QIcon>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QPrinter;
class QWidget;

class IWebView;

// Schemes the engine shows itself. Addresses of any other scheme never load in
// a page and are never handed to another program of the desktop.
inline bool EngineShowsScheme(const QUrl& url)
{
    static const char* const schemes[] = {"http", "https", "file", "about", "data", "blob", "qrc", "view-source"};
    const QString scheme = url.scheme().toLower();
    for (const char* known : schemes)
        if (scheme == QLatin1String(known))
            return true;
    return false;
}

enum class TNavigationKind { Link, Typed, Form, BackForward, Reload, Redirect, Other };

// Asked before every navigation of the page or one of its frames, redirects too.
struct TNavigationRequest {
    QUrl Url;
    bool IsMainFrame = true;
    bool UserInitiated = false;  // a click on a link or a form
    TNavigationKind Kind = TNavigationKind::Other;
    bool Cancel = false;
};

// What a page may download and run; set when the page is made and whenever
// its page options change. It holds for what the page loads from then on.
struct TPageOptions {
    bool LoadImages = true;
    bool RunScripts = true;
    bool PlaySounds = true;
    // Videos play without a gesture of the user.
    bool PlayVideos = true;
    // Frames of the page load; off: every sub-frame navigation is refused.
    bool LoadFrames = true;
    // No request of the page reaches the network.
    bool Offline = false;
    // Every request asks the server anew ("no-cache").
    bool NoCache = false;
    // Script boxes of the page are refused without asking.
    bool Silent = false;
    bool ShowScrollBars = true;

    bool operator==(const TPageOptions&) const = default;
};

// The page, one of its frames or the server wants to save a file. The proposed
// name is already one safe file name and Folder the download folder. A handler
// accepts by setting Accepted and FilePath (the file the user chose); without
// that nothing is written. UserGesture is set when the download follows an
// action of the user on this page (a click or key in it within a few seconds,
// or an address given to the page by the program), once per action.
struct TDownloadRequest {
    QUrl Url;
    QString ProposedName;
    QString Folder;
    QString MimeType;
    qint64 TotalBytes = -1;  // -1: not announced
    bool UserGesture = false;
    int Running = 0;  // downloads of this page still running
    bool Accepted = false;
    QString FilePath;
};

// A script or link of the page wants a new window. A handler either cancels it or
// names the view that takes the new window's document (Target); without either
// the engine refuses it.
struct TNewWindowRequest {
    QUrl RequestedUrl;
    bool UserInitiated = false;
    bool Cancel = false;
    IWebView* Target = nullptr;
};

enum class TScriptDialogKind { Alert, Confirm, Prompt };

// A script of the page asks for a message box. The handler sets Accepted (and
// Text for a prompt); the default refuses.
struct TScriptDialogRequest {
    TScriptDialogKind Kind = TScriptDialogKind::Alert;
    QUrl Origin;
    QString Message;
    QString DefaultText;
    bool Accepted = false;
    QString Text;
};

// The proxy asks for a login (407) for a request of the page. The handler sets
// Accepted with User and Password; unanswered, the request fails. Retry is set
// when this page already asked for the same proxy since its load started, that
// is, when the login given then was refused.
struct TProxyLoginRequest {
    QUrl Url;
    QString ProxyHost;
    bool Retry = false;
    bool Accepted = false;
    QString User;
    QString Password;
};

// Result of a page script: delivered exactly once, either with the script's value
// or as failed (script error, navigation, close or time-out).
struct TScriptResult {
    bool Ok = false;
    QJsonValue Value;
    QString Error;
};
using TScriptCallback = std::function<void(const TScriptResult&)>;

// Result of a search in the page: the match shown (from 1; 0 for none) and the
// number of matches. Ok is false when the page navigated or closed first.
struct TFindResult {
    bool Ok = false;
    int Active = 0;
    int Count = 0;
};
using TFindCallback = std::function<void(const TFindResult&)>;

// How a page is saved: with its pictures and styles in a folder beside the
// file, the HTML alone, or everything in one MHTML archive.
enum class TSaveFormat { Complete, SingleHtml, Mhtml };

// One entry of a page's back history.
struct TBackEntry {
    QString Title;
    QUrl Url;
};

class IWebView : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~IWebView() override = default;

    virtual QWidget* Widget() = 0;

    virtual void Load(const QUrl& url) = 0;
    virtual void Reload() = 0;
    virtual void Stop() = 0;
    virtual void Back() = 0;
    virtual void Forward() = 0;
    virtual void GoHome(const QUrl& home) { Load(home); }

    // The address of the page; while its first navigation is pending, the
    // address it was asked to load.
    virtual QUrl Url() const = 0;
    virtual QString Title() const = 0;
    virtual bool IsLoading() const = 0;
    virtual int LoadProgress() const = 0;
    virtual bool CanGoBack() const = 0;
    virtual bool CanGoForward() const = 0;
    virtual double ZoomFactor() const = 0;
    virtual void SetZoomFactor(double factor) = 0;

    // Runs a script resource (":/js/....js") in the isolated application world. The
    // script sees the input as the constant KIVO_INPUT (a JSON literal, never
    // spliced into its source) and its value is the result. The callback runs
    // exactly once, also when the page navigates, closes or the time-out passes.
    virtual void RunScript(const QString& resource, const QJsonValue& input, TScriptCallback done,
                           int timeoutMs = 10000) = 0;
    virtual void ApplyPageOptions(const TPageOptions& options) = 0;
    // Marks every match of the text and shows the next one (or the previous one);
    // an empty text clears the marks. The callback runs exactly once.
    virtual void FindText(const QString& text, bool backward, bool caseSensitive, TFindCallback done)
    {
        (void)text, (void)backward, (void)caseSensitive;
        if (done)
            done({});
    }
    // The HTML of the top document as the engine serializes it, as a string
    // value; delivered once, failed when the page navigates or closes first.
    virtual void ToHtml(TScriptCallback done, int timeoutMs = 10000) = 0;

    // The entries behind the current one in the page's history, nearest first,
    // at most max of them.
    virtual QList<TBackEntry> BackEntries(int max) const
    {
        (void)max;
        return {};
    }
    // Goes back that many steps at once (1: the nearest back entry).
    virtual void GoBack(int steps) { (void)steps; }
    // Copies the selection of the page to the clipboard.
    virtual void CopySelection() {}
    // Prints the page on the printer, which must live until done runs (once,
    // with the engine's verdict). A view prints one job at a time.
    virtual void Print(QPrinter* printer, std::function<void(bool ok)> done)
    {
        (void)printer;
        if (done)
            done(false);
    }
    // The page laid out for printing as a PDF in memory; empty when it failed.
    // done runs once.
    virtual void PrintToPdf(std::function<void(const QByteArray& pdf)> done)
    {
        if (done)
            done({});
    }
    // Saves the page into the file; done runs once, when the file is complete
    // or the save failed.
    virtual void Save(const QString& fileName, TSaveFormat format, std::function<void(bool ok)> done)
    {
        (void)fileName, (void)format;
        if (done)
            done(false);
    }
    // The size in pixels of text the page leaves at the default size (the
    // engine's own is 16); sizes the page fixes itself stay.
    virtual void SetDefaultFontSize(int pixels) { (void)pixels; }
    virtual int DefaultFontSize() const { return 16; }
    // Shows a document made by the program; the page's address reads `address`.
    virtual void SetHtml(const QString& html, const QUrl& address) { (void)html, (void)address; }
    // The page's context menu offers the engine's developer tools.
    virtual void SetDeveloperTools(bool on) { (void)on; }
    // True once for each action of the user on this page that may start
    // something outside it (a click or key in the page within the last few
    // seconds, or url being the address the program last gave the page or a
    // redirect of it); a second call for the same action is false. Page
    // scripts cannot fake such an action.
    virtual bool TakeUserGesture(const QUrl& url)
    {
        (void)url;
        return false;
    }

Q_SIGNALS:
    // Handlers run synchronously and may set Cancel.
    void NavigationRequested(TNavigationRequest& request);
    void UrlChanged(const QUrl& url);
    void LoadStarted();
    void LoadProgressChanged(int percent);
    void LoadFinished(bool ok);
    void TitleChanged(const QString& title);
    // The first frame of a new document of the page was painted in a shown view.
    void FirstFramePainted();
    void NavigationStateChanged();
    void CloseRequested();
    void NewWindowRequested(TNewWindowRequest& request);
    void ScriptDialogRequested(TScriptDialogRequest& request);
    void ProxyLoginRequested(TProxyLoginRequest& request);
    void ConsoleError(const QString& message, int line, const QString& source);
    // A navigation of the page failed; httpStatus is 0 when no HTTP answer came.
    void NavigationFailed(const QUrl& url, int httpStatus, const QString& error);
    void LinkHovered(const QString& url);
    // The user pressed a mouse button in the page or opened its context menu.
    // Only real input of the view's window is reported: page scripts cannot fake it.
    void UserClicked();
    void ContextMenuOpened();
    // The page wants to save a file; handlers run synchronously (see
    // TDownloadRequest).
    void DownloadRequested(TDownloadRequest& request);
    // The engine started a download of this page into that file.
    void DownloadStarted(const QString& filePath);
    // A download of the page ended: completed, or failed or cancelled with the
    // reason.
    void DownloadFinished(const QString& filePath, bool ok, const QString& reason);
    // The site icon of the page arrived or changed (null: the page has none).
    void IconChanged(const QIcon& icon);
};

// Makes the views of new pages; one per program, owning the engine's profile.
class IWebViewFactory {
public:
    virtual ~IWebViewFactory() = default;
    virtual std::unique_ptr<IWebView> CreateView(QWidget* parent) = 0;

    // The user agent the engine sends by itself.
    virtual QString DefaultUserAgent() { return {}; }
    // The user agent of every page from now on; empty: the engine's own again.
    virtual void SetUserAgent(const QString& /*agent*/) {}
    // The languages pages are asked for ("de", "en"); also navigator.languages.
    virtual void SetAcceptLanguage(const QString& /*languages*/) {}
    // Makes a change of the application proxy hold from the very next request
    // on; done runs once it does.
    virtual void RefreshProxy(std::function<void()> done)
    {
        if (done)
            done();
    }
};
