/*
 * Puts Qt WebEngine behind the IWebView and factory interfaces. A TWebEngineView joins a
 * QWebEngineView to a TWebPage, whose engine callbacks become signals; handlers answer by filling
 * in the request object before the emit returns. Scripts, HTML reads and PDF jobs wait in
 * m_pendingScripts until an answer, a time-out, a navigation or the destructor ends them. The
 * factory makes one profile on first use, mirrors its cookies and routes downloads to the view
 * that is the page's parent. Given addresses and recent input decide whether something counts as
 * the user's action.
 */
#include "browser/pages/engine/WebEngineView.h"

#include "common/PrivateFolder.h"
#include "common/SafeFileName.h"
#include "common/StartupTrace.h"

#include <QAuthenticator>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTcpServer>
#include <QElapsedTimer>
#include <QTimer>
#include <QMenu>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>
#include <QWebEnginePage>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace KivoEngine {

// A page script from the resources, run as a function of its input: the input
// goes in as a JSON literal, never spliced into the source.
QString WrappedScript(const QString& resource, const QJsonValue& input)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // QJsonDocument takes an array or object at its top level, so the input is wrapped in an array
    // and the call reads element [0]. The input "a" gives (function(KIVO_INPUT){ ... })(["a"][0]);
    const QByteArray inputJson = QJsonDocument(QJsonArray{input}).toJson(QJsonDocument::Compact);
    // The line break before the closing brace keeps a // comment on the script's last line from
    // swallowing it.
    return QStringLiteral("(function(KIVO_INPUT){\n") + QString::fromUtf8(file.readAll()) + QStringLiteral("\n})(")
           + QString::fromUtf8(inputJson) + QStringLiteral("[0]);");
}

// The console line by which the first-paint script of the application world
// reports; random per run, so that a page cannot guess it.
const QString& FirstPaintToken()
{
    // A local static holds one value for the whole run. The profile's script is built with it and
    // javaScriptConsoleMessage compares against it, so a new value per call would not match.
    static const QString token = QStringLiteral("kivo-first-paint-")
                                 + QString::number(QRandomGenerator::system()->generate64(), 36)
                                 + QString::number(QRandomGenerator::system()->generate64(), 36);
    return token;
}

// The page reports what Qt WebEngine asks through virtual functions as the
// signals of its view.
class TWebPage : public QWebEnginePage {
public:
    // The owner is also the QObject parent. The profile's download handler finds the view through
    // the page's parent, so this must stay the view.
    TWebPage(QWebEngineProfile* profile, TWebEngineView* owner)
        : QWebEnginePage(profile, owner)
        , m_owner(owner)
    {
    }

protected:
    // Decides on a navigation. The request is read as soon as the emit returns, so a handler has
    // to set Cancel during the signal; an answer given later has no effect. A subframe switched
    // off by the options is refused before listeners hear of it.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        TNavigationRequest request;
        request.Url = url;
        request.IsMainFrame = isMainFrame;
        request.UserInitiated = type == NavigationTypeLinkClicked || type == NavigationTypeFormSubmitted;
        request.Kind = KindOf(type);
        // Frames switched off in the page options never load.
        if (!isMainFrame && !m_owner->m_options.LoadFrames)
            return false;
        // Noted before the signal, so that a handler asking TakeUserGesture about the redirect's
        // target can find it among the given addresses.
        if (isMainFrame && type == NavigationTypeRedirect)
            m_owner->FollowGivenAddress(url);
        Q_EMIT m_owner->NavigationRequested(request);
        // An address the engine cannot show would go to the desktop when accepted.
        return !request.Cancel && EngineShowsScheme(url);
    }

    static TNavigationKind KindOf(NavigationType type)
    {
        switch (type) {
        case NavigationTypeLinkClicked:
            return TNavigationKind::Link;
        case NavigationTypeTyped:
            return TNavigationKind::Typed;
        case NavigationTypeFormSubmitted:
            return TNavigationKind::Form;
        case NavigationTypeBackForward:
            return TNavigationKind::BackForward;
        case NavigationTypeReload:
            return TNavigationKind::Reload;
        case NavigationTypeRedirect:
            return TNavigationKind::Redirect;
        default:
            return TNavigationKind::Other;
        }
    }

    void javaScriptAlert(const QUrl& origin, const QString& message) override
    {
        if (m_owner->m_options.Silent)
            return;
        TScriptDialogRequest request{TScriptDialogKind::Alert, origin, message, {}, false, {}};
        Q_EMIT m_owner->ScriptDialogRequested(request);
    }

    bool javaScriptConfirm(const QUrl& origin, const QString& message) override
    {
        // A silent page gets the answer of a refused box without a signal. A box that no handler
        // accepts ends the same way, since the request starts as not accepted.
        if (m_owner->m_options.Silent)
            return false;
        TScriptDialogRequest request{TScriptDialogKind::Confirm, origin, message, {}, false, {}};
        Q_EMIT m_owner->ScriptDialogRequested(request);
        return request.Accepted;
    }

    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultValue,
                          QString* result) override
    {
        if (m_owner->m_options.Silent)
            return false;
        TScriptDialogRequest request{TScriptDialogKind::Prompt, origin, message, defaultValue, false, {}};
        Q_EMIT m_owner->ScriptDialogRequested(request);
        if (request.Accepted && result)
            *result = request.Text;
        return request.Accepted;
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override
    {
        // Level and whole text must both match, and the marker goes no further than this. Of the
        // other console lines, errors alone are passed on.
        if (level == InfoMessageLevel && message == FirstPaintToken()) {
            Kivo::StartupTrace::Mark("view: first frame painted");
            Q_EMIT m_owner->FirstFramePainted();
            return;
        }
        if (level == ErrorMessageLevel)
            Q_EMIT m_owner->ConsoleError(message, line, source);
    }

private:
    TWebEngineView* m_owner;
};

}  // namespace KivoEngine

// One awaited answer with its time-out. m_pendingScripts holds it by shared pointer, while the
// engine and timer callbacks hold weak ones; once the entry has left the list, a late answer finds
// nothing to lock and is dropped.
struct TWebEngineView::TPendingScript {
    TScriptCallback Done;
    QTimer Timer;

    void Finish(const TScriptResult& result)
    {
        if (!Done)
            return;
        Timer.stop();
        // Done is emptied before the call, so a callback that leads back here, for instance by
        // starting a navigation, cannot be answered twice.
        const TScriptCallback done = std::move(Done);
        Done = nullptr;
        done(result);
    }
};

TWebEngineView::TWebEngineView(QWebEngineProfile* profile, QWidget* parent)
    : m_view(new QWebEngineView(parent))
    , m_page(new KivoEngine::TWebPage(profile, this))
{
    m_view->setPage(m_page);
    // Addresses of schemes the engine does not know are asked of the page too,
    // scripted or clicked; the page refuses them or hands them to the FTP client.
    m_page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    // The waiting scripts fail before UrlChanged goes out, so callbacks of the old address have
    // run before a listener starts scripts for the new one. In the other order those new scripts
    // would be failed too.
    connect(m_page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        FailPendingScripts(QStringLiteral("navigated"));
        Q_EMIT UrlChanged(url);
        Q_EMIT NavigationStateChanged();
    });
    // The state is set before LoadStarted, so a listener that reads IsLoading or LoadProgress sees
    // the new load. Clearing the asked hosts makes the first proxy question of this load count as
    // new, not as a retry.
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
        m_loading = true;
        m_progress = 0;
        m_proxyLoginsAsked.clear();
        FailPendingScripts(QStringLiteral("navigated"));
        Q_EMIT LoadStarted();
        Q_EMIT NavigationStateChanged();
    });
    connect(m_page, &QWebEnginePage::loadProgress, this, [this](int percent) {
        m_progress = percent;
        Q_EMIT LoadProgressChanged(percent);
    });
    // A failed load also ends at 100 percent and not loading; the ok flag tells the difference. It
    // leaves m_givenAddresses alone, so a download from the given address can still claim it in
    // HandleDownload.
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        // A document of the page is there: the address the program gave it has
        // done its work.
        if (ok)
            m_givenAddresses.clear();
        m_loading = false;
        m_progress = 100;
        Kivo::StartupTrace::Mark("view: load finished");
        Q_EMIT LoadFinished(ok);
        Q_EMIT NavigationStateChanged();
    });
    connect(m_page, &QWebEnginePage::titleChanged, this, &IWebView::TitleChanged);
    connect(m_page, &QWebEnginePage::linkHovered, this, &IWebView::LinkHovered);
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        // A server's error page is itself a document, so a status of 400 or more is reported even
        // when the load did not fail. A 404 is passed on with code 404; a host that cannot be
        // found gives code 0 and the engine's text.
        const bool httpError = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus || (httpError && info.errorCode() >= 400))
            Q_EMIT NavigationFailed(info.url(), httpError ? info.errorCode() : 0, info.errorString());
        // The widget that receives the input can appear or change with a load, so it is looked for
        // again at each loading change.
        HookInput();
    });
    connect(m_page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& engineRequest) {
        TNewWindowRequest request;
        request.RequestedUrl = engineRequest.requestedUrl();
        request.UserInitiated = engineRequest.isUserInitiated();
        Q_EMIT NewWindowRequested(request);
        // A view of another class casts to null. This view itself is refused as the target, so a
        // page is not replaced by the window it asked for.
        auto* target = qobject_cast<TWebEngineView*>(request.Target);
        // Unanswered, the engine drops the new window.
        if (!request.Cancel && target && target != this)
            engineRequest.openIn(target->m_page);
    });
    connect(m_page, &QWebEnginePage::proxyAuthenticationRequired, this,
            [this](const QUrl& url, QAuthenticator* authenticator, const QString& proxyHost) {
                TProxyLoginRequest request;
                request.Url = url;
                request.ProxyHost = proxyHost;
                // The host is looked up before it is inserted. The first question for a host in a
                // load therefore has Retry false, and a second one, asked after a login that did
                // not work, has it true.
                request.Retry = m_proxyLoginsAsked.contains(proxyHost);
                m_proxyLoginsAsked.insert(proxyHost);
                Q_EMIT ProxyLoginRequested(request);
                if (request.Accepted) {
                    authenticator->setUser(request.User);
                    authenticator->setPassword(request.Password);
                } else {
                    // A null authenticator tells the engine to give up.
                    *authenticator = QAuthenticator();
                }
            });
    // This filter on the outer view notices new children; HookInput puts the same filter on the
    // inner widget, where clicks and keys arrive.
    m_view->installEventFilter(this);
    connect(m_page, &QWebEnginePage::windowCloseRequested, this, &IWebView::CloseRequested);
    connect(m_page, &QWebEnginePage::iconChanged, this, &IWebView::IconChanged);
}

void TWebEngineView::SetDeveloperTools(bool on)
{
    if (!m_view)
        return;
    // The context menu policy also serves as the record of whether the tools are on. Calling again
    // with the same value changes nothing, so the menu signal is not connected twice.
    if (on && m_view->contextMenuPolicy() != Qt::CustomContextMenu) {
        m_view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
            Q_EMIT ContextMenuOpened();
            QMenu* menu = m_view->createStandardContextMenu();
            // popup returns at once, so the menu has to outlive this function and delete itself
            // when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addSeparator();
            // Borrows the label of the engine's own action but not the action itself, because the
            // tools window has to exist before InspectElement is triggered.
            QAction* inspect = menu->addAction(m_page->action(QWebEnginePage::InspectElement)->text());
            connect(inspect, &QAction::triggered, this, [this] {
                // The tools open in a window of their own, one per page.
                if (!m_devTools) {
                    // Without a parent this becomes a top-level window. It deletes itself when
                    // closed, which leaves m_devTools null, and the next inspection makes a new
                    // one.
                    auto* tools = new QWebEngineView;
                    tools->setAttribute(Qt::WA_DeleteOnClose);
                    tools->resize(900, 600);
                    m_page->setDevToolsPage(tools->page());
                    m_devTools = tools;
                }
                m_page->triggerAction(QWebEnginePage::InspectElement);
                m_devTools->show();
                m_devTools->raise();
            });
            menu->popup(m_view->mapToGlobal(position));
        });
    } else if (!on && m_view->contextMenuPolicy() == Qt::CustomContextMenu) {
        disconnect(m_view, &QWidget::customContextMenuRequested, this, nullptr);
        m_view->setContextMenuPolicy(Qt::DefaultContextMenu);
        if (m_devTools) {
            // The page is detached first, so that it does not hold on to a tools page that closing
            // is about to delete.
            m_page->setDevToolsPage(nullptr);
            m_devTools->close();
        }
    }
}

TWebEngineView::~TWebEngineView()
{
    if (m_devTools) {
        m_page->setDevToolsPage(nullptr);
        delete m_devTools.data();
    }
    // Waiting callbacks are answered while the page, the view and the members still exist. PDF
    // jobs are among the pending scripts; a print job is kept apart in m_printDone and gets its
    // false next.
    FailPendingScripts(QStringLiteral("closed"));
    if (auto printDone = std::exchange(m_printDone, {}))
        printDone(false);
    // The page belongs to this object and must go before its view.
    if (m_view)
        m_view->setPage(nullptr);
    delete m_page;
    delete m_view.data();
}

QWidget* TWebEngineView::Widget() { return m_view; }

// Keyboard and mouse input reach the view's focus proxy, a widget the engine creates itself and
// which may not exist yet. m_inputWidgets remembers the hooked ones, so the repeated calls from
// load changes and child events do nothing more.
void TWebEngineView::HookInput()
{
    QWidget* proxy = m_view ? m_view->focusProxy() : nullptr;
    if (!proxy || m_inputWidgets.contains(proxy))
        return;
    m_inputWidgets.append(proxy);
    proxy->installEventFilter(this);
}

// Observes events and passes them on to the base class unchanged. Presses and keys count when they
// come from a hooked inner widget, not from the outer view. They are Qt input events, which a
// click() made by the page's script does not produce, so NoteUserInput records what the user did.
bool TWebEngineView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
        if (watched == m_view)
            HookInput();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (watched != m_view) {
            NoteUserInput();
            Q_EMIT UserClicked();
        }
        break;
    case QEvent::KeyPress:
        if (watched != m_view)
            NoteUserInput();
        break;
    case QEvent::ContextMenu:
        Q_EMIT ContextMenuOpened();
        break;
    default:
        break;
    }
    return IWebView::eventFilter(watched, event);
}

namespace {

// The page options that act on the requests of one page: offline blocks them
// all, no-cache makes each ask the server anew.
class TPageOptionsInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    TPageOptionsInterceptor(bool offline, bool noCache, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent)
        , m_offline(offline)
        , m_noCache(noCache)
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString scheme = info.requestUrl().scheme();
        const bool network = scheme == QLatin1String("http") || scheme == QLatin1String("https")
                             || scheme == QLatin1String("ws") || scheme == QLatin1String("wss");
        // Other schemes such as data, blob, file or qrc pass untouched, so local content still
        // shows in an offline page.
        if (!network)
            return;
        if (m_offline) {
            info.block(true);
            return;
        }
        if (m_noCache) {
            info.setHttpHeader("Cache-Control", "no-cache");
            info.setHttpHeader("Pragma", "no-cache");
        }
    }

private:
    // Fixed for the interceptor's life: ApplyPageOptions makes a new one when the options change,
    // instead of altering one the engine is using.
    const bool m_offline;
    const bool m_noCache;
};

}  // namespace

void TWebEngineView::ApplyPageOptions(const TPageOptions& options)
{
    // The whole set is kept, because LoadFrames and Silent have no engine setting here; TWebPage
    // reads them when a frame loads or a script opens a box.
    m_options = options;
    QWebEngineSettings* settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, options.LoadImages);
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, options.RunScripts);
    // The two flags have opposite senses: with PlayVideos on, no gesture is required.
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, !options.PlayVideos);
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, options.ShowScrollBars);
    m_page->setAudioMuted(!options.PlaySounds);
    // The page lets go of the old interceptor before it goes.
    QObject* old = m_optionsInterceptor.data();
    // Stays null when neither option is on; the page is then given no interceptor, which also
    // removes an earlier one.
    TPageOptionsInterceptor* interceptor = nullptr;
    if (options.Offline || options.NoCache)
        interceptor = new TPageOptionsInterceptor(options.Offline, options.NoCache, this);
    m_page->setUrlRequestInterceptor(interceptor);
    m_optionsInterceptor = interceptor;
    delete old;
}
namespace {

// Addresses compared as the engine may report them back.
QUrl GestureKey(const QUrl& url)
{
    // On one host, the paths /x/../b/#top and /b give the same key: the dot segments are resolved,
    // then the closing slash and the fragment dropped. The query stays, so addresses that differ
    // in it remain different.
    return url.adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments | QUrl::RemoveFragment);
}

// How long a click or key in the page lets it start one thing outside it.
constexpr qint64 kUserInputGestureMs = 10000;
// The addresses given by the program, with their redirects.
constexpr int kMaxGivenAddresses = 20;

}  // namespace

void TWebEngineView::Load(const QUrl& url)
{
    // Replaces the whole list, so an address given earlier no longer counts. It is set before the
    // load starts, to be there when acceptNavigationRequest asks the listeners.
    m_givenAddresses = {GestureKey(url)};
    m_page->load(url);
}

// A new press opens the ten seconds afresh and allows one more use, whether or not the one before
// was taken.
void TWebEngineView::NoteUserInput()
{
    m_lastUserInput.start();
    m_userInputTaken = false;
}

// A redirect counts only while a given address is unclaimed. With an empty list nothing is added,
// so a redirect after a clicked link does not gain the standing of an address the program gave.
// The limit of 20 covers the given address and 19 redirects.
void TWebEngineView::FollowGivenAddress(const QUrl& url)
{
    if (!m_givenAddresses.isEmpty() && m_givenAddresses.size() < kMaxGivenAddresses)
        m_givenAddresses.append(GestureKey(url));
}

// Uses up what it finds. A matching given address clears the list, its redirects included, and
// leaves a recent click untouched. Otherwise a press serves once within ten seconds: after a click
// at 0 s, a request at 4 s gets true and one at 5 s gets false, unless the user pressed again in
// between.
bool TWebEngineView::TakeUserGesture(const QUrl& url)
{
    if (m_givenAddresses.contains(GestureKey(url))) {
        m_givenAddresses.clear();
        return true;
    }
    if (m_lastUserInput.isValid() && !m_userInputTaken && m_lastUserInput.elapsed() < kUserInputGestureMs) {
        m_userInputTaken = true;
        return true;
    }
    return false;
}

// Asks the listeners about a download and starts it. The answer has to be in the request when
// DownloadRequested returns; without acceptance or a file path the download is cancelled at once.
void TWebEngineView::HandleDownload(QWebEngineDownloadRequest* download)
{
    const QUrl url = download->url();
    TDownloadRequest request;
    request.Url = url;
    request.Folder = download->downloadDirectory();
    // The inner call makes a name from the last part of the address's path, with "download" behind
    // it; the outer call gets that as the alternative to the name the engine proposes.
    request.ProposedName = Kivo::SafeFileName(download->downloadFileName(),
                                              Kivo::SafeFileName(QFileInfo(url.path()).fileName(), QStringLiteral("download")));
    request.MimeType = download->mimeType();
    // A size of 0 or less counts as unknown and is passed on as -1.
    request.TotalBytes = download->totalBytes() > 0 ? download->totalBytes() : -1;
    // Asking takes the gesture, so when a page starts two downloads from one click, the second
    // request has UserGesture false.
    request.UserGesture = TakeUserGesture(url);
    request.Running = m_runningDownloads;
    Q_EMIT DownloadRequested(request);
    if (!request.Accepted || request.FilePath.isEmpty()) {
        download->cancel();
        return;
    }
    // The chosen file, its name made safe once more: the engine writes nowhere else.
    const QFileInfo chosen(request.FilePath);
    const QString folder = chosen.absolutePath();
    const QString name = Kivo::SafeFileName(chosen.fileName(), request.ProposedName);
    // The folder is checked before the download is accepted. This refusal reports the path as
    // requested, and no DownloadStarted comes before it.
    if (!QFileInfo(folder).isDir()) {
        download->cancel();
        Q_EMIT DownloadFinished(request.FilePath, false, QStringLiteral("no folder"));
        return;
    }
    // Folder and name have to be set before accept(); Qt does not change the target of a download
    // already accepted.
    download->setDownloadDirectory(folder);
    download->setDownloadFileName(name);
    download->accept();
    // Built from the cleaned name, so DownloadStarted and the closing DownloadFinished speak of
    // the same path even if the listener's name was changed.
    const QString path = QDir(folder).filePath(name);
    ++m_runningDownloads;
    // A download stops before the disk is full, and when the server sends more
    // than it announced.
    auto checkedAt = std::make_shared<qint64>(0);
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, [download, folder, checkedAt] {
        const qint64 received = download->receivedBytes();
        const qint64 announced = download->totalBytes();
        // An unknown size is not above zero, so this limit does not apply to it; such a download
        // is held by the disk check alone.
        if (announced > 0 && received > announced) {
            download->cancel();
            return;
        }
        // Progress comes in often, so the disk is asked again only after another
        // kDownloadSpaceCheckBytes have arrived. The mark lies behind a shared pointer because the
        // lambda cannot change its captured copies.
        if (received - *checkedAt < kDownloadSpaceCheckBytes)
            return;
        *checkedAt = received;
        QStorageInfo storage(folder);
        // An invalid volume or a negative count means the free space is not known, and the
        // download goes on.
        if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < kDownloadSpaceReserveBytes)
            download->cancel();
    });
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, download, path] {
        if (!download->isFinished())
            return;
        // Matches the increment made after accept(). A cancel by the byte check ends here as well,
        // so the count given to later requests as Running goes down again.
        --m_runningDownloads;
        const bool ok = download->state() == QWebEngineDownloadRequest::DownloadCompleted;
        // Stays empty on success; when the engine names no reason for a failure, "cancelled" is
        // given.
        QString reason;
        if (!ok)
            reason = download->interruptReason() != QWebEngineDownloadRequest::NoReason ? download->interruptReasonString()
                                                                                        : QStringLiteral("cancelled");
        Q_EMIT DownloadFinished(path, ok, reason);
    });
    Q_EMIT DownloadStarted(path);
}
void TWebEngineView::Reload() { m_page->triggerAction(QWebEnginePage::Reload); }
void TWebEngineView::Stop() { m_page->triggerAction(QWebEnginePage::Stop); }
void TWebEngineView::Back() { m_page->triggerAction(QWebEnginePage::Back); }
QList<TBackEntry> TWebEngineView::BackEntries(int max) const
{
    QList<TBackEntry> entries;
    // backItems returns the items nearest to the current page. With A, B, C behind the current
    // page and max 2 it gives B, C, which the reversed walk turns into C, B.
    const QList<QWebEngineHistoryItem> items = m_page->history()->backItems(max);
    // The engine lists them oldest first.
    for (auto it = items.crbegin(); it != items.crend(); ++it)
        entries.append({it->title(), it->url()});
    return entries;
}
void TWebEngineView::GoBack(int steps)
{
    if (steps <= 0)
        return;
    // The first item is the farthest one. With A, B, C behind the current page, GoBack(2) receives
    // B, C and goes to B; GoBack(5) receives three items, not five, and stays where it is.
    const QList<QWebEngineHistoryItem> items = m_page->history()->backItems(steps);
    if (items.size() == steps)
        m_page->history()->goToItem(items.first());
}
void TWebEngineView::CopySelection() { m_page->triggerAction(QWebEnginePage::Copy); }

void TWebEngineView::Print(QPrinter* printer, std::function<void(bool ok)> done)
{
    // The engine refuses a second job while one runs, and says nothing about it.
    if (!m_view || !printer || m_printDone) {
        if (done)
            done(false);
        return;
    }
    // m_printDone is also the mark that a job is running, so a missing callback is replaced by one
    // that does nothing; an empty function would let a second job in.
    m_printDone = done ? std::move(done) : [](bool) {};
    // printFinished belongs to the view, not to one job. The slot therefore cuts its own
    // connection, which it can reach because the handle lies on the heap; otherwise old slots
    // would run for later jobs too.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_view, &QWebEngineView::printFinished, this, [this, connection](bool ok) {
        QObject::disconnect(*connection);
        // Emptied before the call, so that the callback can start the next print at once.
        if (auto printDone = std::exchange(m_printDone, {}))
            printDone(ok);
    });
    m_view->print(printer);
}

void TWebEngineView::PrintToPdf(std::function<void(const QByteArray& pdf)> done)
{
    // The PDF bytes travel beside the TScriptResult: the engine's callback fills this buffer, then
    // Finish runs the wrapper that reads it. After a time-out of 120 seconds, a navigation or the
    // closing of the view, the wrapper delivers an empty array instead.
    auto pdf = std::make_shared<QByteArray>();
    auto pending = AddPending(
        [pdf, done = std::move(done)](const TScriptResult& result) {
            if (done)
                done(result.Ok ? *pdf : QByteArray());
        },
        120000);
    m_page->printToPdf([this, guard = QPointer<TWebEngineView>(this), weak = std::weak_ptr(pending),
                        pdf](const QByteArray& result) {
        // The engine may call back late. The weak pointer fails if the job was already answered,
        // and the guard is tested before m_pendingScripts is reached through this.
        auto request = weak.lock();
        if (!guard || !request)
            return;
        m_pendingScripts.removeAll(request);
        *pdf = result;
        request->Finish({!result.isEmpty(), {}, result.isEmpty() ? QStringLiteral("no PDF") : QString()});
    });
}

void TWebEngineView::Save(const QString& fileName, TSaveFormat format, std::function<void(bool ok)> done)
{
    // Shared, because the handler and its report are copied into connections; emptying the one
    // function behind the pointer makes the callback run once.
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    auto connection = std::make_shared<QMetaObject::Connection>();
    // The profile accepts the save of a page only while the page asked for one;
    // this one is ours by its page and kind.
    ++m_savesPending;
    *connection = connect(m_page->profile(), &QWebEngineProfile::downloadRequested, this,
                          [this, connection, finish](QWebEngineDownloadRequest* download) {
                              // Downloads of other pages arrive through the same profile signal,
                              // so the handler stays connected until this page's save comes by.
                              if (!download->isSavePageDownload() || download->page() != m_page)
                                  return;
                              QObject::disconnect(*connection);
                              // The profile's own handler was connected when the profile was made.
                              // Qt calls slots in the order of connection, so that handler has
                              // already seen the raised count and accepted the save. Lowering the
                              // count earlier would have the save cancelled there.
                              m_savesPending = qMax(0, m_savesPending - 1);
                              const auto report = [download, finish] {
                                  if (!download->isFinished())
                                      return;
                                  if (auto saved = std::exchange(*finish, {}))
                                      saved(download->state() == QWebEngineDownloadRequest::DownloadCompleted);
                              };
                              connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, report);
                              // Called once directly as well, for a save that had finished before
                              // the signal was connected.
                              report();
                          });
    // The single MHTML file is the choice for formats other than Complete and SingleHtml.
    QWebEngineDownloadRequest::SavePageFormat engineFormat = QWebEngineDownloadRequest::MimeHtmlSaveFormat;
    if (format == TSaveFormat::Complete)
        engineFormat = QWebEngineDownloadRequest::CompleteHtmlSaveFormat;
    else if (format == TSaveFormat::SingleHtml)
        engineFormat = QWebEngineDownloadRequest::SingleHtmlSaveFormat;
    m_page->save(fileName, engineFormat);
}

void TWebEngineView::SetDefaultFontSize(int pixels)
{
    m_page->settings()->setFontSize(QWebEngineSettings::DefaultFontSize, pixels);
}
int TWebEngineView::DefaultFontSize() const
{
    return m_page->settings()->fontSize(QWebEngineSettings::DefaultFontSize);
}
void TWebEngineView::SetHtml(const QString& html, const QUrl& address)
{
    m_page->setHtml(html, address);
}
void TWebEngineView::Forward() { m_page->triggerAction(QWebEnginePage::Forward); }
QUrl TWebEngineView::Url() const
{
    // Until the first navigation commits, the page has no address of its own yet:
    // the address it was asked for stands in, so that a page still loading is
    // not taken for an empty one (the open pages stored at exit need it).
    const QUrl url = m_page->url();
    return url.isEmpty() ? m_page->requestedUrl() : url;
}
QString TWebEngineView::Title() const { return m_page->title(); }
bool TWebEngineView::CanGoBack() const { return m_page->history()->canGoBack(); }
bool TWebEngineView::CanGoForward() const { return m_page->history()->canGoForward(); }
double TWebEngineView::ZoomFactor() const { return m_page->zoomFactor(); }
void TWebEngineView::SetZoomFactor(double factor) { m_page->setZoomFactor(factor); }

void TWebEngineView::RunScript(const QString& resource, const QJsonValue& input, TScriptCallback done, int timeoutMs)
{
    const QString source = KivoEngine::WrappedScript(resource, input);
    // This failure is delivered before RunScript returns, and no pending entry is made for it.
    if (source.isEmpty()) {
        done({false, {}, QStringLiteral("script not found: ") + resource});
        return;
    }
    auto pending = AddPending(std::move(done), timeoutMs);
    // The application world shares the page's DOM but has JavaScript globals of its own, so
    // variables and functions the page defines or replaces do not get in the script's way.
    m_page->runJavaScript(source, QWebEngineScript::ApplicationWorld,
                          [this, guard = QPointer<TWebEngineView>(this), weak = std::weak_ptr(pending)](
                              const QVariant& value) {
                              auto script = weak.lock();
                              if (!guard || !script)
                                  return;
                              // Taken off the list before Finish, so a callback that fails the
                              // whole list, for instance by navigating, does not meet this entry
                              // again.
                              m_pendingScripts.removeAll(script);
                              script->Finish({true, QJsonValue::fromVariant(value), {}});
                          });
}

// Registers a callback with its time-out. The list is the lasting owner of the entry; callers
// should keep just a weak pointer in their engine callbacks, because a strong one would hold the
// entry past its end and a late answer would still find it.
std::shared_ptr<TWebEngineView::TPendingScript> TWebEngineView::AddPending(TScriptCallback done, int timeoutMs)
{
    auto pending = std::make_shared<TPendingScript>();
    pending->Done = std::move(done);
    m_pendingScripts.append(pending);
    pending->Timer.setSingleShot(true);
    // The timer is part of the entry, so a shared pointer captured here would make the entry keep
    // itself alive. Once locked, it lasts until Finish has returned.
    connect(&pending->Timer, &QTimer::timeout, this, [this, weak = std::weak_ptr(pending)] {
        if (auto script = weak.lock()) {
            m_pendingScripts.removeAll(script);
            script->Finish({false, {}, QStringLiteral("timed out")});
        }
    });
    pending->Timer.start(timeoutMs);
    return pending;
}

void TWebEngineView::ToHtml(TScriptCallback done, int timeoutMs)
{
    auto pending = AddPending(std::move(done), timeoutMs);
    m_page->toHtml([this, guard = QPointer<TWebEngineView>(this), weak = std::weak_ptr(pending)](const QString& html) {
        auto request = weak.lock();
        if (!guard || !request)
            return;
        m_pendingScripts.removeAll(request);
        request->Finish({true, QJsonValue(html), {}});
    });
}

void TWebEngineView::FailPendingScripts(const QString& reason)
{
    // The whole list is taken over before the walk, so a script that one of these callbacks starts
    // goes into a new list and is not failed with the old ones.
    const auto pending = std::exchange(m_pendingScripts, {});
    for (const auto& script : pending)
        script->Finish({false, {}, reason});
}

TWebEngineFactory::TWebEngineFactory() = default;

TWebEngineFactory::~TWebEngineFactory()
{
    // Qt wants pages deleted before the profile they use, so refresh pages still waiting go first.
    // Entries whose page is already gone are null, and deleting null does nothing.
    for (const QPointer<QObject>& page : std::exchange(m_refreshPages, {}))
        delete page.data();
    delete m_profile;
}

namespace {

// Tells once that the first request of a page is on its way, then leaves it.
class TFirstRequestWatch : public QWebEngineUrlRequestInterceptor {
public:
    // Installs itself on the page and is its child, so it goes with the page if no request is ever
    // made.
    TFirstRequestWatch(QWebEnginePage* page, std::function<void()> requestSent)
        : QWebEngineUrlRequestInterceptor(page)
        , m_page(page)
        , m_requestSent(std::move(requestSent))
    {
        m_page->setUrlRequestInterceptor(this);
    }

    void interceptRequest(QWebEngineUrlRequestInfo&) override
    {
        // More requests may come in before the queued step below has taken the interceptor off the
        // page; they must not report again.
        if (m_told)
            return;
        m_told = true;
        Kivo::StartupTrace::Mark("first request (engine IO thread)");
        // Queued, so that the interceptor is not removed and deleted while the engine is still
        // inside its call.
        QMetaObject::invokeMethod(this, [this] {
            m_page->setUrlRequestInterceptor(nullptr);
            if (m_requestSent)
                m_requestSent();
            deleteLater();
        }, Qt::QueuedConnection);
    }

private:
    QWebEnginePage* m_page;
    std::function<void()> m_requestSent;
    bool m_told = false;
};

}  // namespace

void TWebEngineFactory::WatchFirstRequest(IWebView* view, std::function<void()> requestSent)
{
    // A view of another class, such as TFakeWebView, casts to null; nothing is watched then and
    // requestSent does not run.
    if (auto* engineView = qobject_cast<TWebEngineView*>(view))
        new TFirstRequestWatch(engineView->m_page, std::move(requestSent));
}

// Makes the profile on first use; the factory's methods reach it through here, so its folders,
// handlers and scripts are in place before a page uses it.
QWebEngineProfile* TWebEngineFactory::Profile()
{
    if (!m_profile) {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                             + QStringLiteral("/Larkwood/KivoBrowser/WebEngine");
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                              + QStringLiteral("/Larkwood/KivoBrowser/WebEngine");
        // Called before the profile is given the paths, so that the engine is not the one to
        // create these folders.
        Kivo::EnsurePrivateFolder(data);
        Kivo::EnsurePrivateFolder(cache);
        Kivo::StartupTrace::Mark("profile: make");
        // A profile made with a storage name keeps its data on disk; one without a name would be
        // off the record.
        m_profile = new QWebEngineProfile(QStringLiteral("KivoBrowser"));
        m_profile->setPersistentStoragePath(data);
        m_profile->setCachePath(cache);
        // The cookies as the store reports them; the cache viewer lists them.
        QWebEngineCookieStore* store = m_profile->cookieStore();
        // Name, domain and path identify a cookie. The known copy is removed before the new one is
        // added, so a cookie reported again with a changed value replaces the old one and the list
        // holds no duplicates.
        QObject::connect(store, &QWebEngineCookieStore::cookieAdded, m_profile, [this](const QNetworkCookie& cookie) {
            m_cookies.removeIf([&](const QNetworkCookie& known) { return known.hasSameIdentifier(cookie); });
            m_cookies.append(cookie);
        });
        QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, m_profile, [this](const QNetworkCookie& cookie) {
            m_cookies.removeIf([&](const QNetworkCookie& known) { return known.hasSameIdentifier(cookie); });
        });
        // Nothing is written without the page that asked: its own saves are
        // accepted while it waits for one, every other download goes to the
        // page, which asks the user. A download without a page of ours is refused.
        QObject::connect(m_profile, &QWebEngineProfile::downloadRequested, m_profile,
                         [](QWebEngineDownloadRequest* download) {
                             // TWebPage has its view as parent. Pages without such a parent, like
                             // the one RefreshProxy makes, give null here and their downloads are
                             // refused below.
                             auto* view = download->page() ? qobject_cast<TWebEngineView*>(download->page()->parent())
                                                           : nullptr;
                             if (download->isSavePageDownload()) {
                                 // TWebEngineView::Save raises this count before it asks the page
                                 // to save, so a save that was not asked for there finds zero.
                                 if (view && view->m_savesPending > 0)
                                     download->accept();
                                 else
                                     download->cancel();
                                 return;
                             }
                             if (!view) {
                                 download->cancel();
                                 return;
                             }
                             view->HandleDownload(download);
                         });
        // Every document of the main frame reports its first painted frame.
        QWebEngineScript firstPaint;
        firstPaint.setName(QStringLiteral("KivoFirstPaint"));
        firstPaint.setWorldId(QWebEngineScript::ApplicationWorld);
        firstPaint.setInjectionPoint(QWebEngineScript::DocumentReady);
        // Frames inside the page would otherwise report too, and FirstFramePainted speaks for the
        // page as a whole.
        firstPaint.setRunsOnSubFrames(false);
        firstPaint.setSourceCode(KivoEngine::WrappedScript(QStringLiteral(":/js/FirstPaint.js"),
                                                           KivoEngine::FirstPaintToken()));
        // Added to the profile rather than to a page. CreateView calls Profile() before it makes
        // the view, so the script is already there for the first document.
        m_profile->scripts()->insert(firstPaint);
        Kivo::StartupTrace::Mark("profile: made");
    }
    return m_profile;
}

std::unique_ptr<IWebView> TWebEngineFactory::CreateView(QWidget* parent)
{
    return std::make_unique<TWebEngineView>(Profile(), parent);
}

QString TWebEngineFactory::DefaultUserAgent()
{
    if (m_defaultUserAgent.isEmpty())
        m_defaultUserAgent = Profile()->httpUserAgent();
    return m_defaultUserAgent;
}

void TWebEngineFactory::SetUserAgent(const QString& agent)
{
    const QString wanted = agent.isEmpty() ? DefaultUserAgent() : agent;
    // Setting it again would send a page's pending request anew.
    if (Profile()->httpUserAgent() != wanted)
        Profile()->setHttpUserAgent(wanted);
}

void TWebEngineFactory::SetAcceptLanguage(const QString& languages)
{
    if (Profile()->httpAcceptLanguage() != languages)
        Profile()->setHttpAcceptLanguage(languages);
}

void TWebEngineFactory::DeleteAllCookies(std::function<void()> done)
{
    QWebEngineCookieStore* store = Profile()->cookieStore();
    store->deleteAllCookies();
    // The store removes them on its own thread and reports each; done once none
    // is left, at the latest after three seconds.
    auto* watch = new QTimer(m_profile);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(watch, &QTimer::timeout, watch, [this, watch, started, done = std::move(done)] {
        // Watches the list that the cookieRemoved handler in Profile() shortens. With no cookie
        // known, done runs at the first tick, about 20 ms later and not inside the call; with one
        // that stays, it runs at the first tick past 3000 ms.
        if (!m_cookies.isEmpty() && started->elapsed() < 3000)
            return;
        watch->deleteLater();
        if (done)
            done();
    });
    watch->start(20);
}

void TWebEngineFactory::ClearVisitedLinks()
{
    Profile()->clearAllVisitedLinks();
}

void TWebEngineFactory::RefreshProxy(std::function<void()> done)
{
    quint16 port = 9;
    {
        // Listening on port 0 lets the system pick a free local port. The probe closes at the end
        // of this block, so the load below goes to a port that was free a moment ago and is
        // expected to fail quickly. If listening fails, the initial port stays.
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, 0))
            port = probe.serverPort();
    }
    auto* page = new QWebEnginePage(Profile());
    // Drops the entries of pages deleted since. The list exists so that the factory's destructor
    // can delete the rest before the profile.
    m_refreshPages.removeAll(nullptr);
    m_refreshPages.append(page);
    auto finished = std::make_shared<bool>(false);
    // Serves both loadFinished and the five-second timer. Both hold copies of this lambda, so the
    // flag is shared; whichever comes first deletes the page and calls done, and the other does
    // nothing. The load's result is not looked at, as a failure is an end too.
    const auto finish = [page, finished, done = std::move(done)] {
        if (std::exchange(*finished, true))
            return;
        page->deleteLater();
        if (done)
            done();
    };
    QObject::connect(page, &QWebEnginePage::loadFinished, page, finish);
    QTimer::singleShot(5000, page, finish);
    page->load(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
}

namespace {

// Searches in the page still unanswered; a page that navigates or closes
// answers them as failed, so that each is answered exactly once.
class TPendingFinds : public QObject {
public:
    using QObject::QObject;
    ~TPendingFinds() override { FailAll(); }

    // The list and the engine's callback share one function object, so whichever answers first
    // empties it for both.
    std::shared_ptr<TFindCallback> Add(TFindCallback done)
    {
        auto pending = std::make_shared<TFindCallback>(std::move(done));
        m_pending.append(pending);
        return pending;
    }
    static void Answer(const std::shared_ptr<TFindCallback>& pending, const TFindResult& result)
    {
        // Taking the callback out makes a second answer harmless: an engine result that comes
        // after FailAll finds an empty function. A search started without a callback ends the same
        // way.
        if (const TFindCallback done = std::exchange(*pending, nullptr))
            done(result);
    }
    void FailAll()
    {
        // The list is emptied before the answers go out, so a callback may start a new search
        // without changing the list being walked.
        for (const auto& pending : std::exchange(m_pending, {}))
            Answer(pending, {});
    }
    void Forget(const std::shared_ptr<TFindCallback>& pending) { m_pending.removeAll(pending); }

private:
    QList<std::shared_ptr<TFindCallback>> m_pending;
};

}  // namespace

void TWebEngineView::FindText(const QString& text, bool backward, bool caseSensitive, TFindCallback done)
{
    // Found by name: the helper has no meta-object of its own to be cast by.
    const QString name = QStringLiteral("KivoPendingFinds");
    // The cast is unchecked, so no other direct child of the view may carry this name.
    auto* finds = static_cast<TPendingFinds*>(findChild<QObject*>(name, Qt::FindDirectChildrenOnly));
    if (!finds) {
        // Made at the first search and kept as a child of the view, so the two connections that
        // fail waiting searches are made once.
        finds = new TPendingFinds(this);
        finds->setObjectName(name);
        connect(m_page, &QWebEnginePage::loadStarted, finds, &TPendingFinds::FailAll);
        connect(m_page, &QWebEnginePage::urlChanged, finds, &TPendingFinds::FailAll);
    }
    const auto pending = finds->Add(std::move(done));
    QWebEnginePage::FindFlags flags;
    if (backward)
        flags |= QWebEnginePage::FindBackward;
    if (caseSensitive)
        flags |= QWebEnginePage::FindCaseSensitively;
    // The callback holds its entry strongly, unlike the script callbacks, and Answer needs no
    // helper object; the guarded pointer serves just to take the entry off the list while the
    // helper exists.
    m_page->findText(text, flags, [finds = QPointer<TPendingFinds>(finds), pending](const QWebEngineFindTextResult& result) {
        if (finds)
            finds->Forget(pending);
        TPendingFinds::Answer(pending, {true, result.activeMatch(), result.numberOfMatches()});
    });
}

QString TWebEngineFactory::CacheDataFolder()
{
    // A cache in memory, or none, has no folder to show.
    if (Profile()->httpCacheType() != QWebEngineProfile::DiskHttpCache)
        return {};
    return Profile()->cachePath() + QStringLiteral("/Cache/Cache_Data");
}

void TWebEngineFactory::ClearHttpCache()
{
    Profile()->clearHttpCache();
}

QList<QNetworkCookie> TWebEngineFactory::Cookies()
{
    // Called for its effect: the profile and its cookie handlers have to exist before
    // loadAllCookies reports through them.
    Profile();
    // The stored cookies are asked for once. They arrive later through cookieAdded, so the first
    // call can return a list that does not hold them yet.
    if (!std::exchange(m_cookiesWatched, true))
        m_profile->cookieStore()->loadAllCookies();
    return m_cookies;
}

QString TWebEngineFactory::HttpUserAgent()
{
    return Profile()->httpUserAgent();
}
