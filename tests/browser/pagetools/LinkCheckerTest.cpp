// The link checker over a private favorites folder against the loopback HTTP
// fixture: verdicts, marks and reasons, stopping, repeated runs and moving
// marked favorites to the trash.

#include "PreparedSettings.h"
#include "ScriptedDialogs.h"
#include "support/EventWait.h"
#include "support/HttpServer.h"
#include "support/TestEnvironment.h"

#include "browser/pages/engine/FakeWebView.h"
#include "browser/pagetools/LinkAndPictureTools.h"
#include "browser/pagetools/LinkCheckForm.h"
#include "browser/shell/MainForm.h"
#include "browser/pagetools/LinkChecker.h"
#include "browser/shell/FavoritesStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QAction>
#include <QMenu>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using KivoTest::WaitUntil;

// Runs the link check window over .url files in a private folder and compares each row's mark and
// reason with what a loopback server was told to answer. A test writes its favorites with
// AddFavorite first and calls OpenForm afterwards, because the store is loaded and the rows are
// filled there. CheckButtonClick starts a run, WaitUntil waits until IsChecking turns false, and
// the rows are read after that. The same constant limits a request in the checker and, with a
// margin, the waits of the tests. The last command test goes through the main window and its
// default favorites folder instead.
constexpr int kTimeoutMs = 2000;

// A loopback port that refuses: bound once, then closed.
quint16 RefusedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    // Read before close(), since a server that no longer listens reports port 0.
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Fixture with a server, scripted answers, a store over Root and the window under test. The order
// of the members matters: Store is built from Root, and Form holds pointers to Store and Dialogs,
// so it stands last and is destroyed first.
class LinkCheckerTest : public ::testing::Test {
protected:
    KivoTest::THttpServer Server;
    TScriptedDialogs Dialogs;
    QString Root = KivoTest::CurrentHome().DataHome() + QStringLiteral("/Favoriten");
    TFavoritesStore Store{Root};
    // Counts the calls of the RefreshFavorites hook, so a test can tell that a deletion reported
    // back once or not at all.
    int Refreshes = 0;
    std::unique_ptr<TLinkCheckForm> Form;

    LinkCheckerTest() { QDir().mkpath(Root); }

    // Writes one favorite as a file named after it, directly in Root or in a subfolder that is
    // made on demand. The name without ".url" is what RowOf later looks for. A failed ASSERT_TRUE
    // in here ends only this helper, not the calling test.
    void AddFavorite(const QString& name, const QString& url, const QString& folder = {})
    {
        const QString dir = folder.isEmpty() ? Root : Root + u'/' + folder;
        QDir().mkpath(dir);
        QFile file(dir + u'/' + name + QStringLiteral(".url"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(TFavoritesStore::ComposeURLFile(url));
    }

    // Loads the store from disk and builds a fresh window on it. Favorites written later are not
    // in the rows, and a file removed later still has its row, which the deletion test relies on.
    TLinkCheckForm& OpenForm()
    {
        Store.Load(true);
        TLinkCheckForm::TParts parts;
        parts.Favorites = &Store;
        parts.Dialogs = &Dialogs;
        parts.RefreshFavorites = [this] { ++Refreshes; };
        // Shortens the time limit of the checker to two seconds, so a page that is held back is
        // decided soon enough for a test.
        parts.Prepare = [](TLinkChecker& checker) { checker.SetTimeout(kTimeoutMs); };
        Form = std::make_unique<TLinkCheckForm>(std::move(parts));
        Form->FillList();
        Form->show();
        return *Form;
    }

    // Searches the first column from the top and returns the first row with exactly this name, or
    // -1 if there is none. Tests look rows up by name where they do not want to depend on the
    // order of the list.
    int RowOf(const QString& name) const
    {
        for (int row = 0; row < Form->RowCount(); ++row) {
            if (Form->findChild<QTreeWidget*>(QStringLiteral("ListView"))->topLevelItem(row)->text(0) == name)
                return row;
        }
        return -1;
    }
};

// Runs one favorite of each kind in a single pass and compares mark and reason row by row.
// Addresses that cannot be checked, such as a script or a mail address, stay unmarked but still
// get a reason.
TEST_F(LinkCheckerTest, EveryKindOfFavoriteGetsItsVerdictMarkAndReasonWithinTheTimeOut)
{
    Server.AddPage("/ok", QStringLiteral("Gut"));
    Server.AddRedirect("/umgezogen", "/ok", 301);
    Server.AddRoute("/fehlt", {404, {}, "fehlt"});
    // The two addresses lead to each other, so following them never reaches a page and the checker
    // has to notice the circle itself.
    Server.AddRedirect("/a", "/b");
    Server.AddRedirect("/b", "/a");
    Server.AddPage("/haengt", QStringLiteral("Nie"));
    // The page exists but its answer is held back, so only the time limit can decide this row.
    Server.Hold("/haengt");
    const quint16 refused = RefusedPort();

    struct TCase {
        QString Name;
        QString Url;
        bool Marked;
        QString Reason;
    };
    const TCase cases[] = {
        {QStringLiteral("01 gut"), Server.Url(QStringLiteral("/ok")).toString(), false, QStringLiteral("HTTP 200")},
        {QStringLiteral("02 umgezogen"), Server.Url(QStringLiteral("/umgezogen")).toString(), false,
         QStringLiteral("HTTP 200")},
        {QStringLiteral("03 fehlt"), Server.Url(QStringLiteral("/fehlt")).toString(), true, QStringLiteral("HTTP 404")},
        {QStringLiteral("04 schleife"), Server.Url(QStringLiteral("/a")).toString(), true,
         QStringLiteral("Weiterleitungsschleife")},
        {QStringLiteral("05 haengt"), Server.Url(QStringLiteral("/haengt")).toString(), true,
         QStringLiteral("Zeitüberschreitung")},
        {QStringLiteral("06 abgelehnt"), QStringLiteral("http://127.0.0.1:%1/").arg(refused), true,
         QStringLiteral("Verbindung abgelehnt")},
        {QStringLiteral("07 ftp"), QStringLiteral("ftp://127.0.0.1:%1/").arg(refused), true,
         QStringLiteral("Verbindung abgelehnt")},
        {QStringLiteral("08 leer"), QString(), true, QStringLiteral("Adresse leer oder unlesbar")},
        {QStringLiteral("09 skript"), QStringLiteral("javascript:void(0)"), false, QStringLiteral("nicht prüfbar")},
        {QStringLiteral("10 mail"), QStringLiteral("mailto:a@b.test"), false, QStringLiteral("nicht prüfbar")},
        {QStringLiteral("11 datei"), QStringLiteral("file://") + Root + QStringLiteral("/fehlt.html"), true,
         QStringLiteral("Datei nicht gefunden")},
    };
    // Names beginning with "1", here 10 and 11, go into a subfolder and the other nine directly
    // into Root, so the run also has to find nested favorites.
    for (const TCase& c : cases)
        AddFavorite(c.Name, c.Url, c.Name.startsWith(u"1") ? QStringLiteral("Ordner") : QString());

    TLinkCheckForm& form = OpenForm();
    ASSERT_EQ(form.RowCount(), int(std::size(cases)));
    EXPECT_EQ(form.RowCountText(), QStringLiteral("11 Einträge"));

    QElapsedTimer clock;
    clock.start();
    form.CheckButtonClick();
    EXPECT_TRUE(form.IsChecking());
    // The limit is 2000 + 3000 = 5000 ms for all eleven rows together. One held page uses up 2000
    // ms of it, so a run that stalls on further rows would not fit.
    ASSERT_TRUE(WaitUntil([&] { return !form.IsChecking(); }, kTimeoutMs + 3000));
    EXPECT_LE(clock.elapsed(), kTimeoutMs + 3000);

    for (const TCase& c : cases) {
        const int row = RowOf(c.Name);
        ASSERT_GE(row, 0) << c.Name.toStdString();
        EXPECT_EQ(form.IsMarked(row), c.Marked) << c.Name.toStdString();
        EXPECT_EQ(form.ResultText(row), c.Reason) << c.Name.toStdString();
    }
    // The seven are 03 to 08 and 11. The moved page counts as good because its target answered
    // 200, and 09 and 10 are not counted because they were not checkable.
    EXPECT_EQ(form.ActivityText(),
              QStringLiteral("Überprüfung beendet! Es wurden 7 ungültige Favoriten gefunden!"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Favoriten überprüfen"));
    // The body of a reachable page was not read to its end, and only GETs went out.
    for (const KivoTest::THttpRequest& request : Server.Requests())
        EXPECT_EQ(request.Method, QByteArray("GET"));
    Server.Release("/haengt");
}

// Stops a run in which two rows are decided and eight still wait, then starts a second run on the
// same window to see that old marks do not survive it.
TEST_F(LinkCheckerTest, StopLeavesUndecidedRowsUnmarkedAndASecondRunClearsTheMarks)
{
    Server.AddRoute("/fehlt", {404, {}, "fehlt"});
    // Eight held pages keep the run busy, so the stop surely comes while rows are undecided.
    for (int i = 0; i < 8; ++i) {
        const QByteArray path = "/langsam" + QByteArray::number(i);
        Server.AddPage(path, QStringLiteral("Langsam"));
        Server.Hold(path);
    }
    // The numbers in the names match the row indexes used below: 00 is the missing page, 01 the
    // empty address, and the loop adds 02 to 09, each padded to two digits.
    AddFavorite(QStringLiteral("00"), Server.Url(QStringLiteral("/fehlt")).toString());
    AddFavorite(QStringLiteral("01"), QString());
    for (int i = 0; i < 8; ++i)
        AddFavorite(QStringLiteral("%1").arg(i + 2, 2, 10, QLatin1Char('0')),
                    Server.Url(QStringLiteral("/langsam%1").arg(i)).toString());
    TLinkCheckForm& form = OpenForm();
    ASSERT_EQ(form.RowCount(), 10);

    form.CheckButtonClick();
    // Both rows can be decided without any held page. Waiting for their marks makes sure that the
    // stop comes after some verdicts and before the others.
    ASSERT_TRUE(WaitUntil([&] { return form.IsMarked(0) && form.IsMarked(1); }, 5000));
    // A running check keeps the window open.
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    form.StopButtonClick();
    // Checked without a wait in between: StopButtonClick has to end the run before it returns.
    EXPECT_FALSE(form.IsChecking());
    EXPECT_EQ(form.ActivityText(), QStringLiteral("Überprüfung vom Benutzer abgebrochen ..."));
    // A stopped row must look as if it had not been checked, with neither a mark nor a reason, or
    // the user could delete a favorite that nobody tested.
    for (int row = 2; row < 10; ++row) {
        EXPECT_FALSE(form.IsMarked(row)) << row;
        EXPECT_TRUE(form.ResultText(row).isEmpty()) << row;
    }

    // Every favorite good now: the second run clears the marks of the first and those set by hand.
    for (int i = 0; i < 8; ++i)
        Server.Release("/langsam" + QByteArray::number(i));
    // Takes the place of the 404 under the same path, so row 0, marked in the first run, has to
    // come out unmarked in the second.
    Server.AddPage("/fehlt", QStringLiteral("Wieder da"));
    // Marks all rows by hand, including those that the first run left undecided. A run that only
    // added marks would leave them set and fail below.
    form.MarkAllBtnClick();
    Dialogs.Answers = {};
    form.CheckButtonClick();
    ASSERT_TRUE(WaitUntil([&] { return !form.IsChecking(); }, kTimeoutMs + 3000));
    EXPECT_TRUE(form.IsMarked(1));  // the empty address
    for (int row : {0, 2, 5, 9})
        EXPECT_FALSE(form.IsMarked(row)) << row;
    // With no run active the same call that was refused above now closes the window.
    EXPECT_TRUE(form.close());
}

// With no rows there is nothing to wait for, so the run has to be over when CheckButtonClick
// returns. No WaitUntil stands between the click and the checks for that reason.
TEST_F(LinkCheckerTest, AnEmptyFolderEndsAtOnceWithTheCongratulation)
{
    TLinkCheckForm& form = OpenForm();
    EXPECT_EQ(form.RowCount(), 0);
    EXPECT_EQ(form.RowCountText(), QStringLiteral("0 Einträge"));
    form.CheckButtonClick();
    EXPECT_FALSE(form.IsChecking());
    EXPECT_EQ(form.ActivityText(), QStringLiteral("Glückwunsch! Alle Deine Favoriten funktionieren bestens ..."));
}

TEST_F(LinkCheckerTest, TheOptionsOnlyShowWhatAPageWouldLoadAndAreDisabled)
{
    TLinkCheckForm& form = OpenForm();
    int items = 0;
    for (QAction* action : form.OptionsMenu()->actions()) {
        // Separators are actions too and would spoil the count of the twelve real entries.
        if (action->isSeparator())
            continue;
        ++items;
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        EXPECT_FALSE(action->toolTip().isEmpty());
    }
    EXPECT_EQ(items, 12);
}

// Marks three of four favorites, each with a different fate: an ordinary file goes to the trash, a
// link to a file outside stays, and a row whose file has vanished is simply dropped. The fourth is
// unmarked and must not be touched.
TEST_F(LinkCheckerTest, DeletingMovesMarkedFilesInsideTheRootToTheTrashAndLeavesLinksOutAlone)
{
    AddFavorite(QStringLiteral("Weg"), QStringLiteral("http://127.0.0.1:9/"), QStringLiteral("Ordner"));
    AddFavorite(QStringLiteral("Bleibt"), QStringLiteral("http://127.0.0.1:9/bleibt"));
    AddFavorite(QStringLiteral("Verschwunden"), QStringLiteral("http://127.0.0.1:9/weg"));
    // A link in the favorites that leads to a file outside them.
    const QString outside = KivoTest::CurrentHome().Home() + QStringLiteral("/wichtig.url");
    QDir().mkpath(KivoTest::CurrentHome().Home());
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(TFavoritesStore::ComposeURLFile(QStringLiteral("http://127.0.0.1:9/wichtig")));
    }
    // The link itself lies inside Root while its target does not. It ends in ".url", so the store
    // lists it like any other favorite.
    ASSERT_TRUE(QFile::link(outside, Root + QStringLiteral("/Draussen.url")));

    TLinkCheckForm& form = OpenForm();
    ASSERT_EQ(form.RowCount(), 4);
    auto* list = form.findChild<QTreeWidget*>(QStringLiteral("ListView"));
    for (const QString& name : {QStringLiteral("Weg"), QStringLiteral("Draussen"), QStringLiteral("Verschwunden")})
        list->topLevelItem(RowOf(name))->setCheckState(0, Qt::Checked);
    // Removed after the rows were filled, so its marked row now points to a file that is gone.
    QFile::remove(Root + QStringLiteral("/Verschwunden.url"));

    // No: nothing happens.
    Dialogs.Answers = {QMessageBox::No};
    form.DelButtonClick();
    EXPECT_EQ(form.RowCount(), 4);
    EXPECT_EQ(Refreshes, 0);

    // Forgets the question of the refused attempt, so first() below is the confirmation of the
    // second one.
    Dialogs.Questions.clear();
    // Yes confirms the deletion, and Ok answers the message that names the entry left alone.
    Dialogs.Answers = {QMessageBox::Yes, QMessageBox::Ok};
    form.DelButtonClick();
    ASSERT_GE(Dialogs.Questions.size(), 2);
    EXPECT_EQ(Dialogs.Questions.first(), QStringLiteral("Willst Du alle markierten Einträge wirklich löschen?"));
    EXPECT_TRUE(Dialogs.Questions.at(1).contains(QStringLiteral("Draussen.url")));
    // One refresh for the whole deletion, although two rows go away.
    EXPECT_EQ(Refreshes, 1);

    const QString trash = KivoTest::CurrentHome().DataHome() + QStringLiteral("/Trash/files");
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/Weg.url")));
    EXPECT_FALSE(QFileInfo::exists(Root + QStringLiteral("/Ordner/Weg.url")));
    // The link must still be a link, and the file behind it must still exist. Checking only the
    // target would miss a link that was itself moved to the trash.
    EXPECT_TRUE(QFileInfo(Root + QStringLiteral("/Draussen.url")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(Root + QStringLiteral("/Bleibt.url")));
    // Four rows less "Weg" and "Verschwunden" leave two: the unmarked favorite and the link that
    // was refused.
    EXPECT_EQ(form.RowCount(), 2);
    EXPECT_GE(RowOf(QStringLiteral("Draussen")), 0);
    EXPECT_GE(RowOf(QStringLiteral("Bleibt")), 0);
    EXPECT_EQ(form.RowCountText(), QStringLiteral("2 Einträge"));
}

// Goes through the menu action of the main window. The window is created on the first trigger,
// reused on the second, and its pointer has to be cleared once it is closed.
TEST(LinkCheckerCommand, TheCommandOpensOneWindowFilledFromTheFavoritesAndForgetsItWhenClosed)
{
    // The main window is not handed the private store of the fixture, so the files go into the
    // default folder, one at the top and one in a subfolder. Both must show up as rows.
    const QString root = TFavoritesStore::DefaultFolder();
    QDir().mkpath(root + QStringLiteral("/Ordner"));
    const QStringList files{root + QStringLiteral("/Eins.url"), root + QStringLiteral("/Ordner/Zwei.url")};
    for (const QString& path : files) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(TFavoritesStore::ComposeURLFile(QStringLiteral("http://127.0.0.1:9/")));
    }
    KivoTest::PrepareSettings({{"Options", "RestoreOpenSites", QStringLiteral("2")}});
    TFakeWebViewFactory factory;
    TScriptedDialogs dialogs;
    auto form = std::make_unique<TMainForm>(factory, dialogs);
    form->show();
    form->Action(QStringLiteral("LinkCheckerAction"))->trigger();
    TLinkCheckForm* window = form->LinkAndPictureTools().LinkCheckForm();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->RowCount(), 2);
    EXPECT_TRUE(window->isVisible());
    // The second trigger must find the open window and not build another one.
    form->Action(QStringLiteral("LinkCheckerAction"))->trigger();
    EXPECT_EQ(form->LinkAndPictureTools().LinkCheckForm(), window);
    window->close();
    // Carries out pending deferred deletions at once. Without this the window could still exist
    // when the pointer is checked, as no event loop runs in between.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form->LinkAndPictureTools().LinkCheckForm(), nullptr);
    form->CloseWithoutAsking();
}

// A picture of the window after a run, written to KIVO_SCREENSHOTS (or a
// temporary folder); run under xvfb-run with QT_QPA_PLATFORM=xcb for the real look.
TEST_F(LinkCheckerTest, Picture)
{
    // Removed with its content at the end of the test, so the picture is kept only if the
    // environment variable names a folder.
    QTemporaryDir temporary;
    const QString folder = qEnvironmentVariableIsSet("KIVO_SCREENSHOTS") ? qEnvironmentVariable("KIVO_SCREENSHOTS")
                                                                          : temporary.path();
    QDir().mkpath(folder);
    Server.AddPage("/ok", QStringLiteral("Gut"));
    Server.AddRoute("/fehlt", {404, {}, "fehlt"});
    Server.AddRedirect("/a", "/b");
    Server.AddRedirect("/b", "/a");
    AddFavorite(QStringLiteral("Startseite"), Server.Url(QStringLiteral("/ok")).toString());
    AddFavorite(QStringLiteral("Alte Seite"), Server.Url(QStringLiteral("/fehlt")).toString(), QStringLiteral("Archiv"));
    AddFavorite(QStringLiteral("Im Kreis"), Server.Url(QStringLiteral("/a")).toString());
    AddFavorite(QStringLiteral("Lesezeichen-Skript"), QStringLiteral("javascript:alert(1)"));
    AddFavorite(QStringLiteral("Kaputt"), QString());
    AddFavorite(QStringLiteral("Server weg"), QStringLiteral("http://127.0.0.1:%1/").arg(RefusedPort()));
    TLinkCheckForm& form = OpenForm();
    form.resize(960, 420);
    form.CheckButtonClick();
    ASSERT_TRUE(WaitUntil([&] { return !form.IsChecking(); }, kTimeoutMs + 3000));
    // Gives the window time to paint the final state before it is grabbed.
    KivoTest::Pause(200);
    EXPECT_TRUE(form.grab().save(folder + QStringLiteral("/LinkCheckForm.png")));
}

}  // namespace
