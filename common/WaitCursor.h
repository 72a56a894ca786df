#pragma once

// The busy cursor over the whole program while some work runs. It goes back
// exactly once: at Release or when the object goes, whichever comes first, so
// that work ending by any road (done, dropped, thrown) leaves no hourglass.
// Without a graphical application (tools, tests) it does nothing.

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

#include <utility>

namespace Kivo {

class TWaitCursor {
public:
    TWaitCursor()
        : m_shown(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (m_shown)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TWaitCursor() { Release(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

    void Release()
    {
        if (std::exchange(m_shown, false))
            QGuiApplication::restoreOverrideCursor();
    }

private:
    bool m_shown;
};

}  // namespace Kivo
