/*
 * Accepts connections on the test's own event loop, collects bytes per socket until the request
 * headers are complete, records the request and writes a canned answer. Nothing is forwarded.
 * Since everything runs through Qt signals, a test must let the event loop run, as
 * WaitForRequest() does, for requests to get in.
 */
#include "support/HttpProxy.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <stdexcept>

namespace KivoTest {

THttpProxy::THttpProxy(const QString& name, QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_server(new QTcpServer(this))
{
    // Port 0 lets the system choose a free port, which Port() reads back from the listening
    // socket.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the HTTP test proxy cannot listen: " + m_server->errorString().toStdString());
    connect(m_server, &QTcpServer::newConnection, this, &THttpProxy::Accept);
}

THttpProxy::~THttpProxy() = default;

quint16 THttpProxy::Port() const
{
    return m_server->serverPort();
}

void THttpProxy::RequireLogin(const QString& user, const QString& password)
{
    // Kept in the form the header must have, so a request is checked by plain comparison: user "a"
    // with password "b" gives "Basic YTpi". Even two empty strings leave a non-empty value and so
    // demand a login.
    m_expectedAuthorization = "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
}

int THttpProxy::RequestCount(const QByteArray& targetPrefix) const
{
    // An empty prefix counts all requests. Refused ones are in the list too, so a client that
    // repeats a request after a 407 counts twice.
    int count = 0;
    for (const TProxyRequest& request : m_requests)
        if (request.Target.startsWith(targetPrefix))
            ++count;
    return count;
}

bool THttpProxy::WaitForRequest(const QByteArray& targetPrefix, int timeoutMs, int count) const
{
    QDeadlineTimer deadline(timeoutMs);
    // Requests from before the call count as well, and the condition is tested before the
    // deadline.
    while (RequestCount(targetPrefix) < count) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void THttpProxy::Accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The map is keyed by address. Without the removal, a new socket at a reused address would
        // inherit old bytes.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
    }
}

void THttpProxy::ReadFrom(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Headers may arrive in pieces; until the blank line is there, the bytes stay in the buffer
    // for the next readyRead.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    buffer.clear();
    // value() gives an empty array for a missing part, so a malformed request line is recorded
    // with empty fields instead of reading out of range.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    TProxyRequest request{requestLine.value(0), requestLine.value(1), {}};
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("Proxy-Authorization", Qt::CaseInsensitive) == 0)
            request.Authorization = line.mid(colon + 1).trimmed();
    }
    m_requests.append(request);

    QByteArray answer;
    // Tested before the login, so CONNECT gets 405 even when a login is required.
    if (request.Method == "CONNECT") {
        answer = "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else if (!m_expectedAuthorization.isEmpty() && request.Authorization != m_expectedAuthorization) {
        const QByteArray body = "<html><head><title>407</title></head><body>Anmeldung</body></html>";
        answer = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"kivo\"\r\n"
                 "Content-Type: text/html\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    } else {
        const QByteArray body = "<!DOCTYPE html><html><head><title>" + m_name.toHtmlEscaped().toUtf8()
                                + "</title></head><body>" + m_name.toHtmlEscaped().toUtf8() + "</body></html>";
        answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    socket->write(answer);
    // Closes only after the pending answer has been written.
    socket->disconnectFromHost();
}

}  // namespace KivoTest
