/*
 * Turns the arguments of the program, or the text of a host field, into plain values. A single ftp
 * or ftps address goes through QUrl; other arguments start with the browser's pid, followed by
 * options. Both Parse methods share SplitHostPort for host and port. Bad input does not throw out
 * of TFTPCommandLine::Parse but ends up in Errors.
 */
#include "ftpclient/FTPCommandLine.h"

#include <QUrl>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

// The whole text must be a number from 0 to maximum. toLongLong accepts a leading plus sign, so
// that is refused separately; Parse catches the exception.
qint64 DecimalNumber(const QString& text, qint64 maximum)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok || value < 0 || value > maximum || text.startsWith(QLatin1Char('+')))
        throw std::runtime_error(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text).toStdString());
    return value;
}

// "host", "host:port", "[v6]" or "[v6]:port"; a port that is not a number
// stays part of the host.
void SplitHostPort(const QString& text, QString& host, int& port)
{
    host = text;
    port = 0;
    qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    // Colons inside the brackets belong to the address, so only one right after the bracket starts
    // a port: "[::1]:2121" gives host ::1 and port 2121.
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return;
        host = text.mid(1, close - 1);
        colon = text.indexOf(QLatin1Char(':'), close);
        if (colon != close + 1)
            return;
    } else if (colon < 0 || text.indexOf(QLatin1Char(':')) != colon) {
        return;  // no port, or an address with several colons
    }
    bool ok = false;
    const int value = text.mid(colon + 1).toInt(&ok, 10);
    // A port out of range changes nothing: "host:70000" stays whole as the host, with port 0.
    if (ok && value >= 1 && value <= 65535) {
        if (!text.startsWith(QLatin1Char('[')))
            host = text.left(colon);
        port = value;
    }
}

}  // namespace

TFTPHostField TFTPHostField::Parse(const QString& text)
{
    TFTPHostField field;
    QString rest = text.trimmed();
    // The last @ parts login and host, so a password may contain one: "me:a@b@host" gives user me,
    // password a@b and host "host".
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString login = rest.left(at);
        rest = rest.mid(at + 1);
        const qsizetype colon = login.indexOf(QLatin1Char(':'));
        field.HasUser = true;
        field.User = colon < 0 ? login : login.left(colon);
        if (colon >= 0) {
            field.HasPassword = true;
            field.Password = login.mid(colon + 1);
        }
    }
    SplitHostPort(rest, field.Host, field.Port);
    return field;
}

TFTPCommandLine TFTPCommandLine::Parse(const QStringList& arguments)
{
    TFTPCommandLine result;
    if (arguments.isEmpty())
        return result;
    const bool ftps = arguments.size() == 1 && arguments.at(0).startsWith(QLatin1String("ftps://"), Qt::CaseInsensitive);
    if (ftps || (arguments.size() == 1 && arguments.at(0).startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive))) {
        result.ImplicitTls = ftps;
        const QUrl url(arguments.at(0), QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty()) {
            result.StartURL = url.host(QUrl::FullyEncoded);
            // QUrl reports a missing port as -1, which becomes 0 here.
            result.StartPort = std::max(0, url.port());
            const QString folder = url.path(QUrl::FullyDecoded);
            if (!folder.isEmpty())
                result.StartRoot = folder;
            result.StartUser = url.userName(QUrl::FullyDecoded);
        } else {
            result.Errors << QStringLiteral("ParseParams: keine gültige FTP-Adresse: ") + url.toString(QUrl::RemoveUserInfo);
        }
        return result;
    }
    try {
        result.BrowserPid = DecimalNumber(arguments.at(0), std::numeric_limits<int>::max());
        // The search starts behind the pid; indexOf gives -1 for an option that is not there.
        result.WaitForLogin = arguments.indexOf(QStringLiteral("/login"), 1) > 0;
        result.ImplicitTls = arguments.indexOf(QStringLiteral("/ftps"), 1) > 0;
        for (qsizetype i = 1; i < arguments.size(); ++i) {
            const QString& argument = arguments.at(i);
            if (argument.startsWith(QLatin1String("/c"))) {
                // "/c3" gives site 3; a number above 65535 or no number at all throws.
                result.StartSiteIndex = static_cast<int>(DecimalNumber(argument.mid(2), QuickConnectIndex));
                break;
            }
            if (argument.startsWith(QLatin1String("/url"))) {
                SplitHostPort(argument.mid(4), result.StartURL, result.StartPort);
                if (i + 1 < arguments.size() && arguments.at(i + 1).startsWith(QLatin1String("/root"))) {
                    const QString root = arguments.at(i + 1).mid(5);
                    if (!root.isEmpty())
                        result.StartRoot = root;
                }
                break;
            }
        }
    } catch (const std::exception& e) {
        // Only a bad pid or site index throws, and both are read before StartURL is filled.
        result.BrowserPid = 0;
        result.StartSiteIndex = -1;
        result.WaitForLogin = false;
        result.Errors << QStringLiteral(
            "Die Parameter sind nicht gültig! Syntax: <Kivo-Handle> </c[Index]> </url[URL] /root[RootDir]>");
        result.Errors << QStringLiteral("ParseParams: ") + QString::fromUtf8(e.what());
    }
    return result;
}
