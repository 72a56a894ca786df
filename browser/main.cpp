// KivoBrowser: one instance per user; a later start hands its address over.

#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebEngineView.h"
#include "browser/settings/LanguagePack.h"
#include "browser/shell/CommandLine.h"
#include "browser/shell/DialogService.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/SingleInstance.h"
#include "browser/shell/SplashForm.h"
#include "browser/shell/TerminationSignals.h"
#include "browser/sites/ProxyController.h"

#include <QApplication>
#include <QDir>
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
        if (!delivered)
            qWarning("Kivo-Browser: the running browser did not take the address");
        QCoreApplication::exit(0);
    });
    handOver.Start();
    return app.exec();
}

// Only an address that the page list opens directly is prepared early; one
// that goes elsewhere (an FTP address) waits for the window.
bool IsFirstPageAddress(const QString& address)
{
    const QUrl url = TBrowserList::AddressToUrl(address);
    return !address.isEmpty() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")
                                  || url.scheme() == QLatin1String("file"));
}

// The window and what hangs on it, built once the first page's request is out.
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
            if (m_form)
                m_form->QueueOpenURL(text);
            else
                m_pending.append(text);
        });
        QObject::connect(&termination, &TTerminationSignals::Requested, [this] {
            if (m_form)
                m_form->CloseWithoutAsking();
            else
                QCoreApplication::quit();
        });
        if (!IsFirstPageAddress(m_start.Address)) {
            BuildWindow();
            return;
        }
        // The first page does not wait for the window: its request leaves first,
        // and the page list takes the view over when it opens the same address.
        TProxyController::ApplyBeforeFirstView(m_factory);
        m_factory.PrepareFirstView(TBrowserList::AddressToUrl(m_start.Address), [this] { BuildWindow(); });
        QTimer::singleShot(300, [this] { BuildWindow(); });
    }

    ~TStartUp() { m_form.reset(); }

private:
    void BuildWindow()
    {
        if (m_form)
            return;
        m_form = std::make_unique<TMainForm>(m_factory, m_dialogs, m_start);
        // The splash comes once the first page is under way (at the latest after
        // a second), so that it never delays the page.
        if (m_splash) {
            auto due = std::make_shared<bool>(true);
            const auto showSplash = [due] {
                if (std::exchange(*due, false))
                    (new TSplashForm)->show();
            };
            QObject::connect(m_form.get(), &TMainForm::FirstPageUnderWay, m_form.get(), showSplash);
            QTimer::singleShot(1000, m_form.get(), showSplash);
        }
        m_form->show();
        for (const QString& text : std::exchange(m_pending, {}))
            m_form->QueueOpenURL(text);
    }

    TWebEngineFactory& m_factory;
    IDialogService& m_dialogs;
    TStartOptions m_start;
    bool m_splash;
    std::unique_ptr<TMainForm> m_form;
    QStringList m_pending;
};

}  // namespace

int main(int argc, char** argv)
{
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
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(TMainForm::ApplicationTitle);
    TTerminationSignals terminationSignals;
    LanguagePack();
    instance.Listen();
    const bool splash = !start.NoSplash && !(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);

    TWebEngineFactory factory;
    TMessageBoxDialogService dialogs;
    TStartUp startUp(factory, dialogs, start, splash);
    startUp.Run(instance, terminationSignals);
    return app.exec();
}
