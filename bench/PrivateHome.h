#pragma once

// The browser runs inside a private home while it is measured.

#include <QTemporaryDir>

namespace KivoBench {

class TPrivateHome {
public:
    TPrivateHome()
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            qputenv(name, m_dir.path().toUtf8() + '/' + name);
    }

private:
    QTemporaryDir m_dir;
};

}  // namespace KivoBench
