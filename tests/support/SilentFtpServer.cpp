#include "support/SilentFtpServer.h"

#include <QHostAddress>

namespace KivoTest {

TSilentFtpServer::TSilentFtpServer(QByteArray greeting, QList<QByteArray> replies)
    : m_greeting(std::move(greeting))
    , m_replies(std::move(replies))
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            m_clients.append(socket);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                const QByteArray bytes = socket->readAll();
                m_received += bytes;
                for (qsizetype n = bytes.count('\n'); n > 0 && !m_replies.isEmpty(); --n)
                    socket->write(m_replies.takeFirst());
            });
            if (!m_greeting.isEmpty())
                socket->write(m_greeting);
        }
    });
}

}  // namespace KivoTest
