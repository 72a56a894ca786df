// The history with 100,000 visits: reading the store against reading and
// UTF-8-decoding the same file, and the filter of the history view as
// "heise.d" is typed and deleted again, key by key, the view included
// (median and maximum per key as counters, in milliseconds).

#include "browser/shell/HistoryModel.h"
#include "browser/shell/HistoryStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>

#include <time.h>

namespace {

// Builds one synthetic history file and times three things on it: decoding the raw bytes,
// constructing a store, and refiltering a shown tree view for each step of a typed word. Fixture()
// writes the file on its first call, and the benchmarks share it. The first two do their whole
// work inside the loop, so their times compare directly. The third sets up store, model and view
// beforehand and times each step itself, because the framework reports just one time per round.
constexpr int kVisits = 100000;

struct TFixture {
    // Dir must stay declared before FileName, whose initializer calls Dir.path(). The folder is
    // removed when the fixture is destroyed.
    QTemporaryDir Dir;
    QString FileName = Dir.path() + QStringLiteral("/History.txt");
    TFixture()
    {
        static const char* const hosts[] = {"www.heise.de", "www.example.org", "de.wikipedia.org", "news.test",
                                            "www.golem.de", "github.com", "heise.de.mirror.test", "www.kivo.test"};
        QByteArray data;
        const qint64 start = QDateTime(QDate(2026, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
        // Visits lie one minute apart, so the last one (i = 99999) falls a little over 69 days
        // after the start.
        for (int i = 0; i < kVisits; ++i) {
            const QString host = QString::fromLatin1(hosts[i % 8]);
            data += THistoryStore::EncodeRecord(
                'V', {start + qint64(i) * 60000, QStringLiteral("https://%1/artikel/%2.html?ref=%3").arg(host).arg(i).arg(i % 97),
                      QStringLiteral("Artikel %1 über Themen\tmit Tab – Seite %2").arg(i).arg(host)});
        }
        // The file is closed by its destructor when the constructor ends, which flushes the data
        // before a benchmark opens it.
        QFile file(FileName);
        file.open(QIODevice::WriteOnly);
        file.write(data);
    }
};

TFixture& Fixture()
{
    static TFixture fixture;
    return fixture;
}

void BM_ReadAndDecode(benchmark::State& state)
{
    for (auto _ : state) {
        QFile file(Fixture().FileName);
        file.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(file.readAll());
        benchmark::DoNotOptimize(text.size());
    }
}
BENCHMARK(BM_ReadAndDecode)->Unit(benchmark::kMillisecond);

void BM_LoadStore(benchmark::State& state)
{
    for (auto _ : state) {
        THistoryStore store(Fixture().FileName);
        benchmark::DoNotOptimize(store.Count());
    }
}
BENCHMARK(BM_LoadStore)->Unit(benchmark::kMillisecond);

void BM_FilterAsTyped(benchmark::State& state)
{
    THistoryStore store(Fixture().FileName);
    THistoryModel model(store);
    QTreeView view;
    // Lets the view assume one height for all rows instead of asking for each row's.
    view.setUniformRowHeights(true);
    view.setHeaderHidden(true);
    // The view does not own the model; being declared later, it is destroyed first.
    view.setModel(&model);
    view.resize(300, 400);
    view.show();
    model.Rebuild();
    QApplication::processEvents();
    const QString word = QStringLiteral("heise.d");
    QStringList steps;
    // Seven growing prefixes, "h" to "heise.d", then seven shrinking ones down to the empty
    // string: 14 steps a round.
    for (int n = 1; n <= word.size(); ++n)
        steps.append(word.left(n));
    for (int n = word.size() - 1; n >= 0; --n)
        steps.append(word.left(n));
    // Wall time, and the thread's processor time (the machine may be busy with others).
    const auto cpuMs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    };
    std::vector<double> times;
    std::vector<double> cpuTimes;
    for (auto _ : state) {
        // Every round types into a fresh view: no filter is remembered from the last.
        state.PauseTiming();
        model.Rebuild();
        QApplication::processEvents();
        state.ResumeTiming();
        for (const QString& step : steps) {
            QElapsedTimer timer;
            timer.start();
            const double cpuStart = cpuMs();
            model.SetFilter(step);
            view.expand(model.index(0, 0));
            // repaint() paints at once, so the drawing falls inside the measured step;
            // processEvents() then handles what was queued.
            view.repaint();
            QApplication::processEvents();
            times.push_back(timer.nsecsElapsed() / 1e6);
            cpuTimes.push_back(cpuMs() - cpuStart);
        }
    }
    // Median and maximum are read by position, so both lists must be sorted first. With 3 rounds
    // of 14 steps there are 42 values, and index 21 is the upper of the two middle ones.
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["max_ms"] = times.back();
    state.counters["cpu_median_ms"] = cpuTimes[cpuTimes.size() / 2];
    state.counters["cpu_max_ms"] = cpuTimes.back();
}
BENCHMARK(BM_FilterAsTyped)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
