#pragma once

// Records what would leave the program for the desktop, so that no test opens
// a file manager or starts a program.

#include "common/DesktopServices.h"

#include <QList>
#include <QUrl>

class TRecordingDesktop : public IDesktopServices {
public:
    bool OpenUrl(const QUrl& url) override
    {
        Opened.append(url);
        return true;
    }
    void StartProgram(const QString&, const QStringList&, std::function<void(bool)> done) override
    {
        if (done)
            done(false);
    }
    QList<QUrl> Opened;
};
