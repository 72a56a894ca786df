// The memory pane's process tree with the real engine: with one page open the
// tree holds the engine's own processes, and they weigh more than the browser.

#include "support/EventWait.h"
#include "support/HttpServer.h"
#include "ScriptedDialogs.h"

#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebEngineView.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/ProcessMemory.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(ProcessMemoryEngineTest, TheTreeHoldsTheEngineProcesses)
{
    KivoTest::THttpServer server;
    server.AddPage("/seite", QStringLiteral("Seite"), QStringLiteral("<p>Inhalt</p>"));
    auto factory = std::make_unique<TWebEngineFactory>();
    TScriptedDialogs dialogs;
    auto form = std::make_unique<TMainForm>(*factory, dialogs);
    form->show();
    IWebView* view = form->BrowserList().AddNewBrowserInstance(server.Url(QStringLiteral("/seite")).toString());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(KivoTest::WaitUntil([&] { return view->Title() == QStringLiteral("Seite") && !view->IsLoading(); }));

    const TProcessMemoryReader reader;
    const std::vector<int> tree = reader.ProcessTree(static_cast<int>(::getpid()));
    // The engine's helper process at least (zygote and renderer, GPU or network service as it runs them).
    EXPECT_GE(tree.size(), 2u);
    const TMemoryReading reading = reader.Read(static_cast<int>(::getpid()));
    ASSERT_TRUE(reading.Ok);
    EXPECT_GE(reading.EngineProcesses, 1);
    EXPECT_GT(reading.BrowserBytes, 0);
    EXPECT_GT(reading.EngineBytes, reading.BrowserBytes)
        << "engine " << reading.EngineBytes << " browser " << reading.BrowserBytes;

    form.reset();
    factory.reset();
    KivoTest::Pause(500);
}

}  // namespace
