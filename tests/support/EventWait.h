#pragma once

// Waiting in tests: the test's event loop runs until a condition holds.

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace KivoTest {

template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline void Pause(int ms)
{
    WaitUntil([] { return false; }, ms);
}

}  // namespace KivoTest
