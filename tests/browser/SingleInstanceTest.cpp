// The single-instance lock and the hand-over of an address, in one process.

#include "browser/shell/SingleInstance.h"
#include "common/LocalChannel.h"
#include "support/EventWait.h"
#include "support/StuckListener.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>

#include <functional>
#include <memory>
#include <string>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The lock belongs to the object and not to the process, so a second instance in the same process
// is refused. The inner block ends both objects, and the lock must then be free for the next one.
TEST(SingleInstance, OneHolderAndStaleLocksAreTakenOver)
{
    {
        TSingleInstance first;
        ASSERT_TRUE(first.CheckSingleInstance());
        TSingleInstance second;
        EXPECT_FALSE(second.CheckSingleInstance());
    }
    TSingleInstance afterFirstEnded;
    EXPECT_TRUE(afterFirstEnded.CheckSingleInstance());
}

// Writes a lock file by hand whose first line is a process number, and relies on no running
// process having it.
TEST(SingleInstance, LockOfADeadProcessIsStale)
{
    QFile lock(Kivo::LocalChannelPath(QStringLiteral("instance.lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write("4194303\nKivoBrowser\n\n");
    lock.close();
    TSingleInstance instance;
    EXPECT_TRUE(instance.CheckSingleInstance());
}

TEST(SingleInstance, LocksWithoutALiveBrowserAreTakenOver)
{
    // Only a running browser of this user holds the lock: an empty, damaged or
    // old lock file, or one naming another program, never blocks a start.
    QProcess other;
    // A living process that is not the browser. Its number is known only once it has started,
    // hence the wait before the cases are built.
    other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(other.waitForStarted(5000));
    const struct {
        const char* Name;
        QByteArray Content;
        bool Old;
    } cases[] = {
        {"empty", "", true},
        {"empty, just made", "", false},
        {"garbage", "\xff\xfe not a lock\n", true},
        {"another program's process", QByteArray::number(other.processId()) + "\nKivoBrowser\n\n", false},
        {"this process, which does not hold it", QByteArray::number(::getpid()) + "\nKivoBrowser\n\n", false},
    };
    const QString path = Kivo::LocalChannelPath(QStringLiteral("instance.lock"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile lock(path);
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lock.write(c.Content);
        lock.close();
        // Set after the file is closed, because writing would renew the modification time. The
        // value is in seconds since 1970 and lies in September 2001.
        if (c.Old) {
            const timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
        }
        QElapsedTimer clock;
        clock.start();
        // Lives for one round only, so its lock is released before the next case writes the file
        // again.
        TSingleInstance instance;
        EXPECT_TRUE(instance.CheckSingleInstance());
        // Taking over must also be quick: a start may not sit out a long wait on a useless lock
        // file.
        EXPECT_LT(clock.elapsed(), 2500);
    }
    other.kill();
    other.waitForFinished(5000);
}

using TEnd = TInstanceHandOver::TEnd;

// Both ends live in this process and share one event loop, so nothing is delivered until a spy
// waits.
TEST(SingleInstance, HandOverDeliversOneLineAndEnds)
{
    TSingleInstance first;
    ASSERT_TRUE(first.CheckSingleInstance());
    ASSERT_TRUE(first.Listen());
    QSignalSpy opened(&first, &TSingleInstance::OpenRequested);

    // Outer blanks are cut and inner ones stay; a long address arrives whole; blanks alone count
    // as delivered but open nothing. A text of the full message size leaves no room for the rest
    // of its line, and a line break would turn one address into two requests, so both fail.
    const struct {
        QString Text;
        TEnd End;
        QString Received;  // empty: nothing arrives
    } cases[] = {
        {QStringLiteral("  http://a.test/x y  "), TEnd::Delivered, QStringLiteral("http://a.test/x y")},
        {QStringLiteral("http://a.test/") + QString(1000, QLatin1Char('l')), TEnd::Delivered,
         QStringLiteral("http://a.test/") + QString(1000, QLatin1Char('l'))},
        {QStringLiteral("   "), TEnd::Delivered, {}},
        {QString(Kivo::MaxLocalMessageSize, QLatin1Char('x')), TEnd::Failed, {}},
        {QStringLiteral("http://a.test/\nOPEN http://b.test/"), TEnd::Failed, {}},
    };
    for (const auto& c : cases) {
        // Drops the signals of the round before, so that first() below belongs to this case.
        opened.clear();
        TInstanceHandOver handOver(c.Text, 2000);
        QSignalSpy finished(&handOver, &TInstanceHandOver::Finished);
        handOver.Start();
        EXPECT_EQ(finished.count(), 0) << "told from the event loop, not inside Start";
        ASSERT_TRUE(finished.wait(5000)) << c.Text.left(40).toStdString();
        EXPECT_EQ(finished.first().first().value<TEnd>(), c.End) << c.Text.left(40).toStdString();
        // That nothing arrives can only be shown by waiting a while; 300 ms are given for it.
        if (c.Received.isEmpty()) {
            EXPECT_FALSE(opened.wait(300));
        } else {
            // The request may have come while finished was awaited. QSignalSpy::wait sees only new
            // signals, so the count is asked first.
            ASSERT_TRUE(opened.count() > 0 || opened.wait(5000));
            EXPECT_EQ(opened.first().first().toString(), c.Received);
        }
    }
}

TEST(SingleInstance, HandOverEndsByItsDeadlineWhateverTheOtherSideDoes)
{
    // The first instance holds the lock throughout; its channel is missing,
    // silent, or so busy that its queue of waiting connections is full.
    TSingleInstance first;
    ASSERT_TRUE(first.CheckSingleInstance());
    const struct {
        const char* Name;
        // The shared_ptr<void> hides the type of the listener but still destroys it properly, so
        // each case can hold a different one, or none.
        std::function<std::shared_ptr<void>()> Make;
    } cases[] = {
        {"nobody listens", [] { return std::shared_ptr<void>(); }},
        {"the listener never answers",
         [] {
             // It listens, but nothing here handles its requests: the connection succeeds and the
             // answer stays out. The name is free because first holds only the lock and does not
             // call Listen.
             auto server = std::make_shared<Kivo::TLocalChannelServer>(QStringLiteral("instance"));
             EXPECT_TRUE(server->Listen());
             return std::shared_ptr<void>(server);
         }},
        {"its queue is full",
         [] { return std::shared_ptr<void>(std::make_shared<KivoTest::TStuckListener>(QStringLiteral("instance"))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Keeps the listener alive until the round ends.
        const std::shared_ptr<void> other = c.Make();
        TInstanceHandOver handOver(QStringLiteral("http://a.test/"), 1500);
        int takeOvers = 0;
        // Counts the attempts and makes a real one each time, which has to fail as long as first
        // holds the lock.
        handOver.SetTakeOver([&] {
            ++takeOvers;
            TSingleInstance later;
            return later.TakeOverFromEndedBrowser();  // never beside a running browser
        });
        QSignalSpy finished(&handOver, &TInstanceHandOver::Finished);
        QElapsedTimer clock;
        clock.start();
        handOver.Start();
        ASSERT_TRUE(finished.wait(5000)) << "no end after " << clock.elapsed() << " ms";
        // The deadline is 1,500 ms, so the end may come at most about a second late.
        EXPECT_LT(clock.elapsed(), 2500);
        EXPECT_EQ(finished.first().first().value<TEnd>(), TEnd::Failed);
        EXPECT_FALSE(handOver.FailureReason().isEmpty());
        // With a silent listener the connection stands, so whether a take-over is tried is left
        // open there.
        if (std::string(c.Name) != "the listener never answers") {
            EXPECT_GT(takeOvers, 0);
        }
    }
}

TEST(SingleInstance, AWaitingStartTakesThePlaceOfABrowserThatEnds)
{
    auto first = std::make_unique<TSingleInstance>();
    ASSERT_TRUE(first->CheckSingleInstance());
    // Declared outside the callback so that the lock it wins outlives the call; the check with
    // third at the end depends on that.
    TSingleInstance later;
    TInstanceHandOver handOver(QStringLiteral("http://a.test/"), 5000);
    handOver.SetTakeOver([&] { return later.TakeOverFromEndedBrowser(); });
    QSignalSpy finished(&handOver, &TInstanceHandOver::Finished);
    handOver.Start();
    // Nobody listens here, so the hand-over has to keep trying; half a second is well inside its
    // 5,000 ms.
    EXPECT_FALSE(finished.wait(500)) << "it gave up while the browser was running";
    // Ending the first instance frees the lock, and the next attempt of the waiting start can win
    // it.
    first.reset();
    ASSERT_TRUE(finished.wait(3000));
    EXPECT_EQ(finished.first().first().value<TEnd>(), TEnd::TakenOver);
    TSingleInstance third;
    EXPECT_FALSE(third.CheckSingleInstance()) << "the lock is held by the start that took over";
}

TEST(SingleInstance, AnAddressIsOpenedOnlyForAStartThatStillWaits)
{
    TSingleInstance first;
    ASSERT_TRUE(first.CheckSingleInstance());
    ASSERT_TRUE(first.Listen());
    QSignalSpy opened(&first, &TSingleInstance::OpenRequested);
    const struct {
        const char* Name;
        bool AfterConfirmation;  // else before the browser read the address
    } cases[] = {{"gave up before the browser read it", false}, {"gave up as the confirmation came", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A bare socket plays the start and speaks the protocol by hand: one line with OPEN and
        // the address, answered by OK.
        QLocalSocket gaveUp;
        gaveUp.connectToServer(Kivo::LocalChannelPath(QStringLiteral("instance")));
        ASSERT_EQ(gaveUp.state(), QLocalSocket::ConnectedState);
        gaveUp.write("OPEN http://late.test/\n");
        // Puts the line into the socket now, since abort discards what is still buffered. The
        // event loop has not run since, so in the first case the browser finds the line only after
        // the sender has gone.
        gaveUp.flush();
        if (c.AfterConfirmation) {
            // The wait runs the event loop, which the listening side in this same process needs to
            // answer.
            ASSERT_TRUE(KivoTest::WaitUntil([&] { return gaveUp.canReadLine(); }, 5000));
            EXPECT_EQ(gaveUp.readLine(), "OK\n");
        }
        gaveUp.abort();
        // Even a confirmed address is not opened when its sender left right after the OK.
        EXPECT_FALSE(opened.wait(1000));
    }
    // One that waits is served.
    TInstanceHandOver handOver(QStringLiteral("http://waits.test/"), 2000);
    QSignalSpy finished(&handOver, &TInstanceHandOver::Finished);
    handOver.Start();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(finished.first().first().value<TEnd>(), TEnd::Delivered);
    ASSERT_TRUE(opened.count() > 0 || opened.wait(5000));
    // The spy was not cleared, so a late address opened by either case would stand first here.
    EXPECT_EQ(opened.first().first().toString(), QStringLiteral("http://waits.test/"));
}

}  // namespace
