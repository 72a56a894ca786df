#include "common/SettingFileLock.h"
#include "common/SettingFiles.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <thread>
#include <vector>

namespace {

QString LockedFileName()
{
    return KivoTest::CurrentHome().ConfigHome() + QStringLiteral("/Larkwood/KivoBrowser/KivoBrowser.ini");
}

}  // namespace

TEST(SettingFileLock, WritersUnderTheLockLoseNoUpdate)
{
    const QString fileName = LockedFileName();
    constexpr int kWriters = 3;
    constexpr int kRounds = 40;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&fileName, w] {
            for (int i = 0; i < kRounds; ++i) {
                TSettingFileLock::Modify(fileName, [w](TSettingFile& file) {
                    file.PutInteger("Counter", "Total", file.GetInteger("Counter", "Total", 0) + 1);
                    file.PutInteger("Counter", QStringLiteral("Writer%1").arg(w),
                                    file.GetInteger("Counter", QStringLiteral("Writer%1").arg(w), 0) + 1);
                }, 20000);
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();

    const TSettingFile result(fileName);
    EXPECT_EQ(result.GetInteger("Counter", "Total", 0), kWriters * kRounds);
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(result.GetInteger("Counter", QStringLiteral("Writer%1").arg(w), 0), kRounds);
}

TEST(SettingFileLock, WaitIsBounded)
{
    const QString fileName = LockedFileName();
    TSettingFileLock holder(fileName);
    ASSERT_TRUE(holder.IsLocked());

    std::thread other([&fileName] {
        QElapsedTimer timer;
        timer.start();
        bool changed = false;
        EXPECT_THROW(TSettingFileLock::Modify(fileName, [&changed](TSettingFile&) { changed = true; }, 200),
                     ESettingFileError);
        EXPECT_FALSE(changed);
        EXPECT_LT(timer.elapsed(), 5000);
    });
    other.join();
}

TEST(SettingFileLock, TryModifyNeverWaits)
{
    const QString fileName = LockedFileName();
    bool changed = false;
    {
        TSettingFileLock holder(fileName);
        ASSERT_TRUE(holder.IsLocked());
        std::thread other([&] {
            QElapsedTimer timer;
            timer.start();
            EXPECT_FALSE(TSettingFileLock::TryModify(fileName, [&changed](TSettingFile&) { changed = true; }));
            EXPECT_LT(timer.elapsed(), 200);
        });
        other.join();
    }
    EXPECT_FALSE(changed);
    EXPECT_TRUE(TSettingFileLock::TryModify(fileName, [](TSettingFile& file) { file.PutString("S", "k", "v"); }));
    EXPECT_EQ(TSettingFile(fileName).GetString("S", "k", ""), "v");
}
