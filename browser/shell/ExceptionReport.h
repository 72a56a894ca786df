#pragma once

// Every handler of the browser catches its exceptions and writes one line
// "Exception - Class.Method: message" to the status log at error level.

#include <QString>

#include <exception>
#include <functional>

namespace Kivo {

// Writes one status log line; the flag marks an error line.
using TLogSink = std::function<void(const QString& message, bool error)>;

QString ExceptionLine(const char* where, const QString& message);
// The message of the exception in flight (call only inside a catch block).
QString CurrentExceptionMessage();

// Runs the body; an exception is logged as "Exception - <where>: <message>".
// Returns false when the body threw.
template <typename Body>
bool Guarded(const TLogSink& log, const char* where, Body&& body) noexcept
{
    try {
        std::forward<Body>(body)();
        return true;
    } catch (...) {
        try {
            if (log)
                log(ExceptionLine(where, CurrentExceptionMessage()), true);
        } catch (...) {
        }
        return false;
    }
}

}  // namespace Kivo
