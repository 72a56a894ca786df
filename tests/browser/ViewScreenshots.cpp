// Pictures of the view commands for a look by eye (not a test):
//   view_screenshots <folder>
// Writes zoom300.png, zoom2000.png, fullscreen.png, navigation.png, tip.png
// and keys.png. Run under xvfb-run with a window manager (openbox) started on
// that display.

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
#include <QScreen>
#include <QTest>

#include <cstdio>

namespace {

bool SaveScreen(const QString& folder, const char* name)
{
    QTest::qWait(1500);
    const bool ok = QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(QString::fromLatin1(name)));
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
                   QStringLiteral("<h1>Vergrößerung</h1><p>Ein Absatz Text mit <a href='#'>einem Link</a>.</p>"
                                  "<img width=40 height=20 style='background:navy'>"));
    TWebEngineFactory factory;
    TScriptedDialogs dialogs;
    TMainForm form(factory, dialogs);
    form.show();
    form.setGeometry(60, 60, 1000, 650);
    QTest::qWait(1000);
    IWebView* view = form.OpenInNewPage(server.Url(QStringLiteral("/zoom")).toString());
    QTest::qWaitFor([&] { return !view->IsLoading() && !view->Title().isEmpty(); }, 15000);
    TBrowserClass* page = form.BrowserList().GetActiveClass();
    page->SetZoom(300);
    form.ViewCommands().SetZoomComboBox(300);
    ok &= SaveScreen(folder, "zoom300.png");
    page->SetZoom(2000);
    form.ViewCommands().SetZoomComboBox(2000);
    ok &= SaveScreen(folder, "zoom2000.png");
    page->SetZoom(100);
    form.ViewCommands().SetZoomComboBox(100);

    form.Action(QStringLiteral("ToggleFullscreenAction"))->trigger();
    ok &= SaveScreen(folder, "fullscreen.png");
    form.Action(QStringLiteral("ToggleFullscreenAction"))->trigger();
    QTest::qWait(800);

    // The pointer below the bars hides them and brings the floating toolbar.
    QCursor::setPos(form.geometry().center());
    form.Action(QStringLiteral("ScrollAwayMenuAction"))->trigger();
    form.ViewCommands().AutoScrollMenuTimerTimer();
    ok &= form.ViewCommands().NavForm() != nullptr;
    ok &= SaveScreen(folder, "navigation.png");
    form.Action(QStringLiteral("ScrollAwayMenuAction"))->trigger();

    form.Action(QStringLiteral("ShowTipsAction"))->trigger();
    ok &= SaveScreen(folder, "tip.png");
    if (TTipForm* tip = form.SystemCommands().TipForm())
        tip->close();

    form.Action(QStringLiteral("ShowKeysAction"))->trigger();
    ok &= SaveScreen(folder, "keys.png");
    form.CloseWithoutAsking();
    return ok ? 0 : 1;
}
