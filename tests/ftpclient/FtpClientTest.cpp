// The FTP client against a real server (pyftpdlib on loopback) and against a
// silent peer.

#include "ftpclient/protocol/FtpClient.h"
#include "FtpTestFiles.h"
#include "support/FtpTestServer.h"
#include "support/SilentFtpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>
#include <QTcpServer>
#include <QTcpSocket>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <iostream>

namespace {

using KivoTest::TFtpTestServer;

// Runs the event loop until the task has finished and hands back its result. Timers, sockets and
// callbacks of the test therefore keep working during the wait.
template <typename T>
T Await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

using KivoTest::RandomBytes;
using KivoTest::ReadAll;
using KivoTest::PutFile;
using KivoTest::UnixMode;

// Each test gets a new fixture, and with it an empty transcript and an empty local folder that is
// removed at the end.
class FtpClientTest : public ::testing::Test {
protected:
    // Call it once per client, as a second call would connect Display again and double the
    // transcript. Tests that need another password or mode change it afterwards, before Connect.
    void SetUpClient(TFtpClient& client, const TFtpTestServer& server)
    {
        client.SetHostName(server.Host());
        client.SetPort(server.Port());
        client.SetUserName(server.User());
        client.SetPassWord(server.Password());
        QObject::connect(&client, &TFtpClient::Display, [this](const QString& line) { m_display << line; });
    }

    void TearDown() override
    {
        // The transcript of the session is printed only for a failed test, where it shows how far
        // the dialogue got.
        if (HasFailure())
            std::cerr << "Display lines:\n" << m_display.join(QLatin1Char('\n')).toStdString() << std::endl;
    }

    QStringList m_display;
    QTemporaryDir m_local;
};

TEST_F(FtpClientTest, WrongPasswordLeavesTheSessionUnconnectedAndIsNeverShown)
{
    TFtpTestServer server;
    ASSERT_TRUE(server.Start());
    TFtpClient client;
    SetUpClient(client, server);
    client.SetPassWord(QStringLiteral("wrong-pw"));
    int closed = 0;
    QObject::connect(&client, &TFtpClient::SessionClosed, [&] { ++closed; });
    EXPECT_FALSE(Await(client.Connect()));
    EXPECT_FALSE(client.Connected());
    // A refused login closes the session exactly once; the count would also reveal a second signal
    // from the clean-up.
    EXPECT_EQ(closed, 1);
    // The masked line shows that PASS did reach the transcript, so the next check does not pass
    // merely because nothing was displayed.
    EXPECT_TRUE(m_display.contains(QStringLiteral("> PASS ****")));
    EXPECT_FALSE(m_display.join(QLatin1Char('\n')).contains(QStringLiteral("wrong-pw")));
    // Requests on a closed session fail at once.
    EXPECT_FALSE(Await(client.Pwd()));

    // The right password works on the same client.
    client.SetPassWord(server.Password());
    EXPECT_TRUE(Await(client.Connect()));
    EXPECT_TRUE(client.Connected());
    EXPECT_TRUE(Await(client.Pwd()));
    // Pwd() itself only tells success or failure; the path it read is fetched from DirResult().
    EXPECT_EQ(client.DirResult(), QStringLiteral("/"));
    EXPECT_TRUE(Await(client.Quit()));
    EXPECT_FALSE(client.Connected());
}

// Every way of opening the data connection moves the same bytes.
TEST_F(FtpClientTest, UploadAndDownloadAreByteIdenticalInEveryDataConnectionMode)
{
    // Refuse lists the commands the server rejects, and Works says whether a data connection can
    // come about at all in that mode.
    struct TMode {
        const char* Name;
        bool Passive;
        QStringList Refuse;
        bool Works;
    };
    // The active row refuses both passive commands, so a client that ignored SetPassive(false)
    // would fail there. In the last row the client wants passive mode and gets neither command,
    // and it must report failure instead of switching to PORT.
    const TMode modes[] = {
        {"EPSV", true, {}, true},
        {"PASV after refused EPSV", true, {QStringLiteral("EPSV")}, true},
        {"active PORT", false, {QStringLiteral("EPSV"), QStringLiteral("PASV")}, true},
        {"no passive mode at all", true, {QStringLiteral("EPSV"), QStringLiteral("PASV")}, false},
    };
    // Holds each byte value once, including NUL, CR and LF, which a text conversion or a C string
    // would damage.
    QByteArray all256;
    for (int i = 0; i < 256; ++i)
        all256.append(static_cast<char>(i));
    // 3 MiB and 17 bytes are 3,145,745 bytes. The odd remainder leaves a last block that is not
    // full, whatever power of two the buffers use.
    const QByteArray big = RandomBytes(3 * 1024 * 1024 + 17);

    for (const TMode& mode : modes) {
        SCOPED_TRACE(mode.Name);
        TFtpTestServer::TOptions options;
        options.Refuse = mode.Refuse;
        TFtpTestServer server(options);
        ASSERT_TRUE(server.Start());
        TFtpClient client;
        SetUpClient(client, server);
        client.SetPassive(mode.Passive);
        ASSERT_TRUE(Await(client.Connect()));
        // Binary type is needed for identical bytes, since an ASCII transfer may convert line
        // ends. A session starts in ASCII, so this has to follow Connect.
        ASSERT_TRUE(Await(client.TypeSet(true)));
        const QString source = m_local.filePath(QStringLiteral("source.bin"));
        // The empty array comes last on purpose for the check: up.bin and down.bin then still hold
        // the 3 MiB of the round before and must shrink to nothing.
        for (const QByteArray& data : {all256, big, QByteArray()}) {
            PutFile(source, data);
            EXPECT_EQ(Await(client.Put(source, QStringLiteral("up.bin"))), mode.Works);
            if (!mode.Works) {
                EXPECT_TRUE(client.Connected());  // the session stays usable
                EXPECT_TRUE(Await(client.Pwd()));
                continue;
            }
            EXPECT_EQ(ReadAll(server.Root() + QStringLiteral("/up.bin")), data);
            const QString target = m_local.filePath(QStringLiteral("down.bin"));
            ASSERT_TRUE(Await(client.Get(QStringLiteral("up.bin"), target)));
            EXPECT_EQ(ReadAll(target), data);
        }
        QByteArray listing;
        // A listing needs a data connection as well, so it succeeds and fails in the same modes as
        // the transfers.
        EXPECT_EQ(Await(client.Dir(&listing)), mode.Works);
        if (mode.Works) {
            EXPECT_TRUE(listing.contains("up.bin"));
        }
    }
}

TEST_F(FtpClientTest, ServerCommandsAndTheirFailures)
{
    TFtpTestServer server;
    ASSERT_TRUE(server.Start());
    TFtpClient client;
    SetUpClient(client, server);
    ASSERT_TRUE(Await(client.Connect()));
    EXPECT_TRUE(Await(client.Mkd(QStringLiteral("folder"))));
    EXPECT_TRUE(QFileInfo(server.Root() + QStringLiteral("/folder")).isDir());
    EXPECT_FALSE(Await(client.Mkd(QStringLiteral("folder"))));  // exists
    // The session stays in /folder from here on, so the relative names in the renames below refer
    // to that folder.
    EXPECT_TRUE(Await(client.Cwd(QStringLiteral("/folder"))));
    EXPECT_TRUE(Await(client.Pwd()));
    EXPECT_EQ(client.DirResult(), QStringLiteral("/folder"));
    EXPECT_FALSE(Await(client.Cwd(QStringLiteral("/missing"))));
    // ErrorText() starts with the reply code of the server, here 550 for a folder that does not
    // exist.
    EXPECT_TRUE(client.ErrorText().startsWith(QStringLiteral("550"))) << client.ErrorText().toStdString();

    PutFile(server.Root() + QStringLiteral("/folder/a.txt"), "a");
    // The source is relative to /folder and the target is absolute, so this rename also moves the
    // file to the root.
    EXPECT_TRUE(Await(client.Rename(QStringLiteral("a.txt"), QStringLiteral("/b.txt"))));
    EXPECT_TRUE(QFile::exists(server.Root() + QStringLiteral("/b.txt")));
    EXPECT_FALSE(Await(client.Rename(QStringLiteral("a.txt"), QStringLiteral("c.txt"))));  // gone
    EXPECT_TRUE(Await(client.Dele(QStringLiteral("/b.txt"))));
    EXPECT_FALSE(QFile::exists(server.Root() + QStringLiteral("/b.txt")));
    EXPECT_FALSE(Await(client.Dele(QStringLiteral("/b.txt"))));
    // Leaves the folder before removing it; the relative name in Rmd then resolves from the root.
    EXPECT_TRUE(Await(client.Cwd(QStringLiteral("/"))));
    EXPECT_TRUE(Await(client.Rmd(QStringLiteral("folder"))));
    EXPECT_FALSE(QFileInfo::exists(server.Root() + QStringLiteral("/folder")));

    PutFile(server.Root() + QStringLiteral("/mode.txt"), "m");
    EXPECT_TRUE(Await(client.Quote(QStringLiteral("SITE CHMOD 640 mode.txt"))));
    // The mode is compared in octal. It proves that the server carried out the raw command and
    // that Quote did not just report success.
    EXPECT_EQ(UnixMode(server.Root() + QStringLiteral("/mode.txt")), 0640u);
}

TEST_F(FtpClientTest, LineBreaksAndNulInArgumentsAreNeverSent)
{
    TFtpTestServer server;
    ASSERT_TRUE(server.Start());
    // This file is the witness: if the part behind a line break or NUL reached the server as a
    // command of its own, the file would be gone.
    PutFile(server.Root() + QStringLiteral("/keep.txt"), "keep");
    TFtpClient client;
    SetUpClient(client, server);
    ASSERT_TRUE(Await(client.Connect()));
    // The NUL is added as a QChar, so the string keeps its full length and the text behind the NUL
    // is still part of the argument.
    const QString nul = QStringLiteral("x") + QChar(0) + QStringLiteral("DELE keep.txt");
    EXPECT_FALSE(Await(client.Cwd(QStringLiteral("x\r\nDELE keep.txt"))));
    EXPECT_FALSE(Await(client.Quote(QStringLiteral("NOOP\nDELE keep.txt"))));
    EXPECT_FALSE(Await(client.Mkd(nul)));
    // The first name is valid here and only the second is bad, so both arguments of a rename have
    // to be checked.
    EXPECT_FALSE(Await(client.Rename(QStringLiteral("keep.txt"), QStringLiteral("y\rDELE keep.txt"))));
    EXPECT_FALSE(Await(client.Get(QStringLiteral("keep.txt\r\nDELE keep.txt"), m_local.filePath(QStringLiteral("k")))));
    EXPECT_TRUE(QFile::exists(server.Root() + QStringLiteral("/keep.txt")));
    // The session still answers in step.
    EXPECT_TRUE(Await(client.Pwd()));
    // A leftover reply from a smuggled command would be taken as the answer to Pwd, and an
    // accepted Cwd would show another folder.
    EXPECT_EQ(client.DirResult(), QStringLiteral("/"));
    // Only lines that start with "> " are commands the client sent; DELE may appear in other
    // lines, such as an error text.
    for (const QString& line : m_display)
        EXPECT_FALSE(line.startsWith(QStringLiteral("> ")) && line.contains(QStringLiteral("DELE")));
}

TEST_F(FtpClientTest, CancelledDownloadKeepsTheOldFileAndTheSessionInStep)
{
    TFtpTestServer::TOptions options;
    // At 256 KiB per second the 4 MiB file would take about 16 seconds, so a cancel after 100 KiB
    // falls well inside the transfer.
    options.ThrottleBytesPerSecond = 256 * 1024;
    TFtpTestServer server(options);
    ASSERT_TRUE(server.Start());
    PutFile(server.Root() + QStringLiteral("/slow.bin"), RandomBytes(4 * 1024 * 1024));
    const QString target = m_local.filePath(QStringLiteral("slow.bin"));
    // An existing target makes the difference visible between a download that replaces the file at
    // the end and one that overwrites it from the start.
    PutFile(target, "the old content");

    TFtpClient client;
    SetUpClient(client, server);
    ASSERT_TRUE(Await(client.Connect()));
    qint64 seen = 0;
    // The client reads abort back after the call. Setting it to true cancels the transfer, while
    // the session is expected to live on.
    client.OnProgress = [&](qint64 count, bool& abort) {
        seen = count;
        abort = count > 100 * 1024;
    };
    EXPECT_FALSE(Await(client.Get(QStringLiteral("slow.bin"), target)));
    EXPECT_GT(seen, 100 * 1024);
    EXPECT_EQ(ReadAll(target), QByteArray("the old content"));
    // Hidden files are listed too, so a partial download left under another name would show up
    // here.
    EXPECT_EQ(QDir(m_local.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("slow.bin")});
    // No late reply of the aborted transfer answers the next command.
    client.OnProgress = nullptr;
    ASSERT_TRUE(client.Connected());
    // Two commands in a row: if a late reply of the transfer were still waiting, Cwd would take it
    // and Pwd would then get the answer meant for Cwd.
    EXPECT_TRUE(Await(client.Cwd(QStringLiteral("/"))));
    EXPECT_TRUE(Await(client.Pwd()));
    EXPECT_EQ(client.DirResult(), QStringLiteral("/"));
    PutFile(server.Root() + QStringLiteral("/small.txt"), "small");
    EXPECT_TRUE(Await(client.Get(QStringLiteral("small.txt"), m_local.filePath(QStringLiteral("small.txt")))));
    EXPECT_EQ(ReadAll(m_local.filePath(QStringLiteral("small.txt"))), QByteArray("small"));
}

TEST_F(FtpClientTest, ServerKilledMidTransferEndsTheRequestWithinTheTimeout)
{
    TFtpTestServer::TOptions options;
    // Unhindered, 2 MiB at 128 KiB per second take about 16 seconds, far more than the limit
    // checked below.
    options.ThrottleBytesPerSecond = 128 * 1024;
    TFtpTestServer server(options);
    ASSERT_TRUE(server.Start());
    PutFile(server.Root() + QStringLiteral("/slow.bin"), RandomBytes(2 * 1024 * 1024));
    const QString target = m_local.filePath(QStringLiteral("slow.bin"));

    TFtpClient client;
    SetUpClient(client, server);
    client.SetTimeout(3000);
    ASSERT_TRUE(Await(client.Connect()));
    bool killed = false;
    client.OnProgress = [&](qint64 count, bool&) {
        // Progress may be reported again for data that has already arrived, so the flag makes sure
        // the server is killed only once.
        if (!killed && count > 64 * 1024) {
            killed = true;
            server.Kill();
        }
    };
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(Await(client.Get(QStringLiteral("slow.bin"), target)));
    EXPECT_TRUE(killed);
    // The clock starts before the download, so the 1500 ms on top of the timeout also cover the
    // time until 64 KiB have arrived, about half a second.
    EXPECT_LT(timer.elapsed(), 3000 + 1500);
    // Unlike in the cancel test there was no target before, so none may exist now, not even a
    // partial one.
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(client.Connected());
}

TEST_F(FtpClientTest, SilentPeerTimesOut)
{
    struct TCase {
        const char* Name;
        QByteArray Greeting;
    };
    // The three cases stop the login at different points: before any byte, after a complete
    // greeting when the client waits for the answer to USER, and inside a reply whose closing "220
    // " line never comes.
    const TCase cases[] = {
        {"no greeting", {}},
        {"greeting, then silence after USER", "220 hello\r\n"},
        {"half a multi-line greeting", "220-hello\r\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        KivoTest::TSilentFtpServer peer(c.Greeting);
        TFtpClient client;
        client.SetHostName(QStringLiteral("127.0.0.1"));
        client.SetPort(peer.Port());
        client.SetUserName(QStringLiteral("u"));
        client.SetPassWord(QStringLiteral("p"));
        client.SetTimeout(400);
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(Await(client.Connect()));
        // The lower bound shows that the request waited and did not fail at once for another
        // reason. It lies a little under the 400 ms so that a timer firing slightly early does not
        // break the test.
        EXPECT_GE(timer.elapsed(), 350);
        EXPECT_LT(timer.elapsed(), 3000);
        // The peer sends no such reply; the client makes this text itself, and it is the same at
        // each point of the login.
        EXPECT_EQ(client.ErrorText(), QStringLiteral("426 Timeout"));
        EXPECT_FALSE(client.Connected());
    }
}

TEST_F(FtpClientTest, AbortEndsAWaitingRequestAtOnce)
{
    // The replies cover USER, PASS and the feature query, so Connect succeeds and the script is
    // used up when PWD arrives.
    KivoTest::TSilentFtpServer peer("220 hello\r\n", {"331 pass\r\n", "230 in\r\n", "500 no FEAT\r\n"});
    TFtpClient client;
    client.SetHostName(QStringLiteral("127.0.0.1"));
    client.SetPort(peer.Port());
    ASSERT_TRUE(Await(client.Connect()));
    // PWD gets no answer; Abort from a timer ends it.
    QTimer::singleShot(100, &client, [&client] { client.Abort(); });
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(Await(client.Pwd()));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_FALSE(client.Connected());
    // The aborted request must also release the client, or a later request would find it busy.
    EXPECT_FALSE(client.IsBusy());
}

// A PASV reply may name any address; the data connection still goes to the
// server of the control connection.
TEST_F(FtpClientTest, PassiveDataConnectionGoesOnlyToTheControlPeer)
{
    QTcpServer data;
    ASSERT_TRUE(data.listen(QHostAddress::LocalHost, 0));
    // Sends the listing as soon as a connection arrives and closes it; in stream mode the close
    // marks the end of the data.
    QObject::connect(&data, &QTcpServer::newConnection, [&data] {
        QTcpSocket* s = data.nextPendingConnection();
        s->write("listing\r\n");
        s->disconnectFromHost();
    });
    const quint16 p = data.serverPort();
    // PASV carries the port as two bytes, high byte first: port 40000 is written as 156,64, since
    // 156 * 256 + 64 = 40000.
    const QByteArray pasv = "227 Entering Passive Mode (127,0,0,3," + QByteArray::number(p >> 8) + ","
                          + QByteArray::number(p & 0xff) + ")\r\n";
    // The replies are used in the order of the commands: USER, PASS, the feature query, EPSV, PASV
    // and the listing. The last entry holds two replies in one write, so 226 may be there before
    // the data has been read.
    KivoTest::TSilentFtpServer peer("220 hi\r\n", {"331 pw\r\n", "230 in\r\n", "500 no FEAT\r\n", "502 no EPSV\r\n", pasv,
                                                   "150 here\r\n226 done\r\n"});
    TFtpClient client;
    client.SetHostName(QStringLiteral("127.0.0.1"));
    client.SetPort(peer.Port());
    client.SetTimeout(3000);
    ASSERT_TRUE(Await(client.Connect()));
    QByteArray listing;
    EXPECT_TRUE(Await(client.Dir(&listing)));
    EXPECT_EQ(listing, QByteArray("listing\r\n"));
}

// In active mode only the server itself may open the data connection.
TEST_F(FtpClientTest, ActiveDataConnectionFromAnotherAddressIsRefused)
{
    // The fourth reply answers PORT and the fifth the listing command; there is no reply for a
    // passive command.
    KivoTest::TSilentFtpServer peer("220 hi\r\n", {"331 pw\r\n", "230 in\r\n", "500 no FEAT\r\n", "200 port ok\r\n",
                                                   "150 here\r\n226 done\r\n"});
    QTcpSocket intruder;
    QTcpSocket server;
    // Both connections have to start when PORT arrives, because only that line tells the port on
    // which the client listens.
    peer.OnLine = [&](const QByteArray& line) {
        if (!line.startsWith("PORT "))
            return;
        // mid(5) cuts off "PORT ". Of the six numbers the first four are the address and the last
        // two the port, so 156 and 64 give 40000.
        const QList<QByteArray> parts = line.mid(5).split(',');
        ASSERT_EQ(parts.size(), 6);
        const quint16 port = static_cast<quint16>(parts[4].toUInt() * 256 + parts[5].toUInt());
        // First a stranger (127.0.0.2), then the server's own address.
        ASSERT_TRUE(intruder.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        // The server connects only after the stranger is connected, so the stranger is always
        // first in line. A client that simply took the first connection would read "EVIL".
        QObject::connect(&intruder, &QTcpSocket::connected, [&server, &intruder, port] {
            intruder.write("EVIL");
            server.connectToHost(QHostAddress::LocalHost, port);
        });
        QObject::connect(&server, &QTcpSocket::connected, [&server] {
            server.write("GOOD");
            server.disconnectFromHost();
        });
        intruder.connectToHost(QHostAddress::LocalHost, port);
    };
    TFtpClient client;
    client.SetHostName(QStringLiteral("127.0.0.1"));
    client.SetPort(peer.Port());
    client.SetPassive(false);
    client.SetTimeout(3000);
    QObject::connect(&client, &TFtpClient::Display, [this](const QString& line) { m_display << line; });
    ASSERT_TRUE(Await(client.Connect()));
    QByteArray listing;
    EXPECT_TRUE(Await(client.Dir(&listing)));
    // The whole content is compared, so bytes of the stranger in front of or behind the real data
    // would be noticed.
    EXPECT_EQ(listing, QByteArray("GOOD"));
    EXPECT_TRUE(m_display.contains(QStringLiteral("! Data connection from 127.0.0.2 refused")));
}

// The request ended by Abort() wakes up later than the next one begins; it
// must not touch what now belongs to the next request.
TEST_F(FtpClientTest, NewSessionRightAfterAnAbortIsUndisturbed)
{
    TFtpTestServer::TOptions options;
    options.ThrottleBytesPerSecond = 256 * 1024;
    TFtpTestServer server(options);
    ASSERT_TRUE(server.Start());
    PutFile(server.Root() + QStringLiteral("/slow.bin"), RandomBytes(2 * 1024 * 1024));
    const QByteArray small = RandomBytes(40 * 1024, 3);
    PutFile(server.Root() + QStringLiteral("/small.bin"), small);
    TFtpClient client;
    SetUpClient(client, server);
    ASSERT_TRUE(Await(client.Connect()));
    // Holds the running Connect beyond the callback that starts it, so that its result can be
    // awaited after the download has returned.
    std::optional<QCoro::Task<bool>> reconnect;
    client.OnProgress = [&](qint64 count, bool&) {
        // The optional doubles as a guard: once it is filled, further progress calls neither abort
        // nor connect again.
        if (!reconnect && count > 64 * 1024) {
            client.Abort();
            reconnect.emplace(client.Connect());  // begins before the aborted request has woken
        }
    };
    // The aborted download must report failure although a new session is already being set up on
    // the same client.
    EXPECT_FALSE(Await(client.Get(QStringLiteral("slow.bin"), m_local.filePath(QStringLiteral("slow.bin")))));
    ASSERT_TRUE(reconnect.has_value());
    // Cleared before the second download, which would otherwise still run a callback meant for the
    // first one.
    client.OnProgress = nullptr;
    // Await takes only temporaries, so the stored task is handed to waitFor directly.
    EXPECT_TRUE(QCoro::waitFor(*reconnect));
    EXPECT_TRUE(client.Connected());
    EXPECT_FALSE(client.Binary());  // a new session starts in ASCII, as every server does
    EXPECT_TRUE(Await(client.TypeSet(true)));
    EXPECT_TRUE(Await(client.Get(QStringLiteral("small.bin"), m_local.filePath(QStringLiteral("small.bin")))));
    const QByteArray got = ReadAll(m_local.filePath(QStringLiteral("small.bin")));
    EXPECT_EQ(got.size(), small.size());
    // Compared as a plain bool, so a mismatch does not print 40 KiB of random bytes; the size
    // check above gives the first hint.
    EXPECT_TRUE(got == small);
    EXPECT_FALSE(QFile::exists(m_local.filePath(QStringLiteral("slow.bin"))));
}

}  // namespace
