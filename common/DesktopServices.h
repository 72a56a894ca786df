#pragma once

// Everything that leaves the program for the desktop (opening an address or a
// document in its usual program) goes through this interface, so that tests
// see the requests instead of starting programs.

#include <QUrl>

class IDesktopServices {
public:
    virtual ~IDesktopServices() = default;
    // Opens a web address or a local file (file: URL) with the desktop's program.
    virtual bool OpenUrl(const QUrl& url) = 0;
};

// QDesktopServices::openUrl.
class TQtDesktopServices : public IDesktopServices {
public:
    bool OpenUrl(const QUrl& url) override;
};
