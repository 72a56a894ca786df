/*
 * Formats log lines and turns the exception in flight into text, for use by Guarded's catch block.
 */
#include "common/ExceptionReport.h"

#include <stdexcept>

namespace Kivo {

QString ExceptionLine(const char* where, const QString& message)
{
    return QStringLiteral("Exception - ") + QString::fromLatin1(where) + QStringLiteral(": ") + message;
}

QString NamedLine(const char* where, const QString& message)
{
    return QString::fromLatin1(where) + QStringLiteral(": ") + message;
}

QString CurrentExceptionMessage()
{
    try {
        // Rethrowing recovers the exception's type; with none in flight it would end in
        // std::terminate.
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace Kivo
