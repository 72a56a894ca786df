#pragma once

// An HTTP proxy on 127.0.0.1 with an ephemeral port, inside the test process.
// It records the request lines of absolute-form requests and answers them
// itself with a small page naming the proxy; CONNECT is refused. It can demand
// a login first (407 with Basic).

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace KivoTest {

struct TProxyRequest {
    QByteArray Method;
    QByteArray Target;  // the absolute URL as sent
    QByteArray Authorization;  // the Proxy-Authorization header, if any
};

class THttpProxy : public QObject {
    Q_OBJECT
public:
    // Listens at once; throws std::runtime_error when it cannot.
    explicit THttpProxy(const QString& name, QObject* parent = nullptr);
    ~THttpProxy() override;

    quint16 Port() const;
    // From now on requests without this name and password get 407.
    void RequireLogin(const QString& user, const QString& password);

    const QList<TProxyRequest>& Requests() const { return m_requests; }
    // Requests whose target starts with the text.
    int RequestCount(const QByteArray& targetPrefix) const;
    bool WaitForRequest(const QByteArray& targetPrefix, int timeoutMs = 20000, int count = 1) const;

private:
    void Accept();
    void ReadFrom(QTcpSocket* socket);

    QString m_name;
    QTcpServer* m_server = nullptr;
    QByteArray m_expectedAuthorization;
    QList<TProxyRequest> m_requests;
    QMap<QTcpSocket*, QByteArray> m_buffers;
};

}  // namespace KivoTest
