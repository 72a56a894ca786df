/*
 * Tests addresses and answers questions about names, the local address and the connection through
 * Qt. The two lookups return at once and deliver through a callback tied to the receiver.
 * GetComputerIP passes what it found to ComputerIPFrom, which decides whether the interfaces must
 * be asked instead.
 */
#include "browser/systools/NetworkFunctions.h"

#include "browser/systools/SystemFacts.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInformation>
#include <QPointer>
#include <QRegularExpression>

#include <utility>

namespace NetworkFunctions {

bool IsIPAddress(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    for (int i = 1; i <= 4; ++i) {
        if (match.captured(i).toInt() > 255)
            return false;
    }
    return true;
}

void IPToHost(const QString& address, QObject* receiver, std::function<void(QString)> done)
{
    QHostInfo::lookupHost(address, receiver, [address, done = std::move(done)](const QHostInfo& info) {
        const QString name = info.hostName();
        // A lookup without a name can succeed and hand back the address itself, so an equal text
        // counts as no name.
        done(info.error() == QHostInfo::NoError && name != address ? name : QString());
    });
}

QString ComputerIPFrom(const QString& lookedUp)
{
    const QHostAddress address(lookedUp);
    if (address.isNull() || address.isLoopback())
        return SystemFacts::ComputerIP();
    return lookedUp;
}

void GetComputerIP(QObject* receiver, std::function<void(QString)> done)
{
    QHostInfo::lookupHost(QHostInfo::localHostName(), receiver, [done = std::move(done)](const QHostInfo& info) {
        QString first;
        // IPv6 addresses are passed over. After an error the list is empty and first stays empty,
        // which ComputerIPFrom handles, so the error needs no test of its own.
        for (const QHostAddress& address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                first = address.toString();
                break;
            }
        }
        done(ComputerIPFrom(first));
    });
}

bool GetConnectionType(QString& kind)
{
    kind.clear();
    // The instance does not exist until a backend is loaded; later calls reuse it.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return false;
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!info || info->reachability() == QNetworkInformation::Reachability::Unknown)
        return false;
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
    case QNetworkInformation::TransportMedium::WiFi: kind = QStringLiteral("LAN"); break;
    case QNetworkInformation::TransportMedium::Cellular: kind = QStringLiteral("Modem"); break;
    // Another medium still returns true, with kind left empty: the system answered, but not with
    // one of the named kinds.
    default: break;
    }
    return true;
}

}  // namespace NetworkFunctions
