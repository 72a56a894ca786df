#pragma once

// An HTTP/1.1 server on 127.0.0.1 (or another loopback address) with an ephemeral port, inside the test
// process: routes with status, headers and body, redirects, delayed and held
// responses, and a log of every request. One request per connection.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace KivoTest {

struct THttpResponse {
    int Status = 200;
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    int DelayMs = 0;
};

struct THttpRequest {
    QByteArray Method;
    QByteArray Path;  // with the query, as sent
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    QByteArray Header(const QByteArray& name) const;
};

class THttpServer : public QObject {
    Q_OBJECT
public:
    // Listens at once; throws std::runtime_error when it cannot.
    explicit THttpServer(QObject* parent = nullptr, const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));
    ~THttpServer() override;

    quint16 Port() const;
    QUrl Url(const QString& path) const;

    void AddRoute(const QByteArray& path, const THttpResponse& response);
    // A small HTML page with this title.
    void AddPage(const QByteArray& path, const QString& title, const QString& bodyHtml = {});
    void AddRedirect(const QByteArray& path, const QByteArray& location, int status = 302);
    // Requests of the path get their answer only after Release (or never).
    void Hold(const QByteArray& path);
    void Release(const QByteArray& path);

    const QList<THttpRequest>& Requests() const { return m_requests; }
    int RequestCount(const QByteArray& path) const;
    // Spins the test's event loop until the path was requested (count times).
    bool WaitForRequest(const QByteArray& path, int timeoutMs = 10000, int count = 1) const;

Q_SIGNALS:
    void RequestReceived(const QByteArray& path);

private:
    void Accept();
    void ReadFrom(QTcpSocket* socket);
    void Answer(QTcpSocket* socket, const QByteArray& path);
    static QByteArray RoutePath(const QByteArray& target);

    QTcpServer* m_server = nullptr;
    QHostAddress m_address;
    QMap<QByteArray, THttpResponse> m_routes;
    QMap<QByteArray, bool> m_held;
    QList<QPair<QPointer<QTcpSocket>, QByteArray>> m_waiting;
    QList<THttpRequest> m_requests;
    QMap<QTcpSocket*, QByteArray> m_buffers;
};

}  // namespace KivoTest
