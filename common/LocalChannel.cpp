/*
 * Finds a private folder for local sockets and runs line-based connections over them, on the
 * client and the server side. A client checks the owner of the socket file before it connects; a
 * server wraps each accepted socket in a TLocalChannelConnection. On both sides incoming bytes
 * pass through a TLineSplitter, and each complete line leaves as a MessageReceived signal. The
 * server keeps its connections in m_connections, and Drop is the one place that takes them out,
 * whether the peer left, fell silent, had to make room or the server closes.
 */
#include "common/LocalChannel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kivo {

namespace {

// Set for the processes this one starts (KivoFTP), when the usual folder was
// refused and a fresh one is used instead.
constexpr char kFolderVariable[] = "KIVO_CHANNEL_FOLDER";

// Has to be called right after the failed call, before another one overwrites errno.
QString ErrnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A folder another user could have made or can write into would let that user
// listen in our place and receive what we hand over.
bool IsPrivateFolder(const QString& folder, QString* reason)
{
    // lstat does not follow links, so a link to a proper folder is seen as a link and refused
    // below.
    struct stat status {};
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0) {
        *reason = QStringLiteral("%1: %2").arg(folder, ErrnoText());
        return false;
    }
    // The mask 07777 also covers the setuid, setgid and sticky bits, so a folder with mode 01700
    // is refused just as one with 0755 is.
    if (!S_ISDIR(status.st_mode))
        *reason = QStringLiteral("%1 is no folder (or a link)").arg(folder);
    else if (status.st_uid != ::getuid())
        *reason = QStringLiteral("%1 belongs to another user (uid %2)").arg(folder).arg(status.st_uid);
    else if ((status.st_mode & 07777) != 0700)
        *reason = QStringLiteral("%1 has mode %2 instead of 0700").arg(folder).arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
    else
        return true;
    return false;
}

// The usual folder, made when missing and then checked.
QString UsualFolder(QString* reason)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = !runtime.isEmpty() && QFileInfo(runtime).isDir()
                               ? runtime + QStringLiteral("/kivobrowser")
                               : QStringLiteral("/tmp/kivobrowser-%1").arg(::getuid());
    // EEXIST is no failure here: whatever already has that name, a file or link included, is
    // judged by IsPrivateFolder. The check also covers a new folder whose mode the umask has
    // reduced.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        *reason = QStringLiteral("%1: %2").arg(folder, ErrnoText());
        return {};
    }
    return IsPrivateFolder(folder, reason) ? folder : QString();
}

QString FindFolder()
{
    // The inherited folder comes first, so that a child process meets its parent in the same
    // place. It is checked like any other folder, and when refused the search goes on with the
    // usual one.
    const QString inherited = qEnvironmentVariable(kFolderVariable);
    QString reason;
    if (!inherited.isEmpty() && IsPrivateFolder(inherited, &reason))
        return inherited;
    const QString usual = UsualFolder(&reason);
    if (!usual.isEmpty())
        return usual;
    // Never the refused folder: a fresh private one, which a later start does
    // not find (it starts on its own instead of handing its address to a
    // stranger). Removed when this process ends.
    qWarning("Kivo: the folder of the local channels is refused: %s; a fresh private folder is used instead",
             qPrintable(reason));
    // Static, because the QTemporaryDir removes its folder when it is destroyed; a local object
    // would take the folder away on return.
    static QTemporaryDir fresh(QDir::tempPath() + QStringLiteral("/kivobrowser-%1-XXXXXX").arg(::getuid()));
    if (!fresh.isValid() || !IsPrivateFolder(fresh.path(), &reason)) {
        qWarning("Kivo: no private folder for the local channels: %s", qPrintable(reason));
        return {};
    }
    // This serves later calls in the same process too: they find the folder in the environment
    // first, so the path stays the same and the warning is not repeated.
    qputenv(kFolderVariable, QFile::encodeName(fresh.path()));
    return fresh.path();
}

}  // namespace

QString LocalChannelFolder()
{
    return FindFolder();
}

QString LocalChannelPath(const QString& name)
{
    const QString folder = LocalChannelFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

// A link is refused even when it points to a socket of this user, because lstat looks at the link
// itself. `reason` is written only on failure.
bool IsOwnSocket(const QString& path, QString* reason)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        *reason = QStringLiteral("%1: %2").arg(path, ErrnoText());
        return false;
    }
    if (!S_ISSOCK(status.st_mode) || status.st_uid != ::getuid()) {
        *reason = QStringLiteral("%1 is no socket of this user").arg(path);
        return false;
    }
    return true;
}

// m_buffer carries an unfinished line from one call to the next: after "ab", the bytes "c\r\nd"
// give the line "abc" and leave "d" waiting. An empty line is returned as an empty string.
QList<QString> TLineSplitter::Feed(const QByteArray& bytes)
{
    QList<QString> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) {
            if (!m_discarding) {
                m_buffer.append(bytes.constData() + start, bytes.size() - start);
                // Once the unfinished line is over the limit its bytes are let go and only the
                // flag remains, so a peer that sends no line break cannot make the buffer grow
                // without end.
                if (m_buffer.size() > MaxLocalMessageSize) {
                    m_buffer.clear();
                    m_discarding = true;
                }
            }
            break;
        }
        if (!m_discarding) {
            m_buffer.append(bytes.constData() + start, end - start);
            // The limit of 65536 bytes includes the "\n", which is not in the buffer, so 65535
            // bytes still pass and 65536 do not.
            if (m_buffer.size() <= MaxLocalMessageSize - 1 && !m_buffer.contains('\0')) {
                // A new decoder for each line keeps a bad line from affecting the next. Stateless
                // makes a character cut off at the end of the line an error instead of something
                // to be continued.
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
        // The line break ends a dropped line as well; the next byte starts a fresh one.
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

// Both constructors end here. The silence clock starts now, so SilentMs is valid before the first
// line arrives.
void TLocalChannelConnection::Attach()
{
    m_lastHeard.start();
    connect(m_socket, &QLocalSocket::readyRead, this, [this] {
        const auto lines = m_splitter.Feed(m_socket->readAll());
        // Only complete, valid lines restart the clock. A peer that sends bytes without ever
        // finishing a line still counts as silent.
        if (!lines.isEmpty())
            m_lastHeard.start();
        for (const QString& line : lines)
            Q_EMIT MessageReceived(line);
    });
    connect(m_socket, &QLocalSocket::connected, this, [this] {
        m_connecting = false;
        Q_EMIT Connected();
    });
    connect(m_socket, &QLocalSocket::disconnected, this, &TLocalChannelConnection::Disconnected);
    connect(m_socket, &QLocalSocket::bytesWritten, this, [this] {
        if (m_socket->bytesToWrite() == 0)
            Q_EMIT AllWritten();
    });
    // Only errors of a running connection attempt are reported here; the end of an established
    // connection is told by Disconnected.
    connect(m_socket, &QLocalSocket::errorOccurred, this, [this] {
        if (m_connecting && m_socket->state() != QLocalSocket::ConnectedState)
            ConnectAttemptEnded(m_socket->errorString());
    });
}

void TLocalChannelConnection::ConnectAttemptEnded(const QString& reason)
{
    // The socket error, the time-out and the refused path can all lead here for the same attempt.
    // The exchange lets the first one through and makes the others do nothing, also after a
    // successful connection or Close.
    if (!std::exchange(m_connecting, false))
        return;
    Q_EMIT ConnectFailed(reason);
}

void TLocalChannelConnection::ConnectTo(const QString& name)
{
    // Set before the checks, because ConnectAttemptEnded stays silent unless an attempt is
    // running.
    m_connecting = true;
    const QString path = LocalChannelPath(name);
    QString reason;
    if (path.isEmpty() || !IsOwnSocket(path, &reason)) {
        if (path.isEmpty())
            reason = QStringLiteral("no private folder for the local channels");
        // Told from the event loop, as a refused connection would be.
        QTimer::singleShot(0, this, [this, reason] { ConnectAttemptEnded(reason); });
        return;
    }
    // A server whose queue of waiting connections is full makes the attempt
    // wait; the socket would then give it up after half a minute without a
    // word. It is given up here, and said so.
    QTimer::singleShot(ConnectAttemptMs, this, [this] {
        if (!m_connecting)
            return;
        m_socket->close();
        ConnectAttemptEnded(QStringLiteral("the server did not take the connection within %1 ms").arg(ConnectAttemptMs));
    });
    m_socket->connectToServer(path);
}

bool TLocalChannelConnection::Send(const QString& line)
{
    // The receiver would split such a line, shorten it or drop it, so it is refused before
    // anything is written.
    if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')) || line.contains(QChar(0)))
        return false;
    QByteArray bytes = line.toUtf8();
    // The size is counted in UTF-8 bytes, not characters, and includes the line break: 65535 bytes
    // of text just fit.
    if (bytes.size() + 1 > MaxLocalMessageSize || !IsConnected())
        return false;
    bytes.append('\n');
    // True means that the socket has taken the bytes, not that the peer has read them.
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
    m_connecting = false;
    m_socket->disconnectFromServer();
}

TLocalChannelServer::TLocalChannelServer(QString name, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_server(new QLocalServer(this))
{
    // The socket options and the queue size take effect only when set before listen.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setListenBacklogSize(ListenQueue);
    connect(m_server, &QLocalServer::newConnection, this, &TLocalChannelServer::AcceptPending);
    connect(&m_idleCheck, &QTimer::timeout, this, &TLocalChannelServer::DropSilent);
    SetLimits(TLimits());
}

TLocalChannelServer::~TLocalChannelServer()
{
    m_server->close();
}

// Can be called at any time; connections already held are not dropped when the maximum shrinks.
// With the default of 30000 ms the check runs every 7500 ms, and the lower bound of 10 ms keeps a
// tiny time-out from making the timer run without pause.
void TLocalChannelServer::SetLimits(const TLimits& limits)
{
    m_limits = limits;
    m_limits.MaxConnections = std::max(1, m_limits.MaxConnections);
    m_limits.IdleTimeoutMs = std::max(1, m_limits.IdleTimeoutMs);
    // A silent connection goes at most a quarter of the time-out late.
    m_idleCheck.setInterval(std::max(10, m_limits.IdleTimeoutMs / 4));
}

bool TLocalChannelServer::Listen(QString* error)
{
    const QString path = LocalChannelPath(m_name);
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("no private folder for the local channels");
        return false;
    }
    // A leftover socket file would make listen fail. This removes the file of a running server
    // just as well, so the caller must own the name by now.
    QLocalServer::removeServer(path);
    if (m_server->listen(path))
        return true;
    if (error)
        *error = m_server->errorString();
    return false;
}

void TLocalChannelServer::Close()
{
    m_server->close();
    m_idleCheck.stop();
    // Drop changes m_connections, so the loop runs over a copy.
    const QList<TLocalChannelConnection*> connections = m_connections;
    for (TLocalChannelConnection* connection : connections)
        Drop(connection);
}

void TLocalChannelServer::AcceptPending()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (m_connections.size() >= m_limits.MaxConnections && !MakeRoom()) {
            // Refused: its descriptor goes at once, and the peer sees the end.
            socket->abort();
            delete socket;
            continue;
        }
        auto* connection = new TLocalChannelConnection(socket, this);
        m_connections.append(connection);
        connect(connection, &TLocalChannelConnection::MessageReceived, this,
                [this, connection](const QString& line) { Q_EMIT MessageReceived(connection, line); });
        connect(connection, &TLocalChannelConnection::Disconnected, this, [this, connection] { Drop(connection); });
    }
    // The check runs only while there are connections; DropSilent stops it after the last one has
    // gone.
    if (!m_idleCheck.isActive() && !m_connections.isEmpty())
        m_idleCheck.start();
}

// With connections silent for 400 ms, 2500 ms and 5000 ms, the last one kept open, the one at 2500
// ms goes. If only the one at 400 ms could go, the newcomer is refused. Of two equally silent ones
// the older is chosen, as it comes first in the list.
bool TLocalChannelServer::MakeRoom()
{
    TLocalChannelConnection* silentLongest = nullptr;
    for (TLocalChannelConnection* connection : std::as_const(m_connections)) {
        if (!connection->IsKeptOpen() && (!silentLongest || connection->SilentMs() > silentLongest->SilentMs()))
            silentLongest = connection;
    }
    if (!silentLongest || silentLongest->SilentMs() < m_limits.ReplaceAfterSilentMs)
        return false;
    Drop(silentLongest);
    return true;
}

void TLocalChannelServer::DropSilent()
{
    const QList<TLocalChannelConnection*> connections = m_connections;
    for (TLocalChannelConnection* connection : connections) {
        if (!connection->IsKeptOpen() && connection->SilentMs() >= m_limits.IdleTimeoutMs)
            Drop(connection);
    }
    if (m_connections.isEmpty())
        m_idleCheck.stop();
}

// The order matters. Removing the entry first makes a nested call for the same connection return
// at once, and disconnecting keeps Close from leading back here. PeerDisconnected goes out while
// the object still exists, so receivers can let go of their pointer. deleteLater is needed because
// Drop may run inside a signal of this very connection.
void TLocalChannelServer::Drop(TLocalChannelConnection* connection)
{
    if (!m_connections.removeOne(connection))
        return;
    connection->disconnect(this);
    Q_EMIT PeerDisconnected(connection);
    connection->Close();
    connection->deleteLater();
}

}  // namespace Kivo
