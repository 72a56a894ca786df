// The FTP session engine against pyftpdlib, driven headless through a window
// with scripted answers.

#include "ftpclient/MainFTP.h"
#include "FtpTestFiles.h"
#include "support/FtpTestServer.h"
#include "support/SilentFtpServer.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include <sys/stat.h>
#include <iostream>
#include <map>

namespace {

using KivoTest::TFtpTestServer;

// Runs the FTP session engine without a user interface against a local server and checks files,
// displayed lines and questions. The fixture wires the engine to a fake window: signals fill the
// log, the captions and the start and end counters, while questions are recorded and answered from
// queues the test fills beforehand. Progress reports pass through a hook, which lets a test
// cancel, kill the server or disconnect in the middle of a transfer. Trees are compared by
// snapshots that map relative paths to contents, which also shows files written in the wrong
// place. The covered ground runs from connecting and copying to link loops, hostile listings, run
// limits and an engine freed during a question.
template <typename T>
T Await(QCoro::Task<T>&& task)
{
    // The body waits in a nested event loop, so the progress hook and timers set by a test fire
    // inside this call.
    return QCoro::waitFor(std::move(task));
}

void Await(QCoro::Task<void>&& task)
{
    QCoro::waitFor(std::move(task));
}

using KivoTest::RandomBytes;
using KivoTest::ReadAll;
using KivoTest::PutFile;
using KivoTest::UnixMode;

// Every entry below root: relative path -> content ("<dir>" for folders,
// "<link>" for symbolic links).
std::map<QString, QByteArray> Snapshot(const QString& root)
{
    // A folder that does not exist gives an empty map, which the loop test relies on when it has
    // no folder outside the tree.
    std::map<QString, QByteArray> result;
    // Hidden brings in dot files, System brings in pipes and dangling links. Subdirectories
    // without FollowSymlinks lists a link but does not enter it, so the walk also ends in trees
    // with link loops.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // Paths relative to the root make a server tree and a local tree directly comparable.
        const QString rel = base.relativeFilePath(path);
        // The link test must come first: isDir looks through a link, and a link to a folder would
        // otherwise be taken for a real one.
        if (info.isSymLink())
            result[rel] = "<link>";
        else if (info.isDir())
            result[rel] = "<dir>";
        else
            result[rel] = ReadAll(path);
    }
    return result;
}

// Each kind of question has its own queue of answers and its own log. The defaults for an empty
// queue differ: Confirm says yes, AskReplaceFolder says Cancel, and AskExistingFile returns a
// default-constructed reply. A test that depends on an answer should therefore queue it.
class TFakeWindow : public IFTPWindowServices {
public:
    TMainKivoFTP* Engine = nullptr;
    // Read by the engine in two ways: through Cancelled, and during a transfer through the abort
    // flag that the fixture's OnProgress sets from it.
    bool CancelFlag = false;
    // What the window shows of the server folder. Filled by a listing or by hand, it decides
    // through ServerListCaptions whether a name counts as present on the server.
    QStringList Captions;
    // Should name the folder the test means to work in, since a refresh takes the server there
    // before it lists.
    QString SelectedDir = QStringLiteral("/");
    std::deque<TExistingFileReply> FileAnswers;
    QStringList FileQuestions;
    std::deque<bool> ConfirmAnswers;
    QStringList Confirms;
    std::deque<TReplaceFolderAnswer> FolderAnswers;
    QStringList FolderQuestions;
    QStringList Errors;
    QList<int> Sounds;
    int LocalRefreshes = 0;
    // -1 means that no range was set yet, which differs from any real maximum.
    qint64 ProgressMax = -1;
    // Runs in the middle of an action, while the engine waits for the answer about an existing
    // file.
    std::function<void()> DuringQuestion;

    bool Cancelled() const override { return CancelFlag; }
    QStringList ServerListCaptions() const override { return Captions; }
    QString GetSelectedFTPDir() const override { return SelectedDir; }
    // GetFTPList lists the server's current folder, so the change to SelectedDir comes first. The
    // captions are emptied between the two steps because the listing refills them through signals.
    QCoro::Task<void> RefreshFTPTreeList() override
    {
        co_await Engine->ChangeFTPDir(SelectedDir);
        Captions.clear();
        co_await Engine->GetFTPList(true);
    }
    void RefreshLocalList() override { ++LocalRefreshes; }
    void ClearTransferPanel() override {}
    void SetProgressRange(qint64 maximum) override { ProgressMax = maximum; }
    void SetProgressPosition(qint64) override {}
    // The hook runs before the reply is picked, so whatever it starts meets an engine whose action
    // is still open.
    QCoro::Task<TExistingFileReply> AskExistingFile(const QString& text) override
    {
        FileQuestions << text;
        if (DuringQuestion)
            DuringQuestion();
        TExistingFileReply reply;
        if (!FileAnswers.empty()) {
            reply = FileAnswers.front();
            FileAnswers.pop_front();
        }
        co_return reply;
    }
    // Yes by default lets the ordinary question before a folder copy pass unscripted. The same
    // default would also prolong a run past its bound, so tests of the bound queue a final false.
    QCoro::Task<bool> Confirm(const QString& text) override
    {
        Confirms << text;
        bool yes = true;
        if (!ConfirmAnswers.empty()) {
            yes = ConfirmAnswers.front();
            ConfirmAnswers.pop_front();
        }
        co_return yes;
    }
    // Cancel by default: an existing local folder is replaced just when the test has queued that
    // answer.
    QCoro::Task<TReplaceFolderAnswer> AskReplaceFolder(const QString& text, bool) override
    {
        FolderQuestions << text;
        TReplaceFolderAnswer answer = TReplaceFolderAnswer::Cancel;
        if (!FolderAnswers.empty()) {
            answer = FolderAnswers.front();
            FolderAnswers.pop_front();
        }
        co_return answer;
    }
    void ShowError(const QString& text) override { Errors << text; }
    void PlaySoundEvent(int n) override { Sounds << n; }
};

class MainFTPTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.Engine = &m_engine;
        QObject::connect(&m_engine, &TMainKivoFTP::Display, [this](const QString& line) { m_display << line; });
        // Starts and ends are counted separately; equal numbers at the end of a test show that no
        // action was left open.
        QObject::connect(&m_engine, &TMainKivoFTP::StartFTPAction, [this] { ++m_starts; });
        QObject::connect(&m_engine, &TMainKivoFTP::EndFTPAction, [this] { ++m_ends; });
        auto caption = [this](const QString& name) { m_window.Captions << name; };
        QObject::connect(&m_engine, &TMainKivoFTP::AddFTPDir, caption);
        QObject::connect(&m_engine, &TMainKivoFTP::AddFTPLink, caption);
        QObject::connect(&m_engine, &TMainKivoFTP::AddFTPFile, [caption](const QString& name, const QString&, qint64,
                                                                          const QString&, const QString&,
                                                                          const QString&) { caption(name); });
        // Like the window: the cancel flag becomes the transfer's abort flag.
        m_engine.OnProgress = [this](qint64 count, bool& abort, qint64) {
            // The hook runs before the flag is read, so a hook that sets CancelFlag aborts the
            // transfer in this same report and not one report later.
            if (m_onProgress)
                m_onProgress(count);
            abort = m_window.CancelFlag;
        };
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "Display lines:\n" << m_display.join(QLatin1Char('\n')).toStdString() << std::endl;
    }

    // Needs both results: Connect is true for a refused login too, and IsConnected tells whether
    // the session stands. The site index 3 is passed through so that it can be told from a default
    // of 0.
    bool StartAndConnect(TFtpTestServer& server, const QString& startDir = QStringLiteral("/"))
    {
        if (!server.Start())
            return false;
        const bool ok = Await(m_engine.Connect(server.Host(), QString::number(server.Port()), 3, true, startDir,
                                               server.Password(), server.User()));
        return ok && m_engine.IsConnected();
    }

    QString Local(const QString& rel) const { return m_local.filePath(rel); }
    // Wants the complete line; Sent below is content with the beginning of a command.
    bool Shown(const QString& line) const { return m_display.contains(line); }
    // Sent commands appear in the log behind "> ", so "CWD " finds "> CWD /pub/". The search
    // covers the whole log, which is why tests clear m_display before the part they mean to check.
    bool Sent(const QString& prefix) const
    {
        for (const QString& line : m_display)
            if (line.startsWith(QStringLiteral("> ") + prefix))
                return true;
        return false;
    }

    // Everything the engine's signals reach is declared before the engine.
    QStringList m_display;
    int m_starts = 0;
    int m_ends = 0;
    // Optional. A hook that refers to locals of a loop round must be taken out before the round
    // ends, because the fixture outlives them.
    std::function<void(qint64)> m_onProgress;
    QTemporaryDir m_local;
    TFakeWindow m_window;
    TMainKivoFTP m_engine{&m_window};
};

// The name is what follows the last separator, with one at the very end left aside: "/pub/dir/"
// gives "dir", and "/" alone gives an empty name. AddLastChar adds the separator just when it is
// missing, so applying it twice changes nothing.
TEST(MainFTPHelpers, ExtractNameAndAddLastChar)
{
    EXPECT_EQ(TMainKivoFTP::ExtractName(QLatin1Char('/'), QStringLiteral("/pub/dir/")), QStringLiteral("dir"));
    EXPECT_EQ(TMainKivoFTP::ExtractName(QLatin1Char('\\'), QStringLiteral("C:\\x")), QStringLiteral("x"));
    EXPECT_EQ(TMainKivoFTP::ExtractName(QLatin1Char('/'), QStringLiteral("plain")), QStringLiteral("plain"));
    EXPECT_EQ(TMainKivoFTP::ExtractName(QLatin1Char('/'), QStringLiteral("/")), QString());
    EXPECT_EQ(Kivo::AddLastChar(QStringLiteral("/a"), QLatin1Char('/')), QStringLiteral("/a/"));
    EXPECT_EQ(Kivo::AddLastChar(QStringLiteral("/a/"), QLatin1Char('/')), QStringLiteral("/a/"));
}

// The same engine connects to two servers in turn, once at the root and once at /pub/. After login
// the server stands at the root anyway, so a CWD there would be a wasted command.
TEST_F(MainFTPTest, ConnectChangesToTheStartDirectoryOnlyWhenItIsNotTheRoot)
{
    struct TCase {
        QString StartDir;
        bool SendsCwd;
    };
    for (const TCase& c : {TCase{QStringLiteral("/"), false}, TCase{QStringLiteral("/pub/"), true}}) {
        SCOPED_TRACE(c.StartDir.toStdString());
        // Without this, commands of the earlier round would still be found by Sent.
        m_display.clear();
        TFtpTestServer server;
        QDir().mkpath(server.Root() + QStringLiteral("/pub"));
        ASSERT_TRUE(StartAndConnect(server, c.StartDir));
        EXPECT_EQ(Sent(QStringLiteral("CWD ")), c.SendsCwd);
        if (c.SendsCwd) {
            EXPECT_TRUE(Shown(QStringLiteral("> CWD /pub/")));
        }
        // The server reports the folder without the closing slash, while StartDir keeps the text
        // as it was given.
        EXPECT_EQ(Await(m_engine.RetrieveCurrentDir()), c.SendsCwd ? QStringLiteral("/pub") : QStringLiteral("/"));
        EXPECT_EQ(m_engine.GetSiteIndex(), 3);
        EXPECT_EQ(m_engine.StartDir(), c.StartDir);
    }
    // Sound event 0 goes with a successful login; the wrong password test checks that it stays
    // out.
    EXPECT_TRUE(m_window.Sounds.contains(0));
    EXPECT_EQ(m_starts, m_ends);
}

// A refused login is a normal end of Connect, hence the true result beside a session that is not
// connected. The wrong password must not turn up in the log either.
TEST_F(MainFTPTest, WrongPasswordLeavesTheSessionUnconnected)
{
    TFtpTestServer server;
    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(Await(m_engine.Connect(server.Host(), QString::number(server.Port()), 0, true, QStringLiteral("/"),
                                       QStringLiteral("wrong"), server.User())));
    EXPECT_FALSE(m_engine.IsConnected());
    EXPECT_FALSE(m_window.Sounds.contains(0));
    EXPECT_FALSE(m_display.join(QLatin1Char('\n')).contains(QStringLiteral("wrong")));
}

// The peer gives no greeting, so the timeout alone can end this connection attempt. As with a
// refused login, Connect returns true and IsConnected tells the outcome.
TEST_F(MainFTPTest, SilentServerTimesOut)
{
    KivoTest::TSilentFtpServer peer;
    // Set before Connect, because the wait to be cut short is part of connecting.
    m_engine.FtpClient()->SetTimeout(400);
    EXPECT_TRUE(Await(m_engine.Connect(QStringLiteral("127.0.0.1"), QString::number(peer.Port()), 0, true,
                                       QStringLiteral("/"), QStringLiteral("p"), QStringLiteral("u"))));
    EXPECT_FALSE(m_engine.IsConnected());
    EXPECT_TRUE(Shown(QStringLiteral("! 426 Timeout")));
}

// One tree holds the cases that are easily lost: every byte value, a large file, a hidden file, an
// empty file two levels down and an empty folder.
TEST_F(MainFTPTest, TreeGoesUpAndComesBackByteIdentical)
{
    TFtpTestServer server;
    ASSERT_TRUE(StartAndConnect(server));
    QByteArray all256;
    for (int i = 0; i < 256; ++i)
        all256.append(static_cast<char>(i));
    const QString tree = Local(QStringLiteral("up/tree"));
    PutFile(tree + QStringLiteral("/all256.bin"), all256);
    // 5 * 1024 * 1024 + 3 is 5242883 bytes, so the last block of a transfer is a short one.
    PutFile(tree + QStringLiteral("/big.bin"), RandomBytes(5 * 1024 * 1024 + 3));
    PutFile(tree + QStringLiteral("/.hidden"), "hidden");
    PutFile(tree + QStringLiteral("/sub/inner.txt"), "inner");
    PutFile(tree + QStringLiteral("/sub/deeper/empty.txt"), "");
    // No file would bring this folder into being on the other side, so the copy has to create it
    // for its own sake.
    QDir().mkpath(tree + QStringLiteral("/emptydir"));

    EXPECT_TRUE(Await(m_engine.CopyDirToServer({tree}, QStringLiteral("/"))));
    EXPECT_TRUE(Shown(QStringLiteral("Das Verzeichnis (tree) wurde erfolgreich auf den Server kopiert!")));
    EXPECT_EQ(Snapshot(server.Root() + QStringLiteral("/tree")), Snapshot(tree));
    EXPECT_TRUE(m_window.Captions.contains(QStringLiteral("tree")));  // the window was refreshed

    const QString down = Local(QStringLiteral("down"));
    QDir().mkpath(down);
    EXPECT_TRUE(Await(m_engine.CopyDirFromServer({QStringLiteral("/tree")}, down)));
    EXPECT_TRUE(Shown(QStringLiteral("Das Verzeichnis /tree wurde erfolgreich auf den lokalen Rechner kopiert!")));
    EXPECT_EQ(Snapshot(down + QStringLiteral("/tree")), Snapshot(tree));
    // One question for the upload and one for the download.
    EXPECT_EQ(m_window.Confirms.size(), 2);
    EXPECT_EQ(m_starts, m_ends);

    // Again into the same folder: the existing copy is replaced after asking.
    PutFile(down + QStringLiteral("/tree/stale.txt"), "stale");
    m_window.FolderAnswers = {TReplaceFolderAnswer::Yes};
    // The existing folder is replaced and not merged: stale.txt must be gone, or the snapshots
    // would differ.
    EXPECT_TRUE(Await(m_engine.CopyDirFromServer({QStringLiteral("/tree")}, down)));
    EXPECT_EQ(m_window.FolderQuestions.size(), 1);
    EXPECT_EQ(Snapshot(down + QStringLiteral("/tree")), Snapshot(tree));
}

// Names of an action are meant in the folder the window shows: after a folder
// was copied down, the server is back there, and an upload lands there too.
TEST_F(MainFTPTest, AfterAFolderCopiedDownTheServerIsBackInTheShownFolder)
{
    TFtpTestServer server;
    PutFile(server.Root() + QStringLiteral("/shown/sub/inner.txt"), "inner");
    // The session starts in the same folder that SelectedDir names, as it would with a real
    // window.
    ASSERT_TRUE(StartAndConnect(server, QStringLiteral("/shown/")));
    m_window.SelectedDir = QStringLiteral("/shown/");
    const QString down = Local(QStringLiteral("down"));
    QDir().mkpath(down);
    EXPECT_TRUE(Await(m_engine.CopyDirFromServer({QStringLiteral("/shown/sub")}, down)));
    EXPECT_EQ(ReadAll(down + QStringLiteral("/sub/inner.txt")), QByteArray("inner"));

    PutFile(Local(QStringLiteral("up.txt")), "up");
    // Set by hand to what the shown folder holds. up.txt is not among the names, so the upload
    // raises no question about an existing file.
    m_window.Captions = {QStringLiteral("sub")};
    EXPECT_TRUE(Await(m_engine.CopyFilesToServer({{QStringLiteral("up.txt"), 2}}, m_local.path())));
    // The upload sends a bare name, which lands in the server's current folder. Had the download
    // left the server in sub, the file would be at /shown/sub/up.txt, which the next check
    // excludes.
    EXPECT_EQ(ReadAll(server.Root() + QStringLiteral("/shown/up.txt")), QByteArray("up"));
    EXPECT_FALSE(QFileInfo::exists(server.Root() + QStringLiteral("/shown/sub/up.txt")));
}

// The server offers links that lead back up or to themselves; a recursive
// delete or download never goes through them.
TEST_F(MainFTPTest, LinksAreNeverFollowed)
{
    TFtpTestServer server;
    const QString root = server.Root();
    PutFile(root + QStringLiteral("/sentinel.txt"), "sentinel");
    PutFile(root + QStringLiteral("/other/keep.txt"), "keep");
    PutFile(root + QStringLiteral("/victim/a.txt"), "a");
    PutFile(root + QStringLiteral("/victim/sub/b.txt"), "b");
    // From /victim this leads to the server root. A delete that followed it would take
    // sentinel.txt and other with it.
    ASSERT_TRUE(QFile::link(QStringLiteral(".."), root + QStringLiteral("/victim/up")));
    // Leads to its own folder, so a walk through it would see sub/loop/loop/loop without end.
    ASSERT_TRUE(QFile::link(QStringLiteral("."), root + QStringLiteral("/victim/sub/loop")));
    ASSERT_TRUE(QFile::link(QStringLiteral("other"), root + QStringLiteral("/linkdir")));
    ASSERT_TRUE(StartAndConnect(server));

    // Download: the links are left out, the loop ends.
    const QString down = Local(QStringLiteral("down"));
    QDir().mkpath(down);
    EXPECT_TRUE(Await(m_engine.CopyDirFromServer({QStringLiteral("/victim")}, down)));
    // Taken from the parent folder, so victim itself is an entry; up and loop must be missing.
    const std::map<QString, QByteArray> expected{{QStringLiteral("victim"), "<dir>"},
                                                 {QStringLiteral("victim/a.txt"), "a"},
                                                 {QStringLiteral("victim/sub"), "<dir>"},
                                                 {QStringLiteral("victim/sub/b.txt"), "b"}};
    EXPECT_EQ(Snapshot(down), expected);
    // A link named as a folder is not copied either.
    EXPECT_TRUE(Await(m_engine.CopyDirFromServer({QStringLiteral("/linkdir")}, down)));
    // The call above still returns true: a link is passed over without counting as a lost action.
    EXPECT_FALSE(QFileInfo::exists(down + QStringLiteral("/linkdir")));

    // Delete: the tree and its links go, nothing they point to.
    EXPECT_TRUE(Await(m_engine.DeleteFromServer({}, {QStringLiteral("/victim")})));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/victim")));
    EXPECT_EQ(ReadAll(root + QStringLiteral("/sentinel.txt")), QByteArray("sentinel"));
    EXPECT_EQ(ReadAll(root + QStringLiteral("/other/keep.txt")), QByteArray("keep"));
    // The message counts what was asked for and not what lay inside: one folder was named and no
    // file, although the folder held two files.
    EXPECT_TRUE(Shown(QStringLiteral("0 Dateien und 1 Verzeichnisse wurden erfolgreich vom Server gelöscht!")));

    // A link given as the folder to delete is removed as a link.
    EXPECT_TRUE(Await(m_engine.DelRecursive(QStringLiteral("/linkdir"))));
    // isSymLink asks about the link itself, whereas exists would look at what it points to.
    EXPECT_FALSE(QFileInfo(root + QStringLiteral("/linkdir")).isSymLink());
    EXPECT_EQ(ReadAll(root + QStringLiteral("/other/keep.txt")), QByteArray("keep"));
}

// A server tree whose links lead back up: to the folder itself, to its
// parent twice, to the top of the tree.
void PutLoopTree(const QString& root)
{
    // Three nested folders, tree, a and b, with one regular file in each.
    PutFile(root + QStringLiteral("/tree/top.txt"), "top");
    PutFile(root + QStringLiteral("/tree/a/a.txt"), "a");
    PutFile(root + QStringLiteral("/tree/a/b/b.txt"), "b");
    EXPECT_TRUE(QFile::link(QStringLiteral(".."), root + QStringLiteral("/tree/a/up1")));
    // With two links to the same parent the number of paths doubles at each pass: up1/a/up1,
    // up1/a/up2, up2/a/up1 and so on. A walk that followed them would grow by powers of two, not
    // merely run in a circle.
    EXPECT_TRUE(QFile::link(QStringLiteral(".."), root + QStringLiteral("/tree/a/up2")));
    EXPECT_TRUE(QFile::link(QStringLiteral("."), root + QStringLiteral("/tree/a/b/self")));
    // Two levels up from /tree/a/b is /tree, so this link leads back to the top of the copied
    // tree.
    EXPECT_TRUE(QFile::link(QStringLiteral("../.."), root + QStringLiteral("/tree/a/b/loop")));
}

// Folders under `under` that one listing command read more than once since
// the command at `from` (the server logs its listings).
QStringList ListedTwice(const TFtpTestServer& server, qsizetype from, const QString& under)
{
    QStringList seen;
    QStringList twice;
    // from is the number of entries before the action, so mid leaves out listings of earlier
    // steps.
    for (const QString& line : server.ReceivedCommands().mid(from)) {
        if (!line.startsWith(QStringLiteral("LISTED ")))
            continue;
        // Takes everything from the third field on, so a folder name with blanks stays whole:
        // "LISTED MLSD tree/a b" gives "tree/a b".
        const QString folder = line.section(QLatin1Char(' '), 2);
        // The slash in the prefix keeps a neighbour such as tree2 from counting as part of tree.
        if (folder != under && !folder.startsWith(under + QLatin1Char('/')))
            continue;
        // The whole line is compared, command included, so one folder read by two different
        // listing commands is not reported.
        if (seen.contains(line))
            twice << line;
        seen << line;
    }
    return twice;
}

// Whatever the server says of its links - marked in LIST, "type=dir" in MLSD
// with or without the "unique" fact, a PWD that reports where a link leads -
// a recursive download, upload and delete enter every folder once, end at
// once, and write only into their target.
TEST_F(MainFTPTest, ServerLinkLoopsAreEnteredOnce)
{
    // One row describes a server by how it presents links and what the engine can know from that.
    // The two last fields steer the checks, the others become server options.
    struct TCase {
        const char* Name;
        bool Mlsd;
        bool ListFollowsLinks;
        bool NoUniqueFact;
        bool ResolveCwd;
        bool LoopsShownAsLinks;  // in the view, known without entering them
        // A link out of the tree is known too (MLSD's unique fact tells only
        // links back into the path).
        bool LinkOutKnown;
    };
    const TCase cases[] = {
        {"LIST with link marks", false, false, false, false, true, true},
        {"MLSD with the unique fact", true, false, false, false, true, false},
        {"MLSD without the unique fact, resolving PWD", true, false, true, true, false, true},
        {"LIST without link marks, resolving PWD", false, true, false, true, false, true},
    };
    // Regular folders and files alone: neither the loops nor the link to the outside may leave an
    // entry behind.
    const std::map<QString, QByteArray> tree{{QStringLiteral("tree"), "<dir>"},
                                             {QStringLiteral("tree/top.txt"), "top"},
                                             {QStringLiteral("tree/a"), "<dir>"},
                                             {QStringLiteral("tree/a/a.txt"), "a"},
                                             {QStringLiteral("tree/a/b"), "<dir>"},
                                             {QStringLiteral("tree/a/b/b.txt"), "b"}};
    // The local tree to upload has its own link loops.
    const QString up = Local(QStringLiteral("up/local"));
    // The same kinds of loop on the local side, where the engine reads the disk itself and no
    // server options apply.
    PutFile(up + QStringLiteral("/one.txt"), "one");
    PutFile(up + QStringLiteral("/sub/two.txt"), "two");
    ASSERT_TRUE(QFile::link(QStringLiteral(".."), up + QStringLiteral("/sub/p1")));
    ASSERT_TRUE(QFile::link(QStringLiteral(".."), up + QStringLiteral("/sub/p2")));
    ASSERT_TRUE(QFile::link(QStringLiteral("."), up + QStringLiteral("/sub/self")));
    const std::map<QString, QByteArray> uploaded{{QStringLiteral("one.txt"), "one"},
                                                 {QStringLiteral("sub"), "<dir>"},
                                                 {QStringLiteral("sub/two.txt"), "two"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The questions are counted at the end of each round, so those of the round before have to
        // go.
        m_window.Confirms.clear();
        m_window.Captions.clear();
        TFtpTestServer::TOptions options;
        options.Mlsd = c.Mlsd;
        options.ListFollowsLinks = c.ListFollowsLinks;
        options.NoUniqueFact = c.NoUniqueFact;
        options.ResolveCwd = c.ResolveCwd;
        // Without these notes ListedTwice would find nothing to compare and its checks would pass
        // without proving anything.
        options.LogListings = true;
        TFtpTestServer server(options);
        const QString root = server.Root();
        PutLoopTree(root);
        PutFile(root + QStringLiteral("/sentinel.txt"), "sentinel");
        if (c.LinkOutKnown) {
            PutFile(root + QStringLiteral("/elsewhere/keep.txt"), "keep");
            // Seen from /tree/a, ../../elsewhere is /elsewhere: beside the copied tree but still
            // under the server root, so following the link would be possible.
            ASSERT_TRUE(QFile::link(QStringLiteral("../../elsewhere"), root + QStringLiteral("/tree/a/out")));
        }
        // Empty in the round without that folder; the comparison at the end holds in both cases.
        const auto outside = Snapshot(root + QStringLiteral("/elsewhere"));
        ASSERT_TRUE(StartAndConnect(server));

        // The view, walked down from the top as the window does.
        QStringList links;
        // Kept so that it can be cut again: the lambda refers to a local list of this round, while
        // the engine lives on into the next.
        const QMetaObject::Connection linkSeen =
            QObject::connect(&m_engine, &TMainKivoFTP::AddFTPLink, [&](const QString& n) { links << n; });
        for (const char* dir : {"/", "/tree/", "/tree/a/", "/tree/a/b/"}) {
            ASSERT_TRUE(Await(m_engine.ChangeFTPDir(QString::fromLatin1(dir))));
            Await(m_engine.GetFTPList(true));
        }
        // Cut before the copies, so the list holds just the links met while walking the view.
        QObject::disconnect(linkSeen);
        if (c.LoopsShownAsLinks) {
            QStringList expected{QStringLiteral("loop"), QStringLiteral("self"), QStringLiteral("up1"),
                                 QStringLiteral("up2")};
            if (c.LinkOutKnown)
                expected << QStringLiteral("out");
            // The order of a server listing is not fixed, so both lists are sorted before they are
            // compared.
            expected.sort();
            links.sort();
            EXPECT_EQ(links, expected);
        }

        QElapsedTimer timer;
        timer.start();
        // The target lies one level below outer, so anything written beside it shows up in a
        // snapshot of outer.
        const QString outer = Local(QStringLiteral("outer"));
        const QString down = outer + QStringLiteral("/down");
        QDir().mkpath(down);
        PutFile(outer + QStringLiteral("/beside.txt"), "beside");
        // Marks where the download begins; the view above has already listed the same folders
        // once.
        qsizetype from = server.ReceivedCommands().size();
        EXPECT_TRUE(Await(m_engine.CopyDirFromServer({QStringLiteral("/tree")}, down)));
        EXPECT_EQ(Snapshot(down), tree);
        EXPECT_EQ(ListedTwice(server, from, QStringLiteral("tree")), QStringList());
        auto besides = Snapshot(outer);
        // Drops the target, which was compared above. What remains must be the one file put there
        // by the test.
        std::erase_if(besides, [](const auto& entry) { return entry.first.startsWith(QStringLiteral("down")); });
        EXPECT_EQ(besides, (std::map<QString, QByteArray>{{QStringLiteral("beside.txt"), "beside"}}));

        EXPECT_TRUE(Await(m_engine.CopyDirToServer({up}, QStringLiteral("/"))));
        EXPECT_EQ(Snapshot(root + QStringLiteral("/local")), uploaded);

        from = server.ReceivedCommands().size();
        EXPECT_TRUE(Await(m_engine.DeleteFromServer({}, {QStringLiteral("/tree"), QStringLiteral("/local")})));
        // Two folders were named and no single file, hence 0 and 2.
        EXPECT_TRUE(Shown(QStringLiteral("0 Dateien und 2 Verzeichnisse wurden erfolgreich vom Server gelöscht!")));
        EXPECT_EQ(ListedTwice(server, from, QStringLiteral("tree")), QStringList());
        auto left = Snapshot(root);
        // A result of 1 confirms that the file was still there before it is taken out. With
        // elsewhere gone too, the rest has to be empty.
        EXPECT_EQ(left.erase(QStringLiteral("sentinel.txt")), 1u);
        std::erase_if(left, [](const auto& entry) { return entry.first.startsWith(QStringLiteral("elsewhere")); });
        EXPECT_TRUE(left.empty());
        EXPECT_EQ(Snapshot(root + QStringLiteral("/elsewhere")), outside);

        // No bound was reached: the two questions are those of the copies.
        EXPECT_EQ(m_window.Confirms.size(), 2);
        EXPECT_LT(timer.elapsed(), 30000);  // it ends; unbounded it would not
        // The next round needs an empty target, or it would be asked whether to replace the
        // folder.
        std::filesystem::remove_all(outer.toStdString());
        // Otherwise the success messages of this round would satisfy the checks of the next.
        m_display.clear();
    }
}

// A server that marks its links nowhere (MLSD "type=dir" without the
// "unique" fact, PWD as entered): the run stops at its bound when the user
// says so, and what it copied stays inside the target.
TEST_F(MainFTPTest, RunPastItsBoundAsksWhetherToGoOn)
{
    TFtpTestServer::TOptions options;
    options.Mlsd = true;
    options.NoUniqueFact = true;
    TFtpTestServer server(options);
    PutLoopTree(server.Root());
    ASSERT_TRUE(StartAndConnect(server));
    const QString outer = Local(QStringLiteral("outer"));
    const QString down = outer + QStringLiteral("/down");
    QDir().mkpath(down);

    // Entries: the copy goes on once, to twice the bound, and ends at the second question.
    m_engine.SetRunLimits(100, qint64(1) << 30);
    // The first answer belongs to the question before the copy, the second lets the run pass 100
    // entries, the third stops it at 200. With a shorter queue the default yes would keep raising
    // the limit.
    m_window.ConfirmAnswers = {true, true, false};
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(Await(m_engine.CopyDirFromServer({QStringLiteral("/tree")}, down)));
    EXPECT_LT(timer.elapsed(), 30000);
    const QStringList bounds = m_window.Confirms.filter(QStringLiteral("Weitermachen?"));
    // Asserted, because the two lines that follow use the indexes 0 and 1.
    ASSERT_EQ(bounds.size(), 2);
    EXPECT_TRUE(bounds[0].contains(QStringLiteral("höchstens 100 Einträge"))) << bounds[0].toStdString();
    EXPECT_TRUE(bounds[1].contains(QStringLiteral("höchstens 200 Einträge"))) << bounds[1].toStdString();
    EXPECT_TRUE(Shown(QStringLiteral("Das Verzeichnis /tree wurde NICHT vollständig kopiert: 1 Fehler")));
    // Allowed are the target itself and paths that begin with down/tree; a link that led the copy
    // elsewhere would show here.
    for (const auto& [path, content] : Snapshot(outer))
        EXPECT_TRUE(path == QStringLiteral("down") || path.startsWith(QStringLiteral("down/tree"))) << path.toStdString();

    // Bytes: an upload past the bound ends before its first file when the user says no.
    m_window.Confirms.clear();
    // The file holds 4096 bytes against a limit of 1000, so a single file is enough to reach it;
    // the entry limit of 1000 stays out of play.
    m_engine.SetRunLimits(1000, 1000);
    m_window.ConfirmAnswers = {true, false};
    const QString up = Local(QStringLiteral("up/big"));
    PutFile(up + QStringLiteral("/big.bin"), RandomBytes(4096));
    EXPECT_TRUE(Await(m_engine.CopyDirToServer({up}, QStringLiteral("/"))));
    EXPECT_EQ(m_window.Confirms.filter(QStringLiteral("Weitermachen?")).size(), 1);
    // The folder was made before the question came up, so it exists while the file inside it does
    // not.
    EXPECT_TRUE(QFileInfo(server.Root() + QStringLiteral("/big")).isDir());
    EXPECT_FALSE(QFileInfo::exists(server.Root() + QStringLiteral("/big/big.bin")));
}

// The server stands in /other when the delete fails to enter /other/missing. Going on regardless
// would list and empty the current folder, so the refused change of folder must end the action
// before DELE or RMD is sent.
TEST_F(MainFTPTest, DeletingAFolderThatCannotBeEnteredDeletesNothing)
{
    TFtpTestServer server;
    PutFile(server.Root() + QStringLiteral("/other/keep.txt"), "keep");
    ASSERT_TRUE(StartAndConnect(server, QStringLiteral("/other")));
    EXPECT_FALSE(Await(m_engine.DelRecursive(QStringLiteral("/other/missing"))));
    EXPECT_EQ(ReadAll(server.Root() + QStringLiteral("/other/keep.txt")), QByteArray("keep"));
    EXPECT_FALSE(Sent(QStringLiteral("DELE")));
    EXPECT_FALSE(Sent(QStringLiteral("RMD")));
}

// A server chooses the names in its listing, and a download builds local paths from them. The
// injected names climb up, are absolute, use backslashes or stand for the folder itself, in Unix
// and in DOS form; only ok.txt may arrive.
TEST_F(MainFTPTest, HostileListingLinesWriteNothingOutsideTheTarget)
{
    TFtpTestServer server;
    PutFile(server.Root() + QStringLiteral("/h/ok.txt"), "ok");
    PutFile(server.Root() + QStringLiteral("/evil"), "evil");
    server.SetInjectedLines(
        "-rw-r--r-- 1 u g 4 Jan 01 12:00 ../../evil\n"
        "-rw-r--r-- 1 u g 4 Jan 01 12:00 ../evil\n"
        "-rw-r--r-- 1 u g 4 Jan 01 12:00 /evil\n"
        "-rw-r--r-- 1 u g 4 Jan 01 12:00 a\\..\\..\\evil\n"
        "drwxr-xr-x 2 u g 4 Jan 01 12:00 ..\n"
        "drwxr-xr-x 2 u g 4 Jan 01 12:00 ../escape\n"
        "drwxr-xr-x 2 u g 4 Jan 01 12:00 .\n"
        "01-02-04  10:15AM       <DIR>          ../dos\n");
    ASSERT_TRUE(StartAndConnect(server));
    const QString outer = Local(QStringLiteral("outer"));
    // Two levels below outer, so that ../../evil, applied to the target, would still land inside
    // the temporary folder where the snapshot can see it.
    const QString down = outer + QStringLiteral("/inner/target");
    QDir().mkpath(down);
    PutFile(outer + QStringLiteral("/sentinel.txt"), "sentinel");
    // Covers the whole temporary folder and is taken last before the action, so the comparison
    // shows anything new, wherever it was written.
    const auto before = Snapshot(m_local.path());

    EXPECT_TRUE(Await(m_engine.CopyDirFromServer({QStringLiteral("/h")}, down)));
    // The same kind of name, this time handed in as the file to fetch and not read from a listing.
    // Nothing may be written for it either.
    EXPECT_TRUE(Await(m_engine.CopyFileFromServer({{QStringLiteral("../evil"), 4}, {QStringLiteral("/evil"), 4}},
                                                  down)));
    EXPECT_TRUE(Shown(QStringLiteral("ParseList: ungültiger Name übergangen: ../../evil")));
    EXPECT_TRUE(Shown(QStringLiteral("ParseList: ungültiger Name übergangen: ../escape")));
    auto after = Snapshot(m_local.path());
    // Takes out the two entries the copy was meant to make; a result of 1 also proves that they
    // are there. After that the folder must look as before.
    EXPECT_EQ(after.erase(QStringLiteral("outer/inner/target/h")), 1u);
    EXPECT_EQ(after.erase(QStringLiteral("outer/inner/target/h/ok.txt")), 1u);
    EXPECT_EQ(after, before);
}

// Cancelling ends the whole run, not just the current file: next.bin, second in the list, must be
// missing too.
TEST_F(MainFTPTest, CancelDuringThrottledDownloadLeavesNoPartialFile)
{
    TFtpTestServer::TOptions options;
    // At 256 KiB per second the 3 MiB file would need about 12 seconds, so the cancel after 64 KiB
    // surely falls into the transfer.
    options.ThrottleBytesPerSecond = 256 * 1024;
    TFtpTestServer server(options);
    PutFile(server.Root() + QStringLiteral("/slow.bin"), RandomBytes(3 * 1024 * 1024));
    PutFile(server.Root() + QStringLiteral("/next.bin"), "next");
    ASSERT_TRUE(StartAndConnect(server));
    m_onProgress = [this](qint64 count) {
        if (count > 64 * 1024)
            m_window.CancelFlag = true;  // "Aktion abbrechen"
    };
    const QString down = Local(QStringLiteral("down"));
    QDir().mkpath(down);
    EXPECT_TRUE(Await(m_engine.CopyFileFromServer(
        {{QStringLiteral("slow.bin"), 3 * 1024 * 1024}, {QStringLiteral("next.bin"), 4}}, down)));
    // Hidden entries are included, so a leftover temporary file with a dot name would be noticed
    // as well.
    EXPECT_TRUE(QDir(down).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(m_window.ProgressMax, 100);  // reset at the end
    // The session still answers in step.
    m_window.CancelFlag = false;
    m_onProgress = nullptr;
    EXPECT_TRUE(m_engine.IsConnected());
    // An aborted transfer has replies of its own. If one were left unread, it would be taken for
    // the answer to PWD and the path would not match.
    EXPECT_EQ(Await(m_engine.RetrieveCurrentDir()), QStringLiteral("/"));
    EXPECT_TRUE(Await(m_engine.CopyFileFromServer({{QStringLiteral("next.bin"), 4}}, down)));
    EXPECT_EQ(ReadAll(down + QStringLiteral("/next.bin")), QByteArray("next"));
}

// Losing the server is told apart from a cancel by the user: the action returns false and the
// session is no longer connected.
TEST_F(MainFTPTest, ServerKilledMidTransferEndsTheActionWithinTheTimeout)
{
    TFtpTestServer::TOptions options;
    // 2 MiB at 128 KiB per second take about 16 seconds, which leaves the hook ample time to
    // strike.
    options.ThrottleBytesPerSecond = 128 * 1024;
    TFtpTestServer server(options);
    PutFile(server.Root() + QStringLiteral("/slow.bin"), RandomBytes(2 * 1024 * 1024));
    ASSERT_TRUE(StartAndConnect(server));
    m_engine.FtpClient()->SetTimeout(3000);
    bool killed = false;
    m_onProgress = [&](qint64 count) {
        // The flag keeps a later progress report from killing the server a second time.
        if (!killed && count > 32 * 1024) {
            killed = true;
            server.Kill();
        }
    };
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(Await(m_engine.CopyFileFromServer({{QStringLiteral("slow.bin"), 2 * 1024 * 1024}},
                                                   Local(QString()))));
    // The timeout of 3000 plus some room for the machine. A second wait of the same length would
    // break this bound.
    EXPECT_LT(timer.elapsed(), 4500);
    EXPECT_FALSE(QFileInfo::exists(Local(QStringLiteral("slow.bin"))));
    EXPECT_FALSE(m_engine.IsConnected());
    EXPECT_EQ(m_starts, m_ends);
    EXPECT_FALSE(m_engine.Busy());
}

// The missing file stands in the middle on purpose: c.txt after it must still be sent. The sizes
// are passed as 0 though the files hold a byte, and the content has to arrive all the same.
TEST_F(MainFTPTest, UploadCountsMissingFiles)
{
    TFtpTestServer server;
    ASSERT_TRUE(StartAndConnect(server));
    PutFile(Local(QStringLiteral("a.txt")), "a");
    PutFile(Local(QStringLiteral("c.txt")), "c");
    EXPECT_TRUE(Await(m_engine.CopyFilesToServer(
        {{QStringLiteral("a.txt"), 0}, {QStringLiteral("b.txt"), 0}, {QStringLiteral("c.txt"), 0}}, m_local.path())));
    EXPECT_TRUE(Shown(QStringLiteral("Kann Datei b.txt nicht finden!")));
    EXPECT_TRUE(Shown(QStringLiteral("1 Dateien konnten NICHT erfolgreich, 2 erfolgreich kopiert werden!")));
    EXPECT_EQ(ReadAll(server.Root() + QStringLiteral("/c.txt")), QByteArray("c"));
}

TEST_F(MainFTPTest, ExistingFileQuestionAndItsAnswerForAll)
{
    struct TCase {
        const char* Name;
        std::deque<TExistingFileReply> Answers;
        int Questions;
        QByteArray A, B, C;  // server content afterwards ("" = absent)
        // nullptr means that the log must hold no line with "kopiert" at all, which is the case
        // when the run was ended early.
        const char* Summary;
    };
    using A = TExistingFileAnswer;
    // In the second row a.txt is asked about and skipped, b.txt is asked about and overwritten,
    // and c.txt is new on the server and needs no question: two questions, two files copied. In
    // the last two rows the run ends at a.txt, so c.txt does not appear.
    const TCase cases[] = {
        {"overwrite all", {{A::Overwrite, true}}, 1, "new a", "new b", "new c", "3 Dateien wurden auf den Server kopiert!"},
        {"skip one, overwrite one", {{A::Skip, false}, {A::Overwrite, false}}, 2, "old a", "new b", "new c",
         "2 Dateien wurden auf den Server kopiert!"},
        {"cancel", {{A::Cancel, false}}, 1, "old a", "old b", "", nullptr},
        {"skip all ends the run", {{A::Skip, true}}, 1, "old a", "old b", "", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        m_display.clear();
        TFtpTestServer server;
        PutFile(server.Root() + QStringLiteral("/a.txt"), "old a");
        PutFile(server.Root() + QStringLiteral("/b.txt"), "old b");
        ASSERT_TRUE(StartAndConnect(server));
        // The listing fills the captions with a.txt and b.txt. Without it the engine would take
        // the names for new ones and ask nothing.
        Await(m_window.RefreshFTPTreeList());
        for (const char* n : {"a", "b", "c"})
            PutFile(Local(QString::fromLatin1(n) + QStringLiteral(".txt")), QByteArray("new ") + n);
        m_window.FileAnswers = c.Answers;
        m_window.FileQuestions.clear();
        EXPECT_TRUE(Await(m_engine.CopyFilesToServer(
            {{QStringLiteral("a.txt"), 0}, {QStringLiteral("b.txt"), 0}, {QStringLiteral("c.txt"), 0}},
            m_local.path())));
        EXPECT_EQ(m_window.FileQuestions.size(), c.Questions);
        // value gives an empty string for a missing index, so a round without questions fails here
        // instead of crashing.
        EXPECT_EQ(m_window.FileQuestions.value(0), QStringLiteral("'a.txt' existiert schon auf dem Server! Was tun?"));
        EXPECT_EQ(ReadAll(server.Root() + QStringLiteral("/a.txt")), c.A);
        EXPECT_EQ(ReadAll(server.Root() + QStringLiteral("/b.txt")), c.B);
        EXPECT_EQ(ReadAll(server.Root() + QStringLiteral("/c.txt")), c.C);
        bool summary = false;
        // Searches for a part of the line, so a summary with another count is noticed too.
        for (const QString& line : m_display)
            summary = summary || line.contains(QStringLiteral("kopiert"));
        EXPECT_EQ(summary, c.Summary != nullptr);
        if (c.Summary) {
            EXPECT_TRUE(Shown(QString::fromUtf8(c.Summary)));
        }
    }
}

// An action that meets a set cancel flag still reports its start and its end, so a window that
// locks itself on the first signal is released by the second. In between, no transfer or delete
// command goes out.
TEST_F(MainFTPTest, CancelledBeforeTheActionTransfersNothing)
{
    TFtpTestServer server;
    ASSERT_TRUE(StartAndConnect(server));
    PutFile(Local(QStringLiteral("a.txt")), "a");
    m_window.CancelFlag = true;
    // Connecting may have counted as well; from here on exactly the three actions are counted.
    m_starts = m_ends = 0;
    m_display.clear();
    Await(m_engine.CopyFilesToServer({{QStringLiteral("a.txt"), 0}}, m_local.path()));
    Await(m_engine.CopyFileFromServer({{QStringLiteral("a.txt"), 1}}, m_local.path()));
    Await(m_engine.DeleteFromServer({QStringLiteral("a.txt")}, {}));
    EXPECT_EQ(m_starts, 3);
    EXPECT_EQ(m_ends, 3);
    EXPECT_FALSE(Sent(QStringLiteral("STOR")));
    EXPECT_FALSE(Sent(QStringLiteral("RETR")));
    EXPECT_FALSE(Sent(QStringLiteral("DELE")));
}

TEST_F(MainFTPTest, NoKeepAliveOrFolderChangeWhileAnActionRuns)
{
    TFtpTestServer server;
    PutFile(server.Root() + QStringLiteral("/a.txt"), "old");
    QDir().mkpath(server.Root() + QStringLiteral("/elsewhere"));
    ASSERT_TRUE(StartAndConnect(server));
    // Puts a.txt into the captions, so that the upload stops to ask and the hook gets its chance.
    Await(m_window.RefreshFTPTreeList());
    PutFile(Local(QStringLiteral("a.txt")), "new");
    m_window.FileAnswers = {{TExistingFileAnswer::Overwrite, false}};
    m_window.DuringQuestion = [this] {
        // What a keep-alive timer or a click would start in the middle of the action.
        m_engine.DoNoop();
        // The returned tasks are dropped and not awaited. QCoro coroutines begin to run at the
        // call itself, so the commands would go out right here if the engine did not hold them
        // back.
        m_engine.ChangeFTPDir(QStringLiteral("/elsewhere"));
    };
    // Drops the folder change and listing of the refresh, so the log shows just the action.
    m_display.clear();
    EXPECT_TRUE(Await(m_engine.CopyFilesToServer({{QStringLiteral("a.txt"), 0}}, m_local.path())));
    EXPECT_FALSE(Sent(QStringLiteral("NOOP")));
    EXPECT_FALSE(Sent(QStringLiteral("CWD /elsewhere")));
    EXPECT_EQ(ReadAll(server.Root() + QStringLiteral("/a.txt")), QByteArray("new"));
    // The upload uses a bare name. Had the change of folder got through during the question, the
    // file would have ended up here.
    EXPECT_FALSE(QFileInfo::exists(server.Root() + QStringLiteral("/elsewhere/a.txt")));
    // Outside an action the keep-alive goes out.
    Await(m_engine.DoNoop());
    // The counterpart to the check above: the same call does send its command once the engine is
    // idle.
    EXPECT_TRUE(Sent(QStringLiteral("NOOP")));
}

TEST_F(MainFTPTest, MoveRenameMakeFolderAndChangeMode)
{
    TFtpTestServer server;
    const QString root = server.Root();
    PutFile(root + QStringLiteral("/a/b/f1"), "f1");
    PutFile(root + QStringLiteral("/a/b/sub/f2"), "f2");
    PutFile(root + QStringLiteral("/x.txt"), "x");
    PutFile(root + QStringLiteral("/old.txt"), "old");
    PutFile(root + QStringLiteral("/m.txt"), "m");
    QDir().mkpath(root + QStringLiteral("/c"));
    ASSERT_TRUE(StartAndConnect(server));

    // The target names the folder to move into, so /a/b becomes /c/b along with its subfolder.
    Await(m_engine.MoveDirsOnServer({QStringLiteral("/a/b")}, QStringLiteral("/c/")));
    EXPECT_EQ(ReadAll(root + QStringLiteral("/c/b/f1")), QByteArray("f1"));
    EXPECT_EQ(ReadAll(root + QStringLiteral("/c/b/sub/f2")), QByteArray("f2"));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/a/b")));

    // Into itself or below itself: refused, nothing moves.
    const auto before = Snapshot(root);
    // Would put /c below itself, where the source could no longer be reached by its old path.
    Await(m_engine.MoveDirsOnServer({QStringLiteral("/c")}, QStringLiteral("/c/b")));
    // /c/b already lies in /c, so source and destination would be the same path.
    Await(m_engine.MoveDirsOnServer({QStringLiteral("/c/b")}, QStringLiteral("/c")));
    // Takes the full new path and not the receiving folder, and reports the refusal as false.
    EXPECT_FALSE(Await(m_engine.MoveDirRecursive(QStringLiteral("/c"), QStringLiteral("/c/b/c"))));
    EXPECT_EQ(Snapshot(root), before);

    EXPECT_TRUE(Await(m_engine.MoveFilesOnServer({{QStringLiteral("/x.txt"), 1}}, QStringLiteral("/c"))));
    EXPECT_EQ(ReadAll(root + QStringLiteral("/c/x.txt")), QByteArray("x"));

    // Bare names refer to the server's current folder, which is still the root at this point.
    Await(m_engine.RenameFile(QStringLiteral("old.txt"), QStringLiteral("new.txt")));
    EXPECT_EQ(ReadAll(root + QStringLiteral("/new.txt")), QByteArray("old"));

    // The new folder is made in the folder the window shows, so this choice decides where it
    // appears.
    m_window.SelectedDir = QStringLiteral("/c/");
    EXPECT_TRUE(Await(m_engine.MakeFolderOnServer(QStringLiteral("made"))));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/c/made")).isDir());
    EXPECT_TRUE(m_window.Captions.contains(QStringLiteral("made")));

    // Making the folder took the server to /c; m.txt is a bare name and lies in the root.
    Await(m_engine.ChangeFTPDir(QStringLiteral("/")));
    EXPECT_TRUE(Await(m_engine.ChangeMode(QStringLiteral("m.txt"), 044)));
    // The mode is written as three octal digits. Without the leading zero, 044 would go out as
    // "44".
    EXPECT_TRUE(Shown(QStringLiteral("> SITE CHMOD 044 m.txt")));
    EXPECT_EQ(UnixMode(root + QStringLiteral("/m.txt")), 044u);
    EXPECT_TRUE(Await(m_engine.ChangeMode(QStringLiteral("m.txt"), 0640)));
    EXPECT_EQ(UnixMode(root + QStringLiteral("/m.txt")), 0640u);
    // Only permission bits up to 0777 are accepted; 01777 also sets the sticky bit and is refused.
    EXPECT_FALSE(Await(m_engine.ChangeMode(QStringLiteral("m.txt"), 01777)));
    // The raw command sends exactly one line.
    EXPECT_TRUE(Await(m_engine.DoQuote(QStringLiteral("SITE CHMOD 777 m.txt\r\nDELE m.txt"))));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/m.txt")));
    // A text with a line break is dropped as a whole: not even its first half is sent, although
    // the call returns true.
    EXPECT_FALSE(Sent(QStringLiteral("SITE CHMOD 777")));
}

TEST_F(MainFTPTest, ViewModeListingReportsEntriesAndSkipsDots)
{
    TFtpTestServer server;
    PutFile(server.Root() + QStringLiteral("/file.txt"), "12345");
    QDir().mkpath(server.Root() + QStringLiteral("/pub"));
    ASSERT_TRUE(QFile::link(QStringLiteral("pub"), server.Root() + QStringLiteral("/www")));
    // A summary line and the folder's own entry, as some servers send them; neither may appear as
    // a file or folder.
    server.SetInjectedLines("total 12\ndrwxr-xr-x 2 u g 4096 Jan 01 12:00 .\n");
    ASSERT_TRUE(StartAndConnect(server));
    QStringList files, dirs, links;
    qint64 size = -1;
    QObject::connect(&m_engine, &TMainKivoFTP::AddFTPFile,
                     [&](const QString& n, const QString&, qint64 s, const QString&, const QString&, const QString&) {
                         files << n;
                         size = s;
                     });
    QObject::connect(&m_engine, &TMainKivoFTP::AddFTPDir, [&](const QString& n) { dirs << n; });
    QObject::connect(&m_engine, &TMainKivoFTP::AddFTPLink, [&](const QString& n) { links << n; });
    // Counts up at the start and down at the end of parsing, so 0 afterwards means that both
    // signals came equally often.
    int parsing = 0;
    QObject::connect(&m_engine, &TMainKivoFTP::StartParsingList, [&] { ++parsing; });
    QObject::connect(&m_engine, &TMainKivoFTP::EndParsingList, [&] { --parsing; });
    Await(m_engine.GetFTPList(true));
    EXPECT_EQ(files, QStringList{QStringLiteral("file.txt")});
    // The content "12345" has five bytes, so the size was read from the right column.
    EXPECT_EQ(size, 5);
    EXPECT_EQ(dirs, QStringList{QStringLiteral("pub")});
    // www points to a folder but is reported as a link, and so it is missing from dirs.
    EXPECT_EQ(links, QStringList{QStringLiteral("www")});
    EXPECT_EQ(parsing, 0);
    EXPECT_FALSE(Shown(QStringLiteral("< 12345")));  // listing content never reaches the status lines
    EXPECT_TRUE(m_window.Errors.isEmpty());

    // A listing that cannot be fetched: the error box, empty lists.
    ASSERT_TRUE(Await(m_engine.FtpClient()->Cwd(QStringLiteral("/pub"))));
    // The folder vanishes on disk while the server session still stands in it, which makes the
    // following listing fail although the connection is fine.
    std::filesystem::remove_all(QString(server.Root() + QStringLiteral("/pub")).toStdString());
    Await(m_engine.GetFTPList(false));
    EXPECT_EQ(m_window.Errors, QStringList{QStringLiteral("Konnte die Verzeichnisliste nicht vom Server empfangen!")});
    // The lists must not keep the entries of an earlier listing, or a later action could work on
    // names that are not in this folder.
    EXPECT_TRUE(m_engine.FileList().isEmpty());
}

}  // namespace

namespace {

// A window whose question is still open when the window closes and frees the engine.
class TSlowWindow : public TFakeWindow {
public:
    // Suspends for 200 ms before it answers, unlike the base class, which replies at once. This
    // opens a gap in which the engine can be freed.
    QCoro::Task<TExistingFileReply> AskExistingFile(const QString&) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(200));
        co_return TExistingFileReply{TExistingFileAnswer::Overwrite, true};
    }
};

// The coroutine of the upload is still waiting in the window when its engine goes away. Once the
// late answer arrives, it has to notice this, end with false and leave the server file as it was.
TEST(MainFTPLifetime, EngineFreedWhileItsQuestionIsOpen)
{
    TFtpTestServer server;
    PutFile(server.Root() + QStringLiteral("/a.txt"), "old");
    ASSERT_TRUE(server.Start());
    QTemporaryDir local;
    PutFile(local.filePath(QStringLiteral("a.txt")), "new");
    // Lives on the stack of the test and so outlives the engine, since the sleeping question
    // belongs to this window.
    TSlowWindow window;
    // Entered by hand in place of a listing; the name makes the upload stop to ask.
    window.Captions << QStringLiteral("a.txt");
    auto* engine = new TMainKivoFTP(&window);
    ASSERT_TRUE(Await(engine->Connect(server.Host(), QString::number(server.Port()), 0, true, QStringLiteral("/"),
                                      server.Password(), server.User())));
    // The task is kept in a variable because it has to go on while the timer below frees the
    // engine.
    auto task = engine->CopyFilesToServer({{QStringLiteral("a.txt"), 0}}, local.path());
    // Fires within the event loop of waitFor after 20 ms, well before the 200 ms of the question
    // are over.
    QTimer::singleShot(20, [engine] { delete engine; });
    EXPECT_FALSE(QCoro::waitFor(task));
    EXPECT_EQ(ReadAll(server.Root() + QStringLiteral("/a.txt")), QByteArray("old"));
}

}  // namespace

namespace {

// Local folders: regular files only, directory links are not followed, and
// replacing a local copy never deletes through a link.
TEST_F(MainFTPTest, LocalLinksAndSpecialFilesAreLeftAlone)
{
    TFtpTestServer server;
    ASSERT_TRUE(StartAndConnect(server));
    const QString tree = Local(QStringLiteral("up/tree"));
    PutFile(tree + QStringLiteral("/file.txt"), "file");
    PutFile(Local(QStringLiteral("outside/precious.txt")), "precious");
    ASSERT_TRUE(QFile::link(QStringLiteral(".."), tree + QStringLiteral("/parent")));            // a loop
    ASSERT_TRUE(QFile::link(Local(QStringLiteral("outside")), tree + QStringLiteral("/away")));  // elsewhere
    ASSERT_TRUE(QFile::link(QStringLiteral("file.txt"), tree + QStringLiteral("/alias.txt")));
    // Opening a pipe for reading blocks until someone writes to it, so an upload that took it for
    // a file would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree + QStringLiteral("/pipe")).constData(), 0600), 0);

    EXPECT_TRUE(Await(m_engine.CopyDirToServer({tree}, QStringLiteral("/"))));
    // Just the regular file: neither links to folders, nor the link to a file beside it, nor the
    // pipe reach the server.
    const std::map<QString, QByteArray> uploaded{{QStringLiteral("file.txt"), "file"}};
    EXPECT_EQ(Snapshot(server.Root() + QStringLiteral("/tree")), uploaded);

    // The local copy to be replaced holds a link to a folder with data.
    const QString down = Local(QStringLiteral("down"));
    QDir().mkpath(down + QStringLiteral("/tree"));
    // Replacing the old copy means deleting it first, and a delete that followed this link would
    // empty the outside folder.
    ASSERT_TRUE(QFile::link(Local(QStringLiteral("outside")), down + QStringLiteral("/tree/away")));
    m_window.FolderAnswers = {TReplaceFolderAnswer::Yes};
    EXPECT_TRUE(Await(m_engine.CopyDirFromServer({QStringLiteral("/tree")}, down)));
    // The link is gone from the new copy, while the check below shows that its target kept its
    // content.
    EXPECT_EQ(Snapshot(down + QStringLiteral("/tree")), uploaded);
    EXPECT_EQ(ReadAll(Local(QStringLiteral("outside/precious.txt"))), QByteArray("precious"));

    // A download never writes through a link in place of the target.
    ASSERT_TRUE(QFile::link(Local(QStringLiteral("outside/precious.txt")), down + QStringLiteral("/file.txt")));
    // The file is named without a path, so the server has to stand in the folder that holds it.
    Await(m_engine.ChangeFTPDir(QStringLiteral("/tree")));
    // Even a clear yes to overwriting must not lead to writing through the link.
    m_window.FileAnswers = {{TExistingFileAnswer::Overwrite, true}};
    Await(m_engine.CopyFileFromServer({{QStringLiteral("file.txt"), 4}}, down));
    EXPECT_EQ(ReadAll(Local(QStringLiteral("outside/precious.txt"))), QByteArray("precious"));
    // The link is still in place, so the download left the name alone and did not put a file there
    // instead.
    EXPECT_TRUE(QFileInfo(down + QStringLiteral("/file.txt")).isSymLink());
}

}  // namespace

namespace {

// "Trennen" in the middle of a transfer: the engine aborts the component
// first, the action ends at once, nothing partial stays behind.
TEST_F(MainFTPTest, AbortAndQuitDuringATransfer)
{
    // The engine of the fixture is used for both rounds, so the second also shows that it can
    // connect again after the abort.
    for (const bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        TFtpTestServer::TOptions options;
        // 2 MiB at 256 KiB per second take about 8 seconds. The limit of 3000 ms further down can
        // be met only if the transfer is really broken off.
        options.ThrottleBytesPerSecond = 256 * 1024;
        TFtpTestServer server(options);
        PutFile(server.Root() + QStringLiteral("/slow.bin"), RandomBytes(2 * 1024 * 1024));
        PutFile(Local(QStringLiteral("up/slow.bin")), RandomBytes(2 * 1024 * 1024));
        ASSERT_TRUE(StartAndConnect(server));
        bool quit = false;
        m_onProgress = [&](qint64 count) {
            // Disconnects once, after more than 64 KiB, from inside the engine's own progress
            // report. The action is then still on the call stack, as the Busy check confirms.
            if (!quit && count > 64 * 1024) {
                quit = true;
                EXPECT_TRUE(m_engine.Busy());
                m_engine.AbortAndQuit();
            }
        };
        QElapsedTimer timer;
        timer.start();
        const bool ok = upload ? Await(m_engine.CopyFilesToServer({{QStringLiteral("slow.bin"), 0}}, Local(QStringLiteral("up"))))
                               : Await(m_engine.CopyFileFromServer({{QStringLiteral("slow.bin"), 0}}, Local(QString())));
        // Other than a cancelled transfer, which ends with true, a disconnect makes the action
        // fail.
        EXPECT_FALSE(ok);
        EXPECT_TRUE(quit);
        EXPECT_LT(timer.elapsed(), 3000);
        EXPECT_FALSE(m_engine.IsConnected());
        EXPECT_FALSE(m_engine.Busy());
        // The download would have written here; the source of the upload lies in the up folder and
        // is not affected.
        EXPECT_FALSE(QFileInfo::exists(Local(QStringLiteral("slow.bin"))));
        // The hook refers to quit, which goes out of scope with this round.
        m_onProgress = nullptr;
    }
}

}  // namespace
