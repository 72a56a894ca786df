// The session engine over TLS against pyftpdlib's TLS handler, the
// certificate question and its trust file, MLSD listings and the name
// encoding of a session.

#include "ftpclient/MainFTP.h"
#include "ftpclient/protocol/FtpTrustStore.h"
#include "FtpTestFiles.h"
#include "support/FtpTestServer.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <iostream>

#include <unistd.h>

namespace {

using KivoTest::PutFile;
using KivoTest::ReadAll;
using KivoTest::TFtpTestServer;
using KivoTest::UnixMode;

// Drives an FTP session engine against a local test server, mostly over TLS, and checks the
// outcome from three sides: files on disk, commands the server recorded and lines the engine
// displayed. The fixture joins the engine to a scripted window: engine signals fill the display
// log and the window's captions, and the window hands back queued answers to certificate
// questions. A typical test starts the server, queues answers, connects, runs the engine's
// coroutines to their end and then compares. The trust file lies in the fixture's temporary
// folder, so it carries over between connections of one test but not between tests. The last test
// needs no server and exercises the name codec directly.
template <typename T>
T Await(QCoro::Task<T>&& task)
{
    // waitFor spins a nested Qt event loop until the coroutine has finished, so sockets, timers
    // and signals go on working while the test body stands still here.
    return QCoro::waitFor(std::move(task));
}

// Overload resolution prefers this plain function to the template for tasks without a result.
void Await(QCoro::Task<void>&& task)
{
    QCoro::waitFor(std::move(task));
}

// A window that answers every question as scripted and records them.
class TScriptedWindow : public IFTPWindowServices {
public:
    // Set after construction, because the engine takes the window in its constructor. It must be
    // in place before RefreshFTPTreeList runs, which goes through this pointer.
    TMainKivoFTP* Engine = nullptr;
    // Used up from the front, one per question. An empty queue means Reject, so a question the
    // test did not expect makes the connection fail instead of slipping through.
    std::deque<TCertificateAnswer> CertificateAnswers;
    QStringList CertificateQuestions;
    // Filled by the engine's AddFTP signals through the fixture and handed back to it by
    // ServerListCaptions, so it plays the part of the visible server list.
    QStringList Captions;
    QStringList Errors;

    bool Cancelled() const override { return false; }
    QStringList ServerListCaptions() const override { return Captions; }
    QString GetSelectedFTPDir() const override { return QStringLiteral("/"); }
    // The order matters: the folder is changed first, then the old captions go, and the listing
    // refills them through signals while it is read. Clearing after GetFTPList would throw away
    // the new names.
    QCoro::Task<void> RefreshFTPTreeList() override
    {
        co_await Engine->ChangeFTPDir(QStringLiteral("/"));
        Captions.clear();
        co_await Engine->GetFTPList(true);
    }
    void RefreshLocalList() override {}
    void ClearTransferPanel() override {}
    void SetProgressRange(qint64) override {}
    void SetProgressPosition(qint64) override {}
    // Overwrite together with the "for all" flag, so existing files do not hold up these tests.
    QCoro::Task<TExistingFileReply> AskExistingFile(const QString&) override
    {
        co_return TExistingFileReply{TExistingFileAnswer::Overwrite, true};
    }
    QCoro::Task<bool> Confirm(const QString&) override { co_return true; }
    QCoro::Task<TReplaceFolderAnswer> AskReplaceFolder(const QString&, bool) override
    {
        co_return TReplaceFolderAnswer::Yes;
    }
    // The question is recorded before an answer is picked, so the count includes questions that
    // end in a rejection.
    QCoro::Task<TCertificateAnswer> AskCertificate(const QString& text) override
    {
        CertificateQuestions << text;
        TCertificateAnswer answer = TCertificateAnswer::Reject;
        if (!CertificateAnswers.empty()) {
            answer = CertificateAnswers.front();
            CertificateAnswers.pop_front();
        }
        co_return answer;
    }
    void ShowError(const QString& text) override { Errors << text; }
    void PlaySoundEvent(int) override {}
};

class FtpTlsTest : public ::testing::Test {
protected:
    // The trust file has to be named before the first Connect. Its settings folder is not created
    // here, so storing a fingerprint depends on the folder being made along the way.
    void SetUp() override
    {
        m_window.Engine = &m_engine;
        m_engine.SetTrustFileName(m_local.filePath(QStringLiteral("settings/KivoFTPTrust.txt")));
        QObject::connect(&m_engine, &TMainKivoFTP::Display, [this](const QString& line) { m_display << line; });
        auto caption = [this](const QString& name) { m_window.Captions << name; };
        QObject::connect(&m_engine, &TMainKivoFTP::AddFTPDir, caption);
        QObject::connect(&m_engine, &TMainKivoFTP::AddFTPLink, caption);
        // This signal carries six arguments, so a wrapper passes on just the name; folders and
        // links can use the shared lambda directly.
        QObject::connect(&m_engine, &TMainKivoFTP::AddFTPFile,
                         [caption](const QString& name, const QString&, qint64, const QString&, const QString&,
                                   const QString&) { caption(name); });
    }

    // The session log is printed for failed tests alone, since the engine's lines usually tell at
    // which command things went another way.
    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "Display lines:\n" << m_display.join(QLatin1Char('\n')).toStdString() << std::endl;
    }

    // Answers with IsConnected and drops the result of the engine's Connect, because that one is
    // also true when the login was refused. Note the argument order below: password before user.
    bool Connect(TFtpTestServer& server, TFtpSecurity security,
                 TFtpNameEncoding encoding = TFtpNameEncoding::Utf8, bool passive = true)
    {
        Await(m_engine.Connect(server.Host(), QString::number(server.Port()), 0, passive, QStringLiteral("/"),
                               server.Password(), server.User(), security, encoding));
        return m_engine.IsConnected();
    }

    // The SHA-256 digest of the first certificate in the server's file, as raw bytes; empty when
    // no certificate could be read from it.
    static QByteArray Fingerprint(const TFtpTestServer& server)
    {
        const auto certificates = QSslCertificate::fromPath(server.CertificateFile());
        return certificates.isEmpty() ? QByteArray() : certificates.first().digest(QCryptographicHash::Sha256);
    }

    // Compares the first place of two entries, matched as whole lines. With "AUTH TLS" at 0 and
    // "USER user" at 3 the result is true; a missing entry has index -1 and makes it false, so
    // absence cannot pass as order.
    static bool SentBefore(const QStringList& commands, const QString& first, const QString& second)
    {
        const qsizetype a = commands.indexOf(first);
        const qsizetype b = commands.indexOf(second);
        return a >= 0 && b >= 0 && a < b;
    }

    // Looks for a part of a line, for messages whose rest varies; m_display.contains, used
    // elsewhere, wants the whole line.
    bool Shows(const QString& part) const
    {
        for (const QString& line : m_display)
            if (line.contains(part))
                return true;
        return false;
    }

    // Members are destroyed in reverse order, so the engine goes first while the log and the
    // window it reaches still exist. Declaring m_engine further up would leave it with a pointer
    // to a destroyed window.
    QStringList m_display;
    QTemporaryDir m_local;
    TScriptedWindow m_window;
    TMainKivoFTP m_engine{&m_window};
};

// The common starting point: TLS on request by AUTH TLS, and MLSD listings. Tests change their own
// copy, for instance to implicit TLS.
TFtpTestServer::TOptions TlsOptions()
{
    TFtpTestServer::TOptions options;
    options.Tls = true;
    options.Mlsd = true;
    return options;
}

// Login, listing and a tree with every byte value up and down, all over TLS
// with a certificate the user trusts once.
TEST_F(FtpTlsTest, TreeGoesUpAndDownEncryptedAfterTheCertificateIsAccepted)
{
    TFtpTestServer server(TlsOptions());
    ASSERT_TRUE(server.Start());
    m_window.CertificateAnswers = {TCertificateAnswer::AcceptOnce};
    ASSERT_TRUE(Connect(server, TFtpSecurity::Required));
    EXPECT_TRUE(m_engine.FtpClient()->IsSecure());
    EXPECT_TRUE(m_engine.FtpClient()->DataProtected());
    // The text stops after "TLSv1.", so both 1.2 and 1.3 match and the negotiated version is left
    // to the TLS library.
    EXPECT_TRUE(Shows(QStringLiteral("! TLS: TLSv1.")));
    // The display line shows that the password was sent, but with its text masked.
    EXPECT_TRUE(m_display.contains(QStringLiteral("> PASS ****")));
    ASSERT_EQ(m_window.CertificateQuestions.size(), 1);
    const QString question = m_window.CertificateQuestions.first();
    EXPECT_TRUE(question.contains(QStringLiteral("selbst signiert"))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("localhost")));
    // The question spells the digest as upper-case hex pairs with colons: the bytes 0a ff would
    // read 0A:FF.
    EXPECT_TRUE(question.contains(QString::fromLatin1(Fingerprint(server).toHex(':').toUpper())));
    EXPECT_FALSE(QFile::exists(m_engine.TrustFileName()));  // once only

    // The channel must be encrypted and data protection agreed before the user name goes out, so
    // the three setup commands are looked up ahead of USER.
    const QStringList commands = server.ReceivedCommands();
    for (const char* before : {"AUTH TLS", "PBSZ 0", "PROT P"})
        EXPECT_TRUE(SentBefore(commands, QString::fromLatin1(before), QStringLiteral("USER user"))) << before;

    // Includes NUL, CR and LF, the bytes that a transfer in text mode or a string cut at NUL would
    // damage.
    QByteArray all256;
    for (int i = 0; i < 256; ++i)
        all256.append(static_cast<char>(i));
    const QString tree = m_local.filePath(QStringLiteral("up/tree"));
    PutFile(tree + QStringLiteral("/all256.bin"), all256);
    // 3 * 1024 * 1024 + 7 is 3145735 bytes, no multiple of a power-of-two block, so the transfer
    // ends with a short piece.
    PutFile(tree + QStringLiteral("/sub/big.bin"), KivoTest::RandomBytes(3 * 1024 * 1024 + 7));
    // An empty file sends no data bytes at all, yet it still has to be created on both sides.
    PutFile(tree + QStringLiteral("/sub/empty.txt"), "");
    EXPECT_TRUE(Await(m_engine.CopyDirToServer({tree}, QStringLiteral("/"))));
    EXPECT_EQ(ReadAll(server.Root() + QStringLiteral("/tree/all256.bin")), all256);
    // Tells that the listing came by MLSD; the caption below proves that the window was refreshed
    // after the upload.
    EXPECT_TRUE(m_engine.MachineListing());
    EXPECT_TRUE(m_window.Captions.contains(QStringLiteral("tree")));

    const QString down = m_local.filePath(QStringLiteral("down"));
    QDir().mkpath(down);
    EXPECT_TRUE(Await(m_engine.CopyDirFromServer({QStringLiteral("/tree")}, down)));
    EXPECT_EQ(ReadAll(down + QStringLiteral("/tree/all256.bin")), all256);
    EXPECT_EQ(ReadAll(down + QStringLiteral("/tree/sub/big.bin")), ReadAll(tree + QStringLiteral("/sub/big.bin")));
    EXPECT_TRUE(QFile::exists(down + QStringLiteral("/tree/sub/empty.txt")));

    // Listings went by MLSD, never LIST; every data connection resumed the session.
    const QStringList after = server.ReceivedCommands();
    // The recorded list also holds notes of the test server, such as DATA-TLS with the session
    // reuse of a data connection. The check for reused=1 is needed beside the one for reused=0,
    // which alone would also pass if no data connection had been noted.
    EXPECT_TRUE(after.contains(QStringLiteral("MLSD")));
    EXPECT_FALSE(after.contains(QStringLiteral("LIST")));
    EXPECT_TRUE(after.contains(QStringLiteral("DATA-TLS reused=1")));
    EXPECT_FALSE(after.contains(QStringLiteral("DATA-TLS reused=0")));
}

// Implicit TLS, with active data connections (opened by the server, the
// handshake still begun by the client).
TEST_F(FtpTlsTest, ImplicitTlsListsAndDownloads)
{
    TFtpTestServer::TOptions options = TlsOptions();
    options.ImplicitTls = true;
    TFtpTestServer server(options);
    ASSERT_TRUE(server.Start());
    // 70000 bytes are more than 64 KiB (65536), so the content does not fit into one buffer of
    // that size.
    PutFile(server.Root() + QStringLiteral("/f.bin"), KivoTest::RandomBytes(70000));
    m_window.CertificateAnswers = {TCertificateAnswer::AcceptOnce};
    // The last argument turns passive mode off; the PORT commands checked at the end confirm that
    // the server opened the data connections.
    ASSERT_TRUE(Connect(server, TFtpSecurity::Implicit, TFtpNameEncoding::Utf8, false));
    EXPECT_TRUE(m_engine.FtpClient()->DataProtected());
    Await(m_window.RefreshFTPTreeList());
    EXPECT_TRUE(m_window.Captions.contains(QStringLiteral("f.bin")));
    EXPECT_TRUE(Await(m_engine.CopyFileFromServer({TFileList{QStringLiteral("f.bin"), 70000}}, m_local.path())));
    EXPECT_EQ(ReadAll(m_local.filePath(QStringLiteral("f.bin"))), ReadAll(server.Root() + QStringLiteral("/f.bin")));
    const QStringList commands = server.ReceivedCommands();
    // With implicit TLS the control connection is encrypted from its first byte, so nothing is
    // left to ask for with AUTH TLS. PROT P is still needed to protect the data connections.
    EXPECT_FALSE(commands.contains(QStringLiteral("AUTH TLS")));
    EXPECT_TRUE(SentBefore(commands, QStringLiteral("PROT P"), QStringLiteral("MLSD")));
    EXPECT_FALSE(commands.filter(QStringLiteral("PORT ")).isEmpty());
    EXPECT_TRUE(commands.contains(QStringLiteral("DATA-TLS reused=1")));
}

// A server that begins the data connection's handshake only after the
// transfer command (pyftpdlib's own data handler drops a connection whose
// handshake comes first, and then answers an upload with 226): the first
// transfer, an upload, is repeated with the handshake after the command, and
// the rest of the session does so at once.
TEST_F(FtpTlsTest, DataHandshakeAfterTheCommandForServersThatWaitForIt)
{
    TFtpTestServer::TOptions options = TlsOptions();
    options.LateDataTls = true;
    TFtpTestServer server(options);
    ASSERT_TRUE(server.Start());
    const QByteArray content = KivoTest::RandomBytes(300000);
    PutFile(server.Root() + QStringLiteral("/f.bin"), content);
    PutFile(m_local.filePath(QStringLiteral("up/g.bin")), content);
    m_window.CertificateAnswers = {TCertificateAnswer::AcceptOnce};
    ASSERT_TRUE(Connect(server, TFtpSecurity::Required));
    EXPECT_TRUE(Await(m_engine.CopyFilesToServer({TFileList{QStringLiteral("g.bin"), content.size()}},
                                                 m_local.filePath(QStringLiteral("up")))));
    EXPECT_EQ(ReadAll(server.Root() + QStringLiteral("/g.bin")), content);
    // Two STOR commands: the first try with the early handshake and its repeat with the late one.
    // The single "neuer Versuch" line belongs to the repeat.
    EXPECT_EQ(server.ReceivedCommands().filter(QStringLiteral("STOR")).size(), 2);
    EXPECT_EQ(m_display.filter(QStringLiteral("neuer Versuch")).size(), 1);

    Await(m_window.RefreshFTPTreeList());
    EXPECT_TRUE(m_window.Captions.contains(QStringLiteral("f.bin")));
    EXPECT_TRUE(Await(m_engine.CopyFileFromServer({TFileList{QStringLiteral("f.bin"), content.size()}}, m_local.path())));
    EXPECT_EQ(ReadAll(m_local.filePath(QStringLiteral("f.bin"))), content);
    // The try that went wrong cost a data connection, not the session.
    EXPECT_TRUE(m_engine.IsConnected());
    // One RETR and still one "neuer Versuch" line in total: the engine kept what the upload taught
    // it and did not try the early handshake again.
    EXPECT_EQ(server.ReceivedCommands().filter(QStringLiteral("RETR")).size(), 1);
    EXPECT_EQ(m_display.filter(QStringLiteral("neuer Versuch")).size(), 1);
}

// A server with default options turns AUTH TLS down. With Required the connection has to end
// there, before user name or password could travel unencrypted; the same engine and server then
// serve for the second mode.
TEST_F(FtpTlsTest, RequiredTlsAgainstAPlainServerSendsNoLogin)
{
    TFtpTestServer server;
    ASSERT_TRUE(server.Start());
    EXPECT_FALSE(Connect(server, TFtpSecurity::Required));
    EXPECT_TRUE(Shows(QStringLiteral("AUTH TLS abgelehnt")));
    // Taken before the second Connect, whose plain login would put USER and PASS into the list.
    const QStringList commands = server.ReceivedCommands();
    EXPECT_TRUE(commands.contains(QStringLiteral("AUTH TLS")));
    EXPECT_TRUE(commands.filter(QStringLiteral("USER")).isEmpty());
    EXPECT_TRUE(commands.filter(QStringLiteral("PASS")).isEmpty());

    // "When offered" goes on in plain FTP.
    EXPECT_TRUE(Connect(server, TFtpSecurity::WhenOffered));
    EXPECT_FALSE(m_engine.FtpClient()->IsSecure());
}

// Follows one trust file through its states: absent, written, reused, and holding another
// fingerprint than the server shows. The question count of m_window runs on across the
// connections, from 1 to 2, and must then stay at 2.
TEST_F(FtpTlsTest, CertificateQuestionAndTheTrustFile)
{
    TFtpTestServer server(TlsOptions());
    ASSERT_TRUE(server.Start());

    // "No": nothing of the login leaves.
    m_window.CertificateAnswers = {TCertificateAnswer::Reject};
    // WhenOffered accepts a server without TLS, but a rejected certificate must not lead to a
    // plain login on the same server.
    EXPECT_FALSE(Connect(server, TFtpSecurity::WhenOffered));
    EXPECT_EQ(m_window.CertificateQuestions.size(), 1);
    EXPECT_TRUE(server.ReceivedCommands().filter(QStringLiteral("USER")).isEmpty());
    EXPECT_FALSE(QFile::exists(m_engine.TrustFileName()));

    // "Trust always": connects and stores host, port and fingerprint, owner only.
    m_window.CertificateAnswers = {TCertificateAnswer::TrustAlways};
    EXPECT_TRUE(Connect(server, TFtpSecurity::WhenOffered));
    EXPECT_EQ(m_window.CertificateQuestions.size(), 2);
    EXPECT_EQ(UnixMode(m_engine.TrustFileName()), 0600u);
    // A new store object reads the file again, so this checks what reached the disk and not what
    // the engine remembers.
    EXPECT_EQ(TFtpTrustStore(m_engine.TrustFileName()).Fingerprint(server.Host(), server.Port()),
              std::optional<QByteArray>(Fingerprint(server)));

    // The next connection asks nothing, in a new engine too.
    EXPECT_TRUE(Connect(server, TFtpSecurity::Required));
    EXPECT_EQ(m_window.CertificateQuestions.size(), 2);
    {
        // This window has no answers queued. Had the engine asked, the default Reject would have
        // kept it from connecting.
        TScriptedWindow window;
        TMainKivoFTP engine(&window);
        window.Engine = &engine;
        engine.SetTrustFileName(m_engine.TrustFileName());
        Await(engine.Connect(server.Host(), QString::number(server.Port()), 0, true, QStringLiteral("/"),
                             server.Password(), server.User(), TFtpSecurity::Required));
        EXPECT_TRUE(engine.IsConnected());
        EXPECT_TRUE(window.CertificateQuestions.isEmpty());
    }

    // Another certificate for the same host and port asks again and says it changed.
    QByteArray other = Fingerprint(server);
    // XOR with 0x55 flips four bits, so the byte differs whatever it was: 00 becomes 55, ff
    // becomes aa. Changing the stored fingerprint looks to the engine like a server with a new
    // certificate.
    other[0] = static_cast<char>(other[0] ^ 0x55);
    ASSERT_TRUE(TFtpTrustStore(m_engine.TrustFileName()).Trust(server.Host(), server.Port(), other));
    TScriptedWindow window;
    TMainKivoFTP engine(&window);
    window.Engine = &engine;
    engine.SetTrustFileName(m_engine.TrustFileName());
    Await(engine.Connect(server.Host(), QString::number(server.Port()), 0, true, QStringLiteral("/"),
                         server.Password(), server.User(), TFtpSecurity::Required));
    // The new window rejects by default, so a changed fingerprint ends without a connection even
    // though the host was trusted before.
    EXPECT_FALSE(engine.IsConnected());
    ASSERT_EQ(window.CertificateQuestions.size(), 1);
    EXPECT_TRUE(window.CertificateQuestions.first().contains(QStringLiteral("geändert")));
}

// A name stored as Windows-1252 bytes on the server: listed, downloaded and
// deleted with the site set to Windows-1252, by MLSD and by LIST.
TEST_F(FtpTlsTest, Windows1252NameIsListedDownloadedAndDeleted)
{
    for (const bool mlsd : {true, false}) {
        SCOPED_TRACE(mlsd ? "MLSD" : "LIST");
        TFtpTestServer::TOptions options;
        options.Mlsd = mlsd;
        TFtpTestServer server(options);
        ASSERT_TRUE(server.Start());
        // In Windows-1252 fc, df and 80 are ü, ß and €. The literal is split before "e" because a
        // hex escape takes in every hex digit that follows, and \xdfe would be read as one number.
        const QByteArray raw = QByteArray(server.Root().toLocal8Bit()) + "/Gr\xfc\xdf" "e \x80.txt";
        // Opened through the C library with the raw bytes, since a QString file name would be
        // encoded by Qt and could not carry them unchanged.
        FILE* f = std::fopen(raw.constData(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("1252", f);
        std::fclose(f);

        ASSERT_TRUE(Connect(server, TFtpSecurity::Plain, TFtpNameEncoding::Windows1252));
        const QString name = QString::fromUtf8("Grüße €.txt");
        Await(m_window.RefreshFTPTreeList());
        EXPECT_EQ(m_engine.MachineListing(), mlsd);
        EXPECT_TRUE(m_window.Captions.contains(name)) << m_window.Captions.join(QLatin1Char('|')).toStdString();

        // Each round has its own folder, so the second download does not meet the file of the
        // first.
        const QString down = m_local.filePath(mlsd ? QStringLiteral("m") : QStringLiteral("l"));
        QDir().mkpath(down);
        EXPECT_TRUE(Await(m_engine.CopyFileFromServer({TFileList{name, 4}}, down)));
        EXPECT_EQ(ReadAll(down + QLatin1Char('/') + name), QByteArray("1252"));

        EXPECT_TRUE(Await(m_engine.DeleteFromServer({name}, {})));
        // Asks for the raw name again, which proves that the name went back to the server as the
        // very bytes that were listed.
        EXPECT_TRUE(::access(raw.constData(), F_OK) != 0);
        // A server told to use UTF-8 would read the Windows-1252 bytes wrongly, so this command
        // must stay out.
        EXPECT_FALSE(server.ReceivedCommands().contains(QStringLiteral("OPTS UTF8 ON")));
    }
}

// A listing with MLSD is read by the MLSD reader alone: a line the LIST
// reader would take for something else stays what its facts say.
TEST_F(FtpTlsTest, MachineListingIsReadAloneAndWins)
{
    TFtpTestServer::TOptions options;
    options.Mlsd = true;
    TFtpTestServer server(options);
    ASSERT_TRUE(server.Start());
    // In an MLSD line the facts end at the first blank and the rest is the name, so the first line
    // is a folder with a long, LIST-like name. The cdir line stands for the listed folder itself
    // and gives no entry.
    server.SetInjectedLines("type=dir;modify=20240101000000; drwxr-xr-x 2 u g 4096 Jan 01 12:00 odd\r\n"
                            "type=cdir; /\r\n"
                            "-rw-r--r-- 1 u g 5 Jan 01 12:00 listed-only\r\n");
    ASSERT_TRUE(Connect(server, TFtpSecurity::WhenOffered));
    EXPECT_FALSE(m_engine.FtpClient()->IsSecure());
    Await(m_engine.GetFTPList(false));
    EXPECT_TRUE(m_engine.MachineListing());
    EXPECT_EQ(m_engine.DirList(), QStringList{QStringLiteral("drwxr-xr-x 2 u g 4096 Jan 01 12:00 odd")});
    EXPECT_TRUE(m_engine.FileList().isEmpty());  // a LIST line is no MLSD line
    EXPECT_FALSE(server.ReceivedCommands().contains(QStringLiteral("LIST")));
}

// One encoding both ways: what is decoded goes back as the same bytes, and
// what cannot be written in the session's encoding is never sent.
TEST(FtpNameCodec, RoundTripsAndRefusals)
{
    struct TCase {
        TFtpNameEncoding Encoding;
        QByteArray Bytes;
        bool RoundTrips;
    };
    // The values 1 to 255; NUL is left out. This covers positions such as 81 and 8d that
    // Windows-1252 leaves without a character, and these must come back unchanged too.
    QByteArray all;
    for (int i = 1; i < 256; ++i)
        all.append(static_cast<char>(i));
    const TCase cases[] = {
        {TFtpNameEncoding::Windows1252, all, true},
        {TFtpNameEncoding::Utf8, QByteArray("Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac"), true},
        // Not UTF-8: read as U+FFFD, which is never sent back.
        {TFtpNameEncoding::Utf8, QByteArray("Gr\xfc\xdf" "e"), false},
    };
    for (const TCase& c : cases) {
        TFtpNameCodec codec;
        codec.SetEncoding(c.Encoding);
        const auto back = codec.Encode(codec.Decode(c.Bytes));
        // An empty optional marks a name that cannot be sent; the bytes are compared just when
        // there are some.
        EXPECT_EQ(back.has_value(), c.RoundTrips);
        if (back) {
            EXPECT_EQ(*back, c.Bytes);
        }
    }
    TFtpNameCodec latin;
    latin.SetEncoding(TFtpNameEncoding::Windows1252);
    // These characters have no place in Windows-1252, so the whole name is refused and not sent
    // with substitutes.
    EXPECT_FALSE(latin.Encode(QStringLiteral("日本")).has_value());
    EXPECT_EQ(latin.Encode(QString::fromUtf8("€ÿ")), std::optional<QByteArray>(QByteArray("\x80\xff")));
}

}  // namespace
