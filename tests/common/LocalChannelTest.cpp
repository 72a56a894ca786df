// Lines between processes: framing, limits, and a round trip over the socket.

#include "common/LocalChannel.h"

#include "support/EventWait.h"
#include "support/StuckListener.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

TEST(LocalChannel, SplitterCutsLinesAndDropsBadOnes)
{
    const QByteArray tooLong(Kivo::MaxLocalMessageSize + 10, 'x');
    const struct {
        const char* Name;
        QList<QByteArray> Chunks;
        QStringList Expected;
    } cases[] = {
        {"two lines", {"OPEN a\nOPEN b\n"}, {"OPEN a", "OPEN b"}},
        {"split across reads", {"OP", "EN a", "\nOPEN", " b\n"}, {"OPEN a", "OPEN b"}},
        {"unfinished line waits", {"OPEN a"}, {}},
        {"CR LF", {"OPEN a\r\n"}, {"OPEN a"}},
        {"utf-8", {"OPEN http://b\xc3\xbc.test/\n"}, {"OPEN http://bü.test/"}},
        {"not utf-8 dropped", {"OPEN \xfc\n", "OPEN b\n"}, {"OPEN b"}},
        {"NUL dropped", {QByteArray("OPEN a\0b\n", 9), "OPEN c\n"}, {"OPEN c"}},
        {"too long dropped, next kept", {tooLong.left(40000), tooLong.mid(40000), "\nOPEN b\n"}, {"OPEN b"}},
    };
    for (const auto& c : cases) {
        Kivo::TLineSplitter splitter;
        QStringList lines;
        for (const QByteArray& chunk : c.Chunks)
            lines += splitter.Feed(chunk);
        EXPECT_EQ(lines, c.Expected) << c.Name;
    }
}

TEST(LocalChannel, FolderIsOwnerOnlyUnderTheRuntimeFolder)
{
    const QString folder = Kivo::LocalChannelFolder();
    EXPECT_EQ(folder, KivoTest::CurrentHome().RuntimeDir() + QStringLiteral("/kivobrowser"));
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST(LocalChannel, RoundTripAndSendLimits)
{
    Kivo::TLocalChannelServer server(QStringLiteral("test"));
    ASSERT_TRUE(server.Listen());
    QSignalSpy received(&server, &Kivo::TLocalChannelServer::MessageReceived);

    Kivo::TLocalChannelConnection client;
    QSignalSpy connected(&client, &Kivo::TLocalChannelConnection::Connected);
    client.ConnectTo(QStringLiteral("test"));
    ASSERT_TRUE(client.IsConnected() || connected.wait(5000));

    EXPECT_FALSE(client.Send(QStringLiteral("OPEN a\nCLOSE")));
    EXPECT_FALSE(client.Send(QStringLiteral("OPEN a\r")));
    EXPECT_FALSE(client.Send(QString(Kivo::MaxLocalMessageSize, QLatin1Char('x'))));
    const QString longest(Kivo::MaxLocalMessageSize - 1, QLatin1Char('y'));
    EXPECT_TRUE(client.Send(QStringLiteral("NEW 42")));
    EXPECT_TRUE(client.Send(longest));
    while (received.count() < 2)
        ASSERT_TRUE(received.wait(5000));
    EXPECT_EQ(received.at(0).at(1).toString(), QStringLiteral("NEW 42"));
    EXPECT_EQ(received.at(1).at(1).toString(), longest);

    // The server answers on the same connection.
    auto* peer = received.at(0).at(0).value<Kivo::TLocalChannelConnection*>();
    ASSERT_NE(peer, nullptr);
    QSignalSpy answer(&client, &Kivo::TLocalChannelConnection::MessageReceived);
    EXPECT_TRUE(peer->Send(QStringLiteral("CLOSE")));
    ASSERT_TRUE(answer.wait(5000));
    EXPECT_EQ(answer.first().first().toString(), QStringLiteral("CLOSE"));

    QSignalSpy gone(&server, &Kivo::TLocalChannelServer::PeerDisconnected);
    client.Close();
    EXPECT_TRUE(gone.wait(5000));
}

TEST(LocalChannel, AFolderThatIsNotPrivateIsNeverUsed)
{
    // Another user may have made the folder first, or loosened it: it is never
    // used, and a fresh private folder (inherited by the programs this one
    // starts) takes its place.
    const QString usual = KivoTest::CurrentHome().RuntimeDir() + QStringLiteral("/kivobrowser");
    const QString elsewhere = KivoTest::CurrentHome().Root() + QStringLiteral("/elsewhere");
    const struct {
        const char* Name;
        std::function<void()> Make;
    } cases[] = {
        {"open to others", [&] { QDir().mkpath(usual); ::chmod(QFile::encodeName(usual).constData(), 0755); }},
        {"a link to a private folder",
         [&] {
             QDir().mkpath(elsewhere);
             ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
             QFile::link(elsewhere, usual);
         }},
        {"another user's", [&] {
             QDir().mkpath(usual);
             ::chmod(QFile::encodeName(usual).constData(), 0700);
             if (::getuid() == 0)
                 ASSERT_EQ(::chown(QFile::encodeName(usual).constData(), 65534, 65534), 0);
             else
                 ::chmod(QFile::encodeName(usual).constData(), 0750);  // without root: at least not ours alone
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(usual);
        QDir(usual).removeRecursively();
        c.Make();
        const QString folder = Kivo::LocalChannelFolder();
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_NE(folder, usual);
        EXPECT_EQ(qEnvironmentVariable("KIVO_CHANNEL_FOLDER"), folder);
        struct stat status {};
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_uid, ::getuid());
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        Kivo::TLocalChannelServer server(QStringLiteral("instance"));
        ASSERT_TRUE(server.Listen());
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/instance")));
        EXPECT_TRUE(QDir(usual).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_TRUE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty());
        qunsetenv("KIVO_CHANNEL_FOLDER");
    }
}

TEST(LocalChannel, OnlyOwnSocketsAreConnected)
{
    // A plain file (or anything but this user's socket) under the name is refused.
    QFile plain(Kivo::LocalChannelPath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    Kivo::TLocalChannelConnection client;
    QSignalSpy failed(&client, &Kivo::TLocalChannelConnection::ConnectFailed);
    client.ConnectTo(QStringLiteral("plain"));
    ASSERT_TRUE(failed.wait(5000));
    EXPECT_TRUE(failed.first().first().toString().contains(QStringLiteral("no socket"))) << failed.first().first().toString().toStdString();
    EXPECT_FALSE(client.IsConnected());
}

TEST(LocalChannel, ConnectionsAreBoundedAndSilentOnesDropped)
{
    // Peers that connect and say nothing never pile up: past the limit the one
    // silent longest makes room (or the new one is refused while all are
    // fresh), and silence past the time-out ends a connection the owner has not
    // kept open.
    Kivo::TLocalChannelServer server(QStringLiteral("bounded"));
    server.SetLimits({4, 3000, 1000});
    ASSERT_TRUE(server.Listen());
    QSignalSpy received(&server, &Kivo::TLocalChannelServer::MessageReceived);
    std::vector<std::unique_ptr<Kivo::TLocalChannelConnection>> clients;
    const auto connectOne = [&] {
        auto client = std::make_unique<Kivo::TLocalChannelConnection>();
        QSignalSpy connected(client.get(), &Kivo::TLocalChannelConnection::Connected);
        client->ConnectTo(QStringLiteral("bounded"));
        EXPECT_TRUE(client->IsConnected() || connected.wait(5000));
        clients.push_back(std::move(client));
        return clients.back().get();
    };
    const auto ended = [](Kivo::TLocalChannelConnection* client) {
        return KivoTest::WaitUntil([client] { return !client->IsConnected(); }, 3000);
    };
    const auto settle = [] { KivoTest::Pause(50); };

    // One registers and is kept open by the owner; three stay silent.
    Kivo::TLocalChannelConnection* registered = connectOne();
    ASSERT_TRUE(registered->Send(QStringLiteral("NEW 1")));
    ASSERT_TRUE(received.wait(5000));
    received.first().at(0).value<Kivo::TLocalChannelConnection*>()->KeepOpen();
    Kivo::TLocalChannelConnection* silent = connectOne();
    connectOne();
    connectOne();
    settle();
    EXPECT_EQ(server.ConnectionCount(), 4);

    // All fresh: one more is refused.
    Kivo::TLocalChannelConnection* refused = connectOne();
    EXPECT_TRUE(ended(refused));
    EXPECT_EQ(server.ConnectionCount(), 4);

    // Silent long enough: the first silent one makes room, and the new one is heard.
    KivoTest::Pause(1100);
    Kivo::TLocalChannelConnection* fresh = connectOne();
    EXPECT_TRUE(ended(silent));
    EXPECT_EQ(server.ConnectionCount(), 4);
    received.clear();
    ASSERT_TRUE(fresh->Send(QStringLiteral("SETTINGS_CHANGED 2")));
    ASSERT_TRUE(received.wait(5000));

    // Past the time-out only the kept one is left.
    EXPECT_TRUE(KivoTest::WaitUntil([&] { return server.ConnectionCount() == 1; }, 6000));
    EXPECT_TRUE(registered->IsConnected());
    for (const auto& client : clients) {
        if (client.get() != registered) {
            EXPECT_TRUE(ended(client.get()));
        }
    }
}

TEST(LocalChannel, AConnectionAttemptAlwaysEnds)
{
    // A listener that the system queues connections for but that never
    // accepts: once its queue is full, an attempt waits, and is given up with
    // a reason instead of silently.
    const KivoTest::TStuckListener stuck(QStringLiteral("stuck"));
    Kivo::TLocalChannelConnection client;
    QSignalSpy failed(&client, &Kivo::TLocalChannelConnection::ConnectFailed);
    QElapsedTimer clock;
    clock.start();
    client.ConnectTo(QStringLiteral("stuck"));
    ASSERT_TRUE(failed.wait(5000));
    EXPECT_LT(clock.elapsed(), Kivo::TLocalChannelConnection::ConnectAttemptMs + 1000);
    EXPECT_FALSE(client.IsConnected());
}

}  // namespace
