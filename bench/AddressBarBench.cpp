// From the Enter key in the address bar to the request at the HTTP fixture,
// against IWebView::Load of the same kind of address in the same page: what the
// address bar adds (classification, lists, page list) on top of the engine.

#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebEngineView.h"
#include "browser/settings/SettingsPaths.h"
#include "browser/shell/AddressBar.h"
#include "browser/ScriptedDialogs.h"
#include "browser/shell/MainForm.h"
#include "common/SettingFiles.h"
#include "support/HttpServer.h"
#include "support/TestEnvironment.h"

#include "tests/support/EventWait.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {

template <typename Condition>
bool Spin(Condition condition, int timeoutMs = 30000)
{
    return KivoTest::WaitUntil(condition, timeoutMs, 1);
}

// One main window on the real engine, in a private home, its page showing the
// fixture; requests of the fixture are timed as they arrive.
struct TWindow {
    KivoTest::TPrivateHome Home;
    KivoTest::THttpServer Server;
    std::unique_ptr<TWebEngineFactory> Factory;
    TScriptedDialogs Dialogs;  // no box may wait for a user
    std::unique_ptr<TMainForm> Form;
    QElapsedTimer Clock;
    qint64 ArrivedNs = -1;
    QByteArray Awaited;
    int Next = 0;

    TWindow()
    {
        {
            TSettingFile file(TSettingsPaths::GetSettingsFile());
            file.PutString(QStringLiteral("Settings"), QStringLiteral("OpenInNewWindow"), QStringLiteral("0"));
            file.PutString(QStringLiteral("Options"), QStringLiteral("RestoreOpenSites"), QStringLiteral("3"));
            file.WriteFile();
        }
        QObject::connect(&Server, &KivoTest::THttpServer::RequestReceived, [this](const QByteArray& path) {
            if (path == Awaited && ArrivedNs < 0)
                ArrivedNs = Clock.nsecsElapsed();
        });
        Factory = std::make_unique<TWebEngineFactory>();
        Form = std::make_unique<TMainForm>(*Factory, Dialogs);
        Form->resize(1024, 768);
        Form->show();
        Spin([this] {
            IWebView* view = Form->BrowserList().GetActive();
            return view && !view->IsLoading();
        });
    }

    // A fresh address of the fixture, so that no cache answers it.
    QString NextAddress()
    {
        const QByteArray path = "/seite" + QByteArray::number(++Next);
        Server.AddPage(path, QStringLiteral("Seite"));
        Awaited = path;
        ArrivedNs = -1;
        return Server.Url(QString::fromLatin1(path)).toString();
    }

    // Seconds from start() to the request; waits until the page has loaded.
    template <typename Start>
    double Time(Start start)
    {
        Clock.start();
        start();
        if (!Spin([this] { return ArrivedNs >= 0; }))
            return -1;
        const double seconds = ArrivedNs / 1e9;
        IWebView* view = Form->BrowserList().GetActive();
        Spin([view] { return view && !view->IsLoading(); });
        return seconds;
    }
};

TWindow* g_window = nullptr;

TWindow& Window()
{
    return *g_window;
}

void BM_ViewLoadToRequest(benchmark::State& state)
{
    TWindow& window = Window();
    for (auto _ : state) {
        const QUrl url(window.NextAddress());
        IWebView* view = window.Form->BrowserList().GetActive();
        const double seconds = window.Time([&] { view->Load(url); });
        if (seconds < 0) {
            state.SkipWithError("the request did not arrive");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_ViewLoadToRequest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(3);

void BM_EnterInAddressBarToRequest(benchmark::State& state)
{
    TWindow& window = Window();
    QLineEdit* edit = window.Form->AddressBar().LineEdit();
    for (auto _ : state) {
        edit->setText(window.NextAddress());
        const double seconds = window.Time([&] { QTest::keyClick(edit, Qt::Key_Return); });
        if (seconds < 0) {
            state.SkipWithError("the request did not arrive");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_EnterInAddressBarToRequest)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30)
    ->Repetitions(3);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        // The window and its engine go before the application object.
        TWindow window;
        g_window = &window;
        benchmark::RunSpecifiedBenchmarks();
        g_window = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
