// The single-instance lock and the hand-over of an address, in one process.

#include "browser/shell/SingleInstance.h"
#include "common/LocalChannel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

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
        if (c.Old) {
            const timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
        }
        QElapsedTimer clock;
        clock.start();
        TSingleInstance instance;
        EXPECT_TRUE(instance.CheckSingleInstance());
        EXPECT_LT(clock.elapsed(), 2500);
    }
    other.kill();
    other.waitForFinished(5000);
}

TEST(SingleInstance, HandOverDeliversOneLineAndEnds)
{
    TSingleInstance first;
    ASSERT_TRUE(first.CheckSingleInstance());
    ASSERT_TRUE(first.Listen());
    QSignalSpy opened(&first, &TSingleInstance::OpenRequested);

    const struct {
        QString Text;
        bool Delivered;
        QString Received;  // empty: nothing arrives
    } cases[] = {
        {QStringLiteral("  http://a.test/x y  "), true, QStringLiteral("http://a.test/x y")},
        {QStringLiteral("http://a.test/") + QString(1000, QLatin1Char('l')), true,
         QStringLiteral("http://a.test/") + QString(1000, QLatin1Char('l'))},
        {QStringLiteral("   "), true, {}},
        {QString(Kivo::MaxLocalMessageSize, QLatin1Char('x')), false, {}},
        {QStringLiteral("http://a.test/\nOPEN http://b.test/"), false, {}},
    };
    for (const auto& c : cases) {
        opened.clear();
        TInstanceHandOver handOver(c.Text, 2000);
        QSignalSpy finished(&handOver, &TInstanceHandOver::Finished);
        handOver.Start();
        EXPECT_EQ(finished.count(), 0) << "told from the event loop, not inside Start";
        ASSERT_TRUE(finished.wait(5000)) << c.Text.left(40).toStdString();
        EXPECT_EQ(finished.first().first().toBool(), c.Delivered) << c.Text.left(40).toStdString();
        if (c.Received.isEmpty()) {
            EXPECT_FALSE(opened.wait(300));
        } else {
            ASSERT_TRUE(opened.count() > 0 || opened.wait(5000));
            EXPECT_EQ(opened.first().first().toString(), c.Received);
        }
    }
}

TEST(SingleInstance, HandOverGivesUpWhenNobodyListens)
{
    TInstanceHandOver handOver(QStringLiteral("http://a.test/"), 300);
    QSignalSpy finished(&handOver, &TInstanceHandOver::Finished);
    handOver.Start();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(finished.first().first().toBool());
}

}  // namespace
