// The version check against the loopback HTTP fixture: only a higher version
// is offered; an unreadable one, a missing file, a refused port and a server
// that does not answer in time end in the error box.

#include "ScriptedDialogs.h"
#include "support/EventWait.h"
#include "support/HttpServer.h"

#include "browser/systools/NewVersionForm.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// Runs the update window against a local HTTP server and checks which version files lead to an
// offer. In the table test each case has its own route and its own window, which is shown and
// waited for until it reports that it is done. The outcome is then read from the label or, if the
// dialogs recorded a question, from the error box. The second test asks a port that has just been
// closed and also checks the address of the download page.
struct TVersionCase {
    const char* Name;
    QByteArray File;  // empty: none
    int Status;
    bool Hold;
    bool Offered;
    const char* Status_;  // the label's text, or the error box's start
};

TEST(NewVersionForm, ComparesAsVersionsAndFailsSafely)
{
    KivoTest::THttpServer server;
    const TVersionCase cases[] = {
        {"equal", "[Version]\r\nVersion=2.5.0.0\r\n", 200, false, false, "Du hast die aktuellste Version!"},
        {"higher", "[Version]\nVersion=2.10.0\n", 200, false, true, "Eine neue Verson ist verfügbar! (2.10.0)"},
        {"lower", "[Version]\nVersion=2.4.9.9\n", 200, false, false, "Du hast die aktuellste Version!"},
        {"empty", "[Version]\nVersion=\n", 200, false, false, "Die Versionsangabe '' des Servers ist nicht lesbar!"},
        {"garbage", "[Version]\nVersion=neu!\n", 200, false, false, "Die Versionsangabe 'neu!' des Servers"},
        {"no file", "", 404, false, false, "Es konnte keine Verbindung hergestellt werden!"},
        {"time-out", "[Version]\nVersion=9.0\n", 200, true, false, "Es konnte keine Verbindung hergestellt werden!"},
    };
    for (const TVersionCase& c : cases) {
        // c is a reference into the array, so the subtraction gives its index and the first path
        // is /update-0.ini.
        const QByteArray path = "/update-" + QByteArray::number(&c - cases) + ".ini";
        server.AddRoute(path, {c.Status, {}, c.File});
        // The held file names 9.0, which would be offered if it arrived, so the case passes only
        // if the limit of 500 ms ends the wait.
        if (c.Hold)
            server.Hold(path);
        TScriptedDialogs dialogs;
        TNewVersionForm form(server.Url(QString::fromLatin1(path)), QStringLiteral("2.5.0.0"), dialogs);
        form.SetStartDelay(0);
        form.SetTimeout(500);
        EXPECT_TRUE(form.StatusText().startsWith(QStringLiteral("Verbinde zu 127.0.0.1"))) << c.Name;
        form.show();
        ASSERT_TRUE(KivoTest::WaitUntil([&] { return form.IsDone(); }, 10000)) << c.Name;
        EXPECT_EQ(form.IsDownloadEnabled(), c.Offered) << c.Name;
        const QString expected = QString::fromUtf8(c.Status_);
        if (dialogs.Questions.isEmpty())
            EXPECT_EQ(form.StatusText(), expected) << c.Name;
        else
            EXPECT_TRUE(dialogs.Questions[0].startsWith(expected)) << c.Name << ": " << dialogs.Questions[0].toStdString();
        if (c.Hold)
            server.Release(path);
    }
}

TEST(NewVersionForm, ARefusedPortIsNoConnection)
{
    quint16 port = 0;
    {
        // Borrows a free port from the system and gives it back at the end of the block, so the
        // window's request is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    TScriptedDialogs dialogs;
    TNewVersionForm form(QUrl(QStringLiteral("http://127.0.0.1:%1/update.ini").arg(port)), QStringLiteral("1.0"), dialogs);
    form.SetStartDelay(0);
    form.show();
    ASSERT_TRUE(KivoTest::WaitUntil([&] { return form.IsDone(); }, 10000));
    EXPECT_FALSE(form.IsDownloadEnabled());
    ASSERT_EQ(dialogs.Questions.size(), 1);
    EXPECT_EQ(dialogs.Questions[0],
              QStringLiteral("Es konnte keine Verbindung hergestellt werden!\rEventuell liegt ein Internet-Problem vor ..."));
    // Only the scheme and the host of the update address are kept; its path and query are
    // replaced.
    EXPECT_EQ(TNewVersionForm::DownloadPage(QUrl(QStringLiteral("https://www.larkwood.de/update.ini?x"))),
              QUrl(QStringLiteral("https://www.larkwood.de/freeware/KivoBrowser/index.php")));
}

}  // namespace
