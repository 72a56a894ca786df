// Load and save of a setting file shaped like a full browser setting file:
// 145 keys in 7 sections and one list section of 10,000 saved addresses.

#include "common/SettingFiles.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

void Fill(TSettingFile& file)
{
    // 145 does not divide evenly by 7, so the first five sections get 21 keys and the last two 20:
    // 5 * 21 + 2 * 20 = 145.
    for (int s = 0; s < 7; ++s)
        for (int k = 0; k < 145 / 7 + (s < 145 % 7 ? 1 : 0); ++k)
            file.PutString(QStringLiteral("Section%1").arg(s), QStringLiteral("SettingKey%1").arg(k),
                           QStringLiteral("%1").arg(k * 37));
    for (int i = 0; i < 10000; ++i)
        file.PutString(QStringLiteral("TypedURLs"), QStringLiteral("URL%1").arg(i),
                       QStringLiteral("https://www.example.org/some/path/page%1.html?query=%2").arg(i).arg(i * 7));
}

// Dir is declared before FileName because FileName's initializer reads Dir.path(). The temporary
// directory goes with the fixture, so no benchmark sees another one's file.
struct TFixture {
    QTemporaryDir Dir;
    QString FileName = Dir.path() + QStringLiteral("/KivoBrowser.ini");
    TFixture()
    {
        TSettingFile file(FileName);
        Fill(file);
        file.WriteFile();
    }
};

void BM_Load(benchmark::State& state)
{
    TFixture fixture;
    for (auto _ : state) {
        TSettingFile file(fixture.FileName);
        // The value read (5 * 37, so "185") goes to DoNotOptimize, which keeps the compiler from
        // dropping the lookup as unused.
        benchmark::DoNotOptimize(file.GetString(QStringLiteral("Section3"), QStringLiteral("SettingKey5"), {}));
    }
    state.SetBytesProcessed(state.iterations() * QFile(fixture.FileName).size());
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state)
{
    TFixture fixture;
    TSettingFile file(fixture.FileName);
    for (auto _ : state)
        file.WriteFile();
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

void BM_LoadChangeSave(benchmark::State& state)
{
    // The file is written once, before the timed loop, so the first pass finds
    // Section1/SettingKey2 as "74" and the page addresses of Fill. Later passes load what the pass
    // before saved: the value 5 and the shorter "other" addresses.
    TFixture fixture;
    for (auto _ : state) {
        TSettingFile file(fixture.FileName);
        file.PutInteger(QStringLiteral("Section1"), QStringLiteral("SettingKey2"), 5);
        file.DropSection(QStringLiteral("TypedURLs"));
        for (int i = 0; i < 10000; ++i)
            file.PutString(QStringLiteral("TypedURLs"), QStringLiteral("URL%1").arg(i),
                           QStringLiteral("https://www.example.org/other/%1").arg(i));
        file.WriteFile();
    }
}
BENCHMARK(BM_LoadChangeSave)->Unit(benchmark::kMillisecond);

}  // namespace
