// Load and save of the browser settings model with every list filled the way a
// long-used installation has it: the built-in lists, 196 typed addresses, 64
// search words, 30 site groups of 10 pages, 20 autologin records and 20 open pages.

#include "browser/settings/XIniClass.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

// Stands in for the main window: it hands the model a fixed set of actions and pages and answers
// its calls without any user interface, so that the timings hold no window work.
class TBenchHost : public IXIniHost {
public:
    TBenchHost()
    {
        for (int i = 0; i < 300; ++i) {
            auto action = std::make_unique<QAction>();
            action->setObjectName(QStringLiteral("Command%1Action").arg(i));
            // Every third action gets a shortcut, 100 of the 300. The letter wraps after Z: action
            // 27 gets B (27 % 26 = 1), and action 78 gets A again like action 0, so shortcuts
            // repeat.
            if (i % 3 == 0)
                action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key(Qt::Key_A + i % 26)));
            m_actions.push_back(std::move(action));
        }
        for (int i = 0; i < 20; ++i)
            m_pages.append({QStringLiteral("Seite %1 mit einem Titel").arg(i), QStringLiteral("https://www.example.org/%1").arg(i)});
    }
    QList<QAction*> ShortCutActions() const override
    {
        QList<QAction*> result;
        // The pointers stay owned by m_actions and are valid only while this host lives.
        for (const auto& action : m_actions)
            result.append(action.get());
        return result;
    }
    QList<TSavedPage> OpenPages() const override { return m_pages; }
    bool IsClosing() const override { return false; }
    bool OpenSavedPage(const QString&) override { return true; }
    void SelectFirstPage() override {}
    // Answers at once, before returning, with no choice made; a caller must cope with done running
    // inside its own call.
    void ChooseSavedPages(const QStringList&, const QString&, TChoiceDone done) override { done(std::nullopt); }
    void LogError(const QString&) override {}
    void ShowErrorBox(const QString&) override {}

private:
    std::vector<std::unique_ptr<QAction>> m_actions;
    QList<TSavedPage> m_pages;
};

struct TData {
    QStringList SearchWords;
    QStringList TypedURLs;
    TProxiesDataArray Proxies;
    TGroupDataArray Groups;
    TLoginDataArray Logins;
};

// The member order matters: Model takes the path of Dir and the address of Host, so both must be
// built before it and destroyed after it.
struct TFixture {
    QTemporaryDir Dir;
    TBenchHost Host;
    TXIniClass Model{Dir.path() + QStringLiteral("/KivoBrowser.ini"), &Host};
    TData Data;

    TFixture()
    {
        // Loaded first, so that the loops below append to the lists the model itself supplies.
        // Proxies is the exception: it is replaced as a whole further down.
        Model.LoadFromRegistry(Data.SearchWords, Data.TypedURLs, Data.Proxies, Data.Groups, Data.Logins);
        for (int i = 0; i < 196; ++i)
            Data.TypedURLs.append(QStringLiteral("https://www.example.org/path/%1?q=%2").arg(i).arg(i * 7));
        for (int i = 0; i < 64; ++i)
            Data.SearchWords.append(QStringLiteral("Suchwort %1").arg(i));
        for (int g = 0; g < 30; ++g) {
            TGroupData group{QStringLiteral("Gruppe %1").arg(g), g % 2 == 0, {}};
            for (int p = 0; p < 10; ++p)
                group.URLs.append({QStringLiteral("Titel %1").arg(p), QStringLiteral("https://example.net/%1/%2").arg(g).arg(p)});
            Data.Groups.append(group);
        }
        for (int i = 0; i < 20; ++i)
            Data.Logins.append({QStringLiteral("Login %1").arg(i), QStringLiteral("https://login.example/%1").arg(i), 0,
                                QStringLiteral("c2NyYW1ibGVkZGF0YQ")});
        Data.Proxies = {{QStringLiteral("proxy.example"), QStringLiteral("3128")}};
        Model.CollectorContent = QStringLiteral("Notiz\n").repeated(200);
        // Saved before any timed loop begins, so that the benchmarks start from the filled lists.
        Model.SaveToINI(Data.SearchWords, Data.TypedURLs, Data.Proxies, Data.Groups, Data.Logins);
    }
};

void BM_LoadFromRegistry(benchmark::State& state)
{
    TFixture fixture;
    // Kept outside the loop: each load after the first is handed the lists that the load before it
    // left, not empty ones.
    TData data;
    for (auto _ : state)
        fixture.Model.LoadFromRegistry(data.SearchWords, data.TypedURLs, data.Proxies, data.Groups, data.Logins);
}
BENCHMARK(BM_LoadFromRegistry)->Unit(benchmark::kMillisecond);

void BM_SaveToINI(benchmark::State& state)
{
    TFixture fixture;
    for (auto _ : state)
        fixture.Model.SaveToINI(fixture.Data.SearchWords, fixture.Data.TypedURLs, fixture.Data.Proxies,
                                fixture.Data.Groups, fixture.Data.Logins);
}
BENCHMARK(BM_SaveToINI)->Unit(benchmark::kMillisecond);

// Runs after every completed document when the open pages are saved often.
void BM_ExportToFile(benchmark::State& state)
{
    TFixture fixture;
    for (auto _ : state)
        fixture.Model.ExportToFile();
}
BENCHMARK(BM_ExportToFile)->Unit(benchmark::kMillisecond);

}  // namespace
