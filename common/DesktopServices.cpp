/*
 * Passes requests on to Qt's desktop and process classes. StartProgram reports later through done,
 * which needs a running event loop, while the other two answer at once.
 */
#include "common/DesktopServices.h"

#include <QDesktopServices>
#include <QProcess>

#include <memory>
#include <utility>

bool TQtDesktopServices::OpenUrl(const QUrl& url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

void TQtDesktopServices::StartProgram(const QString& program, const QStringList& arguments,
                                      std::function<void(bool)> done)
{
    // Without a parent the process ends its own life: the handlers use deleteLater, since a
    // QProcess must not be deleted inside its own signal.
    auto* process = new QProcess;
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    QObject::connect(process, &QProcess::finished, process, [process, finish](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        // The exchange empties the shared function before calling it, so done runs at most once.
        if (*finish)
            std::exchange(*finish, nullptr)(status == QProcess::NormalExit && exitCode == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, finish](QProcess::ProcessError error) {
        // A crash is also followed by finished, which reports it; a failed start is not, so it is
        // handled here.
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        if (*finish)
            std::exchange(*finish, nullptr)(false);
    });
    process->start(program, arguments);
}

bool TQtDesktopServices::StartDetached(const QString& program, const QStringList& arguments, const QString& folder,
                                       QString* error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    if (process.startDetached())
        return true;
    if (error)
        *error = process.errorString();
    return false;
}
