#pragma once

// IWebView over Qt WebEngine, and the factory that owns the browser's profile.

#include "browser/pages/engine/EngineProfile.h"
#include "browser/pages/engine/WebView.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QSet>

#include <functional>

class QWebEngineDownloadRequest;
class QWebEngineProfile;
class QWebEngineView;

namespace KivoEngine {
class TWebPage;
}

class TWebEngineView : public IWebView {
    Q_OBJECT
public:
    TWebEngineView(QWebEngineProfile* profile, QWidget* parent);
    ~TWebEngineView() override;

    QWidget* Widget() override;
    void Load(const QUrl& url) override;
    void Reload() override;
    void Stop() override;
    void Back() override;
    void Forward() override;
    QUrl Url() const override;
    QString Title() const override;
    bool IsLoading() const override { return m_loading; }
    int LoadProgress() const override { return m_progress; }
    bool CanGoBack() const override;
    bool CanGoForward() const override;
    double ZoomFactor() const override;
    void SetZoomFactor(double factor) override;
    void RunScript(const QString& resource, const QJsonValue& input, TScriptCallback done,
                   int timeoutMs = 10000) override;
    void ApplyPageOptions(const TPageOptions& options) override;
    void FindText(const QString& text, bool backward, bool caseSensitive, TFindCallback done) override;
    void ToHtml(TScriptCallback done, int timeoutMs = 10000) override;
    QList<TBackEntry> BackEntries(int max) const override;
    void GoBack(int steps) override;
    void CopySelection() override;
    void Print(QPrinter* printer, std::function<void(bool ok)> done) override;
    void PrintToPdf(std::function<void(const QByteArray& pdf)> done) override;
    void Save(const QString& fileName, TSaveFormat format, std::function<void(bool ok)> done) override;
    void SetDefaultFontSize(int pixels) override;
    int DefaultFontSize() const override;
    void SetHtml(const QString& html, const QUrl& address) override;
    void SetDeveloperTools(bool on) override;
    bool TakeUserGesture(const QUrl& url) override;

    // A download stops when the free space of its folder falls below the
    // reserve (checked every few MiB).
    static constexpr qint64 kDownloadSpaceReserveBytes = qint64(512) * 1024 * 1024;
    static constexpr qint64 kDownloadSpaceCheckBytes = qint64(4) * 1024 * 1024;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Mouse input reaches the engine through the view's focus proxy, made with
    // the first document: it is watched as soon as it exists.
    void HookInput();
    // A click or key of the user in the page.
    void NoteUserInput();
    // A redirect of the main frame: one of the address the program gave counts
    // as given too.
    void FollowGivenAddress(const QUrl& url);
    // Asks the page (and through it the user) where a download goes; refused
    // when unanswered.
    void HandleDownload(QWebEngineDownloadRequest* download);
    struct TPendingScript;
    void FailPendingScripts(const QString& reason);
    // Registers a request that ends with its result or fails with the page.
    std::shared_ptr<TPendingScript> AddPending(TScriptCallback done, int timeoutMs);

    QPointer<QWebEngineView> m_view;
    KivoEngine::TWebPage* m_page = nullptr;
    bool m_loading = false;
    int m_progress = 0;
    // Proxies that asked for a login since the load started.
    QSet<QString> m_proxyLoginsAsked;
    QList<std::shared_ptr<TPendingScript>> m_pendingScripts;
    QList<QPointer<QWidget>> m_inputWidgets;
    TPageOptions m_options;
    QPointer<QObject> m_optionsInterceptor;
    // The end of the print job under way (one at a time).
    std::function<void(bool)> m_printDone;
    QPointer<QWebEngineView> m_devTools;
    // What counts as an action of the user (TakeUserGesture).
    QElapsedTimer m_lastUserInput;
    bool m_userInputTaken = true;
    QList<QUrl> m_givenAddresses;
    int m_savesPending = 0;
    int m_runningDownloads = 0;

    friend class TWebEngineFactory;
    friend class KivoEngine::TWebPage;
};

// One persistent named profile "KivoBrowser": storage under the XDG data folder,
// cache under the XDG cache folder. Made on first use, so that a second start
// that only hands its address over never starts the engine. Every view made
// here reports the first painted frame of each document (FirstFramePainted).
class TWebEngineFactory : public IWebViewFactory, public IEngineProfile {
public:
    TWebEngineFactory();
    ~TWebEngineFactory() override;
    std::unique_ptr<IWebView> CreateView(QWidget* parent) override;
    QWebEngineProfile* Profile();
    QString DefaultUserAgent() override;
    void SetUserAgent(const QString& agent) override;
    void SetAcceptLanguage(const QString& languages) override;
    // One throwaway request of a hidden page (to a loopback port nobody listens
    // on) makes the engine look the proxy up again.
    void RefreshProxy(std::function<void()> done) override;

    // requestSent runs once (from the event loop) when the next request of the
    // view's page has gone out; nothing happens for a view of another kind.
    void WatchFirstRequest(IWebView* view, std::function<void()> requestSent);

    // IEngineProfile
    QString CacheDataFolder() override;
    void ClearHttpCache() override;
    QList<QNetworkCookie> Cookies() override;
    void DeleteAllCookies(std::function<void()> done) override;
    void ClearVisitedLinks() override;
    QString HttpUserAgent() override;

private:
    QWebEngineProfile* m_profile = nullptr;
    QString m_defaultUserAgent;
    QList<QPointer<QObject>> m_refreshPages;  // go before the profile
    QList<QNetworkCookie> m_cookies;
    bool m_cookiesWatched = false;
};
