// Automatic logins on the real engine against two local servers: the record's
// values reach its own login form once, never another host, a frame or a form
// that posts elsewhere; a capture reads the fields of the page shown.

#include "support/EventWait.h"
#include "ScriptedDialogs.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebEngineView.h"
#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/MainForm.h"
#include "browser/sites/Autologin.h"
#include "browser/sites/AutologinForm.h"
#include "support/HttpServer.h"

#include <QAction>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using KivoTest::Pause;
using KivoTest::WaitUntil;

// The search form comes first, so code that simply took the first form would put the values in the
// wrong place. The button named 'submit' matters too: a control of that name hides the form's own
// submit() method in the page, so script that calls form.submit() directly fails here.
const QString kLoginForms = QStringLiteral(
    "<form action='/suche'><input name='q' type='text'></form>"
    "<form method='post' action='/login'><input type='text' name='user'><input type='password' name='pass'>"
    "<input type='submit' name='submit' value='Anmelden'></form>");

// Each test gets its own two servers, engine factory and main window. Members are built in
// declaration order, so Factory and Dialogs must stay above Form, whose constructor takes both by
// reference.
class AutologinEngineTest : public ::testing::Test {
protected:
    KivoTest::THttpServer Server;
    KivoTest::THttpServer Other{nullptr, QHostAddress(QStringLiteral("127.0.0.2"))};
    std::unique_ptr<TWebEngineFactory> Factory = std::make_unique<TWebEngineFactory>();
    TScriptedDialogs Dialogs;
    std::unique_ptr<TMainForm> Form = std::make_unique<TMainForm>(*Factory, Dialogs);

    AutologinEngineTest()
    {
        Form->show();
        Form->Action(QStringLiteral("OpenInNewWindowAction"))->setChecked(true);
    }

    ~AutologinEngineTest() override
    {
        // The window was built on the factory and goes first. Both are released here rather than
        // by the member destructors, so that the pause runs after they are gone but while the
        // servers still exist.
        Form.reset();
        Factory.reset();
        Pause(500);  // the engine writes the closed profile's last files from its own threads
    }

    TBrowserList& List() { return Form->BrowserList(); }

    static int Posts(const KivoTest::THttpServer& server, const QByteArray& path)
    {
        int count = 0;
        for (const KivoTest::THttpRequest& request : server.Requests())
            if (request.Method == "POST" && request.Path == path)
                ++count;
        return count;
    }

    static QByteArray LastPostBody(const KivoTest::THttpServer& server)
    {
        // Each POST overwrites the one before, whatever its path, so the last one received
        // remains. With no POST the body stays empty.
        QByteArray body;
        for (const KivoTest::THttpRequest& request : server.Requests())
            if (request.Method == "POST")
                body = request.Body;
        return body;
    }

    // A record made by this program for the address.
    void AddRecord(const QString& name, const QUrl& url, const TAutologin::TPairs& pairs)
    {
        // Encoding and the kEscapedData mark belong together: the mark makes the decoder turn %26
        // back into '&'. The same data with Reserved 0 would deliver the text 'a%26b' instead of
        // 'a&b'.
        Form->Logins.append({name, url.toString(), TAutologin::kEscapedData,
                             TAutologin::ScrambledLoginData(TAutologin::EncodeLoginData(pairs))});
    }

    // Runs the probe expression in the view and returns its value.
    static QJsonValue Probe(IWebView* view, const QString& expression)
    {
        std::optional<TScriptResult> result;
        view->RunScript(QStringLiteral(":/test/Probe.js"), expression,
                        [&](const TScriptResult& r) { result = r; });
        // A timeout and a script error both give a text that no test expects, so a failed probe
        // cannot pass for an empty field.
        if (!WaitUntil([&] { return result.has_value(); }, 10000) || !result->Ok)
            return QJsonValue(QStringLiteral("<failed>"));
        return result->Value;
    }

    static bool Loaded(IWebView* view, const QString& title)
    {
        return WaitUntil([&] { return view->Title() == title && !view->IsLoading(); });
    }
};

TEST_F(AutologinEngineTest, TheLoginFormGetsTheValuesInOnePost)
{
    Server.AddPage("/login", QStringLiteral("Anmeldung"), kLoginForms);
    // The password holds characters that can break a step on the way: '&', '=' and '%' in the
    // stored pairs, the space and 'ü' in the request. Form encoding turns them into %26, %3D, %25,
    // '+' and the UTF-8 bytes %C3%BC, which gives the a%26b%3Dc%25d+%C3%BC expected below.
    const TAutologin::TPairs pairs = {{QStringLiteral("user"), QStringLiteral("anna")},
                                      {QStringLiteral("pass"), QStringLiteral("a&b=c%d ü")}};
    // The letter case of the record's address does not matter.
    AddRecord(QStringLiteral("Anmeldung"), QUrl(Server.Url(QStringLiteral("/login")).toString().toUpper()
                                                    .replace(QStringLiteral("/LOGIN"), QStringLiteral("/login"))),
              pairs);
    QSignalSpy done(&Form->Autologin(), &TAutologin::AutoLoginDone);

    ASSERT_TRUE(Form->OpenAutoLoginperName(QStringLiteral("ANMELDUNG")));
    ASSERT_TRUE(WaitUntil([&] { return Posts(Server, "/login") == 1; }));
    // submit() sends no submitting button.
    EXPECT_EQ(LastPostBody(Server).toStdString(), "user=anna&pass=a%26b%3Dc%25d+%C3%BC");
    ASSERT_EQ(done.count(), 1);
    EXPECT_TRUE(done.at(0).at(0).toBool());

    // The answer has the record's address again, and the page is reloaded: no second post.
    IWebView* view = List().GetActive();
    ASSERT_TRUE(WaitUntil([&] { return !view->IsLoading(); }));
    // Loading is asynchronous, so right after Load() the view may still look idle. Only a request
    // count above this value shows that the reload has reached the server.
    const int gets = Server.RequestCount("/login");
    view->Load(Server.Url(QStringLiteral("/login")));
    ASSERT_TRUE(WaitUntil([&] { return Server.RequestCount("/login") > gets && !view->IsLoading(); }));
    // A missing event cannot be waited for, so a repeated submission gets half a second to arrive
    // before the count is checked.
    Pause(500);
    EXPECT_EQ(Posts(Server, "/login"), 1);
    EXPECT_FALSE(Form->OpenAutoLoginperName(QStringLiteral("Unbekannt")));
}

TEST_F(AutologinEngineTest, NoValuesForAnotherHost)
{
    const QString otherLogin = Other.Url(QStringLiteral("/login")).toString();
    // The page on the other host has the same field names as the record, so a missing field cannot
    // be what keeps the values out.
    Other.AddPage("/login", QStringLiteral("Fremd"), kLoginForms);
    Server.AddRedirect("/weg", otherLogin.toUtf8());
    // The form on this page posts to Server and would be a valid target. The script starts the
    // move while the page is still loading, and the form must not be sent in the meantime, so the
    // loop expects no post on Server either.
    Server.AddPage("/wandert", QStringLiteral("Wandert"),
                   kLoginForms + QStringLiteral("<script>location.href = '") + otherLogin + QStringLiteral("';</script>"));
    Server.AddPage("/aktion", QStringLiteral("Aktion"),
                   QStringLiteral("<form method='post' action='") + otherLogin
                       + QStringLiteral("'><input name='user'><input type='password' name='pass'></form>"));
    const TAutologin::TPairs pairs = {{QStringLiteral("user"), QStringLiteral("anna")},
                                      {QStringLiteral("pass"), QStringLiteral("geheim")}};
    const struct {
        const char* Path;
        QString Title;  // the page that stays
    } cases[] = {{"/weg", QStringLiteral("Fremd")}, {"/wandert", QStringLiteral("Fremd")},
                 {"/aktion", QStringLiteral("Aktion")}};
    for (const auto& c : cases) {
        // Every case uses the name Fall, so the record of the previous case has to go or the
        // lookup could find its address.
        Form->Logins.clear();
        AddRecord(QStringLiteral("Fall"), Server.Url(QString::fromLatin1(c.Path)), pairs);
        ASSERT_TRUE(Form->OpenAutoLoginperName(QStringLiteral("Fall")));
        IWebView* view = List().GetActive();
        ASSERT_TRUE(Loaded(view, c.Title)) << c.Path;
        Pause(800);
        EXPECT_EQ(Probe(view, QStringLiteral("document.getElementsByName('pass')[0].value")).toString(), QString())
            << c.Path;
        EXPECT_EQ(Posts(Other, "/login"), 0) << c.Path;
        EXPECT_EQ(Posts(Server, "/login"), 0) << c.Path;
    }
}

TEST_F(AutologinEngineTest, FramesStayEmpty)
{
    // A frame tells the server when a value reached it.
    const QString frameForm = QStringLiteral(
        "<form method='post' action='/login'><input name='user'><input type='password' name='pass'></form>"
        "<script>setTimeout(function() { if (document.forms[0].pass.value) new Image().src = '/gefuellt'; }, 1200);"
        "</script>");
    Server.AddPage("/rahmen", QStringLiteral("Rahmen"), frameForm);
    Other.AddPage("/rahmen", QStringLiteral("Rahmen"), frameForm);
    // One frame comes from the page's own host and one from the other, so even a frame on the same
    // host has to stay empty. The outer page has no form of its own, which is why the login ends
    // with a false result.
    Server.AddPage("/mit-rahmen", QStringLiteral("Mit Rahmen"),
                   QStringLiteral("<iframe src='/rahmen'></iframe><iframe src='")
                       + Other.Url(QStringLiteral("/rahmen")).toString() + QStringLiteral("'></iframe>"));
    AddRecord(QStringLiteral("Rahmen"), Server.Url(QStringLiteral("/mit-rahmen")),
              {{QStringLiteral("user"), QStringLiteral("anna")}, {QStringLiteral("pass"), QStringLiteral("geheim")}});
    QSignalSpy done(&Form->Autologin(), &TAutologin::AutoLoginDone);
    ASSERT_TRUE(Form->OpenAutoLoginperName(QStringLiteral("Rahmen")));
    ASSERT_TRUE(WaitUntil([&] { return done.count() == 1; }));
    EXPECT_FALSE(done.at(0).at(0).toBool());
    // Longer than the 1200 ms after which each frame checks its password field. The address
    // /gefuellt is relative, so each frame reports to the server it came from and both counts are
    // added.
    Pause(2000);
    EXPECT_EQ(Server.RequestCount("/gefuellt") + Other.RequestCount("/gefuellt"), 0);
    EXPECT_EQ(Posts(Server, "/login") + Posts(Other, "/login"), 0);
}

TEST_F(AutologinEngineTest, FillDecision)
{
    Server.AddPage("/leer", QStringLiteral("Leer"));
    IWebView* view = List().AddNewBrowserInstance(Server.Url(QStringLiteral("/leer")).toString());
    ASSERT_TRUE(Loaded(view, QStringLiteral("Leer")));
    // Record is the stored address, Target the one the form would send to. Scheme, host and port
    // have to agree, where the host ignores case and a default port equals none: http with :80
    // passes, with :8080 it does not. The one accepted difference is the step from http to https
    // on the same host; the way back is refused, as is a subdomain.
    const struct {
        const char* Record;
        const char* Target;
        bool Allowed;
    } cases[] = {
        {"http://example.org/login", "http://EXAMPLE.org/post", true},
        {"http://example.org/login", "http://example.org:80/post", true},
        {"http://example.org/login", "http://example.org:8080/post", false},
        {"http://example.org/login", "https://example.org/post", true},
        {"https://example.org/login", "http://example.org/post", false},
        {"https://example.org/login", "https://example.org:443/post", true},
        {"http://example.org/login", "http://example.com/post", false},
        {"http://example.org/login", "http://sub.example.org/post", false},
        {"http://example.org/login", "javascript:alert(1)", false},
        {"http://example.org/login", "ftp://example.org/", false},
    };
    for (const auto& c : cases) {
        std::optional<TScriptResult> result;
        const QJsonObject input{{QStringLiteral("decide"),
                                 QJsonObject{{QStringLiteral("record"), QString::fromLatin1(c.Record)},
                                             {QStringLiteral("target"), QString::fromLatin1(c.Target)}}}};
        view->RunScript(QStringLiteral(":/js/AutoLoginFill.js"), input, [&](const TScriptResult& r) { result = r; });
        ASSERT_TRUE(WaitUntil([&] { return result.has_value(); }));
        // Checked on its own because toBool() gives false for a value that is not a boolean, so a
        // script error could pass for a correct refusal in the rows that expect false.
        ASSERT_TRUE(result->Ok) << c.Target;
        EXPECT_EQ(result->Value.toBool(), c.Allowed) << c.Record << " -> " << c.Target;
    }
}

TEST_F(AutologinEngineTest, CaptureReadsTheFieldsAndStoresNoPasswordInClear)
{
    Server.AddPage("/ohne", QStringLiteral("Ohne Formular"));
    Server.AddPage("/nur-knopf", QStringLiteral("Nur Knopf"), QStringLiteral("<form><input type='submit'></form>"));
    // The search form comes first again and the login form carries a hidden token; neither q nor
    // token may end up in the record. The autofocus selects the mail field, where the typing below
    // starts.
    Server.AddPage("/erfassen", QStringLiteral("Erfassen"),
                   QStringLiteral("<form action='/suche'><input name='q'></form>"
                                  "<form method='post' action='/login'><input type='email' name='mail' autofocus>"
                                  "<input type='password' name='pass'><input type='hidden' name='token' value='t'>"
                                  "</form>"));
    QAction* capture = Form->Action(QStringLiteral("GetAutoLoginDataFromCurrentPageAction"));
    QSignalSpy captured(&Form->Autologin(), &TAutologin::CaptureDone);

    // Without any form nothing shows; with forms but no login field message 252.
    for (const char* path : {"/ohne", "/nur-knopf"}) {
        IWebView* view = List().AddNewBrowserInstance(Server.Url(QString::fromLatin1(path)).toString());
        ASSERT_TRUE(WaitUntil([&] { return !view->IsLoading() && !view->Title().isEmpty(); }));
        captured.clear();
        capture->trigger();
        ASSERT_TRUE(WaitUntil([&] { return captured.count() == 1; })) << path;
        EXPECT_FALSE(captured.at(0).at(0).toBool());
    }
    EXPECT_EQ(Dialogs.Questions, QStringList{LangText(252)});

    IWebView* view = List().AddNewBrowserInstance(Server.Url(QStringLiteral("/erfassen")).toString());
    ASSERT_TRUE(Loaded(view, QStringLiteral("Erfassen")));
    // The values are typed into the page.
    view->Widget()->setFocus();
    // The engine takes key events in an inner widget, which it sets as the focus proxy. Keys sent
    // to the outer widget would not reach the page.
    QWidget* input = view->Widget()->focusProxy();
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(WaitUntil([&] {
        return Probe(view, QStringLiteral("document.activeElement.name")).toString() == QStringLiteral("mail");
    }));
    QTest::keyClicks(input, QStringLiteral("anna@example.org"));
    QTest::keyClick(input, Qt::Key_Tab);
    // The password contains the text %42, which is also the escape for 'B'. Its '%' has to be
    // stored as %25, giving %2542, or decoding would return 'B' in its place.
    QTest::keyClicks(input, QStringLiteral("Geheim&=%42"));
    ASSERT_TRUE(WaitUntil([&] {
        return Probe(view, QStringLiteral("document.forms[1].pass.value")).toString() == QStringLiteral("Geheim&=%42");
    }));
    captured.clear();
    capture->trigger();
    ASSERT_TRUE(WaitUntil([&] { return captured.count() == 1; }));
    ASSERT_TRUE(captured.at(0).at(0).toBool());
    TAutologinForm* dialog = Form->Autologin().Form();
    ASSERT_NE(dialog, nullptr);
    // Cancelling keeps the captured record.
    dialog->reject();
    ASSERT_EQ(Form->Logins.size(), 1);
    const TLoginData record = Form->Logins.at(0);
    // The record is named after the page title, and its URL is the address of the page, not the
    // form's target /login.
    EXPECT_EQ(record.Name, QStringLiteral("Erfassen"));
    EXPECT_EQ(record.URL, Server.Url(QStringLiteral("/erfassen")).toString());
    const TAutologin::TPairs expected = {{QStringLiteral("mail"), QStringLiteral("anna@example.org")},
                                         {QStringLiteral("pass"), QStringLiteral("Geheim&=%42")}};
    EXPECT_EQ(TAutologin::RecordPairs(record), expected);

    Form->MutableSettings().SaveToINI(Form->SearchWords, Form->TypedURLs, Form->Proxies, Form->Groups, Form->Logins);
    QFile file(Form->Settings().SettingFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // Guards the two checks below: a file without this section would also lack the words and let
    // them pass.
    EXPECT_TRUE(stored.contains("[AutoLogin]"));
    EXPECT_FALSE(stored.contains("Geheim"));
    EXPECT_FALSE(stored.contains("anna"));
}

}  // namespace
