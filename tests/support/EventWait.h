#pragma once

// Waiting in tests: the test's event loop runs until a condition holds.

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace KivoTest {

// sliceMs bounds each round of event processing; benchmarks take short rounds
// so that a condition is seen soon after it holds.
template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs = 30000, int sliceMs = 20)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    }
    return true;
}

inline void Pause(int ms)
{
    WaitUntil([] { return false; }, ms);
}

}  // namespace KivoTest
