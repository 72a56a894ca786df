// Trace routes through network namespaces this test makes and removes:
// client - r1 - r2 - target on 10.201.x, the client routing only 10.201/16.
// The trace engine runs in the client namespace as a program, as root and as
// uid 65534, with ICMP echo sockets allowed (ping_group_range) and not.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>

namespace {

// Builds a small routed network from four namespaces, runs the trace program inside the first one
// and compares the lines it prints. The suite makes the network once and the tests share it, so a
// test that adds a route must take it out again. Expect repeats each trace for root and uid 65534,
// with echo sockets allowed and forbidden; Trace starts the program and parses its output into a
// TResult. Where the network cannot be made, the tests are skipped with the reason.
struct TResult {
    QString Mechanism;
    QStringList Lines;  // without the time field
    // The whole output, shown when a comparison fails; it also holds the lines that are not
    // parsed.
    QString Output;
};

// Runs a command; its output on failure.
bool Run(const QStringList& command, QString* output = nullptr)
{
    QProcess process;
    // Error texts go into the same channel, so the output explains a failed command.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.first(), command.mid(1));
    // Also false when the program could not be started; the caller's output then stays untouched.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    // The exit code means something just for a normal exit, so a crash is tested for separately.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Owns state outside the process: namespaces and a folder under /etc/netns. SetUp may stop
// halfway, and TearDown copes with whatever part exists.
class TNamespaces {
public:
    TNamespaces()
    {
        // The process id keeps parallel runs apart: process 4711 gets kivo4711c, kivo4711r1,
        // kivo4711r2 and kivo4711t. The accessors and at(3) depend on this order.
        const QString id = QString::number(QCoreApplication::applicationPid());
        m_prefix = QStringLiteral("kivo") + id;
        for (const char* part : {"c", "r1", "r2", "t"})
            m_names.append(m_prefix + QLatin1String(part));
    }
    ~TNamespaces() { TearDown(); }

    QString Client() const { return m_names.at(0); }
    QString R1() const { return m_names.at(1); }
    QString R2() const { return m_names.at(2); }
    const QString& Error() const { return m_error; }

    // Makes the four namespaces and their links; false with the reason.
    bool SetUp()
    {
        // Clears what an earlier process with the same id may have left, since adding an existing
        // namespace fails.
        TearDown();
        for (const QString& name : m_names) {
            if (!Do({"ip", "netns", "add", name}))
                return false;
            // Loopback is down in a new namespace, and the client's name lookups go to 127.0.0.1.
            Do({"ip", "-n", name, "link", "set", "lo", "up"});
            // Every router answers every probe, however fast they come.
            if (!Sysctl(name, "net.ipv4.icmp_ratelimit=0"))
                return false;
        }
        // One veth pair per link: (left namespace, left address, right namespace, right address).
        const QStringList links[] = {
            {Client(), "10.201.1.2/24", R1(), "10.201.1.1/24"},
            {R1(), "10.201.2.1/24", R2(), "10.201.2.2/24"},
            {R2(), "10.201.3.1/24", m_names.at(3), "10.201.3.2/24"},
        };
        int n = 0;
        for (const QStringList& link : links) {
            // Both ends of a pair share the number, which goes up after the right name: kv4711a0
            // and kv4711b0, then kv4711a1 and kv4711b1. The names must stay short, as Linux allows
            // 15 characters for an interface.
            const QString left = QStringLiteral("kv%1a%2").arg(QCoreApplication::applicationPid()).arg(n);
            const QString right = QStringLiteral("kv%1b%2").arg(QCoreApplication::applicationPid()).arg(n++);
            // The ends are created directly in their namespaces, so the machine's own network does
            // not see them. Addresses are set and links brought up before the routes below, whose
            // gateways must be reachable when they are added.
            if (!Do({"ip", "link", "add", left, "netns", link.at(0), "type", "veth", "peer", "name", right, "netns",
                     link.at(2)}) ||
                !Do({"ip", "-n", link.at(0), "addr", "add", link.at(1), "dev", left}) ||
                !Do({"ip", "-n", link.at(2), "addr", "add", link.at(3), "dev", right}) ||
                !Do({"ip", "-n", link.at(0), "link", "set", left, "up"}) ||
                !Do({"ip", "-n", link.at(2), "link", "set", right, "up"}))
                return false;
        }
        // Without forwarding the routers would drop what is not addressed to themselves.
        for (const QString& router : {R1(), R2()}) {
            if (!Sysctl(router, "net.ipv4.ip_forward=1"))
                return false;
        }
        if (!Do({"ip", "-n", Client(), "route", "add", "10.201.0.0/16", "via", "10.201.1.1"}) ||
            !Do({"ip", "-n", R1(), "route", "add", "10.201.3.0/24", "via", "10.201.2.2"}) ||
            !Do({"ip", "-n", R2(), "route", "add", "10.201.1.0/24", "via", "10.201.2.1"}) ||
            !Do({"ip", "-n", m_names.at(3), "route", "add", "10.201.0.0/16", "via", "10.201.3.1"}))
            return false;
        // The client's names; lookups of others end at once on loopback.
        const QString etc = QStringLiteral("/etc/netns/") + Client();
        if (!QDir().mkpath(etc))
            return Fail(QStringLiteral("cannot make ") + etc);
        // "ip netns exec" lays the files of this folder over those in /etc, so the names exist for
        // the client alone and the machine's own files stay as they are.
        QFile hosts(etc + QStringLiteral("/hosts"));
        QFile resolver(etc + QStringLiteral("/resolv.conf"));
        if (!hosts.open(QIODevice::WriteOnly) || !resolver.open(QIODevice::WriteOnly))
            return Fail(QStringLiteral("cannot write into ") + etc);
        // Each router is listed with the address that faces the client, which is the one its
        // answers come from.
        hosts.write("127.0.0.1 localhost\n10.201.1.1 r1.kivo.test\n10.201.2.2 r2.kivo.test\n"
                    "10.201.3.2 target.kivo.test\n");
        resolver.write("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
        return true;
    }

    // Uses Run and not Do, so deleting a namespace that does not exist leaves the stored error
    // alone. A veth pair goes away with the namespace of its ends.
    void TearDown()
    {
        for (const QString& name : m_names)
            Run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("del"), name});
        QDir(QStringLiteral("/etc/netns/") + Client()).removeRecursively();
    }

    bool Do(const QStringList& command)
    {
        QString output;
        if (Run(command, &output))
            return true;
        return Fail(command.join(QLatin1Char(' ')) + QStringLiteral(": ") + output.trimmed());
    }
    // These net.ipv4 settings belong to the namespace, so the machine's own values do not change.
    bool Sysctl(const QString& ns, const char* setting)
    {
        return Do({"ip", "netns", "exec", ns, "sysctl", "-q", "-w", QString::fromLatin1(setting)});
    }

private:
    // Returns false so that a caller can store the reason and leave in one statement.
    bool Fail(const QString& error)
    {
        m_error = error;
        return false;
    }

    QString m_prefix;
    QStringList m_names;
    QString m_error;
};

class TraceNamespaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Net = new TNamespaces;
        if (!Net->SetUp()) {
            // The reason is copied before Net is deleted; a null Net then tells SetUp to skip.
            Why = Net->Error();
            delete Net;
            Net = nullptr;
            return;
        }
        // A copy of the program that uid 65534 may read and run.
        Folder = new QTemporaryDir;
        Probe = Folder->filePath(QStringLiteral("trace_probe"));
        QFile::copy(QStringLiteral(KIVO_TRACE_PROBE), Probe);
        // A QTemporaryDir is open to its owner alone, so the other user could not even enter it
        // without this.
        QFile::setPermissions(Folder->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                                  QFile::ExeGroup);
        QFile::setPermissions(Probe, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther |
                                         QFile::ReadGroup | QFile::ExeGroup);
    }
    static void TearDownTestSuite()
    {
        delete Net;
        Net = nullptr;
        delete Folder;
        Folder = nullptr;
    }
    // Runs before each test; a skip here keeps the test body from running with a null Net.
    void SetUp() override
    {
        if (!Net) {
            std::cout << "no network namespace can be made here: " << Why.toStdString() << '\n';
            GTEST_SKIP() << "no network namespace: " << Why.toStdString();
        }
    }

    // Traces in the client namespace in every way the engine can run there.
    // pauseMs before each trace: a router sends "unreachable" at most once a
    // second to one peer (net.ipv4.route.error_cost), counting its other errors.
    void Expect(const QString& target, int maxHops, int timeOut, const QStringList& expected, int pauseMs = 0)
    {
        struct TVariant {
            bool Nobody;
            bool PingAllowed;
        };
        for (const TVariant v : {TVariant{false, false}, TVariant{false, true}, TVariant{true, false},
                                 TVariant{true, true}}) {
            SCOPED_TRACE((v.Nobody ? "uid 65534, " : "root, ") +
                         std::string(v.PingAllowed ? "ping_group_range open" : "ping_group_range closed"));
            // The range "1 0" has its lower end above its upper end and so contains no group, not
            // even root's. The other range covers every group.
            ASSERT_TRUE(Net->Sysctl(Net->Client(), v.PingAllowed ? "net.ipv4.ping_group_range=0 2147483647"
                                                                 : "net.ipv4.ping_group_range=1 0"))
                << Net->Error().toStdString();
            QThread::msleep(pauseMs);
            const TResult result = Trace(target, maxHops, timeOut, v.Nobody);
            // The mechanism follows from the group range alone and not from the user: root also
            // falls back to UDP when the range is closed.
            EXPECT_EQ(result.Mechanism, v.PingAllowed ? "ICMP" : "UDP") << result.Output.toStdString();
            EXPECT_EQ(result.Lines, expected) << result.Output.toStdString();
        }
    }

    TResult Trace(const QString& target, int maxHops, int timeOut, bool nobody)
    {
        QStringList command{"ip", "netns", "exec", Net->Client()};
        // The user is changed after the namespace is entered, because entering needs root.
        if (nobody)
            command << "setpriv" << "--reuid=65534" << "--regid=65534" << "--clear-groups";
        command << Probe << target << QString::number(maxHops) << QString::number(timeOut);
        QProcess process;
        process.setWorkingDirectory(Folder->path());
        process.start(command.first(), command.mid(1));
        TResult result;
        // A trace that hangs is killed; the lines printed so far are still parsed, and the
        // comparison in Expect shows them.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
        }
        result.Output = QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
        for (const QString& line : result.Output.split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("MECHANISM ")))
                result.Mechanism = line.mid(10);
            else if (line.startsWith(QStringLiteral("LINE "))) {
                QStringList fields = line.mid(5).split(QLatin1Char(';'));
                fields.removeFirst();  // the time
                fields.removeAt(2);    // the milliseconds
                result.Lines.append(fields.join(QLatin1Char(';')));
            }
        }
        return result;
    }

    static TNamespaces* Net;
    static QString Why;
    static QTemporaryDir* Folder;
    static QString Probe;
};

TNamespaces* TraceNamespaceTest::Net = nullptr;
QString TraceNamespaceTest::Why;
QTemporaryDir* TraceNamespaceTest::Folder = nullptr;
QString TraceNamespaceTest::Probe;

TEST_F(TraceNamespaceTest, EveryHopAnswersWithItsTtlAndName)
{
    // Answers start with a TTL of 64 and lose one at each router on the way back: 64 from r1, 63
    // from r2, 62 from the target.
    Expect(QStringLiteral("10.201.3.2"), 40, 3000,
           {"r1.kivo.test;10.201.1.1;64;OK", "r2.kivo.test;10.201.2.2;63;OK", "target.kivo.test;10.201.3.2;62;OK"});
    // A name as the target.
    Expect(QStringLiteral("target.kivo.test"), 40, 3000,
           {"r1.kivo.test;10.201.1.1;64;OK", "r2.kivo.test;10.201.2.2;63;OK", "target.kivo.test;10.201.3.2;62;OK"});
}

TEST_F(TraceNamespaceTest, DepthTwoEndsAfterTheSecondRouter)
{
    // The third line stands for no answer, hence the placeholders for name, address and TTL.
    Expect(QStringLiteral("10.201.3.2"), 2, 3000,
           {"r1.kivo.test;10.201.1.1;64;OK", "r2.kivo.test;10.201.2.2;63;OK", "-;0.0.0.0;0;MAX HOPS EXCEEDED"});
}

TEST_F(TraceNamespaceTest, BlackholeAtTheSecondRouterTimesOut)
{
    // The /32 route is more specific than r2's own /24 and wins. The second probe is dropped at
    // the route lookup, so r2 does not report itself and one silent hop ends the trace.
    ASSERT_TRUE(Net->Do({"ip", "-n", Net->R2(), "route", "add", "blackhole", "10.201.3.2/32"})) << Net->Error().toStdString();
    Expect(QStringLiteral("10.201.3.2"), 40, 400, {"r1.kivo.test;10.201.1.1;64;OK", "-;0.0.0.0;0;TimeOut"});
    // The next test uses the same network and needs the target reachable.
    ASSERT_TRUE(Net->Do({"ip", "-n", Net->R2(), "route", "del", "blackhole", "10.201.3.2/32"}));
}

TEST_F(TraceNamespaceTest, UnreachableAtTheFirstRouter)
{
    ASSERT_TRUE(Net->Do({"ip", "-n", Net->R1(), "route", "add", "unreachable", "10.201.3.2/32"}))
        << Net->Error().toStdString();
    // r1 refuses the very first probe, so there is one line, with r1's address and not the
    // target's. The pause of 1100 ms stays above the limit of one message a second.
    Expect(QStringLiteral("10.201.3.2"), 40, 3000, {"r1.kivo.test;10.201.1.1;64;Unreachable"}, 1100);
    ASSERT_TRUE(Net->Do({"ip", "-n", Net->R1(), "route", "del", "unreachable", "10.201.3.2/32"}));
}

}  // namespace
