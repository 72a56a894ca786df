// The FTP client window against the pyftpdlib test server:
//  - a 100,000-entry listing (a tenth folders, a tenth links), from the end of
//    the LIST reply to the first paint of the rows;
//  - 1 GiB down and up through the window, next to the engine alone with a
//    window that does nothing, interleaved in one run; local side on tmpfs.
// Run under xvfb-run with QT_QPA_PLATFORM=xcb for real painting.

#include "common/FTPReg.h"
#include "ftpclient/FTPForm.h"
#include "ftpclient/FTPListModel.h"
#include "ftpclient/MainFTP.h"
#include "ui_FTPForm.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr qint64 FileSize = 1024LL * 1024 * 1024;

class TNoWindow : public IFTPWindowServices {
public:
    bool Cancelled() const override { return false; }
    QStringList ServerListCaptions() const override { return {}; }
    QString GetSelectedFTPDir() const override { return QStringLiteral("/"); }
    QCoro::Task<void> RefreshFTPTreeList() override { co_return; }
    void RefreshLocalList() override {}
    void ClearTransferPanel() override {}
    void SetProgressRange(qint64) override {}
    void SetProgressPosition(qint64) override {}
    QCoro::Task<TExistingFileReply> AskExistingFile(const QString&) override
    {
        co_return TExistingFileReply{TExistingFileAnswer::Overwrite, true};
    }
    QCoro::Task<bool> Confirm(const QString&) override { co_return true; }
    QCoro::Task<TReplaceFolderAnswer> AskReplaceFolder(const QString&, bool) override
    {
        co_return TReplaceFolderAnswer::Yes;
    }
    void ShowError(const QString&) override {}
    void PlaySoundEvent(int) override {}
};

// Paint events of a widget, time-stamped.
class TPaintWatch : public QObject {
public:
    QElapsedTimer* Clock = nullptr;
    qint64 FirstPaint = -1;
    bool Armed = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (Armed && event->type() == QEvent::Paint && FirstPaint < 0)
            FirstPaint = Clock->nsecsElapsed();
        return false;
    }
};

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct TSetup {
    QTemporaryDir Home;
    QTemporaryDir Shm{QStringLiteral("/dev/shm/kivo-bench-XXXXXX")};
    QString Root = Shm.path() + QStringLiteral("/root");
    QString Local = Shm.path() + QStringLiteral("/local");
    QString Inject = Shm.path() + QStringLiteral("/inject.txt");
    QProcess Server;
    quint16 Port = 0;
    std::unique_ptr<TFTPForm> Form;
    TNoWindow NoWindow;
    std::unique_ptr<TMainKivoFTP> Alone;

    bool Start()
    {
        qputenv("XDG_CONFIG_HOME", Home.path().toUtf8());
        qputenv("XDG_RUNTIME_DIR", Home.path().toUtf8());
        QDir().mkpath(Root);
        QDir().mkpath(Local);
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        QRandomGenerator gen(1);
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(gen.bounded(256));
        for (const QString& path : {QString(Root + QStringLiteral("/big.bin")), QString(Local + QStringLiteral("/up.bin"))}) {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                return false;
            for (qint64 done = 0; done < FileSize; done += block.size())
                f.write(block);
        }
        Server.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KIVO_FTP_TEST_SERVER_SCRIPT),
                                                          QStringLiteral("--root"), Root, QStringLiteral("--inject"), Inject});
        if (!Server.waitForStarted(10000))
            return false;
        while (!Server.canReadLine())
            if (!Server.waitForReadyRead(15000))
                return false;
        Port = static_cast<quint16>(Server.readLine().trimmed().toUInt());
        TFTPInformation site;
        site.Name = QStringLiteral("bench");
        site.User = QStringLiteral("user");
        site.SetPlainPassword(QStringLiteral("secret"));
        site.Host = QStringLiteral("127.0.0.1");
        site.Port = Port;
        site.Passive = true;
        site.RootDir = QStringLiteral("/");
        XFTPReg reg;
        TFTPArray none;
        reg.Load(none);
        reg.Save({site});
        Form = std::make_unique<TFTPForm>(QStringList{});
        Form->resize(1100, 720);
        Form->show();
        QCoro::waitFor(Form->ConnectToFTP(0));
        if (!WaitFor([this] { return Form->Engine()->IsConnected() && !Form->ServerBusy(); }, 20000))
            return false;
        Alone = std::make_unique<TMainKivoFTP>(&NoWindow);
        return QCoro::waitFor(Alone->Connect(QStringLiteral("127.0.0.1"), QString::number(Port), -1, true,
                                             QStringLiteral("/"), QStringLiteral("secret"), QStringLiteral("user")))
               && Alone->IsConnected();
    }

    void WriteListing(bool on)
    {
        QFile f(Inject);
        if (!f.open(QIODevice::WriteOnly))
            return;
        if (!on)
            return;
        QByteArray lines;
        for (int i = 0; i < 100000; ++i) {
            if (i % 10 == 0)
                lines += "drwxr-xr-x   2 user     group        4096 Mar  3 12:00 dir" + QByteArray::number(i) + "\r\n";
            else if (i % 10 == 1)
                lines += "lrwxrwxrwx   1 user     group          12 Mar  3 12:00 link" + QByteArray::number(i)
                         + " -> target\r\n";
            else
                lines += "-rw-r--r--   1 user     group      " + QByteArray::number(1000 + i) + " Mar  3 12:00 file"
                         + QByteArray::number(i) + (i % 3 ? ".txt" : ".tar.gz") + "\r\n";
        }
        f.write(lines);
    }

    ~TSetup()
    {
        Alone.reset();
        Form.reset();
        Server.kill();
        Server.waitForFinished(5000);
    }
};

TSetup* g_setup = nullptr;

void BM_WindowShowsListing(benchmark::State& state)
{
    g_setup->WriteListing(true);
    TFTPForm* form = g_setup->Form.get();
    QElapsedTimer clock;
    clock.start();
    TPaintWatch watch;
    watch.Clock = &clock;
    QWidget* viewport = form->Form()->FTPListView->viewport();
    viewport->installEventFilter(&watch);
    qint64 replyEnd = -1;
    const auto connection = QObject::connect(form->Engine(), &TMainKivoFTP::Display, [&](const QString& line) {
        if (line.startsWith(QLatin1String("< 226")))
            replyEnd = clock.nsecsElapsed();
    });
    const auto reset = QObject::connect(form->ServerList(), &QAbstractItemModel::modelReset, [&] {
        if (form->ServerList()->rowCount() > 0)
            watch.Armed = true;
    });
    std::vector<double> samples;
    for (auto _ : state) {
        replyEnd = -1;
        watch.FirstPaint = -1;
        watch.Armed = false;
        QCoro::waitFor(form->RefreshFTPTreeList());
        if (!WaitFor([&] { return watch.FirstPaint >= 0; }, 20000) || replyEnd < 0
            || form->ServerList()->rowCount() < 100000) {
            state.SkipWithError("no listing painted");
            break;
        }
        const double ms = static_cast<double>(watch.FirstPaint - replyEnd) / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        WaitFor([&] { return !form->ServerBusy(); }, 20000);
    }
    QObject::disconnect(connection);
    QObject::disconnect(reset);
    viewport->removeEventFilter(&watch);
    g_setup->WriteListing(false);
    if (!samples.empty()) {
        std::sort(samples.begin(), samples.end());
        state.counters["median_ms"] = samples[samples.size() / 2];
        state.counters["rows"] = form->ServerList()->rowCount();
    }
    QCoro::waitFor(form->RefreshFTPTreeList());
    WaitFor([&] { return !form->ServerBusy(); }, 20000);
}
BENCHMARK(BM_WindowShowsListing)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// Each iteration moves the file once through the window and once through the
// engine alone, one right after the other.
void Compare(benchmark::State& state, bool download)
{
    TFTPForm* form = g_setup->Form.get();
    qint64 windowNs = 0;
    qint64 aloneNs = 0;
    const QString localTarget = g_setup->Local + QStringLiteral("/big.bin");
    const QString serverTarget = g_setup->Root + QStringLiteral("/up.bin");
    for (auto _ : state) {
        bool ok[2] = {false, false};
        qint64 ns[2] = {0, 0};
        for (int which = 0; which < 2; ++which) {
            QFile::remove(download ? localTarget : serverTarget);
            if (which == 0) {
                // The window knows the server's entries from its list: list again,
                // so that the removed file is not asked about.
                QCoro::waitFor(form->RefreshFTPTreeList());
                WaitFor([&] { return !form->ServerBusy(); }, 20000);
            }
            TMainKivoFTP* engine = which == 0 ? form->Engine() : g_setup->Alone.get();
            QElapsedTimer timer;
            timer.start();
            if (download)
                ok[which] = QCoro::waitFor(engine->CopyFileFromServer({TFileList{QStringLiteral("big.bin"), FileSize}},
                                                                      g_setup->Local));
            else
                ok[which] = QCoro::waitFor(engine->CopyFilesToServer({TFileList{QStringLiteral("up.bin"), FileSize}},
                                                                     g_setup->Local));
            ns[which] = timer.nsecsElapsed();
            const QFileInfo result(download ? localTarget : serverTarget);
            ok[which] = ok[which] && result.size() == FileSize;
            if (which == 0)
                WaitFor([&] { return !form->ServerBusy(); }, 20000);
        }
        if (!ok[0] || !ok[1]) {
            state.SkipWithError(ok[0] ? "the engine alone failed" : "the window failed");
            return;
        }
        windowNs += ns[0];
        aloneNs += ns[1];
        state.SetIterationTime(static_cast<double>(ns[0]) / 1e9);
    }
    const double mib = static_cast<double>(FileSize) / (1024.0 * 1024.0) * static_cast<double>(state.iterations());
    state.counters["window_MiBps"] = mib / (static_cast<double>(windowNs) / 1e9);
    state.counters["alone_MiBps"] = mib / (static_cast<double>(aloneNs) / 1e9);
    state.counters["window_vs_alone"] = static_cast<double>(aloneNs) / static_cast<double>(windowNs);
}

void BM_Download1GiBThroughTheWindow(benchmark::State& state) { Compare(state, true); }
void BM_Upload1GiBThroughTheWindow(benchmark::State& state) { Compare(state, false); }
BENCHMARK(BM_Download1GiBThroughTheWindow)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upload1GiBThroughTheWindow)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TSetup setup;
    if (!setup.Start()) {
        std::fprintf(stderr, "the FTP server or the window could not be started\n");
        return 1;
    }
    g_setup = &setup;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_setup = nullptr;
    return 0;
}
