#pragma once

// An in-process peer on 127.0.0.1 that accepts connections and then stays
// silent, or sends only what the test tells it to: a greeting, then one
// scripted reply per line received until the script runs out.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace KivoTest {

class TSilentFtpServer : public QObject {
public:
    // greeting: bytes sent right after accepting (empty: nothing at all).
    explicit TSilentFtpServer(QByteArray greeting = {}, QList<QByteArray> replies = {});
    quint16 Port() const { return m_server.serverPort(); }
    // Everything the clients sent so far.
    QByteArray Received() const { return m_received; }
    // Called with every line received (without its line end), before the scripted reply goes out.
    std::function<void(const QByteArray& line)> OnLine;

private:
    QTcpServer m_server;
    QByteArray m_greeting;
    QList<QByteArray> m_replies;
    QByteArray m_received;
    qsizetype m_linesSeen = 0;
    QList<QPointer<QTcpSocket>> m_clients;
};

}  // namespace KivoTest
