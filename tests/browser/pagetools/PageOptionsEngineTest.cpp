// The page options on the real engine: what a page may load.

#include "ScriptedDialogs.h"
#include "support/EventWait.h"
#include "support/HttpServer.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/DownloadOptions.h"
#include "browser/pages/engine/WebEngineView.h"
#include "browser/shell/MainForm.h"

#include <QAction>

#include <gtest/gtest.h>

namespace {

using namespace DownloadOption;
using KivoTest::Pause;
using KivoTest::WaitUntil;

// A 1×1 PNG.
const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

// Fixture with the real web engine behind a main window. The main window is built on *Factory, so
// Factory is declared before it and must outlive it. OpenWith loads a plain page, sets the options
// and then loads the page with a picture and a frame; the tests read from the server's request
// counts what was really fetched.
class PageOptionsEngineTest : public ::testing::Test {
protected:
    KivoTest::THttpServer Server;
    std::unique_ptr<TWebEngineFactory> Factory = std::make_unique<TWebEngineFactory>();
    TScriptedDialogs Dialogs;
    std::unique_ptr<TMainForm> Form = std::make_unique<TMainForm>(*Factory, Dialogs);

    PageOptionsEngineTest()
    {
        Form->resize(1000, 700);
        Form->show();
        Form->Action(QStringLiteral("OpenInNewWindowAction"))->setChecked(true);
        Server.AddPage("/start", QStringLiteral("Start"));
        // The picture may be kept for an hour, which is what lets a second page take it from the
        // cache without asking the server.
        Server.AddRoute("/bild.png", {200, {{"Content-Type", "image/png"}, {"Cache-Control", "max-age=3600"}}, kPng});
        Server.AddRoute("/frame.html", {200, {{"Content-Type", "text/html"}}, "<p>im Rahmen</p>"});
        Server.AddPage("/seite", QStringLiteral("Seite"),
                       QStringLiteral("<img src='/bild.png'><iframe src='/frame.html'></iframe>"));
    }

    ~PageOptionsEngineTest() override
    {
        // The window goes before the factory it was built on, and the pause comes after both,
        // while Server still exists for anything the engine sends late.
        Form.reset();
        Factory.reset();
        Pause(500);
    }

    int OwnRequests() const;

    // A page with the options, loaded to its end.
    TBrowserClass* OpenWith(TDownloadOptions options)
    {
        // The start page comes first because the options are set on a page that already exists.
        // They have to be in place before the load that is measured.
        IWebView* view = Form->BrowserList().AddNewBrowserInstance(Server.Url(QStringLiteral("/start")).toString());
        if (!view || !WaitUntil([&] { return view->Title() == QStringLiteral("Start") && !view->IsLoading(); }))
            return nullptr;
        TBrowserClass* page = Form->BrowserList().GetActiveClass();
        page->SetDownloadOptions(options);
        view->Load(Server.Url(QStringLiteral("/seite")));
        // The title shows that the new page has arrived. IsLoading alone could still be false from
        // the start page, before the new load has begun.
        if (!WaitUntil([&] { return view->Title() == QStringLiteral("Seite") && !view->IsLoading(); }))
            return nullptr;
        // Leaves time for late requests, so the counts read afterwards are final.
        Pause(300);
        return page;
    }
};

// The counts add up over the whole test. The first page brings both to 1, and the second, which
// allows neither, must leave them there.
TEST_F(PageOptionsEngineTest, PicturesAndFramesOnlyWhenAllowed)
{
    ASSERT_NE(OpenWith(DLIMAGES), nullptr);
    EXPECT_EQ(Server.RequestCount("/bild.png"), 1);
    EXPECT_EQ(Server.RequestCount("/frame.html"), 1);

    ASSERT_NE(OpenWith(NO_FRAMEDOWNLOAD), nullptr);  // no pictures, no frames
    EXPECT_EQ(Server.RequestCount("/bild.png"), 1);
    EXPECT_EQ(Server.RequestCount("/frame.html"), 1);
}

// Three pages use the same picture. The count stays at 1 for the second, and only the option on
// the third raises it to 2.
TEST_F(PageOptionsEngineTest, NoCacheAsksTheServerAgain)
{
    ASSERT_NE(OpenWith(DLIMAGES), nullptr);
    ASSERT_NE(OpenWith(DLIMAGES), nullptr);
    EXPECT_EQ(Server.RequestCount("/bild.png"), 1);  // the second page took it from the cache
    ASSERT_NE(OpenWith(DLIMAGES | PRAGMA_NO_CACHE), nullptr);
    EXPECT_EQ(Server.RequestCount("/bild.png"), 2);
}

TEST_F(PageOptionsEngineTest, OfflineSendsNothing)
{
    IWebView* view = Form->BrowserList().AddNewBrowserInstance(Server.Url(QStringLiteral("/start")).toString());
    ASSERT_TRUE(WaitUntil([&] { return view->Title() == QStringLiteral("Start") && !view->IsLoading(); }));
    Form->BrowserList().GetActiveClass()->SetDownloadOptions(DLIMAGES | FORCEOFFLINE);
    // Taken after the start page has loaded, so only what the offline page sends could make a
    // difference.
    const int before = OwnRequests();
    view->Load(Server.Url(QStringLiteral("/seite")));
    // Waits only for the end of the load, not for the title of the page, since an offline page
    // need not ever get it.
    ASSERT_TRUE(WaitUntil([&] { return !view->IsLoading(); }));
    Pause(500);
    QByteArrayList paths;
    for (const KivoTest::THttpRequest& request : Server.Requests())
        paths.append(request.Path);
    EXPECT_EQ(OwnRequests(), before) << paths.join(' ').toStdString();
}

// What the page asked for, without the site icon that the profile may still
// fetch for the first page after its load.
int PageOptionsEngineTest::OwnRequests() const
{
    int count = 0;
    // The comparison adds 1 for a path that counts and 0 for the icon.
    for (const KivoTest::THttpRequest& request : Server.Requests())
        count += request.Path != "/favicon.ico";
    return count;
}

}  // namespace
