/*
 * Runs an FTP session as coroutines on the event loop, with one control socket and one data
 * connection at a time. A request takes a generation number from Begin, sends its lines, waits in
 * Next until a socket signal or the idle timer wakes it, and reports through End. Abort raises the
 * generation, so a request that wakes late leaves without touching state that may belong to its
 * successor. Transfers open the data connection before sending their command; downloads are
 * written from the data socket's signal through m_sink, uploads are fed by the transfer loop.
 */
#include "ftpclient/protocol/FtpClient.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QScopeGuard>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace {

// Data moves in pieces of this size. Buffers of a mebibyte and more made the
// allocator hand back and fault in fresh memory on every pass (ten times the
// CPU time of a TLS transfer, measured); below that the memory is reused.
constexpr qint64 ChunkSize = 128 * 1024;
// Download: what the data socket holds before the kernel makes the server wait.
constexpr qint64 ReadBufferSize = 512 * 1024;
// Upload: keep at most this much queued in the socket, plain and encrypted
// bytes together.
constexpr qint64 MaxQueued = 512 * 1024;

// Accepts active-mode data connections as TLS-capable sockets: the client is
// the TLS client of every data connection, whichever side opened it.
class TDataListener : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    // The base class would create a plain QTcpSocket, and the casts to QSslSocket in BeginDataTls
    // and DataReady would then fail for active-mode connections. A descriptor the socket cannot
    // take over leaves nothing pending.
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (socket->setSocketDescriptor(descriptor))
            addPendingConnection(socket);
        else
            delete socket;
    }
};

}  // namespace

TFtpClient::TFtpClient(QObject* parent)
    : QObject(parent)
    , m_control(new QSslSocket(this))
{
    m_parser.SetCodec(&m_codec);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(m_timeoutMs);
    // The timer only sets a flag and wakes the request. The failure itself is handled in Next,
    // inside the coroutine that owns the request.
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        Wake();
    });
    m_control->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_control, &QTcpSocket::readyRead, this, &TFtpClient::ReadControl);
    connect(m_control, &QTcpSocket::connected, this, &TFtpClient::Activity);
    connect(m_control, &QTcpSocket::errorOccurred, this, &TFtpClient::Activity);
    connect(m_control, &QSslSocket::encrypted, this, &TFtpClient::Activity);
    connect(m_control, &QSslSocket::sslErrors, this, &TFtpClient::ControlSslErrors);
    // The rest of the input is read first: a last reply can arrive together with the close, and a
    // waiting request should find it in the parser before it notices the lost connection.
    connect(m_control, &QTcpSocket::disconnected, this, [this] {
        ReadControl();
        MarkClosed(0);
        Activity();
    });
}

TFtpClient::~TFtpClient()
{
    // A request still waiting is never resumed: its frame belongs to a caller
    // that is going away with this object.
    m_waiter = {};
    CloseData();
    m_control->abort();
}

// Zero or a negative value restores the default. If the timer is running, the new interval applies
// to the current wait, which begins again.
void TFtpClient::SetTimeout(int ms)
{
    m_timeoutMs = ms > 0 ? ms : DefaultTimeoutMs;
    m_idleTimer.setInterval(m_timeoutMs);
}

// True as soon as OpenSession has seen the TCP connection, so it does not mean that the login is
// finished. MarkClosed makes it false even before the socket has changed its state.
bool TFtpClient::Connected() const
{
    return m_sessionOpen && m_control->state() == QAbstractSocket::ConnectedState;
}

// CR and LF end a command on the control connection, so a name like "a\r\nDELE b" would reach the
// server as two commands.
bool TFtpClient::IsSafeArgument(const QString& text)
{
    for (QChar c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return false;
    return true;
}

// --- waiting --------------------------------------------------------------

void TFtpClient::Activity()
{
    // Restarting the timer here makes the timeout measure silence between events, not the length
    // of a request: a transfer may take hours as long as something keeps moving. Without a running
    // request the timer stays off.
    if (m_busy)
        m_idleTimer.start();
    Wake();
}

void TFtpClient::Wake()
{
    if (!m_waiter)
        return;
    // Resumed from the event loop, never from inside a socket's signal.
    const std::coroutine_handle<> h = std::exchange(m_waiter, {});
    // The waiter was taken out before the call is queued, so a second signal in the same pass
    // finds none and cannot resume the coroutine twice. With this object as context, the queued
    // call is dropped if the object is destroyed first.
    QMetaObject::invokeMethod(this, [h] { h.resume(); }, Qt::QueuedConnection);
}

// Waits for one event and tells whether the request may go on. False means that it was aborted or
// timed out; the caller then returns without further use of the connection. True does not say what
// happened, so callers look at their state again.
QCoro::Task<bool> TFtpClient::Next(quint64 gen)
{
    if (!Current(gen))
        co_return false;
    // A timeout that fired while nobody was waiting has already spent its wake; suspending now
    // could last forever.
    if (!m_timedOut)
        co_await TWakeAwaiter{this};
    if (!Current(gen))
        co_return false;  // aborted meanwhile; the new state belongs to others
    // A timeout ends the whole session, not just the request: an answer that came later would
    // otherwise be taken for the reply to the next command.
    if (m_timedOut) {
        Fail(QStringLiteral("426 Timeout"));
        CloseAll();
        co_return false;
    }
    co_return true;
}

void TFtpClient::ReadControl()
{
    if (!m_control->isOpen())
        return;
    const QByteArray bytes = m_control->readAll();
    if (bytes.isEmpty())
        return;
    m_parser.Feed(bytes);
    Activity();
}

void TFtpClient::DisplayReply(const TFtpReply& reply)
{
    for (const QString& line : reply.Lines)
        Q_EMIT Display(QStringLiteral("< ") + line);
}

QCoro::Task<std::optional<TFtpReply>> TFtpClient::ReadReply(quint64 gen)
{
    // Replies already parsed come first, even when the connection is gone, so a server that
    // answers and hangs up at once is still heard. Only an empty queue leads to the error checks
    // and to waiting.
    for (;;) {
        if (m_parser.HasReply()) {
            m_lastReply = m_parser.TakeReply();
            DisplayReply(m_lastReply);
            co_return std::optional<TFtpReply>(m_lastReply);  // a copy: the promise moves from what it gets
        }
        if (m_parser.HasError()) {
            Fail(QStringLiteral("The server sent an overlong reply; connection closed"));
            CloseAll();
            co_return std::nullopt;
        }
        if (m_control->state() != QAbstractSocket::ConnectedState) {
            Fail(QStringLiteral("Connection closed"));
            MarkClosed(1);
            co_return std::nullopt;
        }
        const bool alive = co_await Next(gen);
        if (!alive)
            co_return std::nullopt;
    }
}

// --- requests -------------------------------------------------------------

quint64 TFtpClient::Begin(TRequest request, bool needsConnection)
{
    Q_UNUSED(request);
    // Replies do not name the command they answer, so two requests at once would take each
    // other's. The result 0 means refused; callers then return without End, and no RequestDone is
    // emitted.
    if (m_busy) {
        Fail(QStringLiteral("Another request is still running"));
        return 0;
    }
    if (needsConnection && !Connected()) {
        Fail(QStringLiteral("Not connected"));
        return 0;
    }
    m_busy = true;
    m_timedOut = false;
    m_errorText.clear();
    m_idleTimer.start();
    // The new number makes a coroutine left over from an earlier request stale.
    return ++m_generation;
}

// A stale request gets false here and emits nothing, because busy flag, timer and error text may
// already belong to a later request.
bool TFtpClient::End(quint64 gen, TRequest request, bool ok)
{
    if (!Current(gen))
        return false;
    // Cleared before RequestDone is emitted, so a handler of that signal can start the next
    // request directly.
    m_busy = false;
    m_idleTimer.stop();
    // A local error text has priority; the server's own words fill in only when nothing else
    // explains the failure.
    if (!ok && m_errorText.isEmpty() && m_lastReply.Code != 0)
        m_errorText = m_lastReply.Lines.join(QLatin1Char('\n'));
    // A refused command reports the server's code, for instance 550. When the last reply has no
    // code, 1 marks the failure, since 0 means success.
    Q_EMIT RequestDone(request, ok ? 0 : (m_lastReply.Code ? m_lastReply.Code : 1));
    return ok;
}

// The result is always false, so callers can set the text and fail in one return statement.
bool TFtpClient::Fail(const QString& message)
{
    m_errorText = message;
    Q_EMIT Display(QStringLiteral("! ") + message);
    return false;
}

bool TFtpClient::Send(const QString& line)
{
    if (!IsSafeArgument(line))
        return Fail(QStringLiteral("Command refused: it contains a line break or NUL"));
    // Replies nobody asked for (a late answer, a notice) must not answer this command.
    while (m_parser.HasReply())
        DisplayReply(m_parser.TakeReply());
    const std::optional<QByteArray> bytes = m_codec.Encode(line);
    if (!bytes)
        return Fail(QStringLiteral("Command refused: it cannot be written in ") + TFtpNameCodec::Name(m_codec.Encoding()));
    // The comparison ignores case because Quote passes on lines as they were typed, and "pass x"
    // is a password command too.
    if (line.startsWith(QLatin1String("PASS "), Qt::CaseInsensitive))
        Q_EMIT Display(QStringLiteral("> PASS ****"));
    else
        Q_EMIT Display(QStringLiteral("> ") + line);
    m_control->write(*bytes + "\r\n");
    return true;
}

QCoro::Task<std::optional<TFtpReply>> TFtpClient::Command(quint64 gen, QString line)
{
    if (!Send(line))
        co_return std::nullopt;
    // Replies in the 1xx range only announce that more follows, so the first one outside it is the
    // answer. Transfers do not use this method: they need the preliminary reply as the sign to
    // start. No value means that the line was refused or the connection or request has ended.
    for (;;) {
        auto reply = co_await ReadReply(gen);
        if (!reply || !reply->IsPreliminary())
            co_return reply;
    }
}

// Takes the line by value because the coroutine frame has to keep it over the waits. Success needs
// a completion reply; a 3xx answer, which asks for another command, counts as failure.
QCoro::Task<bool> TFtpClient::Simple(TRequest request, QString line)
{
    const quint64 gen = Begin(request);
    if (!gen)
        co_return false;
    const auto reply = co_await Command(gen, line);
    co_return End(gen, request, reply && reply->IsCompletion());
}

QCoro::Task<bool> TFtpClient::Connect()
{
    const quint64 gen = Begin(TRequest::Connect, false);
    if (!gen)
        co_return false;
    // Begin was told not to ask for a connection, so the opposite case is caught here. The
    // existing session stays open.
    if (m_control->state() != QAbstractSocket::UnconnectedState) {
        Fail(QStringLiteral("Already connected"));
        co_return End(gen, TRequest::Connect, false);
    }
    // Tested before the socket is opened: Send would refuse such a line as well, but only in the
    // middle of the login.
    if (!IsSafeArgument(m_userName) || !IsSafeArgument(m_passWord)) {
        Fail(QStringLiteral("User name or password contains a line break or NUL"));
        co_return End(gen, TRequest::Connect, false);
    }
    const QString target = QStringLiteral("%1:%2").arg(m_hostName).arg(m_port);
    // An acceptance counts for one host and port only. Connecting to another target forgets it, so
    // going back to the first one asks again.
    if (m_acceptedFor != target) {
        m_acceptedFor.clear();
        m_acceptedFingerprint.clear();
    }
    int opened = 0;
    // The first attempt may end with -1, a certificate that was not accepted. If the user accepts
    // it, its fingerprint is stored and the second attempt starts from a fresh connection. A
    // second -1 ends the loop without another question.
    for (int attempt = 0; attempt < 2; ++attempt) {
        opened = co_await OpenSession(gen);
        if (!Current(gen))
            co_return false;
        if (opened != -1 || attempt > 0 || !OnCertificateProblem || !m_certificateProblem)
            break;
        // The question may take long: it is no silence of the server.
        const TFtpCertificateProblem problem = *m_certificateProblem;
        m_idleTimer.stop();
        // This object can be deleted while the question is open. The guard is tested before
        // Current(), which is itself a member and must not be called on a deleted object.
        const QPointer<TFtpClient> self(this);
        const bool accepted = co_await OnCertificateProblem(problem);
        if (!self || !Current(gen))
            co_return false;
        m_idleTimer.start();
        if (!accepted) {
            Fail(QStringLiteral("Zertifikat abgelehnt - nichts gesendet"));
            break;
        }
        m_acceptedFor = target;
        m_acceptedFingerprint = problem.Fingerprint;
    }
    if (opened != 1) {
        if (opened == -1 && m_errorText.isEmpty())
            Fail(QStringLiteral("Das Zertifikat des Servers wurde nicht angenommen"));
        CloseAll();
        co_return End(gen, TRequest::Connect, false);
    }

    auto reply = co_await Command(gen, QStringLiteral("USER ") + m_userName);
    // A server may answer USER with 230 and want no password; only 331 leads to PASS. Other
    // answers that ask for more, such as 332, are no completion and end the login.
    if (reply && reply->Code == 331)
        reply = co_await Command(gen, QStringLiteral("PASS ") + m_passWord);
    bool ok = reply && reply->IsCompletion();
    if (ok)
        ok = co_await ReadFeatures(gen);
    if (!Current(gen))
        co_return false;
    if (!ok) {
        // Not logged in means not connected.
        if (m_errorText.isEmpty())
            Fail(QStringLiteral("Login failed"));
        CloseAll();
    }
    co_return End(gen, TRequest::Connect, ok);
}

// Gives 1 for a session that is ready for the login, -1 when the certificate was not accepted and
// m_certificateProblem holds the details, and 0 for other failures. No user name or password is
// sent in here.
QCoro::Task<int> TFtpClient::OpenSession(quint64 gen)
{
    // What was learnt about the previous server must go before the new one answers: a refused
    // EPSV, the order of the data handshake, its features, and half a reply in the parser.
    m_parser.Reset();
    m_epsvRefused = false;
    m_binary = false;  // every session begins in ASCII
    m_lastReply = {};
    m_features.clear();
    m_dataProtected = false;
    m_dataTlsAfterCommand = false;
    m_certificateProblem.reset();
    m_codec.SetEncoding(m_nameEncoding);
    Q_EMIT Display(QStringLiteral("! Connecting to %1:%2").arg(m_hostName).arg(m_port));
    m_control->connectToHost(m_hostName, m_port);
    // connectToHost() only starts the attempt. Falling back to the unconnected state is how a
    // failed lookup or a refused connection shows up here.
    while (m_control->state() != QAbstractSocket::ConnectedState) {
        if (m_control->state() == QAbstractSocket::UnconnectedState) {
            Fail(QStringLiteral("Connection failed: ") + m_control->errorString());
            Q_EMIT SessionConnected(1);
            co_return 0;
        }
        const bool alive = co_await Next(gen);
        if (!alive) {
            // After a timeout the request is still current and the failure is announced. After an
            // abort it is not, and the signal would be taken for news about a newer connection.
            if (Current(gen))
                Q_EMIT SessionConnected(1);
            co_return 0;
        }
    }
    // The numeric address is kept for the data connections: passive ones go to it, and active ones
    // are accepted only from it.
    m_peer = m_control->peerAddress();
    m_sessionOpen = true;
    Q_EMIT SessionConnected(0);

    // With implicit TLS the server speaks only after the handshake, so its greeting must not be
    // awaited before. The explicit modes read the greeting in plain text and then ask for TLS.
    if (m_security == TFtpSecurity::Implicit) {
        const bool secured = co_await Handshake(gen);
        if (!secured)
            co_return m_certificateProblem ? -1 : 0;
    }
    std::optional<TFtpReply> reply;
    // A server that is not ready yet may send 120 first and 220 later on the same connection.
    do {
        reply = co_await ReadReply(gen);
    } while (reply && reply->IsPreliminary());
    if (!reply || reply->Code != 220)
        co_return 0;
    if (m_security == TFtpSecurity::WhenOffered || m_security == TFtpSecurity::Required) {
        reply = co_await Command(gen, QStringLiteral("AUTH TLS"));
        if (!reply)
            co_return 0;
        if (reply->Code == 234) {
            const bool secured = co_await Handshake(gen);
            if (!secured)
                co_return m_certificateProblem ? -1 : 0;
        } else if (m_security == TFtpSecurity::Required) {
            Fail(QStringLiteral("Der Server bietet kein TLS an (AUTH TLS abgelehnt), diese Verbindung verlangt es: "
                                "getrennt, keine Anmeldedaten gesendet"));
            co_return 0;
        } else {
            Q_EMIT Display(QStringLiteral("! Der Server bietet kein TLS an: unverschlüsselte Verbindung"));
        }
    }
    // The protocol wants PBSZ before PROT, with 0 as the size for TLS. If PBSZ is refused, PROT is
    // not sent and the refusal in reply leaves the data connections unprotected, which only the
    // WhenOffered mode tolerates.
    if (IsSecure()) {
        reply = co_await Command(gen, QStringLiteral("PBSZ 0"));
        if (reply && reply->IsCompletion())
            reply = co_await Command(gen, QStringLiteral("PROT P"));
        if (!reply)
            co_return 0;
        m_dataProtected = reply->IsCompletion();
        if (!m_dataProtected) {
            if (m_security != TFtpSecurity::WhenOffered) {
                Fail(QStringLiteral("Der Server verschlüsselt die Datenverbindungen nicht (PROT P abgelehnt): getrennt"));
                co_return 0;
            }
            Q_EMIT Display(QStringLiteral("! Datenverbindungen unverschlüsselt (PROT P abgelehnt)"));
        }
    }
    co_return 1;
}

// Runs inside the socket's signal, and ignoreSslErrors() works only until this slot returns. There
// is no time to ask the user, so the problem is stored, the handshake ends, and Connect asks the
// question before it tries again.
void TFtpClient::ControlSslErrors(const QList<QSslError>& errors)
{
    TFtpCertificateProblem problem;
    problem.Host = m_hostName;
    problem.Port = m_port;
    problem.Certificate = m_control->peerCertificate();
    problem.Errors = errors;
    problem.Fingerprint = problem.Certificate.digest(QCryptographicHash::Sha256);
    // Two ways lead to acceptance: the fingerprint the user agreed to for this same host and port,
    // or the IsTrusted callback. Without a certificate neither counts. The test for an empty
    // fingerprint keeps a missing agreement from matching.
    const bool accepted = !problem.Certificate.isNull()
                          && ((!m_acceptedFingerprint.isEmpty() && problem.Fingerprint == m_acceptedFingerprint
                               && m_acceptedFor == QStringLiteral("%1:%2").arg(m_hostName).arg(m_port))
                              || (IsTrusted && IsTrusted(problem)));
    if (accepted) {
        m_control->ignoreSslErrors(errors);
        return;
    }
    m_certificateProblem = std::move(problem);
    Activity();
}

QCoro::Task<bool> TFtpClient::Handshake(quint64 gen)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // The session is kept so that the data connections can resume it.
    config.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    config.setSslOption(QSsl::SslOptionDisableSessionSharing, false);
    // Settings reach the handshake only if they are in place before startClientEncryption() is
    // called.
    m_control->setSslConfiguration(config);
    m_control->setPeerVerifyName(m_hostName);
    m_certificateProblem.reset();
    m_control->startClientEncryption();
    while (!m_control->isEncrypted()) {
        // Looked at before the socket state: the refused handshake may have dropped the connection
        // by the time this coroutine resumes, and the general TLS error would then hide the
        // certificate question from Connect.
        if (m_certificateProblem) {
            m_control->abort();
            co_return false;
        }
        if (m_control->state() != QAbstractSocket::ConnectedState) {
            Fail(QStringLiteral("TLS-Verbindung fehlgeschlagen: ") + m_control->errorString());
            co_return false;
        }
        const bool alive = co_await Next(gen);
        if (!alive)
            co_return false;
    }
    Q_EMIT Display(QStringLiteral("! TLS: ") + TlsDescription());
    co_return true;
}

QCoro::Task<bool> TFtpClient::ReadFeatures(quint64 gen)
{
    const auto reply = co_await Command(gen, QStringLiteral("FEAT"));
    // Only a lost connection or request stops the login. A server that does not know FEAT answers
    // with an error, which leaves the feature set empty and goes on.
    if (!reply)
        co_return Connected();  // a lost connection ends the login
    if (reply->Code == 211) {
        // The first and last lines are the frame of the reply. From "211-Features:", " REST
        // STREAM" and "211 End" only the middle one is read, and its first word, REST, is stored.
        for (qsizetype i = 1; i + 1 < reply->Lines.size(); ++i) {
            const QString line = reply->Lines.at(i).trimmed();
            const QString name = line.section(QLatin1Char(' '), 0, 0).toUpper();
            if (!name.isEmpty())
                m_features.insert(name);
        }
    }
    // The reply to OPTS is not examined; only its absence matters. The command is skipped when
    // another name encoding was chosen for the session.
    if (m_features.contains(QStringLiteral("UTF8")) && m_codec.Encoding() == TFtpNameEncoding::Utf8) {
        const auto utf8 = co_await Command(gen, QStringLiteral("OPTS UTF8 ON"));
        if (!utf8)
            co_return Connected();
    }
    co_return true;
}

bool TFtpClient::IsSecure() const
{
    return m_control->isEncrypted();
}

QString TFtpClient::TlsDescription() const
{
    if (!m_control->isEncrypted())
        return {};
    const QSslCipher cipher = m_control->sessionCipher();
    return cipher.protocolString() + QStringLiteral(", ") + cipher.name();
}

QCoro::Task<bool> TFtpClient::Quit()
{
    const quint64 gen = Begin(TRequest::Quit);
    if (!gen)
        co_return false;
    const auto reply = co_await Command(gen, QStringLiteral("QUIT"));
    if (!Current(gen))
        co_return false;
    // Decided from the reply before everything is closed. The session ends here whatever the
    // server answered; only the result of the request differs.
    const bool ok = reply && reply->Code == 221;
    CloseAll();
    co_return End(gen, TRequest::Quit, ok);
}

// The generation goes up first, so signals emitted while closing already meet a stale request. The
// busy flag falls at once and a new request can start before the old coroutine has woken. The
// aborted request emits no RequestDone, because End ignores it.
void TFtpClient::Abort()
{
    ++m_generation;
    // The device often lives in the waiting coroutine's frame and goes away when that ends;
    // without the pointer DrainData can no longer write to it.
    m_sink.Device = nullptr;
    m_busy = false;
    m_idleTimer.stop();
    CloseAll();
    // A request that waits wakes, sees the new generation and ends with false.
    Wake();
}

// Not a coroutine itself: the line is built before the call returns and copied into the frame of
// Simple, so dir need not outlive the call. The other one-line commands work the same way.
QCoro::Task<bool> TFtpClient::Cwd(const QString& dir)
{
    return Simple(TRequest::Cwd, QStringLiteral("CWD ") + dir);
}

QCoro::Task<bool> TFtpClient::Pwd()
{
    const quint64 gen = Begin(TRequest::Pwd);
    if (!gen)
        co_return false;
    // Emptied first, so a failed request does not leave the directory of an earlier one behind.
    m_dirResult.clear();
    const auto reply = co_await Command(gen, QStringLiteral("PWD"));
    const bool ok = reply && reply->Code == 257;
    if (ok)
        m_dirResult = Kivo::ParsePwdReply(reply->Text());
    co_return End(gen, TRequest::Pwd, ok);
}

QCoro::Task<bool> TFtpClient::TypeSet(bool binary)
{
    m_binary = binary;
    return Simple(TRequest::TypeSet, binary ? QStringLiteral("TYPE I") : QStringLiteral("TYPE A"));
}

QCoro::Task<bool> TFtpClient::Mkd(const QString& name)
{
    return Simple(TRequest::Mkd, QStringLiteral("MKD ") + name);
}

QCoro::Task<bool> TFtpClient::Rmd(const QString& name)
{
    return Simple(TRequest::Rmd, QStringLiteral("RMD ") + name);
}

QCoro::Task<bool> TFtpClient::Dele(const QString& name)
{
    return Simple(TRequest::Dele, QStringLiteral("DELE ") + name);
}

QCoro::Task<bool> TFtpClient::Quote(const QString& line)
{
    return Simple(TRequest::Quote, line);
}

QCoro::Task<bool> TFtpClient::Rename(QString oldName, QString newName)
{
    const quint64 gen = Begin(TRequest::Rename);
    if (!gen)
        co_return false;
    // Checked before RNFR goes out; otherwise the server would be left waiting for a second half
    // that is never sent.
    if (!IsSafeArgument(newName)) {
        Fail(QStringLiteral("Command refused: it contains a line break or NUL"));
        co_return End(gen, TRequest::Rename, false);
    }
    auto reply = co_await Command(gen, QStringLiteral("RNFR ") + oldName);
    // Only 350 asks for the new name. Any other answer to RNFR, even a completion, is dropped here
    // so that it cannot pass for a finished rename.
    if (reply && reply->Code == 350)
        reply = co_await Command(gen, QStringLiteral("RNTO ") + newName);
    else
        reply.reset();
    co_return End(gen, TRequest::Rename, reply && reply->IsCompletion());
}

// --- transfers ------------------------------------------------------------

QCoro::Task<bool> TFtpClient::Dir(QByteArray* listing, bool machine)
{
    // Cleared before Begin, so a refused request leaves an empty listing too. The array belongs to
    // the caller and has to live until the coroutine ends.
    listing->clear();
    const quint64 gen = Begin(TRequest::Dir);
    if (!gen)
        co_return false;
    QBuffer buffer(listing);
    buffer.open(QIODevice::WriteOnly);
    const bool ok = co_await Transfer(gen, machine ? QStringLiteral("MLSD") : QStringLiteral("LIST"),
                                      TDirection::Download, &buffer, false, MaxListingBytes);
    // A listing that broke off is dropped, because its beginning alone would look like a complete
    // directory.
    if (!ok && Current(gen))
        listing->clear();
    co_return End(gen, TRequest::Dir, ok);
}

QCoro::Task<bool> TFtpClient::Get(QString hostFile, QString localFile)
{
    const quint64 gen = Begin(TRequest::Get);
    if (!gen)
        co_return false;
    if (!IsSafeArgument(hostFile)) {
        Fail(QStringLiteral("Command refused: it contains a line break or NUL"));
        co_return End(gen, TRequest::Get, false);
    }
    if (QFileInfo(localFile).isSymLink()) {
        Fail(QStringLiteral("Not written through a symbolic link: ") + localFile);
        co_return End(gen, TRequest::Get, false);
    }
    // Written beside the target under a hidden name, which goes away with
    // `file` unless the finished download replaces the target.
    const QFileInfo target(localFile);
    // Using the target's own directory keeps both names on one file system, which rename()
    // requires.
    QTemporaryFile file(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                        + QStringLiteral(".XXXXXX.part"));
    if (!file.open()) {
        Fail(QStringLiteral("Cannot write %1: %2").arg(localFile, file.errorString()));
        co_return End(gen, TRequest::Get, false);
    }
    bool ok = co_await Transfer(gen, QStringLiteral("RETR ") + hostFile, TDirection::Download, &file, true, -1);
    // After an abort nothing is moved into place; leaving the function destroys `file` and removes
    // what was written so far.
    if (!Current(gen))
        co_return false;
    if (ok)
        ok = ReplaceWithDownload(file, localFile);
    co_return End(gen, TRequest::Get, ok);
}

QCoro::Task<bool> TFtpClient::Put(QString localFile, QString hostFile)
{
    const quint64 gen = Begin(TRequest::Put);
    if (!gen)
        co_return false;
    // Opened before the server is asked for anything, so an unreadable local file costs no data
    // connection and leaves the remote file as it was.
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly)) {
        Fail(QStringLiteral("Cannot read %1: %2").arg(localFile, file.errorString()));
        co_return End(gen, TRequest::Put, false);
    }
    const bool ok = co_await Transfer(gen, QStringLiteral("STOR ") + hostFile, TDirection::Upload, &file, true, -1);
    co_return End(gen, TRequest::Put, ok);
}

// The steps depend on each other: flush, set the permissions, close, then rename. A failure at one
// of the checks leaves the old file in place and auto-removal switched on, so the temporary file
// still disappears.
bool TFtpClient::ReplaceWithDownload(QTemporaryFile& file, const QString& localFile)
{
    // The permissions of the file replaced, or those of a new file.
    const QFileInfo old(localFile);
    QFileDevice::Permissions permissions;
    if (old.exists()) {
        permissions = old.permissions();
    } else {
        // The mask can only be read by setting it, so it is put back at once; it applies to the
        // whole process. A mask of 022 gives 0666 & ~022 = 0644: the owner may read and write, the
        // others read.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        const mode_t mode = 0666 & ~mask;
        const std::pair<mode_t, QFileDevice::Permission> bits[] = {
            {S_IRUSR, QFileDevice::ReadOwner}, {S_IWUSR, QFileDevice::WriteOwner},
            {S_IRGRP, QFileDevice::ReadGroup}, {S_IWGRP, QFileDevice::WriteGroup},
            {S_IROTH, QFileDevice::ReadOther}, {S_IWOTH, QFileDevice::WriteOther}};
        for (const auto& [bit, permission] : bits)
            if (mode & bit)
                permissions |= permission;
    }
    // Writes what is still buffered, so that a full disk shows up while the old file still exists.
    if (!file.flush()) {
        return Fail(QStringLiteral("Cannot write %1: %2").arg(localFile, file.errorString()));
    }
    // A temporary file is created for its owner alone; without this step the download would keep
    // those narrow rights.
    file.setPermissions(permissions);
    file.close();
    // Asked a second time because the path may have changed during the transfer, which can take
    // long.
    if (QFileInfo(localFile).isSymLink())
        return Fail(QStringLiteral("Not written through a symbolic link: ") + localFile);
    // rename() replaces the target in one step; until then the old file stays whole.
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(localFile).constData()) != 0)
        return Fail(QStringLiteral("Cannot replace %1: %2").arg(localFile, QString::fromLocal8Bit(std::strerror(errno))));
    // After the rename the hidden name no longer exists, so there is nothing left to remove.
    file.setAutoRemove(false);
    return true;
}

void TFtpClient::StartDataTls(QSslSocket* socket)
{
    // The control connection's configuration carries its session, which the
    // data connection resumes.
    socket->setSslConfiguration(m_control->sslConfiguration());
    socket->setPeerVerifyName(m_hostName);
    // The fact is remembered because TransferOnce asks, after the socket has closed, whether the
    // handshake was ever completed.
    connect(socket, &QSslSocket::encrypted, this, [this] {
        m_dataEncrypted = true;
        Activity();
    });
    // If the errors are not ignored, the socket gives up the handshake. The transfer loop then
    // sees a closed connection with m_dataEncrypted still false and reports the failure.
    connect(socket, &QSslSocket::sslErrors, this, [this, socket](const QList<QSslError>& errors) {
        // The certificate of the control connection was checked (and perhaps
        // accepted by the user); the data connection must show the same one.
        if (!socket->peerCertificate().isNull() && socket->peerCertificate() == m_control->peerCertificate())
            socket->ignoreSslErrors(errors);
        else
            Q_EMIT Display(QStringLiteral("! Datenverbindung mit fremdem Zertifikat abgelehnt"));
    });
    socket->startClientEncryption();
}

// Needs a data socket: TransferOnce calls it only where m_data is set.
qint64 TFtpClient::QueuedBytes() const
{
    // A TLS socket holds plain bytes until it encrypts them, and the
    // encrypted ones until the kernel takes them; counting only the plain
    // ones would read and encrypt the whole file ahead into memory.
    qint64 queued = m_data->bytesToWrite();
    if (const auto* ssl = qobject_cast<const QSslSocket*>(m_data.data()))
        queued += ssl->encryptedBytesToWrite();
    return queued;
}

// Called after connecting, after accepting and on each pass of the transfer loop; the state and
// mode tests let only one of these calls start the handshake. Once m_dataTlsAfterCommand is set,
// calls have no effect until the server has answered the transfer command.
void TFtpClient::BeginDataTls(bool commandAnswered)
{
    if (!m_dataProtected || (m_dataTlsAfterCommand && !commandAnswered))
        return;
    auto* ssl = qobject_cast<QSslSocket*>(m_data.data());
    if (ssl && ssl->state() == QAbstractSocket::ConnectedState && ssl->mode() == QSslSocket::UnencryptedMode)
        StartDataTls(ssl);
}

// An upload waits for this. Bytes written to a TLS socket before its handshake has begun would
// leave unencrypted, so with protection being connected is not enough.
bool TFtpClient::DataReady() const
{
    if (!m_data || m_data->state() != QAbstractSocket::ConnectedState)
        return false;
    if (!m_dataProtected)
        return true;
    const auto* ssl = qobject_cast<const QSslSocket*>(m_data.data());
    return ssl && ssl->isEncrypted();
}

void TFtpClient::AttachDataSocket(QTcpSocket* socket)
{
    m_data = socket;
    m_dataEncrypted = false;
    // An accepted socket is a child of the listener; moving it here keeps it from being deleted
    // together with the listener.
    socket->setParent(this);
    socket->setReadBufferSize(ReadBufferSize);
    connect(socket, &QTcpSocket::connected, this, &TFtpClient::Activity);
    connect(socket, &QTcpSocket::readyRead, this, [this] {
        DrainData();
        // Asked after draining, because the progress handler called from there can abort the
        // request, and the timer must then stay off.
        if (m_busy)
            m_idleTimer.start();
        // The request itself needs to look only when the download must stop.
        if (m_sink.Abort || !m_sink.Error.isEmpty())
            Wake();
    });
    connect(socket, &QTcpSocket::bytesWritten, this, &TFtpClient::Activity);
    // On a TLS socket bytesWritten reports bytes encrypted, not bytes sent:
    // the upload waits for those that really left.
    if (auto* ssl = qobject_cast<QSslSocket*>(socket))
        connect(ssl, &QSslSocket::encryptedBytesWritten, this, &TFtpClient::Activity);
    connect(socket, &QTcpSocket::disconnected, this, &TFtpClient::Activity);
    connect(socket, &QTcpSocket::errorOccurred, this, &TFtpClient::Activity);
}

bool TFtpClient::AcceptDataConnection()
{
    if (!m_listener)
        return false;
    // The first connection from the server becomes the data connection, and further ones are
    // refused. The comparison treats an IPv4 address and its IPv6-mapped form as equal, since the
    // two sockets may report different forms.
    while (m_listener->hasPendingConnections()) {
        QTcpSocket* socket = m_listener->nextPendingConnection();
        // Only the server we talk to may open the data connection.
        if (!m_data && socket->peerAddress().isEqual(m_peer, QHostAddress::ConvertV4MappedToIPv4)) {
            AttachDataSocket(socket);
            BeginDataTls(false);
            Activity();
        } else {
            Q_EMIT Display(QStringLiteral("! Data connection from %1 refused").arg(socket->peerAddress().toString()));
            socket->abort();
            socket->deleteLater();
        }
    }
    return m_data != nullptr;
}

// In passive mode the connection stands when this returns true. In active mode true only means
// that the server took the address; its connection arrives later and is picked up by
// AcceptDataConnection in the transfer loop.
QCoro::Task<bool> TFtpClient::OpenDataConnection(quint64 gen)
{
    CloseData();
    if (!m_passive) {
        // The local end of the control connection is an address the server can evidently be
        // reached from. A mapped IPv4 address is turned into a plain one, so that PORT can be used
        // instead of EPRT.
        QHostAddress local = m_control->localAddress();
        bool isV4 = false;
        const quint32 v4 = local.toIPv4Address(&isV4);
        if (isV4)
            local = QHostAddress(v4);
        m_listener = new TDataListener(this);
        // Port 0 lets the system choose a free one. Listening starts before the command goes out,
        // because the server may connect as soon as it has read it.
        if (!m_listener->listen(local, 0)) {
            Fail(QStringLiteral("Cannot listen for the data connection: ") + m_listener->errorString());
            co_return false;
        }
        connect(m_listener, &QTcpServer::newConnection, this, &TFtpClient::Activity);
        const quint16 port = m_listener->serverPort();
        QString command;
        if (isV4) {
            // PORT carries the port as two bytes: 50000 becomes 195,80, since 195 * 256 + 80 =
            // 50000.
            command = QStringLiteral("PORT %1,%2,%3,%4,%5,%6")
                          .arg((v4 >> 24) & 0xff).arg((v4 >> 16) & 0xff).arg((v4 >> 8) & 0xff).arg(v4 & 0xff)
                          .arg(port >> 8).arg(port & 0xff);
        } else {
            command = QStringLiteral("EPRT |2|%1|%2|").arg(local.toString()).arg(port);
        }
        const auto reply = co_await Command(gen, command);
        co_return reply && reply->IsCompletion();
    }

    quint16 port = 0;
    // EPSV is tried first and answers with a port only. A 5xx refusal is remembered for the
    // session and saves the question next time; a temporary 4xx refusal is not.
    if (!m_epsvRefused) {
        const auto reply = co_await Command(gen, QStringLiteral("EPSV"));
        if (!Current(gen) || (!reply && !Connected()))
            co_return false;
        if (reply && reply->Code == 229)
            port = Kivo::ParseEpsvReply(reply->Text());
        else if (reply && reply->Code >= 500)
            m_epsvRefused = true;
    }
    // Port 0 stands for no usable answer so far, whether EPSV was skipped, refused or not
    // understood. PASV is the last resort, and without a port from it the transfer fails.
    if (port == 0) {
        const auto reply = co_await Command(gen, QStringLiteral("PASV"));
        if (!reply)
            co_return false;
        if (reply->Code == 227)
            port = Kivo::ParsePasvReply(reply->Text());
        if (port == 0)
            co_return Fail(QStringLiteral("The server offers no passive data connection"));
    }
    // Always the address of the control connection, never one named in a reply.
    auto* socket = new QSslSocket(this);
    AttachDataSocket(socket);
    socket->connectToHost(m_peer, port);
    while (socket->state() != QAbstractSocket::ConnectedState) {
        if (socket->state() == QAbstractSocket::UnconnectedState)
            co_return Fail(QStringLiteral("Data connection failed: ") + socket->errorString());
        const bool alive = co_await Next(gen);
        if (!alive)
            co_return false;
    }
    // The handshake runs while the command goes out, as other clients do it.
    BeginDataTls(false);
    co_return true;
}

QCoro::Task<bool> TFtpClient::Transfer(quint64 gen, QString command, TDirection direction,
                                       QIODevice* device, bool reportProgress, qint64 limit)
{
    if (!IsSafeArgument(command))
        co_return Fail(QStringLiteral("Command refused: it contains a line break or NUL"));
    // Taken before the first try, because the retry changes the flag. A transfer that already ran
    // with the late handshake is therefore not repeated.
    const bool tlsBeforeCommand = m_dataProtected && !m_dataTlsAfterCommand;
    const bool ok = co_await TransferOnce(gen, command, direction, device, reportProgress, limit);
    if (ok || !tlsBeforeCommand || !m_dataHandshakeFailed || !Current(gen) || !Connected())
        co_return ok;
    // Some servers begin the data connection's handshake only after the
    // transfer command and drop a connection whose client began it first.
    // Nothing has moved yet: once more, and for the rest of the session,
    // with the handshake after the server's answer to the command.
    m_dataTlsAfterCommand = true;
    Q_EMIT Display(QStringLiteral("! TLS der Datenverbindung erst nach dem Befehl: neuer Versuch"));
    // The device is reused, so the second try has to begin at its start; a device that cannot seek
    // ends the transfer.
    if (!device->seek(0))
        co_return Fail(QStringLiteral("Cannot read the local file again: ") + device->errorString());
    // The first try left its error text, which would otherwise be reported even if the second one
    // failed for another reason.
    m_errorText.clear();
    co_return co_await TransferOnce(gen, command, direction, device, reportProgress, limit);
}

QCoro::Task<bool> TFtpClient::TransferOnce(quint64 gen, QString command, TDirection direction,
                                           QIODevice* device, bool reportProgress, qint64 limit)
{
    m_dataHandshakeFailed = false;
    const bool opened = co_await OpenDataConnection(gen);
    if (!opened) {
        // After an abort the data connection may belong to a newer request and is left alone.
        if (Current(gen))
            CloseData();
        co_return false;
    }
    if (!Send(command)) {
        CloseData();
        co_return false;
    }

    // Downloads are written as the data arrives (DrainData), uploads from here.
    m_sink = TSink{};
    // Without a device DrainData leaves the bytes in the socket, so data that arrived before this
    // point is not lost: the first pass of the loop fetches it.
    if (direction == TDirection::Download) {
        m_sink.Device = device;
        m_sink.Limit = limit;
        m_sink.Progress = reportProgress;
    }
    const auto clearSink = qScopeGuard([this, gen] {
        if (Current(gen))  // after an abort the sink may already be another request's
            m_sink = TSink{};
    });
    std::optional<TFtpReply> final;
    bool dataDone = false;
    bool sourceDone = false;
    bool closing = false;
    bool started = false;
    qint64 count = 0;
    QByteArray chunk;
    // The final reply and the end of the data come over two connections in either order, and a
    // wake does not tell which of them moved. Each pass therefore looks at replies, connection and
    // data anew, and only then waits.
    for (;;) {
        // Replies on the control connection.
        while (!final && m_parser.HasReply()) {
            m_lastReply = m_parser.TakeReply();
            DisplayReply(m_lastReply);
            if (m_lastReply.IsPreliminary())
                started = true;
            else
                final = m_lastReply;
        }
        // An answer such as 550 without a 150 before it means that no data will come. A completion
        // without a preliminary reply is no refusal; the loop goes on until the data has ended.
        if (final && !started && !final->IsCompletion()) {
            CloseData();  // refused before the transfer began
            co_return false;
        }
        AcceptDataConnection();
        // This is the call that starts a late handshake, once the preliminary reply has been read.
        BeginDataTls(started);
        if (m_data && !dataDone) {
            bool abort = false;
            QString localError;
            if (direction == TDirection::Download) {
                DrainData();
                if (!Current(gen))
                    co_return false;  // aborted from the progress handler
                abort = m_sink.Abort;
                localError = m_sink.Error;
                // The end of the file is a closed connection with nothing left to read. Both tests
                // are needed, since the socket can be closed while received bytes still wait in
                // its buffer.
                if (localError.isEmpty() && !abort && m_data->state() == QAbstractSocket::UnconnectedState
                    && m_data->bytesAvailable() == 0) {
                    dataDone = true;
                    // A connection dropped during the handshake looks like an empty file. This
                    // test makes it an error, and the flag lets Transfer try the other order.
                    if (m_dataProtected && !m_dataEncrypted) {
                        localError = QStringLiteral("TLS-Handshake der Datenverbindung fehlgeschlagen");
                        m_dataHandshakeFailed = true;
                    }
                }
            } else if (started && DataReady() && !sourceDone) {
                // Data goes out only after the server announced the transfer.
                // One buffer for the whole upload: the socket copies what it gets.
                if (chunk.size() != ChunkSize)
                    chunk.resize(ChunkSize);
                // On an empty plain socket, four chunks of 128 KiB reach the 512 KiB limit. The
                // loop then stops, and bytesWritten or encryptedBytesWritten wakes the request
                // when there is room again.
                while (QueuedBytes() < MaxQueued) {
                    const qint64 n = device->read(chunk.data(), ChunkSize);
                    // Reading 0 bytes is the normal end only if the device agrees that it is at
                    // its end; otherwise it is reported as a read error.
                    if (n <= 0) {
                        if (n < 0 || !device->atEnd())
                            localError = QStringLiteral("Cannot read the local file: ") + device->errorString();
                        sourceDone = true;
                        break;
                    }
                    m_data->write(chunk.constData(), n);
                    // Counts bytes handed to the socket, so the reported progress runs ahead of
                    // the network by what is still queued.
                    count += n;
                    if (reportProgress && OnProgress) {
                        OnProgress(count, abort);
                        if (!Current(gen))
                            co_return false;  // aborted from the progress handler
                    }
                    if (abort)
                        break;
                }
            }
            if (direction == TDirection::Upload && sourceDone && !closing && localError.isEmpty()
                && QueuedBytes() == 0) {
                // Closed once every byte has left. A socket closed with
                // unread bytes resets the connection, and the server loses
                // what it has not read yet: the records a TLS server sends
                // after the handshake (session tickets) are read first.
                if (auto* ssl = qobject_cast<QSslSocket*>(m_data.data()); ssl && ssl->isEncrypted())
                    ssl->waitForReadyRead(0);
                if (m_data)
                    m_data->disconnectFromHost();
                // Closing may take several more passes; the flag keeps them from starting it
                // again.
                closing = true;
            }
            if (direction == TDirection::Upload && m_data->state() == QAbstractSocket::UnconnectedState) {
                dataDone = true;
                // A connection closed before the file was sent is a failed
                // upload, whatever the server answers (some say 226).
                if (m_dataProtected && !m_dataEncrypted && localError.isEmpty()) {
                    localError = QStringLiteral("TLS-Handshake der Datenverbindung fehlgeschlagen");
                    m_dataHandshakeFailed = true;
                } else if (!sourceDone && localError.isEmpty()) {
                    localError = QStringLiteral("The server closed the data connection");
                }
            }
            // The text is set before AbortTransfer, which preserves it. That call also clears the
            // control connection of leftover replies, so the session can be used again, for the
            // second try in Transfer too.
            if (abort || !localError.isEmpty()) {
                if (!localError.isEmpty())
                    Fail(localError);
                else
                    Fail(QStringLiteral("Transfer aborted"));
                co_await AbortTransfer(gen);
                co_return false;
            }
        }
        // A 226 can overtake the last bytes, so a final reply alone is not enough while data is
        // still open. The exception is a negative reply when no data connection was made, as in
        // active mode when the server could not connect.
        if (final && (dataDone || (!m_data && final->IsNegative())))
            break;
        // Once the final reply is there, losing the control connection no longer matters, and the
        // remaining data may still be read.
        if (!final && m_control->state() != QAbstractSocket::ConnectedState && !m_parser.HasReply()) {
            Fail(QStringLiteral("Connection closed during the transfer"));
            CloseAll();
            co_return false;
        }
        const bool alive = co_await Next(gen);
        if (!alive)
            co_return false;
    }
    CloseData();
    co_return final->IsCompletion();
}

QCoro::Task<bool> TFtpClient::AbortTransfer(quint64 gen)
{
    CloseData();
    if (!Connected())
        co_return false;
    // ABOR, then NOOP: every reply up to the one answering NOOP belongs to the
    // aborted transfer, so none of them can answer a later command.
    if (!Send(QStringLiteral("ABOR")))
        co_return false;
    m_control->write("NOOP\r\n");
    Q_EMIT Display(QStringLiteral("> NOOP"));
    // Kept so that the request still reports why the transfer ended. If the connection breaks
    // while waiting, that newer error stays instead.
    const QString error = m_errorText;
    for (;;) {
        const auto reply = co_await ReadReply(gen);
        if (!reply)
            co_return false;
        // After 426 and 226 for the aborted transfer, the 200 for NOOP ends the loop; the earlier
        // two are only displayed.
        if (reply->Code == 200)
            break;
    }
    m_errorText = error;
    co_return true;
}

void TFtpClient::DrainData()
{
    // Called from the socket's signal and from the transfer loop. After an error or a stop it does
    // nothing more, so the first error text stays and no byte is written behind a gap.
    if (!m_data || !m_sink.Device || m_sink.Abort || !m_sink.Error.isEmpty())
        return;
    if (m_sink.Buffer.size() < ChunkSize)
        m_sink.Buffer.resize(ChunkSize);
    for (;;) {
        const qint64 n = m_data->read(m_sink.Buffer.data(), ChunkSize);
        if (n <= 0)
            return;
        if (m_sink.Device->write(m_sink.Buffer.constData(), n) != n) {
            m_sink.Error = QStringLiteral("Cannot write the local file: ") + m_sink.Device->errorString();
            return;
        }
        m_sink.Count += n;
        // Zero and negative limits switch the check off. It comes after the write, so the device
        // can hold up to one chunk more than the limit when the transfer fails.
        if (m_sink.Limit > 0 && m_sink.Count > m_sink.Limit) {
            m_sink.Error = QStringLiteral("The listing is too large");
            return;
        }
        if (m_sink.Progress && OnProgress) {
            // The handler receives the stop flag by reference and can also call Abort(), which
            // removes socket and device while this loop is still running.
            OnProgress(m_sink.Count, m_sink.Abort);
            // The handler may have aborted the whole session (Abort()).
            if (m_sink.Abort || !m_data || !m_sink.Device)
                return;
        }
    }
}

void TFtpClient::CloseData()
{
    if (m_data) {
        // Signals are cut before abort(), which would otherwise report the disconnection to a
        // request that closed the socket itself. Deletion is deferred because this can run inside
        // a signal of the same socket. Calling it again without a connection does nothing.
        m_data->disconnect(this);
        m_data->abort();
        m_data->deleteLater();
        m_data = nullptr;
    }
    if (m_listener) {
        m_listener->disconnect(this);
        m_listener->close();
        m_listener->deleteLater();
        m_listener = nullptr;
    }
}

void TFtpClient::CloseAll()
{
    CloseData();
    if (m_control->state() != QAbstractSocket::UnconnectedState)
        m_control->abort();
    // Comes after abort(), whose disconnected signal may still feed the last bytes to the parser;
    // the next session must not find them. MarkClosed has no effect if that signal has already
    // reported the end.
    m_parser.Reset();
    MarkClosed(0);
}

void TFtpClient::MarkClosed(int error)
{
    // Several paths lead here for the same loss, so only the first call reports it. The flag falls
    // before the signals, and a handler that asks Connected() gets false.
    if (!m_sessionOpen)
        return;
    m_sessionOpen = false;
    Q_EMIT Display(QStringLiteral("! Session closed"));
    Q_EMIT SessionClosed(error);
}
