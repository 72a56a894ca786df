// The real program under hostile or unlucky conditions, one case per fault of
// the start-up, the instance lock and the setting file: it still starts (the
// fixture sees its page), hands nothing to a stranger, ends soon after SIGTERM
// and leaves what is not its own untouched.

#include "PreparedSettings.h"

#include "browser/settings/SettingsPaths.h"
#include "common/LocalChannel.h"
#include "common/SettingFileLock.h"
#include "support/HttpServer.h"
#include "support/ProcessWait.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// The start has painted or handed over when its page reaches the fixture.
constexpr int kStartMs = 60000;
// SIGTERM ends the browser within this time, also when its save fails.
constexpr int kTermMs = 10000;

// The POSIX calls of these tests take bytes, so the path goes through the same encoding Qt uses
// for file names. The result is often a temporary whose constData() is used in the same statement;
// it must not be kept longer than that.
QByteArray Encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// GoogleTest builds a new fixture for each test, so the web server and both process objects start
// unused every time. Browser is the long-running instance, Second a later start that passes its
// address on and ends.
class HardeningProcessTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves the test body early, so a browser may still be running here. It is
    // killed and waited for before the members, the server among them, are destroyed.
    ~HardeningProcessTest() override
    {
        for (QProcess* process : {&Browser, &Second}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // Only launches and does not wait. Without a prefix the browser is the program itself; with
    // one, the prefix's first word is the program and the browser with its arguments follows the
    // remaining words.
    static void Start(QProcess& process, const QStringList& arguments, const QStringList& prefix = {})
    {
        process.setProgram(prefix.isEmpty() ? QStringLiteral(KIVO_BROWSER_BINARY) : prefix.first());
        // With the prefix {setpriv, --reuid=65534} and the argument /NOSPLASH the program is
        // setpriv and its arguments are --reuid=65534, the browser binary and /NOSPLASH, in this
        // order.
        process.setArguments(prefix.isEmpty() ? arguments : prefix.mid(1) + QStringList(KIVO_BROWSER_BINARY) + arguments);
        // The browser's error output appears directly in the test's output, which helps when a
        // start fails.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
    }

    // Starts the browser with a page of the fixture and waits until it asks for it.
    ::testing::AssertionResult StartWithPage(const QByteArray& path, const QStringList& prefix = {},
                                             const QString& query = {})
    {
        // The page has to be known to the server before the start, or an early request would not
        // find it.
        Server.AddPage(path, QString::fromLatin1(path));
        // The query is added to the command line only. The wait below names the path without it,
        // so "/victim" is also the path for an address ending in "?token=secret".
        Start(Browser, {QStringLiteral("/NOSPLASH"), Server.Url(QString::fromLatin1(path)).toString() + query}, prefix);
        if (!Server.WaitForRequest(path, kStartMs))
            return ::testing::AssertionFailure() << "the browser did not open " << path.constData();
        // A request alone does not show that this process stays up, and the callers go on to
        // signal it.
        if (Browser.state() != QProcess::Running)
            return ::testing::AssertionFailure() << "the browser ended";
        return ::testing::AssertionSuccess();
    }

    // Sends SIGTERM; true when the browser ended in order within the time.
    ::testing::AssertionResult Terminate(qint64* tookMs = nullptr)
    {
        // The browser must be running when this is called: QProcess reports the id 0 otherwise,
        // and kill() with 0 addresses the caller's whole process group. The clock starts before
        // the signal, so the measured time covers the whole shutdown.
        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(Browser.processId()), SIGTERM);
        if (!KivoTest::WaitForExit(Browser, kTermMs))
            return ::testing::AssertionFailure() << "SIGTERM did not end the browser";
        // Set before the exit code is checked, so the caller gets the time of a disorderly end as
        // well. After a timeout it stays untouched.
        if (tookMs)
            *tookMs = clock.elapsed();
        // A process that simply dies of SIGTERM is reported as CrashExit. Passing therefore needs
        // a browser that handles the signal and returns 0 by itself.
        if (Browser.exitStatus() != QProcess::NormalExit || Browser.exitCode() != 0)
            return ::testing::AssertionFailure() << "exit code " << Browser.exitCode();
        return ::testing::AssertionSuccess();
    }

    KivoTest::THttpServer Server;
    QProcess Browser;
    QProcess Second;
};

// The three cases share one lock path and run one after the other. Every round has to end its
// browser before the next one writes the lock file anew, or a running instance would be met
// instead of a leftover file.
TEST_F(HardeningProcessTest, EmptyDamagedOrOldInstanceLocksDoNotBlockTheStart)
{
    const QString lock = Kivo::LocalChannelPath(QStringLiteral("instance.lock"));
    const struct {
        const char* Name;
        QByteArray Content;
        bool Old;
    } cases[] = {
        {"empty", "", false},
        {"garbage", "no process here\n\xff\n", false},
        {"old and empty", "", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        KivoTest::WriteAll(lock, c.Content);
        if (c.Old) {
            // The two entries are the access and the modification time in seconds since 1970;
            // 1000000000 falls in September 2001, far older than any running browser.
            const timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(::utimes(Encoded(lock).constData(), times), 0);
        }
        // The counter gives /lock0, /lock1 and /lock2, so a request from an earlier round cannot
        // satisfy the wait of a later one.
        ASSERT_TRUE(StartWithPage("/lock" + QByteArray::number(n++)));
        ASSERT_TRUE(Terminate());
    }
}

TEST_F(HardeningProcessTest, AForeignSocketFolderGetsNothing)
{
    // Another local user made the fallback folder first and listens in it. The
    // victim runs as a second user (nobody) without XDG_RUNTIME_DIR when this
    // test runs as root; otherwise as this user, with a folder open to others.
    const bool asSecondUser = ::getuid() == 0;
    // 65534 serves as both the user and the group id of nobody below.
    const uid_t victim = asSecondUser ? 65534 : ::getuid();
    QTemporaryDir victimHome(QDir::tempPath() + QStringLiteral("/kivo-victim-XXXXXX"));
    ASSERT_TRUE(victimHome.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList prefix;
    QString folder;
    if (asSecondUser) {
        ::chmod(Encoded(victimHome.path()).constData(), 0755);
        // Root creates these folders, so they must be handed to the victim before it can write
        // there. The home folder above them is opened to 0755 first, because QTemporaryDir makes
        // it accessible to its owner alone.
        for (const char* name : {"home", "config", "data", "cache"}) {
            const QString path = victimHome.path() + u'/' + QLatin1String(name);
            ASSERT_TRUE(QDir().mkpath(path));
            ASSERT_EQ(::chown(Encoded(path).constData(), victim, victim), 0);
        }
        environment.insert(QStringLiteral("HOME"), victimHome.path() + QStringLiteral("/home"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), victimHome.path() + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), victimHome.path() + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), victimHome.path() + QStringLiteral("/cache"));
        // These removals change only the copy given to the child; the environment of the test
        // process stays as it is.
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.remove(QStringLiteral("KIVO_CHANNEL_FOLDER"));
        // setpriv changes the ids and then replaces itself with the browser, so the process id is
        // kept and the SIGTERM of Terminate() reaches the browser directly.
        prefix = {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(victim),
                  QStringLiteral("--regid=%1").arg(victim), QStringLiteral("--clear-groups")};
        folder = QStringLiteral("/tmp/kivobrowser-%1").arg(victim);
        // The first call removes a file or a link of that name, the second a real folder with its
        // content. In this order a leftover link is gone before anything is deleted recursively.
        QFile::remove(folder);
        QDir(folder).removeRecursively();
    } else {
        folder = KivoTest::CurrentHome().RuntimeDir() + QStringLiteral("/kivobrowser");
    }
    ASSERT_TRUE(QDir().mkpath(folder));
    // Set explicitly, because mkpath leaves an existing folder's mode alone and applies the umask
    // to a new one.
    ASSERT_EQ(::chmod(Encoded(folder).constData(), 0755), 0);
    QLocalServer stranger;
    // Must be set before listen(). Without it nobody could not connect to root's socket, and an
    // empty result would prove nothing.
    stranger.setSocketOptions(QLocalServer::WorldAccessOption);
    // A socket file left behind by an earlier run would make listen() fail.
    QLocalServer::removeServer(folder + QStringLiteral("/instance"));
    ASSERT_TRUE(stranger.listen(folder + QStringLiteral("/instance")));
    QByteArray received;
    QObject::connect(&stranger, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* socket = stranger.nextPendingConnection()) {
            // The connection itself leaves a mark, so a browser that connects but sends no byte
            // fails the test too.
            received += "<connection>";
            QObject::connect(socket, &QLocalSocket::readyRead, [&received, socket] { received += socket->readAll(); });
        }
    });
    Browser.setProcessEnvironment(environment);
    // The address carries a token, which makes a leaked hand-over recognisable in the failure
    // message.
    ASSERT_TRUE(StartWithPage("/victim", prefix, QStringLiteral("?token=secret"))) << (asSecondUser ? "as nobody" : "as this user");
    EXPECT_TRUE(received.isEmpty()) << received.constData();
    ASSERT_TRUE(Terminate());
    // Checked a second time, since the shutdown could also have contacted the stranger.
    EXPECT_TRUE(received.isEmpty()) << received.constData();
    stranger.close();
    if (asSecondUser)
        QDir(folder).removeRecursively();
}

// Opening a FIFO for reading normally blocks until a writer appears, which could stall the start.
// A save that renames a new file over the old one would turn the FIFO into a regular file.
TEST_F(HardeningProcessTest, AFifoAsSettingFileNeitherHangsNorIsReplaced)
{
    const QString fileName = TSettingsPaths::GetSettingsFile();
    // mkfifo fails when the name is already taken.
    QFile::remove(fileName);
    ASSERT_EQ(::mkfifo(Encoded(fileName).constData(), 0600), 0);
    ASSERT_TRUE(StartWithPage("/fifo"));
    ASSERT_TRUE(Terminate());
    struct stat status {};
    // lstat looks at the entry itself, so a link put in its place would not pass as the FIFO.
    ASSERT_EQ(::lstat(Encoded(fileName).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST_F(HardeningProcessTest, AFailedSaveAtShutdownNeverBlocksTheEnd)
{
    const QString fileName = TSettingsPaths::GetSettingsFile();
    const QString logFolder = KivoTest::CurrentHome().DataHome() + QStringLiteral("/Larkwood/KivoBrowser");
    const struct {
        const char* Name;
        bool Folder;  // else: another process holds the setting lock
    } cases[] = {{"a folder in place of the file", true}, {"the lock held by another process", false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clearing the old logs makes the single file counted below belong to this round.
        QDir(logFolder).removeRecursively();
        QFile::remove(fileName);
        // The previous round may have left either a file or a folder under this name, and each of
        // the two calls removes one kind.
        QDir(fileName).removeRecursively();
        if (c.Folder) {
            ASSERT_TRUE(QDir().mkpath(fileName));
        }
        ASSERT_TRUE(StartWithPage("/save" + QByteArray::number(n++)));
        std::unique_ptr<TSettingFileLock> holder;
        if (!c.Folder) {
            // Taken only after the browser is up, so the lock affects its shutdown and not its
            // start. The test process is the other process here, and the holder gives the lock
            // back at the end of the round.
            holder = std::make_unique<TSettingFileLock>(fileName);
            ASSERT_TRUE(holder->IsLocked());
        }
        qint64 took = 0;
        ASSERT_TRUE(Terminate(&took));
        std::cout << "[ figure ] " << c.Name << ": SIGTERM to exit " << took << " ms\n";
        const QStringList logs = QDir(logFolder).entryList({QStringLiteral("Log (*).txt")}, QDir::Files);
        // Ending in time is not enough: the failure must also leave exactly one log, and its text
        // has to name SaveToINI.
        ASSERT_EQ(logs.size(), 1) << "the failed save is written to a log file";
        EXPECT_TRUE(KivoTest::ReadAll(logFolder + u'/' + logs.first()).contains("SaveToINI"));
    }

    // While the save waits for the lock, a second SIGTERM ends the browser at once.
    QDir(fileName).removeRecursively();
    ASSERT_TRUE(StartWithPage("/twice"));
    TSettingFileLock holder(fileName);
    ASSERT_TRUE(holder.IsLocked());
    ::kill(static_cast<pid_t>(Browser.processId()), SIGTERM);
    // Half a second for the first signal to bring the browser into its save before the second one
    // is sent.
    KivoTest::WaitForExit(Browser, 500);
    QElapsedTimer clock;
    clock.start();
    ::kill(static_cast<pid_t>(Browser.processId()), SIGTERM);
    ASSERT_TRUE(KivoTest::WaitForExit(Browser, 2000)) << "the second SIGTERM did not end the browser";
    std::cout << "[ figure ] second SIGTERM to exit " << clock.elapsed() << " ms\n";
}

TEST_F(HardeningProcessTest, AnotherProcessesSettingLockDoesNotSlowPageOpening)
{
    ASSERT_TRUE(StartWithPage("/first"));
    // Let the first page's store of the open pages pass.
    Server.WaitForRequest("/never", 1500);
    const QString fileName = TSettingsPaths::GetSettingsFile();
    // Held through a pointer so that the lock can be released in the middle of the test.
    auto holder = std::make_unique<TSettingFileLock>(fileName);
    ASSERT_TRUE(holder->IsLocked());
    for (int i = 1; i <= 3; ++i) {
        const QByteArray path = "/handed" + QByteArray::number(i);
        Server.AddPage(path, QString::fromLatin1(path));
        Start(Second, {Server.Url(QString::fromLatin1(path)).toString()});
        // The second start must end with code 0 while the lock is held, which shows that handing
        // over does not need it. It must also have ended before the same QProcess is started
        // again.
        ASSERT_TRUE(KivoTest::WaitForExit(Second, 10000));
        EXPECT_EQ(Second.exitCode(), 0);
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(Server.WaitForRequest(path, 10000));
        const qint64 took = clock.elapsed();
        std::cout << "[ figure ] hand-over " << i << " with the setting lock held elsewhere: " << took
                  << " ms from the second start's end to the request\n";
        // Before, each one waited for the lock (3 s) on the window thread.
        EXPECT_LT(took, 2000);
        // The page completes and wants to store the open pages.
        Server.WaitForRequest("/never", 300);
    }
    // Once the lock is free, the last state of the open pages is stored.
    holder.reset();
    QElapsedTimer clock;
    clock.start();
    bool stored = false;
    while (!stored && clock.elapsed() < 5000) {
        // No page here asks for /never, so this wait runs out its 100 ms and paces the polling,
        // which gives up after 5 s.
        Server.WaitForRequest("/never", 100);
        // The file is read anew in every round. /handed3 was opened last, while the lock was held,
        // so finding it shows that the postponed store was made up for.
        stored = TSettingFile(fileName).GetSectionLines(QStringLiteral("LastURLs")).join(u'\n').contains(
            QStringLiteral("/handed3"));
    }
    EXPECT_TRUE(stored);
    ASSERT_TRUE(Terminate());
}

TEST_F(HardeningProcessTest, ALinkToAFileNotOursIsNeverWrittenThrough)
{
    const QString fileName = TSettingsPaths::GetSettingsFile();
    QString target = QStringLiteral("/etc/passwd");  // without root: a file of another user
    // Root may write to any file, so a separate one is given to nobody and made read-only instead
    // of risking a system file.
    if (::getuid() == 0) {
        target = KivoTest::CurrentHome().Root() + QStringLiteral("/foreign.ini");
        KivoTest::WriteAll(target, "[Options]\r\nUseNotify=0\r\n");
        ASSERT_EQ(::chown(Encoded(target).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(Encoded(target).constData(), 0444), 0);
    }
    const QByteArray before = KivoTest::ReadAll(target);
    struct stat was {};
    // Mode and owner are recorded besides the content, because a chmod or chown through the link
    // would leave the text unchanged.
    ASSERT_EQ(::stat(Encoded(target).constData(), &was), 0);
    QFile::remove(fileName);
    ASSERT_TRUE(QFile::link(target, fileName));
    ASSERT_TRUE(StartWithPage("/link"));
    ASSERT_TRUE(Terminate());
    struct stat now {};
    ASSERT_EQ(::stat(Encoded(target).constData(), &now), 0);
    EXPECT_EQ(KivoTest::ReadAll(target), before);
    EXPECT_EQ(now.st_mode, was.st_mode);
    EXPECT_EQ(now.st_uid, was.st_uid);
    // The link has to survive as well; a save that renames a new file over it would spare the
    // target but replace the link.
    EXPECT_TRUE(QFileInfo(fileName).isSymLink());
}

TEST_F(HardeningProcessTest, AFileMixingEncodingsKeepsEveryText)
{
    const QString fileName = TSettingsPaths::GetSettingsFile();
    // Keep holds valid UTF-8 (äöß), while the single byte E9 in Odd is é in Latin-1 and invalid as
    // UTF-8. Decoding the whole file in either encoding would damage one of the two.
    KivoTest::WriteAll(fileName, "[Kept]\r\nKeep=\xC3\xA4\xC3\xB6\xC3\x9F\r\nOdd=caf\xE9\r\n");
    ASSERT_TRUE(StartWithPage("/mixed"));
    ASSERT_TRUE(Terminate());
    const QByteArray after = KivoTest::ReadAll(fileName);
    // The line ends are part of the search, so a value with extra or missing bytes does not match.
    // The message shows hex, as wrongly encoded bytes may not print.
    EXPECT_TRUE(after.contains("\r\nKeep=\xC3\xA4\xC3\xB6\xC3\x9F\r\n")) << after.left(200).toHex().constData();
    // The lone E9 comes back as C3 A9, the UTF-8 form of é, so the saved file has one encoding.
    EXPECT_TRUE(after.contains("\r\nOdd=caf\xC3\xA9\r\n"));
}

TEST_F(HardeningProcessTest, ScriptAddressesFromOutsideNeverRun)
{
    // The cookie of the open page must never reach the fixture: neither through
    // the first start's command line nor through a hand-over.
    Server.AddRoute("/cookie", {200, {{"Content-Type", "text/html"}, {"Set-Cookie", "secret=42; Path=/"}},
                                "<html><head><title>Cookie</title></head><body>x</body></html>"});
    Server.AddPage("/steal", QStringLiteral("steal"));
    // Run inside the cookie page, this would load /steal?c=secret=42, which the server would
    // record.
    const QString script = QStringLiteral("javascript:location.href='%1?c='+document.cookie")
                               .arg(Server.Url(QStringLiteral("/steal")).toString());
    // The cookie page is restored as an open site, so a page with something to take exists beside
    // the script address given at the start.
    KivoTest::PrepareSettings({{"Options", "RestoreOpenSites", QStringLiteral("1")},
                               {"Version", "Version", QStringLiteral("1.0.0.0")},
                               {"LastURLs", "Cookie|||", Server.Url(QStringLiteral("/cookie")).toString()}});
    Start(Browser, {QStringLiteral("/NOSPLASH"), script});
    ASSERT_TRUE(Server.WaitForRequest("/cookie", kStartMs));
    Server.WaitForRequest("/never", 1500);
    // The second variant has leading blanks and mixed case, which URL parsers ignore, so a plain
    // comparison with "javascript:" would miss it. It also uses fetch, which leaves the page in
    // place.
    for (const QString& handed : {script, QStringLiteral("  JavaScript:fetch('%1?c='+document.cookie)")
                                              .arg(Server.Url(QStringLiteral("/steal")).toString())}) {
        Start(Second, {handed});
        ASSERT_TRUE(KivoTest::WaitForExit(Second, 10000));
        EXPECT_EQ(Second.exitCode(), 0);
    }
    // Gives a late request up to 3 s to arrive. The result is not needed, since the loop below
    // looks through the recorded requests.
    Server.WaitForRequest("/steal", 3000);
    for (const KivoTest::THttpRequest& request : Server.Requests())
        EXPECT_FALSE(request.Path.startsWith("/steal")) << request.Path.constData();
    ASSERT_TRUE(Terminate());
}

}  // namespace
