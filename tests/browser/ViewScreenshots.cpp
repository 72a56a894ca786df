// Pictures of the view commands for a look by eye (not a test):
//   view_screenshots <folder>
// Writes zoom300.png, zoom2000.png, fullscreen.png, navigation.png, tip.png
// and keys.png. Run under xvfb-run with a window manager (openbox) started on
// that display.
//
// A picture of a page is taken only once the page has loaded, shows the zoom
// asked for (read back in the page) and has reported two animation frames
// since: the second frame's callback runs only after the first was painted.

#include "ScriptedDialogs.h"
#include "support/HttpServer.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebEngineView.h"
#include "browser/shell/KivoNavForm.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/SystemCommands.h"
#include "browser/shell/TipForm.h"
#include "browser/shell/ViewCommands.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTest>

#include <QJsonValue>

#include <cstdio>
#include <optional>

namespace {

// The page's size in CSS pixels once the document awaited (it has `%3`) is
// complete and shows the zoom asked for (%1: the engine's part in
// devicePixelRatio times the root's own zoom); false before.
const char* const kReadyProbe = R"JS(
(function () {
  var root = document.documentElement;
  if (document.readyState !== 'complete' || !root || !document.querySelector('%3'))
    return false;
  if (Math.abs(window.devicePixelRatio * parseFloat(root.style.zoom || '1') - %1) > 0.01)
    return false;
  if (%2 && window.innerWidth * window.devicePixelRatio !== %2)
    return false;
  return {width: window.innerWidth, height: window.innerHeight};
})()
)JS";

std::optional<TScriptResult> RunAndWait(IWebView* view, const QString& resource, const QJsonValue& input)
{
    std::optional<TScriptResult> answer;
    view->RunScript(resource, input, [&](const TScriptResult& result) { answer = result; }, 5000);
    (void)QTest::qWaitFor([&] { return answer.has_value(); }, 6000);
    return answer;
}

// Waits for the view's load to finish, for the page to show the zoom (and,
// with fill, to fill the view's width again after the window changed), and
// then for the page to report two animation frames at that size. element: a
// CSS selector that only the document awaited has.
bool WaitPainted(IWebView* view, int zoom, bool fill = false, const char* element = "h1")
{
    const double screen = view->Widget()->devicePixelRatioF();
    QElapsedTimer clock;
    clock.start();
    if (!QTest::qWaitFor([&] { return !view->IsLoading(); }, 15000))
        return false;
    while (clock.elapsed() < 20000) {
        const QString ready = QString::fromLatin1(kReadyProbe)
                                  .arg(QString::number(screen * zoom / 100.0, 'f', 4))
                                  .arg(fill ? QString::number(qRound(view->Widget()->width() * screen)) : QStringLiteral("0"))
                                  .arg(QString::fromLatin1(element));
        const std::optional<TScriptResult> size = RunAndWait(view, QStringLiteral(":/test/Probe.js"), ready);
        if (size && size->Ok && size->Value.isObject()) {
            const std::optional<TScriptResult> painted =
                RunAndWait(view, QStringLiteral(":/js/NextFrames.js"), size->Value);
            if (painted && painted->Ok && painted->Value.toBool())
                return true;
        }
        QTest::qWait(20);
    }
    return false;
}

bool SaveScreen(const QString& folder, const char* name, bool ready = true)
{
    // The window manager and the X server take the last frame a moment later.
    QTest::qWait(ready ? 150 : 1500);
    const bool ok = ready
                    && QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(QString::fromLatin1(name)));
    std::printf("%s %s\n", name, ok ? "written" : "FAILED");
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: view_screenshots <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    bool ok = true;
    KivoTest::THttpServer server;
    server.AddPage("/zoom", QStringLiteral("Zoom"),
                   // Without margins the top left corner shows text even at 2000 %.
                   QStringLiteral("<style>body,h1{margin:0}</style><h1>Vergrößerung</h1><p>Ein Absatz Text mit <a href='#'>einem Link</a>.</p>"
                                  "<img width=40 height=20 style='background:navy'>"));
    TWebEngineFactory factory;
    TScriptedDialogs dialogs;
    TMainForm form(factory, dialogs);
    form.show();
    form.setGeometry(60, 60, 1000, 650);
    (void)QTest::qWaitForWindowExposed(&form);
    IWebView* view = form.OpenInNewPage(server.Url(QStringLiteral("/zoom")).toString());
    ok &= QTest::qWaitFor([&] { return !view->IsLoading() && !view->Title().isEmpty(); }, 15000);
    TBrowserClass* page = form.BrowserList().GetActiveClass();
    page->SetZoom(300);
    form.ViewCommands().SetZoomComboBox(300);
    ok &= SaveScreen(folder, "zoom300.png", WaitPainted(view, 300));
    page->SetZoom(2000);
    form.ViewCommands().SetZoomComboBox(2000);
    ok &= SaveScreen(folder, "zoom2000.png", WaitPainted(view, 2000));
    page->SetZoom(100);
    form.ViewCommands().SetZoomComboBox(100);
    ok &= WaitPainted(view, 100);

    form.Action(QStringLiteral("ToggleFullscreenAction"))->trigger();
    ok &= QTest::qWaitFor([&] { return form.isFullScreen() && form.geometry() == form.screen()->geometry(); }, 5000);
    ok &= SaveScreen(folder, "fullscreen.png", WaitPainted(view, 100, true));
    form.Action(QStringLiteral("ToggleFullscreenAction"))->trigger();
    ok &= QTest::qWaitFor([&] { return !form.isFullScreen(); }, 5000);
    ok &= WaitPainted(view, 100, true);

    // The pointer below the bars hides them and brings the floating toolbar.
    QCursor::setPos(form.geometry().center());
    form.Action(QStringLiteral("ScrollAwayMenuAction"))->trigger();
    form.ViewCommands().AutoScrollMenuTimerTimer();
    ok &= form.ViewCommands().NavForm() != nullptr;
    ok &= SaveScreen(folder, "navigation.png", WaitPainted(view, 100, true));
    form.Action(QStringLiteral("ScrollAwayMenuAction"))->trigger();

    form.Action(QStringLiteral("ShowTipsAction"))->trigger();
    TTipForm* tip = form.SystemCommands().TipForm();
    ok &= SaveScreen(folder, "tip.png", tip && QTest::qWaitForWindowExposed(tip));
    if (tip)
        tip->close();

    // The keyboard page is a document of its own in a new page.
    form.Action(QStringLiteral("ShowKeysAction"))->trigger();
    IWebView* keys = form.BrowserList().GetActive();
    bool keysLoaded = false;
    if (keys && keys != view)
        QObject::connect(keys, &IWebView::LoadFinished, keys, [&] { keysLoaded = true; });
    const bool keysShown = keys && keys != view && QTest::qWaitFor([&] { return keysLoaded; }, 10000)
                           && keys->Url() == TSystemCommands::KeyboardPageAddress()
                           && WaitPainted(keys, 100, true, "table");
    ok &= SaveScreen(folder, "keys.png", keysShown);
    form.CloseWithoutAsking();
    return ok ? 0 : 1;
}
