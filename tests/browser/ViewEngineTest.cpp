// The view and desktop commands on the real engine against the HTTP fixture:
// the zoom as the page sees it (also across sites), the text size, automatic
// scrolling, deleting cookies and the cache, the keyboard page and mail.

#include "support/EventWait.h"
#include "support/HttpServer.h"
#include "PreparedSettings.h"
#include "ScriptedDialogs.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebEngineView.h"
#include "browser/shell/ActionRegistry.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/SystemCommands.h"

#include <QAction>
#include <QDesktopServices>
#include <QJsonValue>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using KivoTest::WaitUntil;

// Stands in for the desktop's mail program. QDesktopServices calls Handle() by its name, so it has
// to be a slot taking a QUrl, and Q_OBJECT in a .cpp file needs the .moc include at the end.
class TMailCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Urls;
public Q_SLOTS:
    void Handle(const QUrl& url) { Urls.append(url); }
};

// Factory is held by pointer so that a test can destroy it and go on with a new one.
class ViewEngineTest : public ::testing::Test {
protected:
    KivoTest::THttpServer Server;
    std::unique_ptr<TWebEngineFactory> Factory = std::make_unique<TWebEngineFactory>();
    TScriptedDialogs Dialogs;
    std::unique_ptr<TMainForm> Form;

    // The form and its pages go before the factory whose engine they use, and the pause gives the
    // engine time to wind down. Server is a member, so it still exists while this body runs. A
    // form that was not created is skipped.
    ~ViewEngineTest() override
    {
        if (Form)
            Form->CloseWithoutAsking();
        Form.reset();
        Factory.reset();
        KivoTest::Pause(300);
    }

    QString Address(const char* path, const char* host = "127.0.0.1") const
    {
        return QStringLiteral("http://%1:%2%3").arg(QLatin1String(host)).arg(Server.Port()).arg(QLatin1String(path));
    }

    // Kept apart from SetUp() because tests add their pages to the server first, and one test
    // starts a second form. The settings are prepared before the form is created.
    void Start()
    {
        KivoTest::PrepareSettings({{"Version", "Version", TXIniClass::CurrentVersion()},
                                   {"Options", "RestoreOpenSites", "2"},
                                   {"Options", "CheckForStandard", "0"}});
        Form = std::make_unique<TMainForm>(*Factory, Dialogs);
        Form->show();
        (void)QTest::qWaitForWindowExposed(Form.get());
    }

    // True means that LoadFinished arrived in time, not that the load succeeded. The connection is
    // made before Load() so that a quick finish is not missed, and it is cut afterwards because
    // the lambda refers to a local variable.
    static bool LoadInto(IWebView* view, const QString& address)
    {
        bool finished = false;
        const auto connection = QObject::connect(view, &IWebView::LoadFinished, [&] { finished = true; });
        view->Load(QUrl(address));
        const bool ok = WaitUntil([&] { return finished; });
        QObject::disconnect(connection);
        return ok;
    }

    TBrowserClass* Open(const QString& address)
    {
        // The page is opened empty and loaded in a second step, so LoadInto() is already listening
        // when the address is requested. The page is then looked up by its view, and a failed load
        // gives nullptr.
        IWebView* view = Form->OpenInNewPage(QString());
        if (!view || !LoadInto(view, address))
            return nullptr;
        return Form->BrowserList().GetList(Form->BrowserList().GetBrowserIndex(view));
    }

    // Turns the asynchronous script call into a plain return value. A script error comes back as a
    // string beginning with "failed: ", which then shows up in the failing comparison; without an
    // answer within 10 seconds the value is null, which reads as 0 or an empty string.
    static QJsonValue Probe(IWebView* view, const QString& expression)
    {
        QJsonValue value;
        bool done = false;
        view->RunScript(QStringLiteral(":/test/Probe.js"), expression, [&](const TScriptResult& result) {
            value = result.Ok ? result.Value : QJsonValue(QStringLiteral("failed: ") + result.Error);
            done = true;
        });
        WaitUntil([&] { return done; }, 10000);
        return value;
    }

    // What the page shows at: the engine's zoom (in devicePixelRatio, the
    // screen's own being 1 offscreen) times the zoom set on the root element
    // (this engine's computed zoom already holds its own factor).
    static double ShownZoom(IWebView* view)
    {
        // A root without a zoom of its own counts as 1. On a screen with ratio 1, 3000 percent
        // shows as 5 * 6 = 30.
        return Probe(view, QStringLiteral("window.devicePixelRatio * "
                                          "parseFloat(document.documentElement.style.zoom || '1')"))
            .toDouble();
    }
};

TEST_F(ViewEngineTest, ZoomAsThePageSeesItAlsoOnAnotherSite)
{
    Server.AddPage("/zoom", QStringLiteral("Zoom"), QStringLiteral("<p>Text</p>"));
    Start();
    const double screen = Form->devicePixelRatioF();
    TBrowserClass* page = Open(Address("/zoom"));
    ASSERT_NE(page, nullptr);
    IWebView* view = page->WebBrowser();
    EXPECT_NEAR(ShownZoom(view), screen, 0.01);
    // One value below the engine's range, one inside it and one above, so both the engine's part
    // and the CSS part are exercised.
    for (const int percent : {10, 150, 3000}) {
        page->SetZoom(percent);
        // The zoom reaches the page asynchronously, so the page is asked repeatedly until it shows
        // the value.
        EXPECT_TRUE(WaitUntil([&] { return std::abs(ShownZoom(view) - screen * percent / 100.0) < 0.01; }, 5000))
            << percent << " shows " << ShownZoom(view);
    }
    // Another site, another document: the page keeps its zoom.
    ASSERT_TRUE(LoadInto(view, Address("/zoom", "localhost")));
    EXPECT_TRUE(WaitUntil([&] { return std::abs(ShownZoom(view) - screen * 30.0) < 0.05; }, 5000))
        << ShownZoom(view);
    page->SetZoom(100);
    EXPECT_TRUE(WaitUntil([&] { return std::abs(ShownZoom(view) - screen) < 0.01; }, 5000)) << ShownZoom(view);
}

TEST_F(ViewEngineTest, TextSizeAndAutoScroll)
{
    Server.AddPage("/text", QStringLiteral("Text"),
                   QStringLiteral("<p id=free>frei</p><p id=fixed style='font-size:10px'>fest</p>"
                                  "<div style='height:5000px'></div>"));
    Start();
    TBrowserClass* page = Open(Address("/text"));
    ASSERT_NE(page, nullptr);
    IWebView* view = page->WebBrowser();
    const QString free = QStringLiteral("getComputedStyle(document.getElementById('free')).fontSize");
    const QString fixed = QStringLiteral("getComputedStyle(document.getElementById('fixed')).fontSize");
    EXPECT_EQ(Probe(view, free).toString(), QStringLiteral("16px"));
    // Size 4 raises text without a size of its own from 16 to 24 pixels, while the paragraph with
    // an inline size must stay at 10.
    page->SetTextSize(4);
    EXPECT_TRUE(WaitUntil([&] { return Probe(view, free).toString() == QStringLiteral("24px"); }, 5000))
        << Probe(view, free).toString().toStdString();
    EXPECT_EQ(Probe(view, fixed).toString(), QStringLiteral("10px"));

    page->SetScrollInterval(49);
    page->SetAutoScroll(true);
    // The 5000 pixel block gives the page room to scroll; passing 20 pixels shows that it moves by
    // itself.
    EXPECT_TRUE(WaitUntil([&] { return Probe(view, QStringLiteral("window.scrollY")).toDouble() > 20; }, 5000));
    page->SetAutoScroll(false);
}

TEST_F(ViewEngineTest, DeletedCookiesAreNotSentByANewProfile)
{
    // Max-Age makes this a persistent cookie. A session cookie would be gone with the first
    // profile anyway and would prove nothing.
    Server.AddRoute("/set", {200, {{"Content-Type", "text/html"}, {"Set-Cookie", "keks=1; Max-Age=3600; Path=/"}},
                             "<p>gesetzt</p>"});
    Server.AddPage("/echo", QStringLiteral("Echo"));
    Start();
    TBrowserClass* page = Open(Address("/set"));
    ASSERT_NE(page, nullptr);
    // The cookie store learns of the cookie asynchronously, so its arrival is awaited. The request
    // to /echo then shows that the cookie really is sent before it is deleted.
    ASSERT_TRUE(WaitUntil([&] { return !Factory->Cookies().isEmpty(); }, 5000));
    ASSERT_TRUE(LoadInto(page->WebBrowser(), Address("/echo")));
    ASSERT_FALSE(Server.Requests().last().Header("Cookie").isEmpty());
    Dialogs.Answers = {QMessageBox::Yes};
    bool deleted = false;
    Form->SystemCommands().DeleteCookiesAction(true, [&] { deleted = true; });
    ASSERT_TRUE(WaitUntil([&] { return deleted; }, 5000));
    EXPECT_TRUE(Factory->Cookies().isEmpty());
    Form->CloseWithoutAsking();
    Form.reset();
    Factory.reset();
    // Gives the old engine time to finish before a new factory is created in its place.
    KivoTest::Pause(500);

    Factory = std::make_unique<TWebEngineFactory>();
    Start();
    page = Open(Address("/echo"));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Server.Requests().last().Header("Cookie").isEmpty()) << Server.Requests().last().Header("Cookie").toStdString();
}

TEST_F(ViewEngineTest, ClearedCacheFetchesAgain)
{
    Server.AddRoute("/cached", {200, {{"Content-Type", "text/html"}, {"Cache-Control", "max-age=3600"}}, "<p>x</p>"});
    Server.AddPage("/other", QStringLiteral("Other"));
    Start();
    TBrowserClass* page = Open(Address("/cached"));
    ASSERT_NE(page, nullptr);
    // Going by way of /other makes the return to /cached a navigation of its own. The count of 1
    // shows that the cache answered it.
    ASSERT_TRUE(LoadInto(page->WebBrowser(), Address("/other")));
    ASSERT_TRUE(LoadInto(page->WebBrowser(), Address("/cached")));
    EXPECT_EQ(Server.RequestCount("/cached"), 1);
    Factory->ClearHttpCache();
    // ClearHttpCache() offers no callback to wait for, hence the fixed pause.
    KivoTest::Pause(1000);
    ASSERT_TRUE(LoadInto(page->WebBrowser(), Address("/other")));
    ASSERT_TRUE(LoadInto(page->WebBrowser(), Address("/cached")));
    EXPECT_EQ(Server.RequestCount("/cached"), 2);
}

TEST_F(ViewEngineTest, KeyboardPageEscapesCaptionsAndLoadsOnce)
{
    Start();
    QAction* action = Form->Action(QStringLiteral("ShowKeysAction"));
    // Qt reads && in a caption as a literal &, so the page must show the text <b>&Tasten, with the
    // tag as characters.
    action->setText(QStringLiteral("<b>&&Tasten"));
    const int before = Form->BrowserList().Count();
    action->trigger();
    ASSERT_EQ(Form->BrowserList().Count(), before + 1);
    IWebView* view = Form->BrowserList().GetActive();
    int loads = 0;
    QObject::connect(view, &IWebView::LoadFinished, [&] { ++loads; });
    ASSERT_TRUE(WaitUntil([&] { return loads > 0; }, 10000));
    // The wait above ends at the first load; this pause leaves time for a second one to be
    // counted.
    KivoTest::Pause(500);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(view->Url(), TSystemCommands::KeyboardPageAddress());
    const QString text = Probe(view, QStringLiteral("document.querySelector('table').innerText")).toString();
    EXPECT_TRUE(text.contains(QStringLiteral("<b>&Tasten"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Umsch+F1")));
    // A caption inserted unescaped would create a b element nested in another inside a table cell.
    EXPECT_EQ(Probe(view, QStringLiteral("document.querySelectorAll('td b b').length")).toInt(), 0);
}

TEST_F(ViewEngineTest, MailReachesTheDesktopsMailProgram)
{
    TMailCatcher catcher;
    // Sends mailto addresses to the catcher instead of a mail program. The handler is global to
    // the application and is therefore removed again below.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "Handle");
    Server.AddPage("/mail", QStringLiteral("A & B #1"));
    Start();
    Form->Action(QStringLiteral("WriteMailAction"))->trigger();
    TBrowserClass* page = Open(Address("/mail?x=1&y=2"));
    ASSERT_NE(page, nullptr);
    // The title can arrive separately from the end of the load, and the mail is built from it.
    ASSERT_TRUE(WaitUntil([&] { return page->WebBrowser()->Title() == QStringLiteral("A & B #1"); }, 5000));
    Form->Action(QStringLiteral("SendLinkAsMailAction"))->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    ASSERT_EQ(catcher.Urls.size(), 2);
    EXPECT_EQ(catcher.Urls.first(), QUrl(QStringLiteral("mailto:?")));
    // The & and # in the address and the title have a meaning of their own in a URL, so they would
    // break the mail's fields if they were passed on unescaped.
    EXPECT_EQ(catcher.Urls.last(), TSystemCommands::LinkMail(Address("/mail?x=1&y=2"), QStringLiteral("A & B #1")));
}

}  // namespace

#include "ViewEngineTest.moc"
