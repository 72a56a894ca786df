// The one-second housekeeping of the main window: the processor and memory
// readers on fixture proc folders, the pane texts, the tick logic with an
// injected clock, and the tray icon's handling without a notification area.

#include "ScriptedDialogs.h"
#include "support/EventWait.h"
#include "support/TestFiles.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/FakeWebView.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/CaptionFlash.h"
#include "browser/shell/GlobalHotKey.h"
#include "browser/shell/Housekeeping.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/ProcessMemory.h"
#include "browser/shell/ProcessorUsageReader.h"
#include "browser/shell/StatusLog.h"
#include "browser/shell/TrayIcon.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using KivoTest::WriteAll;

// Runs the once-a-second housekeeping by hand against made-up data. TProcFolder builds a
// throw-away proc tree, CpuLine and StatFile make the text of its stat file, and ErrorOf turns an
// exception into a string to compare. Such folders feed the processor and memory readers directly.
// The tick tests join a THousekeeping to plain labels, a stopped timer, a settable clock and
// counting callbacks, so that a tick happens when the test calls ClockTimerTimer. Memory readings
// started by a tick come back later through the event loop and have to be waited for. The last
// tests drive a whole TMainForm on fake web views.
class TProcFolder {
public:
    TProcFolder() { EXPECT_TRUE(m_dir.isValid()); }
    QString Path() const { return m_dir.path(); }
    // Makes the folders in between first, so a test can write a deep path such as
    // 100/task/105/children in one call.
    void Write(const QString& relative, const QByteArray& data)
    {
        const QString file = m_dir.path() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(file).path());
        WriteAll(file, data);
    }
    void Remove(const QString& relative) { QFile::remove(m_dir.path() + QLatin1Char('/') + relative); }

private:
    // QTemporaryDir deletes the tree when the fixture goes out of scope, so nothing is left over
    // for the next table row.
    QTemporaryDir m_dir;
};

// Puts the whole busy time into the user field. Both guest fields stay at 7 in each sample, so
// they cancel out when two samples are subtracted.
QByteArray CpuLine(const char* name, quint64 busy, quint64 idle)
{
    // user nice system idle iowait irq softirq steal guest guest_nice; guest is inside user.
    return QByteArray(name) + ' ' + QByteArray::number(busy) + " 0 0 " + QByteArray::number(idle) + " 0 0 0 0 7 7\n";
}

// Joins the processor lines in the given order and appends other kinds of stat lines, which a
// reader has to pass over without counting them as processors.
QByteArray StatFile(std::initializer_list<std::tuple<const char*, quint64, quint64>> lines)
{
    QByteArray data;
    for (const auto& [name, busy, idle] : lines)
        data += CpuLine(name, busy, idle);
    return data + "intr 1 2 3\nctxt 99\nbtime 1700000000\n";
}

// An empty result means that nothing was thrown. Exceptions not derived from std::exception pass
// through and fail the test.
QString ErrorOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// ---------------------------------------------------------------- processor usage

TEST(ProcessorUsageReaderTest, ParsingTable)
{
    struct TCase {
        const char* Name;
        QByteArray First;
        QByteArray Second;
        int Count;           // processors + total
        // An empty list skips the comparison of values; the row is then checked just for its count
        // and for the range 0 to 1.
        QList<double> Usage;  // per index after the second sample
    };
    // The first sample is all zeros, so the second one is also the difference: 30 busy of 100 for
    // a processor, and 100 of 100 for cpu5.
    QByteArray many1 = CpuLine("cpu", 0, 0);
    QByteArray many2 = CpuLine("cpu", 64 * 30, 64 * 70);
    for (int i = 0; i < 64; ++i) {
        const QByteArray name = "cpu" + QByteArray::number(i);
        many1 += CpuLine(name.constData(), 0, 0);
        many2 += CpuLine(name.constData(), i == 5 ? 100 : 30, i == 5 ? 0 : 70);
    }
    // Usage is the busy difference divided by the difference of busy and idle together. With two
    // processors, cpu0 goes from 100/100 to 190/110, which is 90 of 100 or 0.9, and the total from
    // 200/200 to 300/300, or 0.5. The four-field row has user and system up by 20 each and idle by
    // 60, so 40 of 100. The total stands first in the file but has the last index. A processor
    // that vanished and a busy counter that fell both give 0.0 instead of a negative share.
    const TCase cases[] = {
        {"one processor", StatFile({{"cpu", 100, 100}, {"cpu0", 100, 100}}),
         StatFile({{"cpu", 150, 150}, {"cpu0", 150, 150}}), 2, {0.5, 0.5}},
        {"two processors, the total last", StatFile({{"cpu", 200, 200}, {"cpu0", 100, 100}, {"cpu1", 100, 100}}),
         StatFile({{"cpu", 300, 300}, {"cpu0", 190, 110}, {"cpu1", 110, 190}}), 3, {0.9, 0.1, 0.5}},
        {"64 processors", many1, many2, 65, {}},
        {"old four-field lines", "cpu 10 0 10 80\ncpu0 10 0 10 80\n", "cpu 30 0 30 140\ncpu0 30 0 30 140\n", 2,
         {0.4, 0.4}},
        {"cpu1 vanished", StatFile({{"cpu", 200, 200}, {"cpu0", 100, 100}, {"cpu1", 100, 100}}),
         StatFile({{"cpu", 300, 300}, {"cpu0", 200, 200}}), 3, {0.5, 0.0, 0.5}},
        {"counters going back", StatFile({{"cpu", 500, 500}, {"cpu0", 500, 500}}),
         StatFile({{"cpu", 100, 100}, {"cpu0", 100, 100}}), 2, {0.0, 0.0}},
        {"equal samples", StatFile({{"cpu", 100, 100}, {"cpu0", 100, 100}}),
         StatFile({{"cpu", 100, 100}, {"cpu0", 100, 100}}), 2, {0.0, 0.0}},
        {"busy counter going back alone", StatFile({{"cpu", 500, 100}, {"cpu0", 500, 100}}),
         StatFile({{"cpu", 400, 400}, {"cpu0", 400, 400}}), 2, {0.0, 0.0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TProcFolder proc;
        proc.Write(QStringLiteral("stat"), c.First);
        TProcessorUsageReader reader(proc.Path());
        // SampleProcessorUsage has not been called yet, so the reader takes its first sample
        // unasked. That sample is the baseline for the differences checked below.
        EXPECT_EQ(reader.GetProcessorCount(), c.Count);
        EXPECT_EQ(reader.GetProcessorUsage(reader.TotalIndex()), 0.0) << "one sample: no time passed";
        proc.Write(QStringLiteral("stat"), c.Second);
        // The file has to be replaced before this call, since the usage is worked out from what
        // the reader finds now and what it found before.
        reader.SampleProcessorUsage();
        EXPECT_EQ(reader.GetProcessorCount(), c.Count) << "the count stays";
        for (int i = 0; i < c.Usage.size(); ++i)
            EXPECT_NEAR(reader.GetProcessorUsage(i), c.Usage[i], 1e-9) << "index " << i;
        // Covers the indexes for which the row gives no expected value, such as the 65 of the row
        // with 64 processors.
        for (int i = 0; i < c.Count; ++i) {
            const double usage = reader.GetProcessorUsage(i);
            EXPECT_TRUE(usage >= 0.0 && usage <= 1.0) << i;
        }
        // Valid indexes run from 0 to the count less one, so the count itself is the first one
        // refused.
        EXPECT_EQ(ErrorOf([&] { reader.GetProcessorUsage(c.Count); }), QStringLiteral("CPU index out of bounds"));
        EXPECT_EQ(ErrorOf([&] { reader.GetProcessorUsage(-1); }), QStringLiteral("CPU index out of bounds"));
    }
}

TEST(ProcessorUsageReaderTest, FailuresAndPaneTexts)
{
    struct TCase {
        const char* Name;
        QByteArray Data;
        QString Error;
    };
    // The two messages tell two failures apart: no processor line was found, or one was found
    // whose counters are too few or not numbers. "3x" is refused as a whole and not read as 3.
    const TCase cases[] = {
        {"garbage", "\x01\x02 not a stat file\n\n", QStringLiteral("Unable to locate the \"Processor\" performance object")},
        {"empty", "", QStringLiteral("Unable to locate the \"Processor\" performance object")},
        {"too few counters", "cpu 1 2\ncpu0 1 2\n",
         QStringLiteral("Unable to locate the \"% of CPU usage\" performance counter")},
        {"letters in a counter", "cpu 1 2 3x 4\n", QStringLiteral("Unable to locate the \"% of CPU usage\" performance counter")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TProcFolder proc;
        proc.Write(QStringLiteral("stat"), c.Data);
        // Built outside ErrorOf, so a bad file must not make the constructor throw; the error is
        // expected from the sampling call.
        TProcessorUsageReader reader(proc.Path());
        EXPECT_EQ(ErrorOf([&] { reader.SampleProcessorUsage(); }), c.Error);
    }
    // With no stat file at all the message differs from the one for an empty file.
    TProcFolder empty;
    TProcessorUsageReader missing(empty.Path());
    EXPECT_EQ(ErrorOf([&] { missing.SampleProcessorUsage(); }), QStringLiteral("Unable to read performance data"));

    // A broken file later keeps the reader usable with the next good one.
    TProcFolder proc;
    proc.Write(QStringLiteral("stat"), StatFile({{"cpu", 100, 100}, {"cpu0", 100, 100}}));
    TProcessorUsageReader reader(proc.Path());
    reader.SampleProcessorUsage();
    proc.Write(QStringLiteral("stat"), "junk\n");
    EXPECT_FALSE(ErrorOf([&] { reader.SampleProcessorUsage(); }).isEmpty());
    // The broken file must leave the last good sample in place. From 100/100 to 175/125 is 75 busy
    // of 100, hence 0.75 at index 1, the total of a one-processor machine. Had the failure dropped
    // the baseline, the result would be 0.
    proc.Write(QStringLiteral("stat"), StatFile({{"cpu", 175, 125}, {"cpu0", 175, 125}}));
    reader.SampleProcessorUsage();
    EXPECT_NEAR(reader.GetProcessorUsage(1), 0.75, 1e-9);
    reader.StopProcessorUsage();
    EXPECT_EQ(reader.GetProcessorCount(), 2) << "a stopped reader samples afresh";

    // The percentage is cut and not rounded, so 0.999 gives 99. Plain cutting is not enough,
    // though: 0.29 * 100 is a little under 29 in floating point and would come out as 28.
    EXPECT_EQ(TProcessorUsageReader::PaneText(0.999), QStringLiteral("CPU: 99%"));
    EXPECT_EQ(TProcessorUsageReader::PaneText(0.29), QStringLiteral("CPU: 29%"));
    EXPECT_EQ(TProcessorUsageReader::PaneText(0.0), QStringLiteral("CPU: 0%"));
    EXPECT_EQ(TProcessorUsageReader::PaneText(1.0), QStringLiteral("CPU: 100%"));
}

TEST(ProcessorUsageReaderTest, TheRealFileReads)
{
    TProcessorUsageReader reader;
    // One processor and the total make two, the least that a running machine can report.
    EXPECT_GE(reader.GetProcessorCount(), 2);
    reader.SampleProcessorUsage();
    const double usage = reader.GetProcessorUsage(reader.TotalIndex());
    EXPECT_TRUE(usage >= 0.0 && usage <= 1.0);
}

// ---------------------------------------------------------------- memory

TEST(ProcessMemoryTest, TreeAndPss)
{
    TProcFolder proc;
    // 100 → 101 (thread 105 has child 102), 101 → 103; 104 is a stranger.
    proc.Write(QStringLiteral("100/task/100/children"), "101 ");
    // Children are listed per thread, so the walk has to visit each folder below task. Reading the
    // main thread's list alone would lose process 102.
    proc.Write(QStringLiteral("100/task/105/children"), "102");
    proc.Write(QStringLiteral("101/task/101/children"), "103\n");
    proc.Write(QStringLiteral("102/task/102/children"), "");
    proc.Write(QStringLiteral("103/task/103/children"), "");
    proc.Write(QStringLiteral("104/task/104/children"), "");
    // The line has to match "Pss:" exactly: neither Rss nor Pss_Anon may be taken. The figure is
    // in kB, so 4000 becomes 4096000 bytes.
    proc.Write(QStringLiteral("100/smaps_rollup"), "00400000-ff [rollup]\nRss: 9000 kB\nPss:   4000 kB\nPss_Anon: 1 kB\n");
    proc.Write(QStringLiteral("101/smaps_rollup"), "Rss: 5000 kB\nPss: 3000 kB\n");
    proc.Write(QStringLiteral("103/smaps_rollup"), "Rss: 100 kB\n");  // no Pss
    proc.Write(QStringLiteral("104/smaps_rollup"), "Pss: 777 kB\n");
    // 102 ended between listing and reading: no smaps_rollup.

    const TProcessMemoryReader reader(proc.Path());
    std::vector<int> tree = reader.ProcessTree(100);
    // The root has to come first, so sorting starts behind it. The order of the descendants is
    // left open here.
    std::sort(tree.begin() + 1, tree.end());
    EXPECT_EQ(tree, (std::vector<int>{100, 101, 102, 103}));
    EXPECT_EQ(reader.ReadPss(100), 4000 * 1024);
    EXPECT_EQ(reader.ReadPss(103), std::nullopt);
    EXPECT_EQ(reader.ReadPss(102), std::nullopt);
    // A figure too long to be one: unreadable, not a wrapped-around count.
    proc.Write(QStringLiteral("106/smaps_rollup"), "Pss: 11111111111111111111111111 kB\n");
    EXPECT_EQ(reader.ReadPss(106), std::nullopt);
    proc.Write(QStringLiteral("106/smaps_rollup"), "Pss: 999999999999 kB\n");
    // A twelve-digit figure still counts, as its product with 1024 is about 1.02e15 and fits a
    // qint64.
    EXPECT_EQ(reader.ReadPss(106), qint64(999999999999) * 1024);

    // The browser's own figure comes from 100 and the engine's from its descendants. Of 101, 102
    // and 103 just the first has a Pss line, so the sum is 3000 kB and the process count 1.
    // Descendants without a figure are left out and do not spoil the reading, while a missing
    // figure for the root does.
    const TMemoryReading reading = reader.Read(100);
    EXPECT_TRUE(reading.Ok);
    EXPECT_EQ(reading.BrowserBytes, 4000 * 1024);
    EXPECT_EQ(reading.EngineBytes, 3000 * 1024);
    EXPECT_EQ(reading.EngineProcesses, 1);
    EXPECT_FALSE(reader.Read(103).Ok) << "the browser's own figure is missing";
    EXPECT_FALSE(reader.Read(999).Ok);

    // A kernel without children files: the parent ids of every process.
    TProcFolder flat;
    flat.Write(QStringLiteral("10/stat"), "10 (kivo) S 1 10 10\n");
    // The process name may itself hold blanks and brackets, so the parent id has to be looked for
    // after the last closing bracket. Here it is 10.
    flat.Write(QStringLiteral("11/stat"), "11 (Web (Content) x) S 10 10 10\n");
    flat.Write(QStringLiteral("12/stat"), "12 (zygote) S 11 10 10\n");
    flat.Write(QStringLiteral("13/stat"), "13 (other) S 1 13 13\n");
    // The task folder exists but holds no children file, which is what sends the walk to the
    // parent ids: 12 belongs to 11 and 11 to 10, while 13 hangs below 1.
    flat.Write(QStringLiteral("10/task/10/stat"), "10 (kivo) S 1 10 10\n");
    const TProcessMemoryReader flatReader(flat.Path());
    EXPECT_EQ(flatReader.ProcessTree(10), (std::vector<int>{10, 11, 12}));
    // Later readings read the processes started since: a new child joins, a stranger does not.
    flat.Write(QStringLiteral("14/stat"), "14 (renderer) S 12 10 10\n");
    flat.Write(QStringLiteral("15/stat"), "15 (other) S 13 13 13\n");
    // The same reader is asked again, so whatever it remembers from the first walk must not hide
    // 14, a child of 12 that appeared since.
    EXPECT_EQ(flatReader.ProcessTree(10), (std::vector<int>{10, 11, 12, 14}));
    // A member that ended: the table is read whole again.
    QDir(flat.Path() + QStringLiteral("/11")).removeRecursively();
    // Orphans get a new parent, here 1. With 11 gone and 12 moved away, 14 has no path to 10 any
    // more either, and the root remains alone.
    flat.Write(QStringLiteral("12/stat"), "12 (zygote) S 1 10 10\n");
    EXPECT_EQ(flatReader.ProcessTree(10), (std::vector<int>{10}));
}

TEST(ProcessMemoryTest, PaneTexts)
{
    constexpr qint64 kB = 1024;
    struct TCase {
        qint64 Bytes;
        // 0 stands for "no reading before this one", which suppresses the bracket.
        qint64 Previous;
        const char* Text;
    };
    // Both figures are cut: 12000 KB is 11.7 MB and shows as 11. The bracket depends on the bytes
    // and not on the shown number, so a growth of 1000 bytes gives "[0 KB]" while equal sizes give
    // no bracket. The last two rows need 64-bit arithmetic, also for the negative difference 1 -
    // 6291456 = -6291455.
    const TCase cases[] = {
        {12477 * kB + 5, 0, "12 MB (12477 KB)"},                      // first reading: no bracket
        {12477 * kB, 12477 * kB, "12 MB (12477 KB)"},                 // equal: none either
        {12477 * kB, 12000 * kB, "12 MB (12477 KB) [477 KB]"},        // grown
        {12000 * kB, 12477 * kB, "11 MB (12000 KB) [-477 KB]"},       // shrunk
        {12000 * kB + 1000, 12000 * kB, "11 MB (12000 KB) [0 KB]"},   // less than a KB: cut to 0
        {5LL * 1024 * 1024 * kB, 4LL * 1024 * 1024 * kB, "5120 MB (5242880 KB) [1048576 KB]"},  // above 4 GiB
        {kB, 6LL * 1024 * 1024 * kB, "0 MB (1 KB) [-6291455 KB]"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MemoryPaneText(c.Bytes, c.Previous), QString::fromLatin1(c.Text)) << c.Bytes << " " << c.Previous;
}

// ---------------------------------------------------------------- ticks

class HousekeepingTickTest : public ::testing::Test {
protected:
    QWidget Window;
    QLabel TimePane;
    QLabel DatePane;
    TCaptionFlash Flash{&Window};
    TXIniClass Settings;
    bool Closing = false;
    int Trims = 0;
    int GlobeChanges = 0;
    QStringList Log;
    // The clock handed to the keeper returns this value, so time stands still between ticks.
    // TickAt changes the time and leaves the date.
    QDateTime Now{QDate(2026, 12, 15), QTime(13, 59, 59)};
    TProcFolder Proc;
    // Declared last and so destroyed first: it holds pointers to the panes and the flash above,
    // and callbacks that capture this fixture.
    std::unique_ptr<THousekeeping> Keeper;

    void SetUp() override
    {
        Proc.Write(QStringLiteral("stat"), StatFile({{"cpu", 100, 100}, {"cpu0", 100, 100}}));
        THousekeeping::TParts parts;
        // These ticks run without any pages; the automatic refresh is tested inside the main
        // window further down.
        parts.Pages = nullptr;
        parts.Flash = &Flash;
        parts.TimePane = &TimePane;
        parts.DatePane = &DatePane;
        parts.Closing = [this] { return Closing; };
        parts.DateText = [](const QDate& date) -> QString { return QStringLiteral("Datum ") + date.toString(Qt::ISODate); };
        parts.SetGlobeRunning = [this](bool) { ++GlobeChanges; };
        parts.ReorganizeMemory = [this] { ++Trims; };
        Keeper = std::make_unique<THousekeeping>(
            std::move(parts), Settings, [this](const QString& line, bool) { Log.append(line); });
        // The keeper's own timer would otherwise add ticks between the ones made by hand and upset
        // the counting.
        Keeper->StopTimer();
        Keeper->SetClock([this] { return Now; });
        // Replaces the reader of the real machine, so that the percentages follow from the fixture
        // file.
        Keeper->SetProcessorReader(std::make_unique<TProcessorUsageReader>(Proc.Path()));
        // A marker text that no tick writes. While it stands, the date pane has not been touched.
        DatePane.setText(QStringLiteral("Start"));
    }

    void TickAt(const QTime& time)
    {
        Now.setTime(time);
        // Runs one tick at once. The panes and counters can be checked on return, apart from a
        // memory reading, which arrives later.
        Keeper->ClockTimerTimer();
    }
};

TEST_F(HousekeepingTickTest, TheNewHourRewritesTheDateAndTrimsOnce)
{
    // With 3 a new hour also calls ReorganizeMemory, counted in Trims.
    Settings.MemMan = 3;
    TickAt(QTime(13, 59, 59));
    EXPECT_EQ(TimePane.text(), QStringLiteral("13:59:59"));
    // The first tick sets the time but has no earlier hour to differ from, so the date pane keeps
    // its marker.
    EXPECT_EQ(DatePane.text(), QStringLiteral("Start"));
    // The tick of 14:00:00 never came.
    TickAt(QTime(14, 0, 1));
    EXPECT_EQ(TimePane.text(), QStringLiteral("14:00:01"));
    EXPECT_EQ(DatePane.text(), QStringLiteral("Datum 2026-12-15"));
    EXPECT_EQ(Trims, 1);
    // Still hour 14, up to its last second, so no second trim may follow.
    TickAt(QTime(14, 0, 2));
    TickAt(QTime(14, 59, 59));
    EXPECT_EQ(Trims, 1);

    // Other "MemMan" values do not trim every hour; the memory pane keeps its text.
    Settings.MemMan = 2;
    Settings.ShowMemInStatusBar = true;
    // A default-made reading counts as failed, which gives the error text expected below.
    Keeper->SetMemoryRead([] { return TMemoryReading{}; });
    DatePane.setText(QStringLiteral("Speicher"));
    TickAt(QTime(15, 0, 0));
    EXPECT_EQ(Trims, 1);
    // The text changes when the reading's result arrives and not within the tick, hence the wait.
    EXPECT_TRUE(KivoTest::WaitUntil([&] { return DatePane.text() != QStringLiteral("Speicher"); }, 5000));
    EXPECT_EQ(DatePane.text(), QStringLiteral("Konnte Speicherverbrauch nicht ermitteln"));
}

TEST_F(HousekeepingTickTest, TheFlashEndsOnTheFourthTickAndNothingRunsWhileClosing)
{
    Window.setWindowTitle(QStringLiteral("Seite"));
    Flash.Flash(QStringLiteral("Geblockt"), QStringLiteral("Geblockt"));
    // The title has to survive three ticks and go back to the page's own on the fourth.
    for (int tick = 1; tick <= 3; ++tick) {
        TickAt(QTime(10, 0, tick));
        EXPECT_EQ(Window.windowTitle(), QStringLiteral("Geblockt")) << tick;
    }
    TickAt(QTime(10, 0, 4));
    EXPECT_EQ(Window.windowTitle(), QStringLiteral("Seite"));

    Closing = true;
    Flash.Flash(QStringLiteral("Geblockt"), QStringLiteral("Geblockt"));
    // Six ticks are more than a flash needs to end, and the hour moves from 10 to 11 as well.
    // Title and time pane staying as they were shows that a tick returns early while closing.
    for (int tick = 0; tick < 6; ++tick)
        TickAt(QTime(11, 0, tick));
    EXPECT_EQ(Window.windowTitle(), QStringLiteral("Geblockt"));
    EXPECT_EQ(TimePane.text(), QStringLiteral("10:00:04"));
    EXPECT_EQ(Trims, 0);
}

TEST_F(HousekeepingTickTest, ProcessorPaneAndAReaderFailure)
{
    Settings.ShowCPUInStatusBar = true;
    Settings.ShowMemInStatusBar = true;
    int reads = 0;
    // The two amounts add up to the 4 MB shown in the pane, and the 3 MB part appears in the tool
    // tip.
    Keeper->SetMemoryRead([&reads] {
        ++reads;
        return TMemoryReading{true, 3 << 20, 1 << 20, 2};
    });
    // The reading runs on a worker; its result reaches the pane by an event.
    int shown = 0;
    // Connected before the first tick, so that no result can arrive uncounted.
    QObject::connect(Keeper.get(), &THousekeeping::MemoryPaneUpdated, [&shown] { ++shown; });
    TickAt(QTime(9, 0, 0));
    // With this setting the time pane shows the processor usage in place of the time. One sample
    // has nothing to compare with, so it is 0%.
    EXPECT_EQ(TimePane.text(), QStringLiteral("CPU: 0%"));
    ASSERT_TRUE(KivoTest::WaitUntil([&] { return shown == 1; }, 5000));
    EXPECT_EQ(DatePane.text(), QStringLiteral("4 MB (4096 KB)"));
    EXPECT_TRUE(DatePane.toolTip().contains(QStringLiteral("3 MB"))) << DatePane.toolTip().toStdString();

    // From 100/100 to 1099/101 is 999 busy of 1000, or 0.999, shown as 99%.
    Proc.Write(QStringLiteral("stat"), StatFile({{"cpu", 1099, 101}, {"cpu0", 1099, 101}}));
    TickAt(QTime(9, 0, 1));
    EXPECT_EQ(TimePane.text(), QStringLiteral("CPU: 99%"));
    // Waiting for the second result also makes sure that the reader function has finished before
    // its count is checked.
    ASSERT_TRUE(KivoTest::WaitUntil([&] { return shown == 2; }, 5000));
    EXPECT_EQ(reads, 2);

    // A broken statistics file ends the tick: logged, no memory reading.
    Proc.Write(QStringLiteral("stat"), "kaputt\n");
    TickAt(QTime(9, 0, 2));
    // The pane keeps the last good percentage, since sampling fails before a new text is made.
    EXPECT_EQ(TimePane.text(), QStringLiteral("CPU: 99%"));
    ASSERT_EQ(Log.size(), 1);
    EXPECT_TRUE(Log[0].startsWith(QStringLiteral("Exception - TMainForm.ClockTimerTimer: "))) << Log[0].toStdString();
    // Lets pending events run before the count is checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(reads, 2);
}

TEST_F(HousekeepingTickTest, MemoryReadingsShowTheirDifference)
{
    Settings.ShowMemInStatusBar = true;
    const qint64 sizes[] = {5LL << 30, (5LL << 30) + (10 << 10), 1LL << 30};
    const char* texts[] = {"5120 MB (5242880 KB)", "5120 MB (5242890 KB) [10 KB]", "1024 MB (1048576 KB) [-4194314 KB]"};
    for (int i = 0; i < 3; ++i) {
        // Hands over the result directly, without tick or worker, so the pane can be checked at
        // once. The third step is 1048576 - 5242890 = -4194314 KB.
        Keeper->ShowMemoryReading({true, sizes[i], 0, 0});
        EXPECT_EQ(DatePane.text(), QString::fromLatin1(texts[i]));
    }
    Keeper->ShowMemoryReading({});
    EXPECT_EQ(DatePane.text(), QStringLiteral("Konnte Speicherverbrauch nicht ermitteln"));
    EXPECT_EQ(Keeper->PreviousWorkingSet(), 1LL << 30) << "a failed reading keeps the previous one";
}

// ---------------------------------------------------------------- inside the main window

class HousekeepingFormTest : public ::testing::Test {
protected:
    TFakeWebViewFactory Factory;
    TScriptedDialogs Dialogs;
    // The form is built on the factory and the dialogs, so it is declared after them and destroyed
    // before them.
    std::unique_ptr<TMainForm> Form;

    void Start(bool useNotify)
    {
        Form = std::make_unique<TMainForm>(Factory, Dialogs);
        Form->MutableSettings().UseNotify = useNotify;
        // Stopped before the window is shown, so that no tick of its own falls into the start-up
        // or the test.
        Form->Housekeeping().StopTimer();
        Form->show();
        ASSERT_TRUE(KivoTest::WaitUntil([&] { return Form->IsStartUpComplete(); }, 10000));
        // Set once more, so that the wanted value holds whatever start-up did with the settings;
        // the next call then acts on it.
        Form->MutableSettings().UseNotify = useNotify;
        Form->ApplyNotifySettings();
    }
};

TEST_F(HousekeepingFormTest, AutomaticRefreshAndBusyStateRunFromTicks)
{
    Start(false);
    IWebView* view = Form->OpenInNewPage(QStringLiteral("http://refresh.test/"));
    ASSERT_NE(view, nullptr);
    auto* fake = static_cast<TFakeWebView*>(view);
    fake->FinishLoad(QStringLiteral("Neu"));
    TBrowserClass* page = Form->BrowserList().GetList(Form->BrowserList().GetBrowserIndex(view));
    page->AutoRefresh = true;
    page->AutoRefreshSeconds = 0;
    // With an interval of 0 seconds and a load five seconds old, the page is due at the next tick.
    page->LastLoad = QDateTime::currentDateTime().addSecs(-5);
    const int before = fake->ReloadCount;
    Form->ClockTimerTimer();
    EXPECT_EQ(fake->ReloadCount, before + 1);
    // The load was seconds ago at most, far from an hour, so this tick must leave the page alone.
    page->AutoRefreshSeconds = 3600;
    Form->ClockTimerTimer();
    EXPECT_EQ(fake->ReloadCount, before + 1) << "not due yet";
    EXPECT_FALSE(Form->findChild<QLabel*>(QStringLiteral("TimeStatusPane"))->text().isEmpty());
}

TEST_F(HousekeepingFormTest, WithoutANotificationAreaMinimizingKeepsTheWindowReachable)
{
    Start(true);
    // The checks below hold for a platform without a notification area, so the test stops here on
    // any other.
    ASSERT_FALSE(TTrayIcon::IsAvailable()) << "offscreen has no notification area";
    ASSERT_NE(Form->TrayIcon(), nullptr);
    Form->showMinimized();
    // Gives a hide that might follow the minimizing the time to happen.
    KivoTest::Pause(50);
    EXPECT_TRUE(Form->isVisible()) << "hidden without a tray, the window could not come back";

    // The tray's activation, called directly.
    TTrayIcon* tray = Form->TrayIcon();
    tray->WM_IconCallback(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(Form->isMinimized());
    Form->showMinimized();
    tray->WM_IconCallback(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(Form->isMinimized());

    // A fixed point replaces the mouse position for the menu, so the test does not depend on a
    // real pointer.
    tray->SetCursorPosition([] { return QPoint(40, 50); });
    tray->WM_IconCallback(QSystemTrayIcon::Context);
    QMenu* menu = tray->NotifyPopupMenu();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->defaultAction(), tray->RestoreAction());
    EXPECT_EQ(tray->RestoreAction()->text(), QStringLiteral("&Wiederherstellen"));
    EXPECT_TRUE(menu->actions().contains(Form->Action(QStringLiteral("ShutdownAction"))));
    menu->hide();

    Form->showMinimized();
    tray->RestoreAction()->trigger();
    EXPECT_FALSE(Form->isMinimized());
    // Nothing is expected of this click; it just has to be accepted.
    tray->WM_IconCallback(QSystemTrayIcon::MiddleClick);

    // A hot key of a foreign id changes nothing; without X11 none is registered.
    Form->showMinimized();
    Form->WMHotKey(4711);
    EXPECT_TRUE(Form->isMinimized());
    EXPECT_EQ(Form->GlobalHotKey().Id(), 0);
}

TEST_F(HousekeepingFormTest, MinimumWidthFollowsTheSidePanel)
{
    Start(false);
    // Asks for less than the minimum, so the width checked below comes from the limit and not from
    // this call.
    Form->resize(100, 400);
    EXPECT_EQ(Form->minimumWidth(), Form->SidePanelOpenWidth() + 21);
    EXPECT_GE(Form->width(), Form->SidePanelOpenWidth() + 21);
    EXPECT_TRUE(Form->Action(QStringLiteral("ManualMemReorgAction"))->isVisible());
    Form->Action(QStringLiteral("ManualMemReorgAction"))->trigger();
}

}  // namespace
