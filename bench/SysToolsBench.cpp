// The About box from construction until it is on the screen with every row
// (target ≤ 100 ms), and a trace of 127.0.0.1 from start to its one line
// (target ≤ 5 ms median), over the prober the system allows.

#include "browser/systools/AboutForm.h"
#include "browser/systools/SystemFacts.h"
#include "browser/systools/TraceRoute.h"

#include "tests/support/EventWait.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

void BM_AboutBoxShown(benchmark::State& state)
{
    for (auto _ : state) {
        TAboutForm::TFacts facts;
        facts.StartTickMs = SystemFacts::MonotonicMs();
        facts.Version = QStringLiteral("1.0");
        TAboutForm form(facts);
        form.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(form.RowValue(951));
        state.PauseTiming();
        form.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AboutBoxShown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_TraceLoopback(benchmark::State& state)
{
    TTraceRoute engine;
    engine.LookUpNames = false;
    for (auto _ : state) {
        engine.Start(QStringLiteral("127.0.0.1"));
        if (!KivoTest::WaitUntil([&] { return !engine.Running(); }, 10000, 1)) {
            state.SkipWithError("the trace did not end");
            return;
        }
    }
    if (engine.Lines().size() != 1 || !engine.Lines().first().endsWith(QStringLiteral(";OK")))
        state.SkipWithError("unexpected trace");
    state.SetLabel(engine.Mechanism().toStdString());
}
BENCHMARK(BM_TraceLoopback)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(50)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
