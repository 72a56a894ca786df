#include "browser/pages/engine/WebEngineView.h"

#include "common/PrivateFolder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace KivoEngine {

// The page reports what Qt WebEngine asks through virtual functions as the
// signals of its view.
class TWebPage : public QWebEnginePage {
public:
    TWebPage(QWebEngineProfile* profile, TWebEngineView* owner)
        : QWebEnginePage(profile, owner)
        , m_owner(owner)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        TNavigationRequest request;
        request.Url = url;
        request.IsMainFrame = isMainFrame;
        request.UserInitiated = type == NavigationTypeLinkClicked || type == NavigationTypeFormSubmitted;
        Q_EMIT m_owner->NavigationRequested(request);
        return !request.Cancel;
    }

    QWebEnginePage* createWindow(WebWindowType) override
    {
        TNewWindowRequest request;
        Q_EMIT m_owner->NewWindowRequested(request);
        if (request.Cancel || !request.Target)
            return nullptr;
        auto* target = qobject_cast<TWebEngineView*>(request.Target);
        return target ? target->m_page : nullptr;
    }

    void javaScriptAlert(const QUrl& origin, const QString& message) override
    {
        TScriptDialogRequest request{TScriptDialogKind::Alert, origin, message, {}, false, {}};
        Q_EMIT m_owner->ScriptDialogRequested(request);
    }

    bool javaScriptConfirm(const QUrl& origin, const QString& message) override
    {
        TScriptDialogRequest request{TScriptDialogKind::Confirm, origin, message, {}, false, {}};
        Q_EMIT m_owner->ScriptDialogRequested(request);
        return request.Accepted;
    }

    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultValue,
                          QString* result) override
    {
        TScriptDialogRequest request{TScriptDialogKind::Prompt, origin, message, defaultValue, false, {}};
        Q_EMIT m_owner->ScriptDialogRequested(request);
        if (request.Accepted && result)
            *result = request.Text;
        return request.Accepted;
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override
    {
        if (level == ErrorMessageLevel)
            Q_EMIT m_owner->ConsoleError(message, line, source);
    }

private:
    TWebEngineView* m_owner;
};

}  // namespace KivoEngine

struct TWebEngineView::TPendingScript {
    TScriptCallback Done;
    QTimer Timer;

    void Finish(const TScriptResult& result)
    {
        if (!Done)
            return;
        Timer.stop();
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
    connect(m_page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        FailPendingScripts(QStringLiteral("navigated"));
        Q_EMIT UrlChanged(url);
        Q_EMIT NavigationStateChanged();
    });
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
        m_loading = true;
        m_progress = 0;
        FailPendingScripts(QStringLiteral("navigated"));
        Q_EMIT LoadStarted();
        Q_EMIT NavigationStateChanged();
    });
    connect(m_page, &QWebEnginePage::loadProgress, this, [this](int percent) {
        m_progress = percent;
        Q_EMIT LoadProgressChanged(percent);
    });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        m_loading = false;
        m_progress = 100;
        Q_EMIT LoadFinished(ok);
        Q_EMIT NavigationStateChanged();
    });
    connect(m_page, &QWebEnginePage::titleChanged, this, &IWebView::TitleChanged);
    connect(m_page, &QWebEnginePage::windowCloseRequested, this, &IWebView::CloseRequested);
}

TWebEngineView::~TWebEngineView()
{
    FailPendingScripts(QStringLiteral("closed"));
    // The page belongs to this object and must go before its view.
    if (m_view)
        m_view->setPage(nullptr);
    delete m_page;
    delete m_view.data();
}

QWidget* TWebEngineView::Widget() { return m_view; }
void TWebEngineView::Load(const QUrl& url) { m_page->load(url); }
void TWebEngineView::Reload() { m_page->triggerAction(QWebEnginePage::Reload); }
void TWebEngineView::Stop() { m_page->triggerAction(QWebEnginePage::Stop); }
void TWebEngineView::Back() { m_page->triggerAction(QWebEnginePage::Back); }
void TWebEngineView::Forward() { m_page->triggerAction(QWebEnginePage::Forward); }
QUrl TWebEngineView::Url() const { return m_page->url(); }
QString TWebEngineView::Title() const { return m_page->title(); }
bool TWebEngineView::CanGoBack() const { return m_page->history()->canGoBack(); }
bool TWebEngineView::CanGoForward() const { return m_page->history()->canGoForward(); }
double TWebEngineView::ZoomFactor() const { return m_page->zoomFactor(); }
void TWebEngineView::SetZoomFactor(double factor) { m_page->setZoomFactor(factor); }

void TWebEngineView::RunScript(const QString& resource, const QJsonValue& input, TScriptCallback done, int timeoutMs)
{
    auto pending = std::make_shared<TPendingScript>();
    pending->Done = std::move(done);
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
        pending->Finish({false, {}, QStringLiteral("script not found: ") + resource});
        return;
    }
    // The input goes in as a JSON literal, an argument of the wrapping function.
    const QByteArray inputJson = QJsonDocument(QJsonArray{input}).toJson(QJsonDocument::Compact);
    const QString source = QStringLiteral("(function(KIVO_INPUT){\n") + QString::fromUtf8(file.readAll())
                           + QStringLiteral("\n})(") + QString::fromUtf8(inputJson) + QStringLiteral("[0]);");
    m_pendingScripts.append(pending);
    pending->Timer.setSingleShot(true);
    connect(&pending->Timer, &QTimer::timeout, this, [this, weak = std::weak_ptr(pending)] {
        if (auto script = weak.lock()) {
            m_pendingScripts.removeAll(script);
            script->Finish({false, {}, QStringLiteral("timed out")});
        }
    });
    pending->Timer.start(timeoutMs);
    m_page->runJavaScript(source, QWebEngineScript::ApplicationWorld,
                          [this, guard = QPointer<TWebEngineView>(this), weak = std::weak_ptr(pending)](
                              const QVariant& value) {
                              auto script = weak.lock();
                              if (!guard || !script)
                                  return;
                              m_pendingScripts.removeAll(script);
                              script->Finish({true, QJsonValue::fromVariant(value), {}});
                          });
}

void TWebEngineView::FailPendingScripts(const QString& reason)
{
    const auto pending = std::exchange(m_pendingScripts, {});
    for (const auto& script : pending)
        script->Finish({false, {}, reason});
}

TWebEngineFactory::TWebEngineFactory() = default;

TWebEngineFactory::~TWebEngineFactory()
{
    delete m_profile;
}

QWebEngineProfile* TWebEngineFactory::Profile()
{
    if (!m_profile) {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                             + QStringLiteral("/Larkwood/KivoBrowser/WebEngine");
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                              + QStringLiteral("/Larkwood/KivoBrowser/WebEngine");
        Kivo::EnsurePrivateFolder(data);
        Kivo::EnsurePrivateFolder(cache);
        m_profile = new QWebEngineProfile(QStringLiteral("KivoBrowser"));
        m_profile->setPersistentStoragePath(data);
        m_profile->setCachePath(cache);
    }
    return m_profile;
}

std::unique_ptr<IWebView> TWebEngineFactory::CreateView(QWidget* parent)
{
    return std::make_unique<TWebEngineView>(Profile(), parent);
}
