#pragma once

// A real FTP server for the tests: pyftpdlib, run by /usr/bin/python3 on
// 127.0.0.1 with a port of the system's choice, serving a temporary folder to
// one user. It can add lines to every listing, throttle transfers and refuse
// EPSV or PASV. Start() fails the test when the server cannot start.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace KivoTest {

class TFtpTestServer {
public:
    struct TOptions {
        int ThrottleBytesPerSecond = 0;  // 0: full speed
        QStringList Refuse;               // "EPSV", "PASV"
        QString User = QStringLiteral("user");
        QString Password = QStringLiteral("secret");
        // Explicit FTP over TLS, required on control and data connections,
        // with a self-signed certificate for "localhost" made by openssl.
        bool Tls = false;
        // With Tls: implicit TLS, encrypted from the first byte.
        bool ImplicitTls = false;
        // With Tls: pyftpdlib's stock data handler, which drops a data
        // connection whose handshake begins before the transfer command.
        bool LateDataTls = false;
        // Offer MLST/MLSD in FEAT.
        bool Mlsd = false;
        // Servers that mark links less: LIST shows a link as what it leads
        // to, MLSD leaves out the "unique" fact, PWD after a CWD through a
        // link reports the folder it leads to.
        bool ListFollowsLinks = false;
        bool NoUniqueFact = false;
        bool ResolveCwd = false;
        // ReceivedCommands() shows after each LIST and MLSD the folder it listed.
        bool LogListings = false;
    };

    TFtpTestServer();
    explicit TFtpTestServer(TOptions options);
    ~TFtpTestServer();
    TFtpTestServer(const TFtpTestServer&) = delete;
    TFtpTestServer& operator=(const TFtpTestServer&) = delete;

    // Starts the server and waits for its port; false (with a test failure) when it cannot start.
    bool Start();
    // Ends the server at once (SIGKILL), as a crash would.
    void Kill();

    quint16 Port() const { return m_port; }
    QString Host() const { return QStringLiteral("127.0.0.1"); }
    const QString& User() const { return m_options.User; }
    const QString& Password() const { return m_options.Password; }
    // The folder the server serves as "/".
    QString Root() const { return m_dir.path() + QStringLiteral("/root"); }
    // The commands the server received so far, in order ("PASS" without its
    // argument). With LogListings each LIST and MLSD is followed by
    // "LISTED <command> <folder>", the folder as its real path relative to
    // Root() ("." for the root).
    QStringList ReceivedCommands() const;
    // The certificate of a TLS server (PEM file), once started.
    QString CertificateFile() const { return m_dir.path() + QStringLiteral("/cert.pem"); }
    // Lines added to every listing from now on (raw bytes, one per line).
    void SetInjectedLines(const QByteArray& lines);

private:
    TOptions m_options;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

}  // namespace KivoTest
