// The real program started twice: the second start hands its address over and
// ends; the first opens it once. Many starts at once each deliver their address
// or say within the deadline that they could not; a start whose browser does
// not answer says so, and one whose browser ends meanwhile becomes the browser.
// Idle connections to the browser neither block a hand-over nor its save. A
// termination signal ends the first in order.

#include "PreparedSettings.h"

#include "browser/shell/SingleInstance.h"
#include "common/LocalChannel.h"
#include "support/EventWait.h"
#include "support/HttpServer.h"
#include "support/ProcessWait.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// A start has painted or handed over when its page reaches the fixture.
constexpr int kStartMs = 60000;
// Beyond its own deadline, a start may take this long to be loaded and to end.
constexpr int kStartSlackMs = 15000;
// The same for each of many starts at once on a busy machine: each is loaded
// only as the processor gets to it.
constexpr int kManyStartsSlackMs = 60000;

class SingleInstanceProcessTest : public ::testing::Test {
protected:
    KivoTest::THttpServer Server;

    ~SingleInstanceProcessTest() override
    {
        for (QProcess* process : {&First, &Second}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    static void Start(QProcess& process, const QStringList& arguments)
    {
        process.setProgram(QStringLiteral(KIVO_BROWSER_BINARY));
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
    }

    static bool WaitForExit(QProcess& process, int timeoutMs) { return KivoTest::WaitForExit(process, timeoutMs); }

    // The first instance with a page of the fixture, once it has asked for it.
    ::testing::AssertionResult StartFirst(const QByteArray& path)
    {
        Server.AddPage(path, QString::fromLatin1(path));
        Start(First, {QStringLiteral("/NOSPLASH"), Server.Url(QString::fromLatin1(path)).toString()});
        if (!Server.WaitForRequest(path, kStartMs))
            return ::testing::AssertionFailure() << "the first instance did not load " << path.constData();
        return ::testing::AssertionSuccess();
    }

    QString Address(const QByteArray& path)
    {
        Server.AddPage(path, QString::fromLatin1(path));
        return Server.Url(QString::fromLatin1(path)).toString();
    }

    static ::testing::AssertionResult Terminate(QProcess& process)
    {
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        if (!WaitForExit(process, 15000))
            return ::testing::AssertionFailure() << "SIGTERM did not end the browser";
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return ::testing::AssertionFailure() << "exit code " << process.exitCode();
        return ::testing::AssertionSuccess();
    }

    QProcess First;
    QProcess Second;
};

TEST_F(SingleInstanceProcessTest, SecondStartHandsOverAndEnds)
{
    Server.AddPage("/a", QStringLiteral("Seite A"));
    Server.AddPage("/b", QStringLiteral("Seite B"));
    Start(First, {QStringLiteral("/NOSPLASH"), Server.Url(QStringLiteral("/a")).toString()});
    ASSERT_TRUE(Server.WaitForRequest("/a", 60000)) << "the first instance did not load its page";

    QProcess second;
    QElapsedTimer clock;
    clock.start();
    Start(second, {Server.Url(QStringLiteral("/b")).toString()});
    ASSERT_TRUE(WaitForExit(second, 5000)) << "the second start did not end";
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    ASSERT_TRUE(Server.WaitForRequest("/b", 30000)) << "the handed-over page was not requested";
    // A start with nothing to hand over ends as well and opens nothing.
    QProcess third;
    Start(third, {QStringLiteral("/NOSPLASH")});
    ASSERT_TRUE(WaitForExit(third, 5000));
    EXPECT_EQ(third.exitCode(), 0);
    Server.WaitForRequest("/never", 1500);
    EXPECT_EQ(Server.RequestCount("/b"), 1);
    EXPECT_EQ(Server.RequestCount("/a"), 1);

    ::kill(static_cast<pid_t>(First.processId()), SIGTERM);
    ASSERT_TRUE(WaitForExit(First, 15000)) << "SIGTERM did not end the browser";
    EXPECT_EQ(First.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(First.exitCode(), 0);
}

TEST_F(SingleInstanceProcessTest, ManyStartsAtOnceEachDeliverOrSaySoInTime)
{
    // A handful of page processes is enough for 150 pages; the hand-overs are
    // what is under test.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                       environment.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"))
                           + QStringLiteral(" --renderer-process-limit=4"));
    First.setProcessEnvironment(environment);
    ASSERT_TRUE(StartFirst("/first"));

    constexpr int kStarts = 150;
    struct TStart {
        QByteArray Path;
        std::unique_ptr<QProcess> Process;
        QElapsedTimer Clock;
        qint64 TookMs = -1;
    };
    std::vector<TStart> starts(kStarts);
    for (int i = 0; i < kStarts; ++i) {
        TStart& start = starts[i];
        start.Path = "/many" + QByteArray::number(i);
        start.Process = std::make_unique<QProcess>();
        start.Process->setProgram(QStringLiteral(KIVO_BROWSER_BINARY));
        start.Process->setArguments({Address(start.Path)});
        QObject::connect(start.Process.get(), &QProcess::finished, [&start] { start.TookMs = start.Clock.elapsed(); });
        start.Clock.start();
        start.Process->start();
    }
    const int bound = TInstanceHandOver::DeadlineMs + kManyStartsSlackMs;
    const bool allEnded = KivoTest::WaitUntil(
        [&] { return std::all_of(starts.begin(), starts.end(), [](const TStart& s) { return s.TookMs >= 0; }); },
        bound + 5000);
    int delivered = 0;
    int refused = 0;
    qint64 longest = 0;
    for (TStart& start : starts) {
        SCOPED_TRACE(start.Path.constData());
        if (start.TookMs < 0) {
            ADD_FAILURE() << "still waiting " << start.Clock.elapsed() << " ms after its start";
            start.Process->kill();
            start.Process->waitForFinished(5000);
            continue;
        }
        longest = std::max(longest, start.TookMs);
        EXPECT_LT(start.TookMs, bound);
        ASSERT_EQ(start.Process->exitStatus(), QProcess::NormalExit);
        const QByteArray said = start.Process->readAllStandardError();
        if (start.Process->exitCode() == 0) {
            ++delivered;
        } else {
            ++refused;
            EXPECT_EQ(start.Process->exitCode(), 1);
            EXPECT_TRUE(said.contains("was not opened") && said.contains(start.Path)) << said.constData();
        }
    }
    std::cout << "[ figure ] " << kStarts << " starts at once: " << delivered << " delivered, " << refused
              << " said they could not; the longest took " << longest << " ms\n";
    EXPECT_TRUE(allEnded);
    // Every address delivered is opened, once; none that was reported as not opened is.
    for (const TStart& start : starts) {
        if (start.TookMs >= 0 && start.Process->exitCode() == 0) {
            EXPECT_TRUE(Server.WaitForRequest(start.Path, 60000)) << start.Path.constData() << " was not opened";
        }
    }
    Server.WaitForRequest("/never", 1000);
    for (const TStart& start : starts) {
        const bool wasDelivered = start.TookMs >= 0 && start.Process->exitCode() == 0;
        EXPECT_EQ(Server.RequestCount(start.Path), wasDelivered ? 1 : 0) << start.Path.constData();
    }
    ASSERT_TRUE(Terminate(First));
}

TEST_F(SingleInstanceProcessTest, AStartWhoseBrowserDoesNotAnswerSaysSoInTime)
{
    ASSERT_TRUE(StartFirst("/first"));
    // The browser stops answering; its socket still takes the connection.
    ::kill(static_cast<pid_t>(First.processId()), SIGSTOP);
    const QString late = Address("/late");
    QElapsedTimer clock;
    clock.start();
    Second.setProcessChannelMode(QProcess::SeparateChannels);
    Second.start(QStringLiteral(KIVO_BROWSER_BINARY), {late});
    const bool ended = WaitForExit(Second, TInstanceHandOver::DeadlineMs + kStartSlackMs);
    ::kill(static_cast<pid_t>(First.processId()), SIGCONT);
    ASSERT_TRUE(ended) << "the start still waits";
    std::cout << "[ figure ] a start whose browser does not answer ended after " << clock.elapsed() << " ms\n";
    EXPECT_GE(clock.elapsed(), TInstanceHandOver::DeadlineMs - 1000);
    EXPECT_EQ(Second.exitCode(), 1);
    const QByteArray said = Second.readAllStandardError();
    EXPECT_TRUE(said.contains("was not opened") && said.contains(late.toUtf8())) << said.constData();
    // Once the browser answers again, it does not open behind the user's back
    // what the start said was not opened; a new start is served.
    EXPECT_FALSE(Server.WaitForRequest("/late", 3000));
    Start(Second, {Address("/again")});
    ASSERT_TRUE(WaitForExit(Second, 10000));
    EXPECT_EQ(Second.exitCode(), 0);
    EXPECT_TRUE(Server.WaitForRequest("/again", 30000));
    ASSERT_TRUE(Terminate(First));
}

TEST_F(SingleInstanceProcessTest, AStartWhoseBrowserEndsMeanwhileOpensTheAddressItself)
{
    const QString socket = Kivo::LocalChannelPath(QStringLiteral("instance"));
    const struct {
        const char* Name;
        bool InOrder;  // SIGTERM; else the browser is stuck first, then killed
    } cases[] = {{"ending in order", true}, {"killed while stuck", false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(StartFirst("/first" + QByteArray::number(n)));
        const QByteArray path = "/mine" + QByteArray::number(n++);
        const QString mine = Address(path);
        if (c.InOrder) {
            ::kill(static_cast<pid_t>(First.processId()), SIGTERM);
            // It takes no address once it has begun to end.
            ASSERT_TRUE(KivoTest::WaitUntil([&] { return !QFileInfo::exists(socket); }, 10000));
            Start(Second, {mine});
        } else {
            ::kill(static_cast<pid_t>(First.processId()), SIGSTOP);
            Start(Second, {mine});
            KivoTest::Pause(1000);
            ::kill(static_cast<pid_t>(First.processId()), SIGKILL);
        }
        ASSERT_TRUE(WaitForExit(First, 15000));
        ASSERT_TRUE(Server.WaitForRequest(path, kStartMs)) << "the address was lost";
        EXPECT_EQ(Second.state(), QProcess::Running) << "the start did not become the browser";
        ASSERT_TRUE(Terminate(Second));
        EXPECT_EQ(Server.RequestCount(path), 1);
    }
}

TEST_F(SingleInstanceProcessTest, IdleConnectionsNeitherBlockAHandOverNorTheSave)
{
    // As on a usual desktop, the browser may hold 1024 descriptors; the test
    // holds more than 1,000 connections itself.
    rlimit own {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    own.rlim_cur = std::max<rlim_t>(own.rlim_cur, std::min<rlim_t>(own.rlim_max, 4096));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);
    const int idle = std::min<int>(1004, int(own.rlim_cur) - 200);
    First.setChildProcessModifier([] {
        const rlimit usual {1024, 1024};
        ::setrlimit(RLIMIT_NOFILE, &usual);
    });
    KivoTest::PrepareSettings({{"Logging", "SaveLog", QStringLiteral("1")}});
    ASSERT_TRUE(StartFirst("/first"));
    const QString descriptors = QStringLiteral("/proc/%1/fd").arg(First.processId());
    const auto openDescriptors = [&] { return QDir(descriptors).entryList(QDir::System | QDir::NoDotAndDotDot).size(); };
    const qsizetype before = openDescriptors();

    // Connections of the same user that never say anything; each one waits
    // until the browser's queue has room again.
    const QByteArray path = QFile::encodeName(Kivo::LocalChannelPath(QStringLiteral("instance")));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    std::vector<int> connections;
    for (int i = 0; i < idle; ++i) {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(socket, 0) << std::strerror(errno);
        connections.push_back(socket);
        for (int tries = 0; tries < 200; ++tries) {
            if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 || errno != EAGAIN)
                break;
            ::usleep(5000);
        }
    }
    Server.WaitForRequest("/never", 2000);
    const qsizetype during = openDescriptors();
    std::cout << "[ figure ] " << idle << " idle connections: the browser holds " << during << " descriptors (before "
              << before << ")\n";
    EXPECT_LE(during - before, Kivo::TLocalChannelServer::TLimits().MaxConnections + 16);

    // A start is served while they are held, and the settings are saved at the end.
    const int starts = KivoTest::StoredSettings()->NumberOfStarts;
    Start(Second, {Address("/handed")});
    ASSERT_TRUE(WaitForExit(Second, TInstanceHandOver::DeadlineMs + kStartSlackMs));
    EXPECT_EQ(Second.exitCode(), 0);
    EXPECT_TRUE(Server.WaitForRequest("/handed", 30000));
    ASSERT_TRUE(Terminate(First));
    for (const int socket : connections)
        ::close(socket);
    EXPECT_EQ(KivoTest::StoredSettings()->NumberOfStarts, starts + 1) << "the settings were not saved";
    const QString logFolder = KivoTest::CurrentHome().DataHome() + QStringLiteral("/Larkwood/KivoBrowser");
    const QStringList logs = QDir(logFolder).entryList({QStringLiteral("Log (*).txt")}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    const QByteArray log = KivoTest::ReadAll(logFolder + u'/' + logs.first());
    EXPECT_FALSE(log.contains("Exception")) << log.left(2000).constData();
}

}  // namespace
