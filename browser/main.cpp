// KivoBrowser: one instance per user; a later start hands its address over.

#include "browser/pages/engine/WebEngineView.h"
#include "browser/settings/LanguagePack.h"
#include "browser/shell/CommandLine.h"
#include "browser/shell/DialogService.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/SingleInstance.h"
#include "browser/shell/SplashForm.h"
#include "browser/shell/TerminationSignals.h"

#include <QApplication>
#include <QDir>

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

}  // namespace

int main(int argc, char** argv)
{
    const TStartOptions start = ParseCommandLine(ArgumentsOf(argc, argv), QDir::currentPath());
    TSingleInstance instance;
    if (!instance.CheckSingleInstance())
        return HandOver(argc, argv, start);

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Larkwood"));
    QApplication::setApplicationName(QStringLiteral("KivoBrowser"));
    QApplication::setApplicationDisplayName(TMainForm::ApplicationTitle);
    TTerminationSignals terminationSignals;
    LanguagePack();
    instance.Listen();

    const bool splash = !start.NoSplash && !(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
    TWebEngineFactory factory;
    TMessageBoxDialogService dialogs;
    TMainForm form(factory, dialogs, start);
    QObject::connect(&instance, &TSingleInstance::OpenRequested, &form, &TMainForm::QueueOpenURL);
    QObject::connect(&terminationSignals, &TTerminationSignals::Requested, &form, &TMainForm::CloseWithoutAsking);
    form.show();
    // The splash comes after the first page was asked for: it stays on top of the
    // window for its time and never delays the page.
    if (splash)
        (new TSplashForm)->show();
    return app.exec();
}
