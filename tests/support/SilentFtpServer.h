#pragma once

// An in-process peer on 127.0.0.1 that accepts connections and then stays
// silent, or sends only what the test tells it to: a greeting, then one
// scripted reply per line received until the script runs out.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace KivoTest {

class TSilentFtpServer : public QObject {
public:
    // greeting: bytes sent right after accepting (empty: nothing at all).
    explicit TSilentFtpServer(QByteArray greeting = {}, QList<QByteArray> replies = {});
    quint16 Port() const { return m_server.serverPort(); }
    // Everything the clients sent so far.
    QByteArray Received() const { return m_received; }

private:
    QTcpServer m_server;
    QByteArray m_greeting;
    QList<QByteArray> m_replies;
    QByteArray m_received;
    QList<QPointer<QTcpSocket>> m_clients;
};

}  // namespace KivoTest
