// KivoBrowser: one instance per user; a later start hands its address over.

#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebEngineView.h"
#include "browser/settings/LanguagePack.h"
#include "browser/settings/LanguageTranslator.h"
#include "browser/settings/SettingsPaths.h"
#include "browser/shell/CommandLine.h"
#include "browser/shell/DialogService.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/SingleInstance.h"
#include "browser/shell/SplashForm.h"
#include "browser/shell/TerminationSignals.h"
#include "common/StartupTrace.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

QStringList ArgumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// The second start: no window and no web engine, only the hand-over.
int HandOver(int argc, char** argv, const TStartOptions& start)
{
    QCoreApplication app(argc, argv);
    TInstanceHandOver handOver(start.Address, 4000);
    QObject::connect(&handOver, &TInstanceHandOver::Finished, &app, [](bool delivered) {
        // Never a silent end: a browser that holds the lock but does not answer
        // is reported, with a failing exit status.
        if (!delivered)
            qWarning("Kivo-Browser: the running browser did not take the address");
        QCoreApplication::exit(delivered ? 0 : 1);
    });
    handOver.Start();
    return app.exec();
}

// With the start-up trace on: every event delivery of the main thread that
// takes 8 ms or more is marked, with its kind and receiver.
class TTracingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        const double start = Kivo::StartupTrace::Elapsed();
        const int type = event->type();
        const bool result = QApplication::notify(receiver, event);
        const double took = Kivo::StartupTrace::Elapsed() - start;
        if (took >= 8) {
            const QByteArray label = "event " + QByteArray::number(type) + " to "
                                     + receiver->metaObject()->className() + " " + receiver->objectName().toUtf8()
                                     + " took " + QByteArray::number(took, 'f', 1) + " ms";
            Kivo::StartupTrace::Mark(label.constData());
        }
        return result;
    }
};

bool IsNetworkPage(const QUrl& url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// The window and what hangs on it. The window is built, the settings read and
// the first page asked for before it appears; it is shown, in its final
// geometry, once that page's request is out, so that the engine starts the
// page before it sets up the view's drawing, and the page lands in a shown view.
class TStartUp {
public:
    TStartUp(TWebEngineFactory& factory, IDialogService& dialogs, TStartOptions start, bool splash)
        : m_factory(factory)
        , m_dialogs(dialogs)
        , m_start(std::move(start))
        , m_splash(splash)
    {
    }

    TMainForm* Form() const { return m_form.get(); }

    void Run(TSingleInstance& instance, TTerminationSignals& termination)
    {
        QObject::connect(&instance, &TSingleInstance::OpenRequested, [this](const QString& text) {
            if (m_form && m_form->isVisible())
                m_form->QueueOpenURL(text);
            else
                m_pending.append(text);
        });
        QObject::connect(&termination, &TTerminationSignals::Requested, [this] {
            if (m_form)
                m_form->CloseWithoutAsking();
            // A window never shown is not the last one to close.
            if (!m_shownOnce)
                QCoreApplication::quit();
        });
        // The splash is the sign of life until the window appears, and goes
        // when it does: it never covers the page.
        if (m_splash) {
            m_splashForm = new TSplashForm;
            m_splashForm->setAttribute(Qt::WA_QuitOnClose, false);
            m_splashForm->show();
        }
        Kivo::StartupTrace::Mark("window: build");
        m_form = std::make_unique<TMainForm>(m_factory, m_dialogs, m_start);
        Kivo::StartupTrace::Mark("window: built");
        m_form->PrepareShow();
        IWebView* first = m_form->IsStartUpComplete() ? nullptr : m_form->BrowserList().GetActive();
        if (!first || !IsNetworkPage(first->Url())) {
            Show();
            return;
        }
        m_factory.WatchFirstRequest(first, [this] { Show(); });
        QTimer::singleShot(kLatestShowMs, m_form.get(), [this] { Show(); });
    }

    ~TStartUp() { m_form.reset(); }

private:
    // The window appears at the latest this long after it was built.
    static constexpr int kLatestShowMs = 300;

    void Show()
    {
        if (!m_form || std::exchange(m_shownOnce, true))
            return;
        Kivo::StartupTrace::Mark("window: show");
        m_form->show();
        if (m_splashForm)
            m_splashForm->close();
        Kivo::StartupTrace::Mark("window: shown");
        for (const QString& text : std::exchange(m_pending, {}))
            m_form->QueueOpenURL(text);
    }

    TWebEngineFactory& m_factory;
    IDialogService& m_dialogs;
    TStartOptions m_start;
    bool m_splash;
    bool m_shownOnce = false;
    QPointer<TSplashForm> m_splashForm;
    std::unique_ptr<TMainForm> m_form;
    QStringList m_pending;
};

}  // namespace

int main(int argc, char** argv)
{
    Kivo::StartupTrace::Mark("main");
    // Named before the lock is taken: the lock file records the program name, so
    // that a lock left by a crashed browser whose process number was reused by
    // another program counts as stale.
    QCoreApplication::setOrganizationName(QStringLiteral("Larkwood"));
    QCoreApplication::setApplicationName(QStringLiteral("KivoBrowser"));
    const TStartOptions start = ParseCommandLine(ArgumentsOf(argc, argv), QDir::currentPath());
    TSingleInstance instance;
    if (!instance.CheckSingleInstance())
        return HandOver(argc, argv, start);

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Kivo::StartupTrace::Mark("instance checked");
    std::unique_ptr<QApplication> application = Kivo::StartupTrace::Enabled()
                                                     ? std::make_unique<TTracingApplication>(argc, argv)
                                                     : std::make_unique<QApplication>(argc, argv);
    QApplication& app = *application;
    Kivo::StartupTrace::Mark("application made");
    // No display name: the desktop would add it to every window title, and the
    // main window's caption names the program already ("Kivo-Browser -- ...").
    // A second signal ends the browser at once, also when its shutdown hangs.
    TTerminationSignals terminationSignals(TTerminationSignals::TRepeat::EndAtOnce);
    LanguagePack();
    instance.Listen();
    const bool splash = !start.NoSplash && !(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);

    // The engine's profile is set up before the window is built, so that its
    // processes start while the widgets are made; its language first.
    TLanguageTranslator::PrepareEngineLanguage(TSettingsPaths::GetSettingsFile());
    TWebEngineFactory factory;
    factory.Profile();
    Kivo::StartupTrace::Mark("engine started");
    TMessageBoxDialogService dialogs;
    TStartUp startUp(factory, dialogs, start, splash);
    startUp.Run(instance, terminationSignals);
    return app.exec();
}
