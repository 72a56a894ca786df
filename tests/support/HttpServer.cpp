/*
 * Serves canned responses from a route table on the test's own event loop. A connection passes
 * from Accept() to ReadFrom(), which gathers one full request, logs it and announces it by signal.
 * It then goes straight to Answer(), or waits in a list while its path is held, until Release()
 * answers it. Routes, holds and counts all use the path without its query. No request is read or
 * answered unless the event loop runs.
 */
#include "support/HttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>

namespace KivoTest {

namespace {

QByteArray ReasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    // Other codes still get a phrase; clients go by the number.
    default: return "Status";
    }
}

}  // namespace

QByteArray THttpRequest::Header(const QByteArray& name) const
{
    // The first match wins, whatever its case. A missing header and an empty one both give an
    // empty array.
    for (const auto& [key, value] : Headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

THttpServer::THttpServer(QObject* parent, const QHostAddress& address)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_address(address)
{
    if (!m_server->listen(address, 0))
        throw std::runtime_error("the HTTP test server cannot listen: " + m_server->errorString().toStdString());
    connect(m_server, &QTcpServer::newConnection, this, &THttpServer::Accept);
}

THttpServer::~THttpServer() = default;

quint16 THttpServer::Port() const
{
    return m_server->serverPort();
}

QUrl THttpServer::Url(const QString& path) const
{
    return QUrl(QStringLiteral("http://%1:%2%3").arg(m_address.toString()).arg(Port()).arg(path));
}

void THttpServer::AddRoute(const QByteArray& path, const THttpResponse& response)
{
    // Replaces an earlier route of the same path. The key must have no query, because lookups
    // strip it from the request.
    m_routes.insert(path, response);
}

void THttpServer::AddPage(const QByteArray& path, const QString& title, const QString& bodyHtml)
{
    THttpResponse response;
    response.Headers = {{"Content-Type", "text/html; charset=utf-8"}};
    // The title is escaped, while bodyHtml goes in as markup.
    response.Body = (QStringLiteral("<!DOCTYPE html><html><head><title>") + title.toHtmlEscaped()
                     + QStringLiteral("</title></head><body><h1>") + title.toHtmlEscaped() + QStringLiteral("</h1>")
                     + bodyHtml + QStringLiteral("</body></html>"))
                        .toUtf8();
    AddRoute(path, response);
}

void THttpServer::AddRedirect(const QByteArray& path, const QByteArray& location, int status)
{
    THttpResponse response;
    response.Status = status;
    response.Headers = {{"Location", location}};
    AddRoute(path, response);
}

void THttpServer::Hold(const QByteArray& path)
{
    m_held.insert(path, true);
}

void THttpServer::Release(const QByteArray& path)
{
    m_held.remove(path);
    // The list is taken out whole and rebuilt, so it is not changed while being walked. Requests
    // for other paths go back in their old order, and those whose socket is gone are dropped.
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto& [socket, waitingPath] : waiting) {
        if (!socket)
            continue;
        if (waitingPath == path)
            Answer(socket, path);
        else
            m_waiting.append({socket, waitingPath});
    }
}

int THttpServer::RequestCount(const QByteArray& path) const
{
    int count = 0;
    for (const THttpRequest& request : m_requests) {
        // "/a?x=1" and "/a?x=2" both count for "/a". An argument with a query matches nothing.
        if (RoutePath(request.Path) == path)
            ++count;
    }
    return count;
}

bool THttpServer::WaitForRequest(const QByteArray& path, int timeoutMs, int count) const
{
    QDeadlineTimer deadline(timeoutMs);
    // Counts from the start of the log, so a request that came before the call satisfies the wait
    // at once.
    while (RequestCount(path) < count) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QByteArray THttpServer::RoutePath(const QByteArray& target)
{
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

void THttpServer::Accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
        // The buffer entry goes before the socket does, so no later socket at the same address
        // finds leftover bytes. deleteLater() is used because the socket is still emitting its
        // signal here.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void THttpServer::ReadFrom(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    THttpRequest request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.Method = first.value(0);
    request.Path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // A line without a colon, or with nothing before it, is skipped.
        if (colon > 0)
            request.Headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // A missing Content-Length converts to 0, so the request is complete at the blank line.
    const qsizetype length = request.Header("Content-Length").toLongLong();
    // The 4 is the blank-line separator. With headerEnd 60 and a length of 10, at least 74 bytes
    // are needed; with fewer, the whole buffer is parsed again on the next readyRead.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.Body = buffer.mid(headerEnd + 4, length);
    // Ends the life of the entry that buffer refers to, so the body has to be copied out before
    // this.
    m_buffers.remove(socket);
    // One request per connection: anything more on it is ignored.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    m_requests.append(request);
    const QByteArray path = RoutePath(request.Path);
    // Logged before the signal, so a slot already sees the request in Requests(). A directly
    // connected slot can still set a route or a hold that applies to this very request.
    Q_EMIT RequestReceived(path);
    if (m_held.value(path))
        m_waiting.append({socket, path});
    else
        Answer(socket, path);
}

void THttpServer::Answer(QTcpSocket* socket, const QByteArray& path)
{
    // The route is looked up when the answer is due, not when the request came: a route changed
    // during a hold shows after Release().
    THttpResponse response;
    if (m_routes.contains(path)) {
        response = m_routes.value(path);
    } else {
        response.Status = 404;
        response.Headers = {{"Content-Type", "text/plain"}};
        response.Body = "not found";
    }
    // Captures a copy of the response, so changing the route during the delay has no effect. The
    // QPointer turns null if the client hangs up and the socket is deleted meanwhile.
    const auto send = [response, socket = QPointer<QTcpSocket>(socket)] {
        if (!socket)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.Status) + ' ' + ReasonOf(response.Status) + "\r\n";
        for (const auto& [name, value] : response.Headers)
            head += name + ": " + value + "\r\n";
        head += "Content-Length: " + QByteArray::number(response.Body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head + response.Body);
        socket->disconnectFromHost();
    };
    // With this object as context, the timer does not fire after the server is destroyed.
    if (response.DelayMs > 0)
        QTimer::singleShot(response.DelayMs, this, send);
    else
        send();
}

}  // namespace KivoTest
