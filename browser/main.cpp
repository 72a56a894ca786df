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
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

// "The running browser does not answer; the address was not opened: %s"
constexpr int kNotOpenedText = 1021;

QStringList ArgumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// The second start: no window and no web engine, only the hand-over. When the
// running browser ends meanwhile, this start takes its place (TakenOver) and
// opens the address in its own window.
TInstanceHandOver::TEnd HandOver(int argc, char** argv, const TStartOptions& start, TSingleInstance& instance,
                                 int timeoutMs, QString* reason)
{
    QCoreApplication app(argc, argv);
    TInstanceHandOver handOver(start.Address, timeoutMs);
    handOver.SetTakeOver([&instance] { return instance.TakeOverFromEndedBrowser(); });
    TInstanceHandOver::TEnd end = TInstanceHandOver::TEnd::Failed;
    QObject::connect(&handOver, &TInstanceHandOver::Finished, &app, [&end](TInstanceHandOver::TEnd finished) {
        end = finished;
        QCoreApplication::exit(0);
    });
    handOver.Start();
    app.exec();
    *reason = handOver.FailureReason();
    return end;
}

// A window can be shown to someone: not on the platforms that draw nowhere,
// nor without a display.
bool CanShowWindows()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

// The running browser did not take the address: said on standard error and, on
// a desktop, in a box that names the address, so that it is never lost unseen.
void ReportNotOpened(int argc, char** argv, const QString& address, const QString& reason)
{
    qWarning("Kivo-Browser: the address was not opened: the running browser did not take it (%s): %s",
             qPrintable(reason), qPrintable(address));
    if (!CanShowWindows())
        return;
    QApplication app(argc, argv);
    LanguagePack().UseLanguage(TLanguageTranslator::ConfiguredLanguage(TSettingsPaths::GetSettingsFile()));
    TMessageBoxDialogService dialogs;
    dialogs.ShowDialogBox(nullptr, TMainForm::ApplicationTitle, LanguagePack().Format(kNotOpenedText, {address}),
                          TDialogType::Warning, QMessageBox::Ok);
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
        // The event may delete its receiver (a deferred delete, a close).
        const QPointer<QObject> alive(receiver);
        const char* className = receiver->metaObject()->className();
        const bool result = QApplication::notify(receiver, event);
        const double took = Kivo::StartupTrace::Elapsed() - start;
        if (took >= 8) {
            const QByteArray label = "event " + QByteArray::number(type) + " to " + className + " "
                                     + (alive ? alive->objectName().toUtf8() : QByteArray("(deleted)")) + " took "
                                     + QByteArray::number(took, 'f', 1) + " ms";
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
            // Also while the window is hidden in the tray: opening brings it back.
            if (m_form && m_shownOnce)
                m_form->QueueOpenURL(text);
            else
                m_pending.append(text);
        });
        // Whatever is open (tool windows, a modal dialog, a question), the
        // program ends: the main window closes in its usual order without
        // asking, every other window goes, and the window saves as it is
        // destroyed after the event loop.
        QObject::connect(&termination, &TTerminationSignals::Requested, [this, &instance] {
            instance.StopListening();
            if (m_form)
                m_form->CloseWithoutAsking();
            Kivo::CloseAllWindowsAndQuit();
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
        // Closing the main window ends the program, also with a tool window
        // open; an address handed over from now on would be lost in it.
        QObject::connect(m_form.get(), &TMainForm::Closed, [&instance] {
            instance.StopListening();
            Kivo::CloseAllWindowsAndQuit();
        });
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
    QElapsedTimer sinceStart;
    sinceStart.start();
    const TStartOptions start = ParseCommandLine(ArgumentsOf(argc, argv), QDir::currentPath());
    TSingleInstance instance;
    if (!instance.CheckSingleInstance()) {
        QString reason;
        switch (HandOver(argc, argv, start, instance, TInstanceHandOver::DeadlineMs - int(sinceStart.elapsed()), &reason)) {
        case TInstanceHandOver::TEnd::Delivered:
            return 0;
        case TInstanceHandOver::TEnd::Failed:
            ReportNotOpened(argc, argv, start.Address, reason);
            return 1;
        case TInstanceHandOver::TEnd::TakenOver:
            break;  // the running browser has ended: this start is the browser now
        }
    }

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
