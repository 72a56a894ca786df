// From a page to a listing: the real browser loads a page (HTTP fixture) whose
// script follows an ftp: address with a login; the time runs from the moment
// the fixture serves the page to the first LIST of the started client in the
// pyftpdlib command log (the client's 250 ms start timer included). Ten runs,
// each with a fresh browser in a private home; prints every run and the
// median.
//   bench_ftpaddress [runs]

#include "common/SettingFiles.h"
#include "support/HttpServer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

int CountLines(const QString& fileName, const QByteArray& prefix)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    int count = 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        count += line.startsWith(prefix) ? 1 : 0;
    return count;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    QTemporaryDir work;
    const QString root = work.filePath(QStringLiteral("root"));
    QDir().mkpath(root + QStringLiteral("/pub/a"));
    const QString log = work.filePath(QStringLiteral("commands.log"));
    QProcess ftp;
    ftp.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral(KIVO_FTP_TEST_SERVER_SCRIPT), QStringLiteral("--root"), root, QStringLiteral("--log"), log});
    if (!ftp.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the FTP server did not start\n");
        return 1;
    }
    const int port = ftp.readLine().trimmed().toInt();

    KivoTest::THttpServer http;
    http.AddPage("/ftp", QStringLiteral("FTP"),
                 QStringLiteral("<script>location.href = 'ftp://user:secret@127.0.0.1:%1/pub/a/';</script>").arg(port));
    QElapsedTimer clock;
    clock.start();
    qint64 served = -1;
    QObject::connect(&http, &KivoTest::THttpServer::RequestReceived, [&](const QByteArray& path) {
        if (path == "/ftp")
            served = clock.elapsed();
    });

    QList<qint64> times;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir home;
        for (const char* name : {"config", "data", "cache", "runtime"})
            QDir(home.path()).mkdir(QLatin1String(name));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        {
            const QString folder = home.filePath(QStringLiteral("config/Larkwood/KivoBrowser"));
            QDir().mkpath(folder);
            TSettingFile file(folder + QStringLiteral("/KivoBrowser.ini"));
            file.PutString(QStringLiteral("Options"), QStringLiteral("RestoreOpenSites"), QStringLiteral("3"));
            file.PutString(QStringLiteral("FTP"), QStringLiteral("UseInternalFTP"), QStringLiteral("1"));
            file.WriteFile();
        }
        const int listsBefore = CountLines(log, "LIST");
        served = -1;
        QProcess browser;
        browser.setProcessEnvironment(environment);
        browser.setProgram(QStringLiteral(KIVO_BROWSER_BINARY));
        browser.setArguments({QStringLiteral("/NOSPLASH"), http.Url(QStringLiteral("/ftp")).toString()});
        browser.start();
        const bool listed = WaitUntil([&] { return served >= 0 && CountLines(log, "LIST") > listsBefore; }, 60000);
        const qint64 listedAt = clock.elapsed();
        ::kill(static_cast<pid_t>(browser.processId()), SIGTERM);
        browser.waitForFinished(20000);
        // The client quits with the browser.
        WaitUntil([&] { return CountLines(log, "QUIT") >= run + 1; }, 5000);
        if (!listed) {
            std::fprintf(stderr, "run %d: no listing\n", run + 1);
            return 1;
        }
        times << listedAt - served;
        std::printf("run %d: %lld ms\n", run + 1, static_cast<long long>(times.last()));
    }
    std::sort(times.begin(), times.end());
    const qint64 median = times.size() % 2 ? times.at(times.size() / 2)
                                           : (times.at(times.size() / 2 - 1) + times.at(times.size() / 2)) / 2;
    std::printf("page served to first LIST, median of %d: %lld ms\n", runs, static_cast<long long>(median));
    ftp.kill();
    ftp.waitForFinished();
    return 0;
}
