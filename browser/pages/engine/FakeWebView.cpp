/*
 * Imitates a web view by recording calls and letting a test play the events. Load leaves the view
 * loading until FinishLoad, and script callbacks wait in m_scripts until FinishScripts answers
 * them or a new load or the destructor fails them. Printing, saving and finding answer at once
 * from preset values.
 */
#include "browser/pages/engine/FakeWebView.h"

TFakeWebView::TFakeWebView(QWidget* parent)
    : m_widget(new QWidget(parent))
{
}

// Waiting callbacks are answered while the members still exist. The widget may already have gone
// with its parent; the QPointer is then null and the delete does nothing.
TFakeWebView::~TFakeWebView()
{
    FailScripts(QStringLiteral("closed"));
    delete m_widget.data();
}

void TFakeWebView::Load(const QUrl& url)
{
    // Set before the signal, so that a handler of NavigationRequested can already claim the
    // address through TakeUserGesture.
    m_given = url;
    TNavigationRequest request;
    request.Url = url;
    request.Kind = TNavigationKind::Typed;
    Q_EMIT NavigationRequested(request);
    if (request.Cancel)
        return;
    Loads.append(url);
    FailScripts(QStringLiteral("navigated"));
    m_url = url;
    m_loading = true;
    m_progress = 0;
    Q_EMIT LoadStarted();
    Q_EMIT UrlChanged(url);
    Q_EMIT NavigationStateChanged();
    // Without an engine there is nothing to wait for: the page is on screen at once.
    Q_EMIT FirstFramePainted();
}

bool TFakeWebView::TakeUserGesture(const QUrl& url)
{
    // The given address is tried before the played clicks, so claiming it leaves UserGestures as
    // it was.
    if (!m_given.isEmpty() && url == m_given) {
        m_given.clear();
        return true;
    }
    if (UserGestures > 0) {
        --UserGestures;
        return true;
    }
    return false;
}

void TFakeWebView::RunScript(const QString& resource, const QJsonValue&, TScriptCallback done, int)
{
    ScriptResources.append(resource);
    m_scripts.append(std::move(done));
}

void TFakeWebView::FinishLoad(const QString& title, bool ok)
{
    m_progress = 50;
    Q_EMIT LoadProgressChanged(50);
    SetTitle(title);
    m_loading = false;
    m_progress = 100;
    Q_EMIT LoadProgressChanged(100);
    Q_EMIT LoadFinished(ok);
    Q_EMIT NavigationStateChanged();
}

void TFakeWebView::SetTitle(const QString& title)
{
    m_title = title;
    Q_EMIT TitleChanged(title);
}

TNewWindowRequest TFakeWebView::RequestNewWindow(bool userInitiated, const QUrl& url)
{
    TNewWindowRequest request;
    request.RequestedUrl = url;
    request.UserInitiated = userInitiated;
    Q_EMIT NewWindowRequested(request);
    return request;
}

void TFakeWebView::FinishScripts(const QJsonValue& value)
{
    // The list is emptied before the walk, so a callback that runs another script queues it for
    // the next answer.
    const auto scripts = std::exchange(m_scripts, {});
    for (const auto& done : scripts)
        done({true, value, {}});
}

void TFakeWebView::FailScripts(const QString& reason)
{
    const auto scripts = std::exchange(m_scripts, {});
    for (const auto& done : scripts)
        done({false, {}, reason});
}

std::unique_ptr<IWebView> TFakeWebViewFactory::CreateView(QWidget* parent)
{
    auto view = std::make_unique<TFakeWebView>(parent);
    // The list keeps a guarded pointer, as the caller owns the view.
    Views.append(view.get());
    return view;
}

void TFakeWebView::Print(QPrinter*, std::function<void(bool ok)> done)
{
    ++PrintCount;
    if (done)
        done(PrintAnswer);
}

void TFakeWebView::PrintToPdf(std::function<void(const QByteArray& pdf)> done)
{
    ++PrintCount;
    if (done)
        done(PdfAnswer);
}

void TFakeWebView::Save(const QString& fileName, TSaveFormat, std::function<void(bool ok)> done)
{
    Saved.append(fileName);
    if (done)
        done(SaveAnswer);
}
