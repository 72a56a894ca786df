// The one-second housekeeping: a processor sample against the bare read of
// the statistics file (target ≤ 1.5×, no allocation once running), a reading
// of the process tree with one engine page against the bare reads of its
// smaps_rollup files (target ≤ 1.2×), and the GUI-thread part of one tick with
// 50 pages and both panes on (target ≤ 0.3 ms).

#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/FakeWebView.h"
#include "browser/pages/engine/WebEngineView.h"
#include "browser/shell/DialogService.h"
#include "browser/shell/Housekeeping.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/ProcessMemory.h"
#include "browser/shell/ProcessorUsageReader.h"

#include "PrivateHome.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include <fcntl.h>
#include <unistd.h>

// Every allocation of the program is counted.
namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using KivoBench::TPrivateHome;

void WaitFor(const std::function<bool()>& condition, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// ---------------------------------------------------------------- processor

void BM_BareStatRead(benchmark::State& state)
{
    char buffer[16384];
    for (auto _ : state) {
        const int fd = ::open("/proc/stat", O_RDONLY | O_CLOEXEC);
        ssize_t total = 0;
        for (ssize_t got; (got = ::read(fd, buffer + total, sizeof buffer - static_cast<size_t>(total))) > 0;)
            total += got;
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_BareStatRead);

void BM_ProcessorSample(benchmark::State& state)
{
    TProcessorUsageReader reader;
    reader.SampleProcessorUsage();
    reader.SampleProcessorUsage();
    const long before = g_allocations.load();
    for (auto _ : state) {
        reader.SampleProcessorUsage();
        benchmark::DoNotOptimize(reader.GetProcessorUsage(reader.TotalIndex()));
    }
    state.counters["allocations"] = static_cast<double>(g_allocations.load() - before);
}
BENCHMARK(BM_ProcessorSample);

// ---------------------------------------------------------------- process tree with one engine page

struct TEnginePage {
    TPrivateHome Home;
    std::unique_ptr<TWebEngineFactory> Factory = std::make_unique<TWebEngineFactory>();
    std::unique_ptr<IWebView> View;
    TEnginePage()
    {
        View = Factory->CreateView(nullptr);
        View->Load(QUrl(QStringLiteral("data:text/html,<title>Seite</title><p>Inhalt</p>")));
        WaitFor([&] { return View->Title() == QStringLiteral("Seite") && !View->IsLoading(); });
    }
};

TEnginePage& EnginePage()
{
    static auto* page = new TEnginePage;  // lives to the end of the program
    return *page;
}

void BM_BareSmapsReads(benchmark::State& state)
{
    EnginePage();
    const std::vector<int> tree = TProcessMemoryReader().ProcessTree(static_cast<int>(::getpid()));
    state.counters["processes"] = static_cast<double>(tree.size());
    for (auto _ : state) {
        for (const int pid : tree) {
            QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
            if (file.open(QIODevice::ReadOnly))
                benchmark::DoNotOptimize(file.readAll());
        }
    }
}
BENCHMARK(BM_BareSmapsReads)->Unit(benchmark::kMicrosecond);

void BM_TreeReading(benchmark::State& state)
{
    EnginePage();
    const TProcessMemoryReader reader;
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.Read(static_cast<int>(::getpid())));
}
BENCHMARK(BM_TreeReading)->Unit(benchmark::kMicrosecond);

// The part of a reading that finds the processes.
void BM_TreeListing(benchmark::State& state)
{
    EnginePage();
    const TProcessMemoryReader reader;
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.ProcessTree(static_cast<int>(::getpid())));
}
BENCHMARK(BM_TreeListing)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- one tick

void BM_TickWith50Pages(benchmark::State& state)
{
    TPrivateHome home;
    TFakeWebViewFactory factory;
    TMessageBoxDialogService dialogs;
    TMainForm form(factory, dialogs);
    form.show();
    WaitFor([&] { return form.IsStartUpComplete(); });
    TXIniClass& settings = form.MutableSettings();
    settings.ShowCPUInStatusBar = true;
    settings.ShowMemInStatusBar = true;
    THousekeeping& keeper = form.Housekeeping();
    keeper.StopTimer();
    // The worker's reading is measured above; here it returns at once, so the
    // tick's own thread work and the applied result are what counts.
    keeper.SetMemoryRead([] { return TMemoryReading{true, 100 << 20, 300 << 20, 4}; });
    while (form.BrowserList().Count() < 50)
        form.OpenInNewPage(QStringLiteral("http://seite%1.test/").arg(form.BrowserList().Count()));
    for (auto _ : state) {
        form.ClockTimerTimer();
        state.PauseTiming();
        WaitFor([&] { return !keeper.MemoryReadingPending(); });
        state.ResumeTiming();
        // The result reaches the pane on the GUI thread.
        QCoreApplication::sendPostedEvents();
    }
}
BENCHMARK(BM_TickWith50Pages)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
