// Download and upload of 1 GiB over explicit FTP over TLS (control and data
// encrypted) against the pyftpdlib test server with a self-signed
// certificate made by openssl, our FTP client next to "curl --ssl-reqd" as
// the reference, alternating in one run. Both clients talk to the same
// server process on 127.0.0.1, which serves a private temporary folder.

#include "ftpclient/protocol/FtpClient.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// 1 GiB; KIVO_BENCH_FILE_MIB sets another size (the same for both clients).
const qint64 FileSize = [] {
    bool ok = false;
    const int mib = qEnvironmentVariableIntValue("KIVO_BENCH_FILE_MIB", &ok);
    return (ok && mib > 0 ? mib : 1024) * 1024LL * 1024;
}();

struct TSetup {
    QTemporaryDir Dir;
    QString Root = Dir.path() + QStringLiteral("/root");
    QString Local = Dir.path() + QStringLiteral("/local");
    QProcess Server;
    quint16 Port = 0;
    std::unique_ptr<TFtpClient> Client;

    bool Start()
    {
        QDir().mkpath(Root);
        QDir().mkpath(Local);
        // 1 GiB from a repeated random mebibyte, once on the server and once locally.
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        QRandomGenerator gen(1);
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(gen.bounded(256));
        for (const QString& path : {QString(Root + QStringLiteral("/big.bin")), QString(Local + QStringLiteral("/up.bin"))}) {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                return false;
            for (qint64 done = 0; done < FileSize; done += block.size())
                f.write(block);
        }
        const QString certificate = Dir.path() + QStringLiteral("/cert.pem");
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                       QStringLiteral("-keyout"), certificate, QStringLiteral("-out"), certificate});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return false;
        Server.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(KIVO_FTP_TEST_SERVER_SCRIPT), QStringLiteral("--root"), Root,
                      QStringLiteral("--tls"), certificate});
        if (!Server.waitForStarted(10000)) {
            std::fprintf(stderr, "%s\n", qPrintable(Server.errorString()));
            return false;
        }
        while (!Server.canReadLine())
            if (!Server.waitForReadyRead(15000)) {
                std::fprintf(stderr, "%s\n", Server.readAllStandardError().constData());
                return false;
            }
        Port = static_cast<quint16>(Server.readLine().trimmed().toUInt());
        Client = std::make_unique<TFtpClient>();
        Client->SetHostName(QStringLiteral("127.0.0.1"));
        Client->SetPort(Port);
        Client->SetUserName(QStringLiteral("user"));
        Client->SetPassWord(QStringLiteral("secret"));
        Client->SetSecurity(TFtpSecurity::Required);
        // The certificate made above, and no other.
        const QList<QSslCertificate> own = QSslCertificate::fromPath(certificate);
        Client->IsTrusted = [own](const TFtpCertificateProblem& problem) {
            return !own.isEmpty() && problem.Certificate == own.first();
        };
        return Port != 0 && QCoro::waitFor(Client->Connect()) && QCoro::waitFor(Client->TypeSet(true));
    }

    QString Url(const QString& name) const
    {
        return QStringLiteral("ftp://user:secret@127.0.0.1:%1/%2").arg(Port).arg(name);
    }

    ~TSetup()
    {
        Client.reset();
        Server.kill();
        Server.waitForFinished(5000);
    }
};

TSetup* g_setup = nullptr;

bool RunCurl(const QStringList& args)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("--ssl-reqd"),
                                                   QStringLiteral("-k")} + args);
    return curl.waitForFinished(-1) && curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
}

// Each iteration moves the file once with our client and once with curl,
// one right after the other, so that both see the same load of the machine.
// The time of the benchmark is ours; the counters give both speeds in MiB/s
// and our speed as a share of curl's.
void Compare(benchmark::State& state, const std::function<bool()>& ours, const std::function<bool()>& curl)
{
    qint64 oursNs = 0;
    qint64 curlNs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const bool okOurs = ours();
        const qint64 a = timer.nsecsElapsed();
        timer.restart();
        const bool okCurl = curl();
        const qint64 b = timer.nsecsElapsed();
        if (!okOurs || !okCurl) {
            state.SkipWithError(okOurs ? "curl failed" : "our client failed");
            return;
        }
        oursNs += a;
        curlNs += b;
        state.SetIterationTime(static_cast<double>(a) / 1e9);
    }
    const double mib = static_cast<double>(FileSize) / (1024.0 * 1024.0) * static_cast<double>(state.iterations());
    state.counters["kivo_MiBps"] = mib / (static_cast<double>(oursNs) / 1e9);
    state.counters["curl_MiBps"] = mib / (static_cast<double>(curlNs) / 1e9);
    state.counters["kivo_vs_curl"] = static_cast<double>(curlNs) / static_cast<double>(oursNs);
}

void BM_TlsDownload1GiB(benchmark::State& state)
{
    Compare(
        state,
        [] { return QCoro::waitFor(g_setup->Client->Get(QStringLiteral("big.bin"), g_setup->Local + QStringLiteral("/down.bin"))); },
        [] {
            return RunCurl({QStringLiteral("-o"), g_setup->Local + QStringLiteral("/down-curl.bin"),
                            g_setup->Url(QStringLiteral("big.bin"))});
        });
}

void BM_TlsUpload1GiB(benchmark::State& state)
{
    Compare(
        state,
        [] { return QCoro::waitFor(g_setup->Client->Put(g_setup->Local + QStringLiteral("/up.bin"), QStringLiteral("up.bin"))); },
        [] {
            return RunCurl({QStringLiteral("-T"), g_setup->Local + QStringLiteral("/up.bin"),
                            g_setup->Url(QStringLiteral("up-curl.bin"))});
        });
}

BENCHMARK(BM_TlsDownload1GiB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TlsUpload1GiB)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TSetup setup;
    if (!setup.Start()) {
        std::fprintf(stderr, "the FTP server could not be started\n");
        return 1;
    }
    g_setup = &setup;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
