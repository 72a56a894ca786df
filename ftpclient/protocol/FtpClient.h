#pragma once

// The FTP client of KivoFTP: one control connection and, per transfer, one
// data connection, on QSslSocket: plain, explicit TLS ("AUTH TLS" after the
// greeting, then "PBSZ 0" and "PROT P", so that the data connections are
// encrypted too and resume the control connection's TLS session) or
// implicit TLS (encrypted from the first byte). Every request is a coroutine that ends when
// the server's final reply has arrived, the transfer has ended, or the
// inactivity time-out has struck ("426 Timeout"). One request runs at a time.
//
// Display lines: "> " a command sent (the password masked), "< " a reply
// line, "! " a message of the client itself.

#include "ftpclient/protocol/FtpNameCodec.h"
#include "ftpclient/protocol/FtpReply.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <optional>

class QIODevice;
class QSslSocket;
class QTcpServer;
class QTcpSocket;
class QTemporaryFile;

// How a session is secured.
enum class TFtpSecurity {
    Plain,        // never TLS
    WhenOffered,  // AUTH TLS; plain FTP when the server refuses it
    Required,     // AUTH TLS; a refusal ends the connection before USER
    Implicit,     // TLS from the first byte (usually port 990)
};

// A server certificate that did not pass the checks of the system's store.
struct TFtpCertificateProblem {
    QString Host;
    quint16 Port = 0;
    QSslCertificate Certificate;
    QList<QSslError> Errors;
    QByteArray Fingerprint;  // SHA-256 of the certificate (DER)
};

class TFtpClient : public QObject {
    Q_OBJECT
public:
    enum class TRequest { None, Connect, Quit, Cwd, Pwd, TypeSet, Dir, Get, Put, Mkd, Rmd, Dele, Rename, Quote };

    static constexpr int DefaultTimeoutMs = 15000;
    // A listing larger than this is refused.
    static constexpr qint64 MaxListingBytes = 512LL * 1024 * 1024;

    explicit TFtpClient(QObject* parent = nullptr);
    ~TFtpClient() override;

    // Connection data used by Connect.
    void SetHostName(const QString& host) { m_hostName = host; }
    QString HostName() const { return m_hostName; }
    void SetPort(quint16 port) { m_port = port; }
    quint16 Port() const { return m_port; }
    void SetUserName(const QString& user) { m_userName = user; }
    QString UserName() const { return m_userName; }
    void SetPassWord(const QString& password) { m_passWord = password; }
    QString PassWord() const { return m_passWord; }
    // Passive: EPSV, else PASV. Active: PORT (IPv4) or EPRT (IPv6).
    void SetPassive(bool passive) { m_passive = passive; }
    bool Passive() const { return m_passive; }
    void SetSecurity(TFtpSecurity security) { m_security = security; }
    TFtpSecurity Security() const { return m_security; }
    // The encoding of names for the next session (a server offering UTF8
    // gets "OPTS UTF8 ON" when it is UTF-8).
    void SetNameEncoding(TFtpNameEncoding encoding) { m_nameEncoding = encoding; }
    TFtpNameEncoding NameEncoding() const { return m_nameEncoding; }
    // The codec of the running session, for listings.
    const TFtpNameCodec& Codec() const { return m_codec; }
    void SetTag(int tag) { m_tag = tag; }
    int Tag() const { return m_tag; }
    // Inactivity time-out of every request in milliseconds.
    void SetTimeout(int ms);
    int Timeout() const { return m_timeoutMs; }

    // Opens the control connection and logs in. A refused login closes the
    // connection again.
    QCoro::Task<bool> Connect();
    // QUIT, then the control connection is closed. True when the server confirmed.
    QCoro::Task<bool> Quit();
    // Closes data and control connections at once; a waiting request ends with false.
    void Abort();
    QCoro::Task<bool> Cwd(const QString& dir);
    // PWD; the path of the 257 reply is then DirResult().
    QCoro::Task<bool> Pwd();
    QCoro::Task<bool> TypeSet(bool binary);
    // LIST (or MLSD when machine is set) of the current directory into memory.
    QCoro::Task<bool> Dir(QByteArray* listing, bool machine = false);
    // RETR into localFile. The file is written beside the target and replaces
    // it only after the transfer succeeded; a symbolic link is never written through.
    QCoro::Task<bool> Get(QString hostFile, QString localFile);
    // STOR of localFile.
    QCoro::Task<bool> Put(QString localFile, QString hostFile);
    QCoro::Task<bool> Mkd(const QString& name);
    QCoro::Task<bool> Rmd(const QString& name);
    QCoro::Task<bool> Dele(const QString& name);
    QCoro::Task<bool> Rename(QString oldName, QString newName);
    // Sends exactly one line as it stands.
    QCoro::Task<bool> Quote(const QString& line);

    bool Connected() const;
    bool IsBusy() const { return m_busy; }
    // The transfer type last set with TypeSet (a new session is ASCII).
    bool Binary() const { return m_binary; }
    QString DirResult() const { return m_dirResult; }
    // The reply or client message of the last request that failed.
    QString ErrorText() const { return m_errorText; }
    const TFtpReply& LastReply() const { return m_lastReply; }
    // The control connection is encrypted / the data connections are.
    bool IsSecure() const;
    bool DataProtected() const { return m_dataProtected; }
    // "TLSv1.3, TLS_AES_256_GCM_SHA384" while secure, else empty.
    QString TlsDescription() const;
    // A feature the server named in its FEAT reply ("MLST", "UTF8"), in capitals.
    bool HasFeature(const QString& name) const { return m_features.contains(name); }

    // Asked synchronously during every handshake with a certificate that
    // fails the checks: true accepts it at once (a certificate trusted before).
    std::function<bool(const TFtpCertificateProblem&)> IsTrusted;
    // Asked when the certificate is not trusted; true accepts it, and the
    // connection is opened again with it. Until then nothing of the login is
    // sent. Without it a failing certificate ends the connection.
    std::function<QCoro::Task<bool>(TFtpCertificateProblem)> OnCertificateProblem;

    // Called after every chunk of a RETR or STOR with the bytes moved so far;
    // setting abort ends the transfer (ABOR) and the session stays usable.
    std::function<void(qint64 count, bool& abort)> OnProgress;

    // True when the text can go into a command line: no CR, LF or NUL.
    static bool IsSafeArgument(const QString& text);

Q_SIGNALS:
    void Display(const QString& line);
    void SessionConnected(int error);
    void SessionClosed(int error);
    void RequestDone(TFtpClient::TRequest request, int error);

private:
    struct TWakeAwaiter {
        TFtpClient* Client;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) noexcept { Client->m_waiter = h; }
        void await_resume() const noexcept {}
    };
    enum class TDirection { Download, Upload };
    // Where a running download goes.
    struct TSink {
        QIODevice* Device = nullptr;
        qint64 Limit = -1;
        bool Progress = false;
        qint64 Count = 0;
        bool Abort = false;
        QString Error;
        QByteArray Buffer;
    };

    quint64 Begin(TRequest request, bool needsConnection = true);
    bool End(quint64 gen, TRequest request, bool ok);
    bool Current(quint64 gen) const { return gen == m_generation; }
    QCoro::Task<bool> Next(quint64 gen);
    QCoro::Task<std::optional<TFtpReply>> ReadReply(quint64 gen);
    bool Send(const QString& line);
    QCoro::Task<std::optional<TFtpReply>> Command(quint64 gen, QString line);
    QCoro::Task<bool> Simple(TRequest request, QString line);
    // TCP, greeting and TLS as the security asks; 1 ok, 0 failed, -1 a
    // certificate problem to ask about.
    QCoro::Task<int> OpenSession(quint64 gen);
    QCoro::Task<bool> Handshake(quint64 gen);
    QCoro::Task<bool> ReadFeatures(quint64 gen);
    void ControlSslErrors(const QList<QSslError>& errors);
    void StartDataTls(QSslSocket* socket);
    // Starts the data connection's handshake when it is due: at once, or
    // with a server that waits for it, once the command was answered.
    void BeginDataTls(bool commandAnswered);
    QCoro::Task<bool> OpenDataConnection(quint64 gen);
    // One transfer; when the server dropped the data connection during a
    // handshake begun before the command, once more with the handshake after it.
    QCoro::Task<bool> Transfer(quint64 gen, QString command, TDirection direction, QIODevice* device,
                               bool reportProgress, qint64 limit);
    QCoro::Task<bool> TransferOnce(quint64 gen, QString command, TDirection direction, QIODevice* device,
                                   bool reportProgress, qint64 limit);
    QCoro::Task<bool> AbortTransfer(quint64 gen);
    bool AcceptDataConnection();
    void AttachDataSocket(QTcpSocket* socket);
    bool DataReady() const;
    // Upload bytes written to the data socket that the kernel has not taken yet.
    qint64 QueuedBytes() const;
    bool ReplaceWithDownload(QTemporaryFile& file, const QString& localFile);
    void DrainData();
    void CloseData();
    void CloseAll();
    void MarkClosed(int error);
    bool Fail(const QString& message);
    void Activity();
    void Wake();
    void ReadControl();
    void DisplayReply(const TFtpReply& reply);

    QString m_hostName;
    quint16 m_port = 21;
    QString m_userName;
    QString m_passWord;
    bool m_passive = true;
    int m_tag = 0;
    TFtpSecurity m_security = TFtpSecurity::Plain;
    TFtpNameEncoding m_nameEncoding = TFtpNameEncoding::Utf8;
    TFtpNameCodec m_codec;
    QSet<QString> m_features;
    bool m_dataProtected = false;
    bool m_dataEncrypted = false;
    // This session's server begins the data handshake only after the command.
    bool m_dataTlsAfterCommand = false;
    // The last transfer failed in the data connection's handshake.
    bool m_dataHandshakeFailed = false;
    std::optional<TFtpCertificateProblem> m_certificateProblem;
    // The certificate the user accepted for this host and port.
    QString m_acceptedFor;
    QByteArray m_acceptedFingerprint;
    int m_timeoutMs = DefaultTimeoutMs;
    bool m_binary = false;
    bool m_epsvRefused = false;

    QSslSocket* m_control = nullptr;
    QPointer<QTcpSocket> m_data;
    QPointer<QTcpServer> m_listener;
    QHostAddress m_peer;
    TFtpReplyParser m_parser;
    QTimer m_idleTimer;
    std::coroutine_handle<> m_waiter;
    quint64 m_generation = 0;
    bool m_busy = false;
    bool m_timedOut = false;
    bool m_sessionOpen = false;
    QString m_dirResult;
    QString m_errorText;
    TFtpReply m_lastReply;
    TSink m_sink;
};
