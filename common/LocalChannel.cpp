#include "common/LocalChannel.h"

#include "common/PrivateFolder.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QFileInfo>

#include <sys/socket.h>
#include <unistd.h>

namespace Kivo {

QString LocalChannelFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString folder;
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        folder = runtime + QStringLiteral("/kivobrowser");
    else
        folder = QStringLiteral("/tmp/kivobrowser-%1").arg(::getuid());
    EnsurePrivateFolder(folder);
    return folder;
}

QString LocalChannelPath(const QString& name)
{
    return LocalChannelFolder() + QLatin1Char('/') + name;
}

QList<QString> TLineSplitter::Feed(const QByteArray& bytes)
{
    QList<QString> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) {
            if (!m_discarding) {
                m_buffer.append(bytes.constData() + start, bytes.size() - start);
                if (m_buffer.size() > MaxLocalMessageSize) {
                    m_buffer.clear();
                    m_discarding = true;
                }
            }
            break;
        }
        if (!m_discarding) {
            m_buffer.append(bytes.constData() + start, end - start);
            if (m_buffer.size() <= MaxLocalMessageSize - 1 && !m_buffer.contains('\0')) {
                QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                QString line = decoder.decode(m_buffer);
                if (!decoder.hasError()) {
                    if (line.endsWith(QLatin1Char('\r')))
                        line.chop(1);
                    lines.append(line);
                }
            }
        }
        m_buffer.clear();
        m_discarding = false;
        start = end + 1;
    }
    return lines;
}

TLocalChannelConnection::TLocalChannelConnection(QLocalSocket* socket, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
{
    m_socket->setParent(this);
    Attach();
}

TLocalChannelConnection::TLocalChannelConnection(QObject* parent)
    : QObject(parent)
    , m_socket(new QLocalSocket(this))
{
    Attach();
}

void TLocalChannelConnection::Attach()
{
    connect(m_socket, &QLocalSocket::readyRead, this, [this] {
        const auto lines = m_splitter.Feed(m_socket->readAll());
        for (const QString& line : lines)
            Q_EMIT MessageReceived(line);
    });
    connect(m_socket, &QLocalSocket::connected, this, &TLocalChannelConnection::Connected);
    connect(m_socket, &QLocalSocket::disconnected, this, &TLocalChannelConnection::Disconnected);
    connect(m_socket, &QLocalSocket::bytesWritten, this, [this] {
        if (m_socket->bytesToWrite() == 0)
            Q_EMIT AllWritten();
    });
    connect(m_socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError error) {
        if (m_socket->state() != QLocalSocket::ConnectedState && error != QLocalSocket::PeerClosedError)
            Q_EMIT ConnectFailed(m_socket->errorString());
    });
}

void TLocalChannelConnection::ConnectTo(const QString& name)
{
    m_socket->connectToServer(LocalChannelPath(name));
}

bool TLocalChannelConnection::Send(const QString& line)
{
    if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')) || line.contains(QChar(0)))
        return false;
    QByteArray bytes = line.toUtf8();
    if (bytes.size() + 1 > MaxLocalMessageSize || !IsConnected())
        return false;
    bytes.append('\n');
    return m_socket->write(bytes) == bytes.size();
}

bool TLocalChannelConnection::IsConnected() const
{
    return m_socket->state() == QLocalSocket::ConnectedState;
}

void TLocalChannelConnection::Flush()
{
    if (IsConnected())
        m_socket->flush();
}

qint64 TLocalChannelConnection::PeerProcessId() const
{
    const qintptr descriptor = m_socket->socketDescriptor();
    if (descriptor < 0)
        return 0;
    struct ucred credentials = {};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return 0;
    return credentials.pid;
}

void TLocalChannelConnection::Close()
{
    m_socket->disconnectFromServer();
}

TLocalChannelServer::TLocalChannelServer(QString name, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &TLocalChannelServer::AcceptPending);
}

TLocalChannelServer::~TLocalChannelServer()
{
    m_server->close();
}

bool TLocalChannelServer::Listen(QString* error)
{
    const QString path = LocalChannelPath(m_name);
    QLocalServer::removeServer(path);
    if (m_server->listen(path))
        return true;
    if (error)
        *error = m_server->errorString();
    return false;
}

void TLocalChannelServer::AcceptPending()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        auto* connection = new TLocalChannelConnection(socket, this);
        connect(connection, &TLocalChannelConnection::MessageReceived, this,
                [this, connection](const QString& line) { Q_EMIT MessageReceived(connection, line); });
        connect(connection, &TLocalChannelConnection::Disconnected, this, [this, connection] {
            Q_EMIT PeerDisconnected(connection);
            connection->deleteLater();
        });
    }
}

}  // namespace Kivo
