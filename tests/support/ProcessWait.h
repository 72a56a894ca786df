#pragma once

// Waiting for a program under test while the test's own servers keep serving.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

namespace KivoTest {

// Spins the test's event loop until the process has ended; false on time-out.
inline bool WaitForExit(QProcess& process, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace KivoTest
