/*
 * Plays the server side of a line-based dialogue from signal handlers, so it needs a running event
 * loop; all clients share one receive buffer and one reply script.
 */
#include "support/SilentFtpServer.h"

#include <QHostAddress>

namespace KivoTest {

TSilentFtpServer::TSilentFtpServer(QByteArray greeting, QList<QByteArray> replies)
    : m_greeting(std::move(greeting))
    , m_replies(std::move(replies))
{
    // Port 0 lets the system pick a free port, which Port() then reports.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            m_clients.append(socket);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                m_received += socket->readAll();
                // Every complete line not seen before.
                for (qsizetype lf; (lf = m_received.indexOf('\n', m_linesSeen)) >= 0; m_linesSeen = lf + 1) {
                    // With "USER a\r\nPA" buffered, lf is 7, the line is "USER a" and the scan
                    // resumes at 8.
                    const QByteArray line = m_received.mid(m_linesSeen, lf - m_linesSeen).trimmed();
                    if (OnLine)
                        OnLine(line);
                    if (!m_replies.isEmpty())
                        socket->write(m_replies.takeFirst());
                }
            });
            if (!m_greeting.isEmpty())
                socket->write(m_greeting);
        }
    });
}

}  // namespace KivoTest
