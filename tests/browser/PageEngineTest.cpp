// One page on the real engine against the local HTTP server: every navigation
// passes the blocker, popups follow the click rule, FTP links go to the FTP
// client, script boxes reach the dialog service and script errors the log.

#include "support/EventWait.h"
#include "ScriptedDialogs.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebEngineView.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/StatusLog.h"
#include "support/HttpServer.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using KivoTest::WaitUntil;
using KivoTest::Pause;

// The main window with a blocker that blocks every address containing
// "gesperrt", and that records the popup and FTP reports.
class TBlockingMainForm : public TMainForm {
public:
    using TMainForm::TMainForm;

    // The match is a plain substring test on the whole address, so a fixture path such as
    // /gesperrt-ziel is refused with no block list to set up. Each address asked about is recorded
    // before the decision, so refused ones are in Checked too.
    bool CheckForBlockedURLs(IWebView*, const QString& address) override
    {
        Checked.append(address);
        const bool blocked = address.contains(QStringLiteral("gesperrt"));
        if (blocked)
            ++BlockedCount;
        return blocked;
    }
    // Only records the title of the page that tried to open the window. The tests compare the
    // whole list, so a second report for one attempt would fail them as well.
    void ThisPopupWasBlocked(const QString& parentTitle) override { BlockedPopups.append(parentTitle); }
    void OpenFTPperURL(const QString& address) override { FtpRequests.append(address); }

    QStringList Checked;
    int BlockedCount = 0;
    QStringList BlockedPopups;
    QStringList FtpRequests;
};

// Form is built from references to Factory and Dialogs, so it is declared after both and has to go
// before them. The tests share one window, one server and the recorded lists, and a test that
// looks at a list more than once clears it or counts on from its last size.
class PageEngineTest : public ::testing::Test {
protected:
    KivoTest::THttpServer Server;
    std::unique_ptr<TWebEngineFactory> Factory = std::make_unique<TWebEngineFactory>();
    TScriptedDialogs Dialogs;
    std::unique_ptr<TBlockingMainForm> Form = std::make_unique<TBlockingMainForm>(*Factory, Dialogs);

    PageEngineTest()
    {
        Form->show();
        Form->Action(QStringLiteral("OpenInNewWindowAction"))->setChecked(true);
        // Page counts in the tests are written relative to this value, so it is taken once the
        // window is showing and before a test adds a page.
        Initial = List().Count();  // the start page of the window
    }

    int Initial = 0;

    // The window goes first because its pages come from the factory, then the factory itself. The
    // server is a member, so it still runs during the pause and is destroyed only after this body.
    ~PageEngineTest() override
    {
        Form.reset();
        Factory.reset();
        Pause(500);  // the engine writes the closed profile's last files from its own threads
    }

    TBrowserList& List() { return Form->BrowserList(); }

    // Waits for the title and for the end of loading, because a title can arrive while frames are
    // still being fetched. Null means no page or no such title in time, so callers assert on it.
    // The wait keeps reading the view, so it suits only pages that stay open; a page that the
    // blocker will close has to be opened through the list directly.
    IWebView* OpenLoaded(const QByteArray& path, const QString& title)
    {
        IWebView* view = List().AddNewBrowserInstance(Server.Url(QString::fromLatin1(path)).toString());
        if (!view || !WaitUntil([&] { return view->Title() == title && !view->IsLoading(); }))
            return nullptr;
        return view;
    }

    // Searches the whole log since the window was built, so the text must be specific enough not
    // to match a line from an earlier step.
    bool LogContains(const QString& text)
    {
        for (const QString& line : Form->StatusLog().Lines())
            if (line.contains(text))
                return true;
        return false;
    }
};

TEST_F(PageEngineTest, EveryKindOfNavigationPassesTheBlocker)
{
    Server.AddPage("/eins", QStringLiteral("Eins"), QStringLiteral("<iframe src='/rahmen'></iframe>"));
    Server.AddPage("/rahmen", QStringLiteral("Rahmen"));
    Server.AddRedirect("/weiter", "/zwei");
    Server.AddPage("/zwei", QStringLiteral("Zwei"));
    IWebView* view = OpenLoaded("/eins", QStringLiteral("Eins"));
    ASSERT_NE(view, nullptr);
    // Connected only after the first load, so an entry for /eins in this list comes from Back or
    // Reload and not from opening the page.
    QList<TNavigationRequest> seen;
    QObject::connect(view, &IWebView::NavigationRequested, Form.get(),
                     [&](TNavigationRequest& request) { seen.append(request); });

    // One call gives two requests: /weiter as Typed, then /zwei as Redirect when the server's
    // answer sends the engine on.
    view->Load(Server.Url(QStringLiteral("/weiter")));
    ASSERT_TRUE(WaitUntil([&] { return view->Title() == QStringLiteral("Zwei") && !view->IsLoading(); }));
    view->Back();
    ASSERT_TRUE(WaitUntil([&] { return view->Title() == QStringLiteral("Eins") && !view->IsLoading(); }));
    view->Reload();
    // The title reads Eins before and after a reload, so the wait goes by the server's request
    // count instead.
    ASSERT_TRUE(WaitUntil([&] { return Server.RequestCount("/eins") >= 2 && !view->IsLoading(); }));

    // Joins two records: the engine's signal knows kind and frame, while the form knows only the
    // addresses it was asked about. True needs a request that matches in all three values and
    // whose address also reached the blocker.
    const auto asked = [&](const QString& path, TNavigationKind kind, bool mainFrame) {
        const QUrl url = Server.Url(path);
        for (const TNavigationRequest& request : seen)
            if (request.Url == url && request.Kind == kind && request.IsMainFrame == mainFrame)
                return Form->Checked.contains(url.toString());
        return false;
    };
    EXPECT_TRUE(asked(QStringLiteral("/weiter"), TNavigationKind::Typed, true));
    EXPECT_TRUE(asked(QStringLiteral("/zwei"), TNavigationKind::Redirect, true));
    EXPECT_TRUE(asked(QStringLiteral("/eins"), TNavigationKind::BackForward, true));
    EXPECT_TRUE(asked(QStringLiteral("/eins"), TNavigationKind::Reload, true));
    // The frame of the page comes back with it, asked as a frame.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const TNavigationRequest& request) {
        return request.Url == Server.Url(QStringLiteral("/rahmen")) && !request.IsMainFrame;
    }));
    // The check above looks at the engine's signal alone; this one shows that the frame's address
    // reached the blocker too.
    EXPECT_TRUE(Form->Checked.contains(Server.Url(QStringLiteral("/rahmen")).toString()));
    EXPECT_EQ(List().Count(), Initial + 1);
}

// The address first opened is allowed in both cases, and only the second step, the frame or the
// redirect target, contains the blocked word. This shows that a refusal after the page has started
// still closes the whole page.
TEST_F(PageEngineTest, ABlockedFrameOrRedirectClosesThePage)
{
    // This page stays open throughout, so there is a known page to fall back on when each blocked
    // one closes.
    Server.AddPage("/bleibt", QStringLiteral("Bleibt"));
    Server.AddPage("/mit-rahmen", QStringLiteral("Mit Rahmen"), QStringLiteral("<iframe src='/gesperrt-rahmen'></iframe>"));
    Server.AddRedirect("/umleitung", "/gesperrt-ziel");
    Server.AddPage("/gesperrt-rahmen", QStringLiteral("x"));
    Server.AddPage("/gesperrt-ziel", QStringLiteral("x"));
    ASSERT_NE(OpenLoaded("/bleibt", QStringLiteral("Bleibt")), nullptr);

    for (const QByteArray& path : {QByteArray("/mit-rahmen"), QByteArray("/umleitung")}) {
        const int blockedBefore = Form->BlockedCount;
        IWebView* view = List().AddNewBrowserInstance(Server.Url(QString::fromLatin1(path)).toString());
        ASSERT_NE(view, nullptr);
        // Adding the page makes the count Initial + 2, so the wait ends when the blocked page has
        // gone and only /bleibt is left beside the start page.
        ASSERT_TRUE(WaitUntil([&] { return List().Count() == Initial + 1; })) << path.constData();
        // Exactly one more refusal for each path: a page that asked again while closing would
        // raise the count by two.
        EXPECT_EQ(Form->BlockedCount, blockedBefore + 1) << path.constData();
    }
    // Both targets exist on the server, so zero requests show that the refusal came before the
    // engine fetched them.
    EXPECT_EQ(Server.RequestCount("/gesperrt-rahmen"), 0);
    EXPECT_EQ(Server.RequestCount("/gesperrt-ziel"), 0);
    EXPECT_EQ(List().GetActiveClass()->Title, QStringLiteral("Bleibt"));
}

// Three attempts to open /neu are made: while loading, 300 ms after a click, and directly in the
// click. Only the last may succeed, which the request count at the end confirms.
TEST_F(PageEngineTest, NewWindowsOnlyRightAfterARealClick)
{
    Server.AddPage("/neu", QStringLiteral("Neu"));
    Server.AddPage("/beim-laden", QStringLiteral("Beim Laden"), QStringLiteral("<script>window.open('/neu');</script>"));
    ASSERT_NE(OpenLoaded("/beim-laden", QStringLiteral("Beim Laden")), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !Form->BlockedPopups.isEmpty(); }));
    EXPECT_EQ(Form->BlockedPopups, QStringList{QStringLiteral("Beim Laden")});
    EXPECT_EQ(List().Count(), Initial + 1);

    // A click opens a window at once, or 300 ms later.
    const QString clickPage = QStringLiteral(
        "<div style='position:fixed;inset:0'></div><script>document.addEventListener('mousedown', function() {"
        " var later = location.search == '?spaet';"
        " if (later) setTimeout(function() { window.open('/neu'); }, 300); else window.open('/neu'); });</script>");
    Server.AddPage("/klick", QStringLiteral("Klick"), clickPage);
    const struct {
        QString Query;
        bool Opens;
    } cases[] = {{QStringLiteral("?spaet"), false}, {QString(), true}};
    // The refused case runs first. Each turn adds its own page, so before is Initial + 2 in the
    // first turn and Initial + 3 in the second, where the accepted window makes it Initial + 4.
    for (const auto& c : cases) {
        Form->BlockedPopups.clear();
        IWebView* view = List().AddNewBrowserInstance(Server.Url(QStringLiteral("/klick") + c.Query).toString());
        ASSERT_TRUE(WaitUntil([&] { return view->Title() == QStringLiteral("Klick") && !view->IsLoading(); }));
        const int before = List().Count();
        // Qt WebEngine takes mouse input on an inner widget that it sets as the view's focus
        // proxy; a click sent to the outer widget would not reach the page.
        QWidget* input = view->Widget()->focusProxy();
        ASSERT_NE(input, nullptr);
        // The end of loading does not promise that the page already takes input, so the click
        // waits a little.
        Pause(300);
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(40, 40));
        if (c.Opens) {
            ASSERT_TRUE(WaitUntil([&] { return List().Count() == before + 1; })) << "no new page";
            ASSERT_TRUE(Server.WaitForRequest("/neu"));
            EXPECT_TRUE(Form->BlockedPopups.isEmpty());
        } else {
            ASSERT_TRUE(WaitUntil([&] { return !Form->BlockedPopups.isEmpty(); })) << "the late window was not refused";
            EXPECT_EQ(Form->BlockedPopups, QStringList{QStringLiteral("Klick")});
            EXPECT_EQ(List().Count(), before);
        }
    }
    EXPECT_EQ(Server.RequestCount("/neu"), 1);
}

// Script and user follow the same link here, so the only difference between the refused and the
// accepted hand-over is who acted.
TEST_F(PageEngineTest, FtpLinkGoesToTheFtpClientOnlyForTheUsersActionAndThePageStays)
{
    Form->MutableSettings().UseInternalFTP = true;
    // The link covers the page; a script follows it by itself, and keeps
    // sending the page to ftp: addresses.
    Server.AddPage("/ftp-link", QStringLiteral("FTP"),
                   QStringLiteral("<a id='f' href='ftp://127.0.0.1/pub/' style='position:fixed;inset:0'>FTP</a>"
                                  "<script>setTimeout(function() { document.getElementById('f').click(); }, 50);"
                                  "var n = 0; var flood = setInterval(function() {"
                                  " if (++n > 10) { clearInterval(flood); document.title = 'Ende'; return; }"
                                  " location.href = 'ftp://127.0.0.1/flut' + n + '/'; }, 50);"
                                  "</script>"));
    IWebView* view = OpenLoaded("/ftp-link", QStringLiteral("FTP"));
    ASSERT_NE(view, nullptr);
    // Matches the refusal of the scripted click as well as one from the flood, since the text ends
    // before the path.
    ASSERT_TRUE(WaitUntil([&] { return LogContains(QStringLiteral("ohne Aktion des Benutzers nicht geöffnet: ftp://127.0.0.1/")); }));
    // The timer asks for flut1 to flut10 and sets this title on its eleventh tick, after about 550
    // ms, so every scripted attempt has been made by then.
    ASSERT_TRUE(WaitUntil([&] { return view->Title() == QStringLiteral("Ende"); }));
    Pause(300);
    EXPECT_TRUE(Form->FtpRequests.isEmpty()) << Form->FtpRequests.join(u' ').toStdString();

    // A real click follows the link: one client for the one click.
    QWidget* input = view->Widget()->focusProxy();
    ASSERT_NE(input, nullptr);
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(WaitUntil([&] { return !Form->FtpRequests.isEmpty(); }));
    // Leaves time for a second hand-over of the same click, which the exact comparison below would
    // then show.
    Pause(300);
    EXPECT_EQ(Form->FtpRequests, QStringList{QStringLiteral("ftp://127.0.0.1/pub/")});
    EXPECT_EQ(view->Url(), Server.Url(QStringLiteral("/ftp-link")));
    // An address given to the page (typed, a favorite) goes the same way; ftps: too.
    view->Load(QUrl(QStringLiteral("ftps://127.0.0.1/sicher/")));
    ASSERT_TRUE(WaitUntil([&] { return Form->FtpRequests.size() == 2; }));
    EXPECT_EQ(Form->FtpRequests.last(), QStringLiteral("ftps://127.0.0.1/sicher/"));
    EXPECT_EQ(List().Count(), Initial + 1);

    // Another scheme the engine cannot show is refused, not handed on.
    Form->MutableSettings().UseInternalFTP = false;
    // With the internal client switched off, an ftp: address is treated like mailto:, and each
    // refusal is found by its own address in the log.
    for (const QString& address : {QStringLiteral("ftp://127.0.0.1/zwei/"), QStringLiteral("mailto:jemand@example.invalid")}) {
        view->Load(QUrl(address));
        EXPECT_TRUE(WaitUntil([&] { return LogContains(QStringLiteral("angezeigt werden: ") + address); }, 10000))
            << address.toStdString();
    }
    EXPECT_EQ(Form->FtpRequests.size(), 2);
    EXPECT_EQ(view->Url(), Server.Url(QStringLiteral("/ftp-link")));
}

// The limit counts all kinds of box together: two confirms, one prompt and two alerts make five,
// and the alerts 2 to 19 never reach the service.
TEST_F(PageEngineTest, ScriptBoxesReachTheDialogServiceAtMostFiveTimesPerLoad)
{
    // The answers are used in order, so the first confirm gives true and the second false; Text is
    // what the prompt returns.
    Dialogs.Answers = {QMessageBox::Ok, QMessageBox::Cancel};
    Dialogs.Text = QStringLiteral("Kivo");
    Server.AddPage("/fragen", QStringLiteral("Fragen"),
                   QStringLiteral("<script>var first = confirm('<b>Erste</b> Frage');"
                                  " var second = confirm('Zweite');"
                                  " var name = prompt('Name?', 'Vorgabe');"
                                  " for (var i = 0; i < 20; ++i) alert('Meldung ' + i);"
                                  " document.title = 'Fertig ' + first + ' ' + second + ' ' + name;</script>"));
    IWebView* view = List().AddNewBrowserInstance(Server.Url(QStringLiteral("/fragen")).toString());
    // The script sets this title only after its last alert, so reaching it shows that the
    // suppressed boxes do not hold the script up.
    ASSERT_TRUE(WaitUntil([&] { return view->Title().startsWith(QStringLiteral("Fertig")); }));
    EXPECT_EQ(view->Title(), QStringLiteral("Fertig true false Kivo"));
    EXPECT_EQ(Dialogs.Questions,
              (QStringList{QStringLiteral("<b>Erste</b> Frage"), QStringLiteral("Zweite"), QStringLiteral("Name?"),
                           QStringLiteral("Meldung 0"), QStringLiteral("Meldung 1")}));
}

TEST_F(PageEngineTest, ScriptErrorsAndFailedNavigationsAreLogged)
{
    Form->MutableSettings().Verbose = true;
    Server.AddPage("/fehler", QStringLiteral("Fehler"), QStringLiteral("<script>gibtEsNicht();</script>"));
    KivoTest::THttpResponse missing;
    // The answer has a body and a title of its own, so the engine has a page to show and the
    // failure can be told only from the status.
    missing.Status = 404;
    missing.Body = "<html><head><title>Fehlt</title></head></html>";
    Server.AddRoute("/fehlt", missing);
    IWebView* view = OpenLoaded("/fehler", QStringLiteral("Fehler"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return LogContains(QStringLiteral("~~ Script Error (Seite: 'Fehler' )")); }));
    EXPECT_TRUE(LogContains(QStringLiteral("gibtEsNicht")));

    view->Load(Server.Url(QStringLiteral("/fehlt")));
    EXPECT_TRUE(WaitUntil([&] {
        return LogContains(QStringLiteral("Eine Navigation ist fehlgeschlagen! (URL: ")
                           + Server.Url(QStringLiteral("/fehlt")).toString() + QStringLiteral(" -- StatusCode: 404"));
    }, 10000));
}

TEST_F(PageEngineTest, AnAnswerAfterThePageClosedDoesNothing)
{
    Form->MutableSettings().Verbose = true;
    Server.AddPage("/bleibt", QStringLiteral("Bleibt"));
    Server.AddPage("/langsam", QStringLiteral("Langsam"), QStringLiteral("<script>alert('zu spaet');</script>"));
    // Must come before the page is opened, so that the request arrives but its answer waits for
    // Release.
    Server.Hold("/langsam");
    ASSERT_NE(OpenLoaded("/bleibt", QStringLiteral("Bleibt")), nullptr);
    IWebView* view = List().AddNewBrowserInstance(Server.Url(QStringLiteral("/langsam")).toString());
    // Without this wait the page could close before its request was sent, and no answer would be
    // outstanding.
    ASSERT_TRUE(Server.WaitForRequest("/langsam"));
    List().DeleteSelectedBrowserInstance(List().GetBrowserIndex(view));
    ASSERT_EQ(List().Count(), Initial + 1);
    Server.Release("/langsam");
    // Nothing is expected to happen, so there is no condition to wait for; the released answer
    // gets a full second to do harm.
    Pause(1000);
    EXPECT_EQ(List().Count(), Initial + 1);
    // The held page would raise an alert if its script still ran, and that would be recorded here.
    EXPECT_TRUE(Dialogs.Questions.isEmpty());
    EXPECT_FALSE(LogContains(QStringLiteral("Lade ") + Server.Url(QStringLiteral("/langsam")).toString()));
    EXPECT_FALSE(LogContains(QStringLiteral("Exception")));
}

}  // namespace
