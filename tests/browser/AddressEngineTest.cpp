// Searches, the user agent token and the proxy of the pages on the real engine,
// against the HTTP fixture and two proxy fixtures on loopback.

#include "support/EventWait.h"
#include "PreparedSettings.h"
#include "ScriptedDialogs.h"

#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebEngineView.h"
#include "browser/shell/FastSearch.h"
#include "browser/shell/FindBar.h"
#include "browser/shell/SearchForm.h"
#include "browser/shell/MainForm.h"
#include "support/HttpProxy.h"
#include "support/HttpServer.h"
#include "support/RequestRecorder.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using KivoTest::WaitUntil;

// Each test registers its pages, calls Start() with the settings it needs and then drives the form
// as a user would. What counts is what reached the server or proxy fixture, not what the form
// believes it sent.
class AddressEngineTest : public ::testing::Test {
protected:
    KivoTest::THttpServer Server;
    // The form is built on this factory, so the factory has to outlive it.
    std::unique_ptr<TWebEngineFactory> Factory = std::make_unique<TWebEngineFactory>();
    TScriptedDialogs Dialogs;
    // Null until Start() has run. A test may reset it early to see what the exit leaves behind;
    // the reset in the destructor then does nothing.
    std::unique_ptr<TMainForm> Form;

    // The resets are written out because members are destroyed only after this body, which would
    // be after the pause. The form goes before the factory it works on, and Dialogs is still alive
    // while the form closes.
    ~AddressEngineTest() override
    {
        Form.reset();
        Factory.reset();
        KivoTest::Pause(500);  // the engine's last writes land before the private home goes
    }

    // The settings are prepared before the form exists, so that its constructor already finds
    // them. Each entry is a section, a key and a value. The result of the wait is not checked: if
    // the start page does not settle, the test goes on and its own checks decide.
    void Start(std::initializer_list<KivoTest::TSettingValue> settings)
    {
        KivoTest::PrepareSettings(settings);
        Form = std::make_unique<TMainForm>(*Factory, Dialogs);
        Form->show();
        // The start page first, so that every later address goes to the same page.
        WaitUntil([this] {
            // There may be no active view yet, hence the null test. A view that has not begun its
            // load is not loading either, so a filled address is required as well.
            IWebView* view = Form->BrowserList().GetActive();
            return view && !view->IsLoading() && !view->Url().isEmpty();
        });
    }

    // Opens the address in the active page and waits until it finished loading.
    bool Load(const QString& address)
    {
        IWebView* view = Form->BrowserList().AddNewBrowserInstance(address);
        if (!view)
            return false;
        // The engine reports the end of the load from its event loop, so the
        // connection made now is in time.
        bool finished = false;
        // The slot looks at no success flag, so a load that ends in an error page also counts as
        // finished. The proxy test relies on this when it loads a host that cannot be found.
        const auto connection = QObject::connect(view, &IWebView::LoadFinished, [&] { finished = true; });
        const bool ok = WaitUntil([&] { return finished; });
        // The slot writes to a local variable by reference. Left connected, a later load in the
        // same view would write to a stack frame that is gone.
        QObject::disconnect(connection);
        return ok;
    }

    // Applies the proxy fields of the current settings and waits for the callback. Tests call it
    // after changing SelectedProxy and before the next load, so that the load does not race with
    // the switch.
    bool ProxiesSettled()
    {
        bool done = false;
        Form->ApplyProxySettings([&] { done = true; });
        return WaitUntil([&] { return done; });
    }
};

// The words hold characters with a meaning of their own in a URL, a letter outside ASCII and a
// literal "%s", and the template goes on after its placeholder. Any slip in the encoding therefore
// changes the request.
TEST_F(AddressEngineTest, FastSearchReachesTheEngineWithTheExactEncodedQuery)
{
    Server.AddPage("/suche", QStringLiteral("Treffer"));
    // arg() replaces "%1" with the port and leaves "%s" alone, which is the place for the words.
    Start({{"Search", "Fixture", QStringLiteral("http://127.0.0.1:%1/suche?q=%s&von=kivo").arg(Server.Port())}});
    // Attached after Start(), so the load of the start page is over before recording begins.
    KivoTest::TRequestRecorder recorder(Factory->Profile());
    QComboBox* combo = Form->FastSearch().ComboBox();
    combo->setEditText(QStringLiteral("C++ & Qt/ä #1?=%s 100%"));
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    // A blank becomes %20 and not "+", the typed plus becomes %2B, and "ä" becomes its two UTF-8
    // bytes %C3%A4. The typed "%s" arrives as %25s, so it was not taken for a second placeholder.
    // The "&" before "von" belongs to the template and stays bare.
    const QByteArray expected = "/suche?q=C%2B%2B%20%26%20Qt%2F%C3%A4%20%231%3F%3D%25s%20100%25&von=kivo";
    ASSERT_TRUE(Server.WaitForRequest("/suche"));
    EXPECT_EQ(Server.Requests().last().Path, expected);
    // Built from the expected text, so the recorder on the engine's profile is held to the same
    // encoding as the server.
    const QUrl sent(QString::fromLatin1("http://127.0.0.1:" + QByteArray::number(Server.Port()) + expected));
    ASSERT_TRUE(recorder.Saw(sent));
    for (const auto& [url, method] : recorder.Requests)
        if (url == sent) {
            EXPECT_EQ(method, "GET");
        }
}

// One engine takes the words in the query, the other in the middle of its path, so both places are
// covered by one click.
TEST_F(AddressEngineTest, SearchDialogWithTwoEnginesReachesTheFixtureTwice)
{
    Server.AddPage("/eins", QStringLiteral("Eins"));
    // The page is registered under the encoded path. The slash of "Qt/ä" has to arrive as %2F, or
    // the words would fall apart into two path segments.
    Server.AddPage("/zwei/C%2B%2B%20%26%20Qt%2F%C3%A4/ende", QStringLiteral("Zwei"));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(Server.Port());
    Start({{"Options", "OpenInNewWindow", QStringLiteral("1")},
           {"Search", "Eins", base + QStringLiteral("/eins?q=%s")},
           {"Search", "Zwei", base + QStringLiteral("/zwei/%s/ende")}});
    Form->Action(QStringLiteral("SearchAction"))->trigger();
    // The dialog deletes itself once closed, while the test waits for the requests.
    QPointer<TSearchForm> form = Form->findChild<TSearchForm*>();
    // Stops here if the action opened no dialog, since the next lines dereference the pointer.
    ASSERT_NE(form, nullptr);
    form->SearchEdit()->setEditText(QStringLiteral("C++ & Qt/ä"));
    form->CheckAll(true);
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("SearchButton")), Qt::LeftButton);
    ASSERT_TRUE(Server.WaitForRequest("/eins"));
    ASSERT_TRUE(Server.WaitForRequest("/zwei/C%2B%2B%20%26%20Qt%2F%C3%A4/ende"));
    // The two requests may arrive in either order, so the paths are collected and searched instead
    // of looking at the last one. The second engine needs no further check: the path waited for
    // above already contains its words.
    QList<QByteArray> paths;
    for (const auto& request : Server.Requests())
        paths.append(request.Path);
    EXPECT_TRUE(paths.contains("/eins?q=C%2B%2B%20%26%20Qt%2F%C3%A4"));
    // The QPointer is null if the dialog has already deleted itself, and deleting null does
    // nothing.
    delete form.data();
}

// Both halves run in the same form, so the second load shows that the removal works on a running
// engine without a restart.
TEST_F(AddressEngineTest, UserAgentCarriesTheTokenUntilItIsRemoved)
{
    Server.AddPage("/mit", QStringLiteral("Mit"));
    Server.AddPage("/ohne", QStringLiteral("Ohne"));
    Start({});
    // Taken from the program's own version, so the expectation follows a version change.
    const QByteArray token = "Kivo-Browser " + TXIniClass::CurrentVersion().toUtf8();
    ASSERT_TRUE(Load(Server.Url(QStringLiteral("/mit")).toString()));
    ASSERT_EQ(Server.RequestCount("/mit"), 1);
    const QByteArray with = Server.Requests().last().Header("User-Agent");
    // The token has to be the last entry inside a bracketed group, after a semicolon, and not just
    // somewhere in the header.
    EXPECT_TRUE(with.contains(QByteArray("; " + token + ")"))) << with.constData();
    Form->RemoveUserAgent();
    ASSERT_TRUE(Load(Server.Url(QStringLiteral("/ohne")).toString()));
    ASSERT_EQ(Server.RequestCount("/ohne"), 1);
    const QByteArray without = Server.Requests().last().Header("User-Agent");
    EXPECT_FALSE(without.contains("Kivo-Browser")) << without.constData();
    // A missing header would also pass the check above, so it is ruled out here.
    EXPECT_FALSE(without.isEmpty());
}

// The first proxy is configured but not selected and has to stay unused throughout. The second is
// used, switched off and used again, with a different path at each step so that the counts cannot
// mix.
TEST_F(AddressEngineTest, OnlyTheSelectedProxySeesRequestsAndSwitchingHoldsAtOnce)
{
    KivoTest::THttpProxy first(QStringLiteral("Proxy eins"));
    KivoTest::THttpProxy second(QStringLiteral("Proxy zwei"));
    // SelectedProxy counts from zero, so 1 means Proxy1, the second fixture. In an entry the host
    // is the first field between the bars and the port the fourth. The blanks around the second
    // port are deliberate: such an entry has to work too.
    Start({{"Options", "UseProxy", QStringLiteral("1")},
           {"Options", "SelectedProxy", QStringLiteral("1")},
           {"Proxies", "Proxy0", QStringLiteral("127.0.0.1|||%1").arg(first.Port())},
           {"Proxies", "Proxy1", QStringLiteral("127.0.0.1||| %1 ").arg(second.Port())}});
    ASSERT_TRUE(ProxiesSettled());
    // Names under .example are reserved and lead to no real host, so an answer to this address can
    // come only from a proxy.
    const QByteArray target = "http://proxytest.example/";

    ASSERT_TRUE(Load(QString::fromLatin1(target + "eins")));
    // A client sends a proxy the full address of a plain HTTP page, so the count is asked for by
    // full address and not by path.
    EXPECT_EQ(second.RequestCount(target + "eins"), 1);
    EXPECT_EQ(first.Requests().size(), 0);

    // Off at run time: the very next load goes direct (and finds no such host).
    Form->MutableSettings().SelectedProxy = -1;
    ASSERT_TRUE(ProxiesSettled());
    ASSERT_TRUE(Load(QString::fromLatin1(target + "zwei")));
    EXPECT_EQ(second.RequestCount(target + "zwei"), 0);
    EXPECT_EQ(first.RequestCount(target + "zwei"), 0);

    // On again.
    Form->MutableSettings().SelectedProxy = 1;
    ASSERT_TRUE(ProxiesSettled());
    ASSERT_TRUE(Load(QString::fromLatin1(target + "drei")));
    EXPECT_EQ(second.RequestCount(target + "drei"), 1);
    EXPECT_EQ(first.Requests().size(), 0);
    // CONNECT opens a tunnel, which plain http pages do not need; their requests are expected as
    // ordinary ones.
    for (const auto& request : second.Requests())
        EXPECT_NE(request.Method, "CONNECT");
}

TEST_F(AddressEngineTest, ProxyLoginIsAskedOnceKeptForTheRunAndNeverWritten)
{
    KivoTest::THttpProxy proxy(QStringLiteral("Proxy mit Anmeldung"));
    proxy.RequireLogin(QStringLiteral("kivo"), QStringLiteral("geheim-407"));
    // SaveLog is on so that the exit writes a log, which the last part of the test searches for
    // passwords.
    Start({{"Options", "UseProxy", QStringLiteral("1")},
           {"Options", "SelectedProxy", QStringLiteral("0")},
           {"Logging", "SaveLog", QStringLiteral("1")},
           {"Proxies", "Proxy0", QStringLiteral("127.0.0.1|||%1").arg(proxy.Port())}});
    ASSERT_TRUE(ProxiesSettled());
    // A wrong password first: the proxy refuses it and the box comes again with
    // the name filled in.
    Dialogs.Logins = {TLoginAnswer{QStringLiteral("kivo"), QStringLiteral("falsch-407")},
                      TLoginAnswer{QStringLiteral("kivo"), QStringLiteral("geheim-407")}};
    const QByteArray target = "http://proxytest.example/";
    ASSERT_TRUE(Load(QString::fromLatin1(target + "eins")));
    // One question for the refused password and one for the accepted one. This has to be an
    // ASSERT, because first() and last() below need a filled list.
    ASSERT_EQ(Dialogs.LoginQuestions.size(), 2);
    EXPECT_TRUE(Dialogs.LoginQuestions.first().User.isEmpty());
    EXPECT_EQ(Dialogs.LoginQuestions.last().User, QStringLiteral("kivo"));
    EXPECT_TRUE(Dialogs.LoginQuestions.first().Text.contains(QStringLiteral("127.0.0.1")))
        << Dialogs.LoginQuestions.first().Text.toStdString();
    // Basic login is the Base64 form of name, colon and password.
    const QByteArray good = "Basic " + QByteArray("kivo:geheim-407").toBase64();
    ASSERT_FALSE(proxy.Requests().isEmpty());
    EXPECT_EQ(proxy.Requests().last().Authorization, good);

    // Another page of the run goes through without a box.
    ASSERT_TRUE(Load(QString::fromLatin1(target + "zwei")));
    // The list grows over the whole test, so an unchanged 2 means that the second page asked
    // nothing.
    EXPECT_EQ(Dialogs.LoginQuestions.size(), 2);
    ASSERT_EQ(proxy.RequestCount(target + "zwei"), 1);
    EXPECT_EQ(proxy.Requests().last().Authorization, good);

    // Neither the setting file nor the log written at exit holds a password.
    Form.reset();
    QStringList files{TSettingsPaths::GetSettingsFile()};
    // entryList() returns bare names, so the folder is put in front again before the files are
    // opened.
    for (const QString& name : QDir(TMainForm::LogFolder()).entryList(QDir::Files))
        files.append(TMainForm::LogFolder() + QLatin1Char('/') + name);
    // The setting file and at least one log. Without this check the loop would pass even if no log
    // had been written.
    ASSERT_GE(files.size(), 2);
    for (const QString& name : files) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray text = file.readAll();
        EXPECT_FALSE(text.contains("geheim-407")) << name.toStdString();
        EXPECT_FALSE(text.contains("falsch-407")) << name.toStdString();
    }
}

// The word stands in the page as "Kivo", "kivo" and "KIVO", so a count of three also shows that
// letter case is ignored.
TEST_F(AddressEngineTest, FindBarCountsTheMatchesOfThePage)
{
    Server.AddPage("/text", QStringLiteral("Text"), QStringLiteral("<p>Kivo eins, kivo zwei</p><p>KIVO drei</p>"));
    Start({});
    ASSERT_TRUE(Load(Server.Url(QStringLiteral("/text")).toString()));
    Form->Action(QStringLiteral("BrowserSearchAction"))->trigger();
    TFindBar& bar = Form->FindBar();
    bar.FindEdit()->setText(QStringLiteral("kivo"));
    QTest::keyClick(bar.FindEdit(), Qt::Key_Return);
    // The count comes back from the engine later than the key press, so the label is polled. The
    // second press makes sense only once the first match is shown, hence the ASSERT.
    ASSERT_TRUE(WaitUntil([&] { return bar.ResultLabel()->text() == QStringLiteral("1 von 3"); }))
        << bar.ResultLabel()->text().toStdString();
    QTest::keyClick(bar.FindEdit(), Qt::Key_Return);
    EXPECT_TRUE(WaitUntil([&] { return bar.ResultLabel()->text() == QStringLiteral("2 von 3"); }))
        << bar.ResultLabel()->text().toStdString();
}

}  // namespace
