// A check of one address against a long list of blocked-address patterns.

#include "browser/pages/BlockPatternList.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

namespace {

QStringList MakePatterns(int count)
{
    QRandomGenerator random(1);
    QStringList patterns;
    patterns.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString host = QStringLiteral("host%1-%2.example").arg(i).arg(random.bounded(100000));
        switch (i % 4) {
        case 0: patterns << u'*' + host + u'*'; break;
        case 1: patterns << QStringLiteral("http://") + host + QStringLiteral("/ads/*"); break;
        case 2: patterns << QStringLiteral("*/banner%1/*.gif").arg(i); break;
        default: patterns << QStringLiteral("https://www.") + host + QStringLiteral("/p?ge%1.html").arg(i); break;
        }
    }
    return patterns;
}

void BM_CheckAddress(benchmark::State& state)
{
    const TBlockPatternList list(MakePatterns(int(state.range(0))));
    const QString addresses[] = {
        QStringLiteral("https://www.wikipedia.org/wiki/Main_Page"),
        QStringLiteral("http://news.example.com/2026/12/15/some-long-article-title.html?utm_source=feed&id=42"),
        QStringLiteral("https://cdn.static.example.net/assets/img/banner-top.gif"),
        QStringLiteral("http://host77-123.example/ads/x.js"),
    };
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(list.FirstMatch(addresses[i++ % std::size(addresses)]));
}
BENCHMARK(BM_CheckAddress)->Arg(1000)->Arg(50000)->ComputeStatistics("median", [](const std::vector<double>& v) {
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
});

void BM_Prepare(benchmark::State& state)
{
    const QStringList patterns = MakePatterns(50000);
    for (auto _ : state) {
        TBlockPatternList list(patterns);
        benchmark::DoNotOptimize(list.Patterns().size());
    }
}
BENCHMARK(BM_Prepare)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
