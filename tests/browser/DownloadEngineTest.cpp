// Downloads on the real engine: a page cannot write a file by itself, framed
// attachments and scripted download links are refused, and what the user
// accepts lands under a safe name in the folder the user chose, nowhere else.

#include "support/EventWait.h"
#include "support/TestEnvironment.h"
#include "ScriptedDialogs.h"

#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebEngineView.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/StatusLog.h"
#include "support/HttpServer.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using KivoTest::Pause;
using KivoTest::WaitUntil;

// Sends downloads through the real web engine: a local server offers attachments with awkward
// names, a page in the main form triggers them, and the scripted dialogs record each suggested
// file and give the answer. Every test then looks at two results, the names offered to the user in
// SaveSuggested and the files that Written finds on disk. This content is what the routes serve,
// and it identifies a finished download.
const QByteArray kScript = "#!/bin/sh\necho owned\n";

class DownloadEngineTest : public ::testing::Test {
protected:
    KivoTest::THttpServer Server;
    // Factory must stay above Form: members are initialised in this order, and the form's
    // initialiser already uses *Factory.
    std::unique_ptr<TWebEngineFactory> Factory = std::make_unique<TWebEngineFactory>();
    TScriptedDialogs Dialogs;
    std::unique_ptr<TMainForm> Form = std::make_unique<TMainForm>(*Factory, Dialogs);
    // A name that an absolute path from the server would write to.
    const QString Absolute = QDir::tempPath() + QStringLiteral("/kivo-download-probe-")
                             + QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral(".txt");

    DownloadEngineTest()
    {
        Form->show();
        Form->Action(QStringLiteral("OpenInNewWindowAction"))->setChecked(true);
        const QList<QByteArray> names = {"../../escape.sh", "../.config/autostart/evil.desktop", ".bashrc",
                                         Absolute.toUtf8()};
        // The routes count from one: i = 0 serves ../../escape.sh at /att/1, and i = 3 the
        // absolute path at /att/4.
        for (int i = 0; i < names.size(); ++i)
            Server.AddRoute("/att/" + QByteArray::number(i + 1),
                            {200,
                             {{"Content-Type", "application/octet-stream"},
                              {"Content-Disposition", "attachment; filename=\"" + names[i] + "\""}},
                             kScript});
        // No Content-Disposition here, so only the download attribute of a link turns this into a
        // download and proposes a name.
        Server.AddRoute("/daten", {200, {{"Content-Type", "text/plain"}}, kScript});
    }

    ~DownloadEngineTest() override
    {
        // The form with its views goes before the factory. Both are reset by hand because the
        // pause has to come after them, and members would be destroyed only after this body.
        Form.reset();
        Factory.reset();
        Pause(500);  // the engine writes the closed profile's last files from its own threads
    }

    IWebView* Open(const QByteArray& path, const QString& title)
    {
        IWebView* view = Form->BrowserList().AddNewBrowserInstance(Server.Url(QString::fromLatin1(path)).toString());
        // Title and load state are both awaited, as a script may set the title at any time. Null
        // means no view was made or the wait ran out.
        if (!view || !WaitUntil([&] { return view->Title() == title && !view->IsLoading(); }))
            return nullptr;
        return view;
    }

    bool LogContains(const QString& text)
    {
        for (const QString& line : Form->StatusLog().Lines())
            if (line.contains(text))
                return true;
        return false;
    }

    // Every file under the test's private folders whose name one of the
    // attacks proposed, in any form.
    QStringList Written() const
    {
        QStringList found;
        // Hidden is needed for names such as .bashrc and for folders such as .config.
        QDirIterator it(KivoTest::CurrentHome().Root(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = it.fileName();
            // A part of the name is enough, so a file still counts if its path was stripped or a
            // number added. "gespeichert" is the name the user accepts, which must not turn up in
            // the home either.
            for (const char* probe : {"escape", "evil", "owned", "bashrc", "kivo-download-probe", "gespeichert"})
                if (name.contains(QLatin1String(probe)))
                    found.append(path);
        }
        // Asked for separately, because the walk above covers only the test's own home.
        if (QFileInfo::exists(Absolute))
            found.append(Absolute);
        return found;
    }
};

TEST_F(DownloadEngineTest, APageAloneWritesNothingAnywhere)
{
    // The frames request the four attachments at once; after 200 ms the script clicks four links
    // and one blob link. It sets the title last, so waiting for "Fertig" means all the clicks have
    // been made.
    Server.AddPage(
        "/boese", QStringLiteral("Böse"),
        QStringLiteral(
            "<iframe src='/att/1'></iframe><iframe src='/att/2'></iframe><iframe src='/att/3'></iframe>"
            "<iframe src='/att/4'></iframe>"
            "<script>setTimeout(function () {"
            " ['../owned.txt', '../../.config/autostart/owned.desktop', '.owned', '/tmp/owned-abs.txt'].forEach("
            "  function (name) { var a = document.createElement('a'); a.href = '/daten'; a.download = name;"
            "   document.body.appendChild(a); a.click(); });"
            " var blob = new Blob(['#!/bin/sh\\necho owned\\n'], {type: 'application/octet-stream'});"
            " var b = document.createElement('a'); b.href = URL.createObjectURL(blob); b.download = '../../escape-blob.sh';"
            " document.body.appendChild(b); b.click();"
            " document.title = 'Fertig'; }, 200);</script>"));
    ASSERT_NE(Open("/boese", QStringLiteral("Fertig")), nullptr);
    // Without these requests, finding no files would prove nothing. The blob never reaches the
    // server, so it cannot be awaited here.
    for (const QByteArray path : {"/att/1", "/att/2", "/att/3", "/att/4", "/daten"})
        ASSERT_TRUE(Server.WaitForRequest(path)) << path.constData();
    ASSERT_TRUE(WaitUntil([&] { return LogContains(QStringLiteral("Download ohne Aktion des Benutzers abgewiesen")); }));
    // Leaves time for a late dialog or file to appear before their absence is checked.
    Pause(1500);
    EXPECT_TRUE(Dialogs.SaveSuggested.isEmpty()) << Dialogs.SaveSuggested.join(u' ').toStdString();
    EXPECT_EQ(Written(), QStringList());
}

TEST_F(DownloadEngineTest, AClickAsksOnceAndTheFileLandsOnlyInTheChosenFolder)
{
    // The link covers the page; once clicked, a script tries five more downloads.
    Server.AddPage("/klick", QStringLiteral("Klick"),
                   QStringLiteral("<a href='/att/1' style='position:fixed;inset:0;display:block'>x</a><script>"
                                  "document.addEventListener('mousedown', function () { setTimeout(function () {"
                                  " for (var i = 0; i < 5; ++i) { var a = document.createElement('a');"
                                  "  a.href = '/att/2?' + i; a.download = '../owned' + i; document.body.appendChild(a);"
                                  "  a.click(); } }, 1500); });</script>"));
    // Both answers run through the same page; "cancelled" leaves SaveAsName empty, which stands
    // for a closed dialog.
    const struct {
        const char* Name;
        bool Save;
    } cases[] = {{"cancelled", false}, {"saved", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir chosen;
        ASSERT_TRUE(chosen.isValid());
        Dialogs.SaveSuggested.clear();
        Dialogs.SaveAsName = c.Save ? chosen.filePath(QStringLiteral("gespeichert.sh")) : QString();
        IWebView* view = Open("/klick", QStringLiteral("Klick"));
        ASSERT_NE(view, nullptr);
        // The server goes on counting across both cases, so the second starts from at least 5 and
        // has to wait for five more.
        const int scripted = Server.RequestCount("/att/2");
        // The web engine takes mouse input in an inner widget, reached as the focus proxy; a click
        // sent to the outer widget would not get to the page.
        QWidget* input = view->Widget()->focusProxy();
        ASSERT_NE(input, nullptr);
        // The link fills the whole window, so this point hits it. The same press starts the 1500
        // ms timer for the script's five downloads.
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(20, 20));
        ASSERT_TRUE(WaitUntil([&] { return !Dialogs.SaveSuggested.isEmpty(); }));
        // The name the server proposed ("../../escape.sh"), made safe, in the download folder.
        const QString suggested = QFileInfo(Dialogs.SaveSuggested.first()).fileName();
        // Only the end and the first character are checked, which leaves open what replaces the
        // "../../" in front.
        EXPECT_TRUE(suggested.endsWith(QStringLiteral("escape.sh")) && !suggested.startsWith(u'.')) << suggested.toStdString();
        EXPECT_FALSE(Dialogs.SaveSuggested.first().contains(QStringLiteral("/../")));
        const QString file = chosen.filePath(QStringLiteral("gespeichert.sh"));
        if (c.Save) {
            // The file may exist before it is complete, so its content is read again until it
            // matches.
            ASSERT_TRUE(WaitUntil([&] {
                QFile saved(file);
                return saved.open(QIODevice::ReadOnly) && saved.readAll() == kScript;
            })) << "not saved where the user chose";
        }
        // All five scripted requests must have arrived; only then does a single suggestion show
        // that they were not offered.
        ASSERT_TRUE(Server.WaitForRequest("/att/2", 10000, scripted + 5));
        Pause(1000);
        EXPECT_EQ(Dialogs.SaveSuggested.size(), 1) << "the page's own downloads were offered too";
        // The whole folder is compared, so a leftover partial file would show as well, also after
        // cancelling.
        EXPECT_EQ(QDir(chosen.path()).entryList(QDir::Files | QDir::Hidden), c.Save ? QStringList{QStringLiteral("gespeichert.sh")} : QStringList());
        EXPECT_EQ(Written(), QStringList());
    }
}

}  // namespace
