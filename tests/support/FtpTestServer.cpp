/*
 * Drives a Python FTP server script as a child process. The options become its command line in
 * Start(), which then blocks until the child has printed its port on standard output. After that,
 * parent and child share only files in the temporary folder: the served tree, the injected listing
 * lines and the command log. The tests therefore change listings and read commands through the
 * file system, without talking to the process.
 */
#include "support/FtpTestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace KivoTest {

TFtpTestServer::TFtpTestServer()
    : TFtpTestServer(TOptions{})
{
}

TFtpTestServer::TFtpTestServer(TOptions options)
    : m_options(std::move(options))
{
    // QTemporaryDir makes only the outer folder. Creating the root here lets a test fill it before
    // Start().
    QDir().mkpath(Root());
}

TFtpTestServer::~TFtpTestServer()
{
    // Runs before the members are destroyed, so the child is stopped before QTemporaryDir removes
    // the folder it serves.
    Kill();
}

bool TFtpTestServer::Start()
{
    QStringList args{QStringLiteral(KIVO_FTP_TEST_SERVER_SCRIPT), QStringLiteral("--root"), Root(),
                     QStringLiteral("--user"), m_options.User, QStringLiteral("--password"), m_options.Password,
                     QStringLiteral("--inject"), m_dir.path() + QStringLiteral("/inject.txt"),
                     QStringLiteral("--log"), m_dir.path() + QStringLiteral("/commands.log")};
    if (m_options.ThrottleBytesPerSecond > 0)
        args << QStringLiteral("--throttle") << QString::number(m_options.ThrottleBytesPerSecond);
    // The option is repeated for each command: EPSV and PASV give "--refuse EPSV --refuse PASV".
    for (const QString& command : m_options.Refuse)
        args << QStringLiteral("--refuse") << command;
    if (m_options.Mlsd)
        args << QStringLiteral("--mlsd");
    if (m_options.ListFollowsLinks)
        args << QStringLiteral("--list-follows-links");
    if (m_options.NoUniqueFact)
        args << QStringLiteral("--no-unique");
    if (m_options.ResolveCwd)
        args << QStringLiteral("--resolve-cwd");
    if (m_options.LogListings)
        args << QStringLiteral("--log-listings");
    // Key and certificate go into the same PEM file, whose single path is then handed to --tls.
    // -nodes leaves the key without a passphrase, so nothing prompts for one. The two TLS variants
    // are looked at only in here and have no effect without Tls.
    if (m_options.Tls) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=localhost/O=Kivo Test"),
                       QStringLiteral("-keyout"), CertificateFile(), QStringLiteral("-out"), CertificateFile()});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            ADD_FAILURE() << "openssl req failed: " << openssl.readAllStandardError().toStdString();
            return false;
        }
        args << QStringLiteral("--tls") << CertificateFile();
        if (m_options.ImplicitTls)
            args << QStringLiteral("--implicit");
        if (m_options.LateDataTls)
            args << QStringLiteral("--late-data-tls");
    }
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_process.waitForStarted(10000)) {
        ADD_FAILURE() << "the FTP test server did not start: " << m_process.errorString().toStdString();
        return false;
    }
    // waitForReadyRead() may return after part of a line, so the loop goes on until a whole one is
    // there; otherwise "54321" could be read as "54". The time limit applies to each wait, not to
    // the sum.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(15000)) {
            ADD_FAILURE() << "the FTP test server printed no port: "
                          << m_process.readAllStandardError().toStdString();
            return false;
        }
    }
    bool ok = false;
    m_port = static_cast<quint16>(m_process.readLine().trimmed().toUInt(&ok));
    // Text that is no number clears ok.
    if (!ok || m_port == 0) {
        ADD_FAILURE() << "the FTP test server printed no valid port";
        return false;
    }
    return true;
}

void TFtpTestServer::Kill()
{
    // Makes the call harmless before Start() and when repeated. Waiting after the kill lets the
    // process be gone on return, within the time limit.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QStringList TFtpTestServer::ReceivedCommands() const
{
    // The log is read afresh on each call. A log that does not exist yet gives an empty list, just
    // like a server without commands.
    QFile file(m_dir.path() + QStringLiteral("/commands.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TFtpTestServer::SetInjectedLines(const QByteArray& lines)
{
    // Truncating makes each call replace the earlier lines; an empty array takes them all away.
    QFile file(m_dir.path() + QStringLiteral("/inject.txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(lines) != lines.size())
        ADD_FAILURE() << "cannot write the injected listing lines";
}

}  // namespace KivoTest
