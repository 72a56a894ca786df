#pragma once

// Every handler catches its exceptions and writes one line to its program's
// log: the browser "Exception - Class.Method: message" at error level, the FTP
// client "Method: message" in its status list.

#include <QString>

#include <exception>
#include <functional>

namespace Kivo {

// Writes one status log line; the flag marks an error line.
using TLogSink = std::function<void(const QString& message, bool error)>;

// Builds the logged line from the handler's name and the message.
using TLineFormat = QString (*)(const char* where, const QString& message);

// "Exception - <where>: <message>" (the browser's status log).
QString ExceptionLine(const char* where, const QString& message);
// "<where>: <message>" (the FTP client's status list).
QString NamedLine(const char* where, const QString& message);
// The message of the exception in flight (call only inside a catch block).
QString CurrentExceptionMessage();

// Runs the body; an exception is logged as the format makes it, by default
// "Exception - <where>: <message>". Returns false when the body threw.
template <typename Body>
bool Guarded(const TLogSink& log, const char* where, Body&& body, TLineFormat format = ExceptionLine) noexcept
{
    try {
        std::forward<Body>(body)();
        return true;
    } catch (...) {
        try {
            if (log)
                log(format(where, CurrentExceptionMessage()), true);
        } catch (...) {
        }
        return false;
    }
}

}  // namespace Kivo
