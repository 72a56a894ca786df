#pragma once

// Small network helpers of the tools: the address test, the reverse lookup,
// the local address offered as sender, and the kind of connection.

#include <QString>

#include <functional>

class QObject;

namespace NetworkFunctions {

// Four groups of one to three decimal digits separated by single dots, each
// group below 256.
bool IsIPAddress(const QString& text);

// The host name of an IPv4 address; done gets an empty text when there is
// none. Asynchronous; nothing arrives once receiver is gone.
void IPToHost(const QString& address, QObject* receiver, std::function<void(QString)> done);

// The address of this computer: its host name's first IPv4 address, or, when
// that is a loopback address (Debian maps the host name to 127.0.1.1), the
// first IPv4 address of an interface that is up; "127.0.0.1" when there is
// none. Asynchronous as IPToHost.
void GetComputerIP(QObject* receiver, std::function<void(QString)> done);
// The answer for a looked-up address: address itself unless it is loopback or
// empty, else the interfaces' address.
QString ComputerIPFrom(const QString& lookedUp);

// "LAN", "Modem" or empty in kind; false when the system cannot tell.
bool GetConnectionType(QString& kind);

}  // namespace NetworkFunctions
