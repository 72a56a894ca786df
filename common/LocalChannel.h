#pragma once

// Local sockets between the processes of one user: the single-instance channel of
// the browser and the channel between the browser and its FTP clients. Sockets
// live in an owner-only folder; a message is one UTF-8 line ending in "\n" of at
// most 64 KiB. Longer lines and lines that are not UTF-8 are dropped.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QLocalServer;
class QLocalSocket;

namespace Kivo {

inline constexpr qsizetype MaxLocalMessageSize = 64 * 1024;

// $XDG_RUNTIME_DIR/kivobrowser, else /tmp/kivobrowser-<uid>; created 0700.
// An existing folder is used only when it is a real folder (no link) of this
// user with mode 0700; otherwise the reason is logged and a fresh private
// folder is used, which the processes this one starts inherit. Empty (and
// every path empty) when not even that can be made.
QString LocalChannelFolder();
QString LocalChannelPath(const QString& name);
// True when `path` is a socket owned by this user; otherwise `reason` says why.
bool IsOwnSocket(const QString& path, QString* reason);

// Cuts complete lines out of a stream of bytes. Lines over the limit are dropped
// whole (also their rest that arrives later), so are lines that are not UTF-8.
class TLineSplitter {
public:
    QList<QString> Feed(const QByteArray& bytes);

private:
    QByteArray m_buffer;
    bool m_discarding = false;
};

// One connection that speaks lines.
class TLocalChannelConnection : public QObject {
    Q_OBJECT
public:
    // Takes over an existing socket (server side) or makes its own (client side).
    explicit TLocalChannelConnection(QLocalSocket* socket, QObject* parent = nullptr);
    explicit TLocalChannelConnection(QObject* parent = nullptr);

    // Longest wait for a server to take a connection attempt.
    static constexpr int ConnectAttemptMs = 1000;
    // Ends in Connected or in ConnectFailed, always. A connection whose
    // attempt failed is not used again; a new one is made for the next try.
    void ConnectTo(const QString& name);
    // False for a line that holds a line break or NUL, is too long, or when the
    // socket is not connected.
    bool Send(const QString& line);
    bool IsConnected() const;
    // Hands what is queued to the system at once, so that it reaches the peer
    // even when this process ends right after.
    void Flush();
    // The process at the other end as the system knows it (SO_PEERCRED), not
    // as the peer says; 0 when unknown.
    qint64 PeerProcessId() const;
    void Close();

    // The owner keeps this connection however long it stays silent (a server
    // drops silent connections otherwise), as for a client that registered.
    void KeepOpen() { m_keptOpen = true; }
    bool IsKeptOpen() const { return m_keptOpen; }
    // Milliseconds since the last line came in, or since the connection was made.
    qint64 SilentMs() const { return m_lastHeard.elapsed(); }

Q_SIGNALS:
    void Connected();
    void ConnectFailed(const QString& reason);
    void MessageReceived(const QString& line);
    void Disconnected();
    void AllWritten();

private:
    void Attach();
    void ConnectAttemptEnded(const QString& reason);

    QLocalSocket* m_socket = nullptr;
    TLineSplitter m_splitter;
    QElapsedTimer m_lastHeard;
    bool m_keptOpen = false;
    bool m_connecting = false;
};

// A named server. The caller guards the name (for example with a QLockFile), so
// that a socket file left by a crashed owner can be removed before listening.
// It holds a bounded number of connections, so that peers which connect and
// say nothing can never use up the process's file descriptors (which its
// shutdown save needs).
class TLocalChannelServer : public QObject {
    Q_OBJECT
public:
    struct TLimits {
        int MaxConnections = 64;
        // A connection silent this long is dropped, unless its owner keeps it open.
        int IdleTimeoutMs = 30000;
        // A connection beyond the limit takes the place of the one silent
        // longest (not kept open), when that one has been silent at least this
        // long; otherwise the new one is refused and its peer may try again.
        int ReplaceAfterSilentMs = 1000;
    };
    // Connections that wait to be accepted in the system's queue; beyond them
    // a peer's connection attempt waits.
    static constexpr int ListenQueue = 256;

    explicit TLocalChannelServer(QString name, QObject* parent = nullptr);
    ~TLocalChannelServer() override;

    bool Listen(QString* error = nullptr);
    // Stops listening (the socket file goes) and ends every connection.
    void Close();
    const QString& Name() const { return m_name; }
    void SetLimits(const TLimits& limits);
    qsizetype ConnectionCount() const { return m_connections.size(); }

Q_SIGNALS:
    // The connection belongs to the server and lives until the peer goes.
    void MessageReceived(TLocalChannelConnection* connection, const QString& line);
    void PeerDisconnected(TLocalChannelConnection* connection);

private:
    void AcceptPending();
    // Makes room for one more connection; false when every place is taken by
    // a connection that is kept open or has spoken just now.
    bool MakeRoom();
    void DropSilent();
    void Drop(TLocalChannelConnection* connection);

    QString m_name;
    QLocalServer* m_server = nullptr;
    TLimits m_limits;
    QList<TLocalChannelConnection*> m_connections;  // oldest first
    QTimer m_idleCheck;
};

}  // namespace Kivo
