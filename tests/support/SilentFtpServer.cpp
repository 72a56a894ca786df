#include "support/SilentFtpServer.h"

#include <QHostAddress>

namespace KivoTest {

TSilentFtpServer::TSilentFtpServer(QByteArray greeting)
    : m_greeting(std::move(greeting))
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            m_clients.append(socket);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { m_received += socket->readAll(); });
            if (!m_greeting.isEmpty())
                socket->write(m_greeting);
        }
    });
}

}  // namespace KivoTest
