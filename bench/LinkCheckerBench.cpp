// The link checker over 1,000 favorites against the loopback fixture (900
// good, 80 missing, 20 answering after 300 ms) next to a bare
// QNetworkAccessManager loop over the same addresses with the same
// parallelism, in the same run. Reports the ratio of the two times and how far
// the peak resident memory rose.

#include "browser/pagetools/LinkChecker.h"

#include "support/EventWait.h"
#include "support/HttpServer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace {

// Sends the same 1,000 addresses through a bare network loop and then through the link checker,
// round by round, and reports mean times, their ratio and the rise in peak memory. Both use this
// number of parallel requests, so the ratio shows what the checker adds. The server and the
// address list are built once, before the first memory reading.
constexpr int kParallel = TLinkChecker::DefaultParallel;

// VmHWM of /proc/self/status in KiB.
qint64 PeakResidentKiB()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // For "VmHWM:   51200 kB", mid(6) cuts the label, trimming drops the padding and the first
        // word gives 51200. A missing number yields 0, as does a file that cannot be opened.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

struct TFixture {
    KivoTest::THttpServer Server;
    QStringList Addresses;

    TFixture()
    {
        Server.AddPage("/gut", QStringLiteral("Gut"), QString(2000, u'x'));
        Server.AddRoute("/fehlt", {404, {}, "fehlt"});
        KivoTest::THttpResponse slow;
        slow.Body = "<html><head><title>Langsam</title></head></html>";
        slow.Headers = {{"Content-Type", "text/html"}};
        slow.DelayMs = 300;
        Server.AddRoute("/langsam", slow);
        for (int i = 0; i < 1000; ++i) {
            // Of every 50 addresses, remainder 7 is slow, 0 to 3 are missing and the other 45 are
            // good; over 1,000 that makes 20, 80 and 900. For example, 57 is slow and 103 is
            // missing.
            const char* path = i % 50 == 7 ? "/langsam" : i % 50 < 4 ? "/fehlt" : "/gut";
            // The running number keeps all addresses distinct although they share three paths.
            Addresses.append(Server.Url(QString::fromLatin1(path)).toString() + QStringLiteral("?n=%1").arg(i));
        }
    }
};

TFixture& Fixture()
{
    // Never deleted, so no destructor of the server runs during program exit.
    static TFixture* fixture = new TFixture;
    return *fixture;
}

// The floor: GETs with the same parallelism, each reply read to its end.
qint64 BareLoopMs(const QStringList& addresses)
{
    QNetworkAccessManager manager;
    int next = 0;
    int done = 0;
    // A std::function, because the body has to call itself by name when a reply finishes.
    std::function<void()> startOne = [&] {
        if (next >= addresses.size())
            return;
        QNetworkRequest request(QUrl(addresses.at(next++)));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = manager.get(request);
        // Each finished reply starts the next request, so at most kParallel are under way. The
        // signal also comes for failed replies, so the 404 answers count towards done. The reply
        // is released with deleteLater() because it is still emitting the signal.
        QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
            reply->deleteLater();
            ++done;
            startOne();
        });
    };
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kParallel; ++i)
        startOne();
    KivoTest::WaitUntil([&] { return done == addresses.size(); }, 120000, 5);
    return clock.elapsed();
}

qint64 CheckerMs(const QStringList& addresses, int* broken)
{
    TLinkChecker checker;
    checker.SetParallel(kParallel);
    *broken = 0;
    // The lambda writes through the caller's pointer; the connection ends with the local checker.
    QObject::connect(&checker, &TLinkChecker::Checked, [&](int, const TLinkResult& result) {
        *broken += result.IsBroken();
    });
    QElapsedTimer clock;
    clock.start();
    checker.Start(addresses);
    KivoTest::WaitUntil([&] { return !checker.IsRunning(); }, 120000, 5);
    return clock.elapsed();
}

void BM_LinkCheckerAgainstBareLoop(benchmark::State& state)
{
    TFixture& fixture = Fixture();
    // The peak value never falls while the process runs, so the difference covers both loops
    // together, not the checker alone.
    const qint64 peakBefore = PeakResidentKiB();
    double checkerTotal = 0;
    double bareTotal = 0;
    int broken = 0;
    for (auto _ : state) {
        bareTotal += double(BareLoopMs(fixture.Addresses));
        checkerTotal += double(CheckerMs(fixture.Addresses, &broken));
    }
    state.counters["checker_ms"] = checkerTotal / double(state.iterations());
    state.counters["bare_ms"] = bareTotal / double(state.iterations());
    state.counters["ratio"] = bareTotal > 0 ? checkerTotal / bareTotal : 0;
    // CheckerMs resets the count on each call, so this is the last round's number, not a sum.
    state.counters["broken"] = broken;
    state.counters["peak_rss_rise_MiB"] = double(PeakResidentKiB() - peakBefore) / 1024.0;
}
// Much of each round is spent waiting for the network, which processor time would miss, so wall
// time is used.
BENCHMARK(BM_LinkCheckerAgainstBareLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
