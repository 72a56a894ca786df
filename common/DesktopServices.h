#pragma once

// Everything that leaves the program for the desktop (opening an address or a
// document in its usual program, starting a desktop tool) goes through this interface, so that tests
// see the requests instead of starting programs.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class IDesktopServices {
public:
    virtual ~IDesktopServices() = default;
    // Opens a web address or a local file (file: URL) with the desktop's program.
    virtual bool OpenUrl(const QUrl& url) = 0;
    // Starts a program with an argument list (no shell); `done` gets, once it has
    // ended, whether it ran and exited with 0.
    virtual void StartProgram(const QString& program, const QStringList& arguments,
                              std::function<void(bool)> done) = 0;
    // Starts a program detached in folder with an argument list (no shell)
    // and does not wait for it; false with the reason when it could not start.
    virtual bool StartDetached(const QString& program, const QStringList& arguments, const QString& folder,
                               QString* error)
    {
        (void)program, (void)arguments, (void)folder;
        if (error)
            *error = QStringLiteral("not supported");
        return false;
    }
};

// QDesktopServices::openUrl.
class TQtDesktopServices : public IDesktopServices {
public:
    bool OpenUrl(const QUrl& url) override;
    // QProcess.
    void StartProgram(const QString& program, const QStringList& arguments,
                      std::function<void(bool)> done) override;
    // QProcess::startDetached.
    bool StartDetached(const QString& program, const QStringList& arguments, const QString& folder,
                       QString* error) override;
};
