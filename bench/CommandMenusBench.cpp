// The window list, the back history and the command states with 100 open
// pages, against the bare cost of making 100 actions and putting them into two
// menus, measured in the same run.

#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/FakeWebView.h"
#include "browser/shell/DataMenus.h"
#include "browser/shell/DialogService.h"
#include "browser/shell/MainForm.h"

#include "PrivateHome.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <memory>

namespace {

using KivoBench::TPrivateHome;

constexpr int kPages = 100;

struct TBrowser {
    TPrivateHome Home;
    TFakeWebViewFactory Factory;
    TMessageBoxDialogService Dialogs;
    std::unique_ptr<TMainForm> Main;
    IWebView* Last = nullptr;

    TBrowser()
    {
        Main = std::make_unique<TMainForm>(Factory, Dialogs);
        Main->show();
        for (int i = 0; i < kPages; ++i)
            Last = Main->OpenInNewPage(QStringLiteral("http://page%1.test/").arg(i));
        auto* fake = static_cast<TFakeWebView*>(Last);
        for (int i = 0; i < 25; ++i)
            fake->BackList.append({QStringLiteral("Seite %1").arg(i), QUrl(QStringLiteral("http://back%1.test/").arg(i))});
    }
    ~TBrowser() { Main->CloseWithoutAsking(); }
};

void BM_BareActionsIntoTwoMenus(benchmark::State& state)
{
    QMenu first;
    QMenu second;
    QList<QAction*> actions;
    for (auto _ : state) {
        qDeleteAll(actions);
        actions.clear();
        for (int i = 0; i < kPages; ++i) {
            auto* action = new QAction(QStringLiteral("Seite %1").arg(i), &first);
            first.addAction(action);
            second.addAction(action);
            actions.append(action);
        }
    }
}
BENCHMARK(BM_BareActionsIntoTwoMenus)->Unit(benchmark::kMicrosecond);

void BM_WindowList(benchmark::State& state)
{
    TBrowser browser;
    for (auto _ : state) {
        browser.Main->BuildWinsMenu();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_WindowList)->Unit(benchmark::kMicrosecond);

void BM_BackHistory(benchmark::State& state)
{
    TBrowser browser;
    for (auto _ : state) {
        browser.Main->DataMenus().EnumerateBack(browser.Last);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_BackHistory)->Unit(benchmark::kMicrosecond);

void BM_IsPageLoaded(benchmark::State& state)
{
    TBrowser browser;
    for (auto _ : state) {
        browser.Main->IsPageLoaded();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_IsPageLoaded)->Unit(benchmark::kMicrosecond);

}  // namespace
