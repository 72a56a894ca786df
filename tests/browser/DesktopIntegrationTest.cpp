// The program on the desktop: mimeapps.list edits that keep everything else,
// desktop entries that the desktop's own checker accepts for awkward program
// paths, the default browser registration as xdg-mime sees it, the shortcut
// toggle that never removes a foreign file, the start-up question, and mail
// addresses that come back as they went in.

#include "RecordingDesktop.h"
#include "ScriptedDialogs.h"

#include "PreparedSettings.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/FakeWebView.h"
#include "browser/shell/DesktopShortcuts.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/MimeAppsList.h"
#include "browser/settings/LanguagePack.h"
#include "browser/shell/SystemCommands.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Tests the desktop side on three levels: MimeAppsList as plain functions from text to text,
// TDesktopShortcuts with real files that desktop-file-validate and xdg-mime then judge, and
// TSystemCommands inside a TMainForm built on a fake web view, scripted dialogs and a recording
// desktop. The helpers run outside tools and write files, so the TDesktopShortcuts tests share
// state on disk: the user's mimeapps.list and the folders for entries. The form tests keep theirs
// in a fixture, whose Start is called by each test itself so that settings can be written before
// the form exists.
QString RunTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    // With both channels merged, a tool's complaints reach the failure text whichever stream it
    // writes them to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The wait is bounded, so a tool that hangs cannot block the run; the QProcess destructor
    // kills one that is still running.
    process.waitForFinished(20000);
    // An exit code means something only after a normal end, so a crash is passed on as -1, which
    // the caller's check for 0 rejects.
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll()).trimmed();
}

void WriteText(const QString& fileName, const QString& text)
{
    // QFile::open creates no folders, and a fresh home may lack applications, autostart or
    // Desktop.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    // ASSERT_TRUE needs a void function and leaves only this one: the calling test is marked as
    // failed but runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// The user's own list in the generic config folder. Register has to edit this very file, since the
// tests both seed it and read the result back from here.
QString UserList()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
}

TEST(MimeAppsList, EditsKeepOtherGroupsCommentsAndPrograms)
{
    const QString ours = QStringLiteral("kivobrowser.desktop");
    const QStringList types{QStringLiteral("x-scheme-handler/http"), QStringLiteral("text/html")};
    // An empty list gains the group and both keys in the order of the types. In the second case
    // ours goes in front of other.desktop and third.desktop, the spaces around "=" go from the
    // rewritten line only, and the missing text/html key is added at the end of its group, before
    // the blank line. In the third, our program moves from second place to first without appearing
    // twice, and the key that was already right stays as it is.
    const struct {
        const char* Before;
        const char* After;
    } cases[] = {
        {"", "[Default Applications]\nx-scheme-handler/http=kivobrowser.desktop;\ntext/html=kivobrowser.desktop;\n"},
        {"# mine\n[Added Associations]\nimage/png=viewer.desktop;\n\n[Default Applications]\n"
         "x-scheme-handler/http = other.desktop;third.desktop;\napplication/pdf=pdf.desktop;\n\n[Other]\nkey=value\n",
         "# mine\n[Added Associations]\nimage/png=viewer.desktop;\n\n[Default Applications]\n"
         "x-scheme-handler/http=kivobrowser.desktop;other.desktop;third.desktop;\napplication/pdf=pdf.desktop;\n"
         "text/html=kivobrowser.desktop;\n\n[Other]\nkey=value\n"},
        {"[Default Applications]\nx-scheme-handler/http=a.desktop;kivobrowser.desktop;\ntext/html=kivobrowser.desktop;\n",
         "[Default Applications]\nx-scheme-handler/http=kivobrowser.desktop;a.desktop;\ntext/html=kivobrowser.desktop;\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MimeAppsList::SetDefaults(QString::fromUtf8(c.Before), types, ours), QString::fromUtf8(c.After))
            << c.Before;
    // The second result serves as input for reading and removing, because it holds other programs
    // both beside ours and under other keys.
    const QString registered = QString::fromUtf8(cases[1].After);
    EXPECT_EQ(MimeAppsList::Defaults(registered, QStringLiteral("x-scheme-handler/http")),
              (QStringList{ours, QStringLiteral("other.desktop"), QStringLiteral("third.desktop")}));
    // Removing takes only our program out; a key left empty goes.
    EXPECT_EQ(MimeAppsList::RemoveEntries(registered, {ours}),
              QStringLiteral("# mine\n[Added Associations]\nimage/png=viewer.desktop;\n\n[Default Applications]\n"
                             "x-scheme-handler/http=other.desktop;third.desktop;\napplication/pdf=pdf.desktop;\n"
                             "\n[Other]\nkey=value\n"));
    // Lookup: desktop-specific lists first, then each folder's own list.
    EXPECT_EQ(MimeAppsList::LookupOrder(QStringLiteral("/c"), {QStringLiteral("/etc/xdg")}, QStringLiteral("/d"),
                                        {QStringLiteral("/usr/share")}, {QStringLiteral("GNOME")}),
              (QStringList{"/c/gnome-mimeapps.list", "/c/mimeapps.list", "/etc/xdg/gnome-mimeapps.list",
                           "/etc/xdg/mimeapps.list", "/d/applications/gnome-mimeapps.list",
                           "/d/applications/mimeapps.list", "/usr/share/applications/gnome-mimeapps.list",
                           "/usr/share/applications/mimeapps.list"}));
}

TEST(DesktopShortcuts, EntriesPassTheDesktopCheckerForAwkwardPaths)
{
    QTemporaryDir folder;
    // One difficulty per path: a space, a double quote, a dollar sign, a backslash, a percent
    // sign, and letters outside ASCII.
    const QString awkward[] = {QStringLiteral("/opt/Kivo Browser/KivoBrowser"), QStringLiteral("/opt/a\"b/KivoBrowser"),
                               QStringLiteral("/opt/$HOME/KivoBrowser"),       QStringLiteral("/opt/back\\slash/KivoBrowser"),
                               QStringLiteral("/opt/100%/KivoBrowser"),        QStringLiteral("/opt/Übergröße/KivoBrowser")};
    for (const QString& program : awkward) {
        SCOPED_TRACE(program.toStdString());
        TDesktopShortcuts shortcuts(program);
        // Both texts carry the program path, so each of them has to get through the checker with
        // every path.
        for (const QString& text : {shortcuts.HandlerText(), shortcuts.EntryText()}) {
            const QString fileName = folder.filePath(QStringLiteral("kivobrowser.desktop"));
            WriteText(fileName, text);
            int exitCode = -1;
            const QString output = RunTool(QStringLiteral("desktop-file-validate"), {fileName}, &exitCode);
            EXPECT_EQ(exitCode, 0) << output.toStdString() << "\n" << text.toStdString();
            EXPECT_FALSE(output.contains(QStringLiteral("error"))) << output.toStdString();
        }
    }
    // The quoting itself: inside double quotes ", `, $ and \ are escaped, then
    // every backslash once more; % doubles.
    EXPECT_EQ(TDesktopShortcuts::QuotedExecArgument(QStringLiteral("/a b/\"$`\\%ü")),
              QStringLiteral("\"/a b/\\\\\"\\\\$\\\\`\\\\\\\\%%ü\""));
}

// The steps build on each other: register, lose http to another program, register again, clean up.
// Each starts from the list the step before left behind, so their order matters.
TEST(DesktopShortcuts, RegistrationAsXdgMimeSeesIt)
{
    TDesktopShortcuts shortcuts(QStringLiteral("/opt/Kivo Browser/KivoBrowser"));
    // Another program's lines stay.
    WriteText(UserList(), QStringLiteral("[Default Applications]\nimage/png=viewer.desktop;\n"));
    EXPECT_FALSE(shortcuts.IsStandardBrowser());
    ASSERT_TRUE(shortcuts.Register());
    EXPECT_TRUE(shortcuts.IsStandardBrowser());
    // An outside reader confirms the result, so a mistake shared by Register and IsStandardBrowser
    // would still show. The tool inherits this process's environment and therefore looks in the
    // same config folder.
    EXPECT_EQ(RunTool(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                              QStringLiteral("x-scheme-handler/http")}),
              QStringLiteral("kivobrowser.desktop"));
    EXPECT_EQ(MimeAppsList::Defaults(MimeAppsList::ReadFile(UserList()), QStringLiteral("image/png")),
              QStringList{QStringLiteral("viewer.desktop")});
    // Another browser for http: no longer the default.
    WriteText(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                  + QStringLiteral("/applications/other.desktop"),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Other\nExec=other %u\n"));
    // SetDefaults puts other.desktop in front and keeps kivobrowser.desktop behind it. Our program
    // is still listed for http, so the next check shows that only first place counts.
    WriteText(UserList(), MimeAppsList::SetDefaults(MimeAppsList::ReadFile(UserList()),
                                                    {QStringLiteral("x-scheme-handler/http")},
                                                    QStringLiteral("other.desktop")));
    EXPECT_FALSE(shortcuts.IsStandardBrowser());
    // Registered again, then a program at another place: the entry is stale.
    ASSERT_TRUE(shortcuts.Register());
    EXPECT_TRUE(shortcuts.IsStandardBrowser());
    // The list still names kivobrowser.desktop first, yet the answer is no for a different program
    // path: the name of the entry alone does not decide it.
    EXPECT_FALSE(TDesktopShortcuts(QStringLiteral("/usr/bin/KivoBrowser")).IsStandardBrowser());
    // Cleaning up takes only our entries.
    shortcuts.CleanUpPreviousRegistry();
    EXPECT_FALSE(QFileInfo::exists(shortcuts.HandlerFile()));
    // The second Register had pushed other.desktop to second place; with our entry taken out it
    // leads again, so the user's earlier choice comes back.
    EXPECT_EQ(MimeAppsList::Defaults(MimeAppsList::ReadFile(UserList()), QStringLiteral("x-scheme-handler/http")),
              QStringList{QStringLiteral("other.desktop")});
    EXPECT_EQ(MimeAppsList::Defaults(MimeAppsList::ReadFile(UserList()), QStringLiteral("image/png")),
              QStringList{QStringLiteral("viewer.desktop")});
}

// Each place goes through a full cycle, absent, created, removed, and then the same file name is
// taken by an entry that names another program.
TEST(DesktopShortcuts, LinkTogglesAndAForeignFileStays)
{
    TDesktopShortcuts shortcuts(QStringLiteral("/opt/kivo/KivoBrowser"));
    using P = TDesktopShortcuts::TPlace;
    for (const P place : {P::StartMenu, P::Autostart, P::Desktop}) {
        const QString fileName = shortcuts.FileOf(place);
        EXPECT_TRUE(fileName.endsWith(QStringLiteral("/Kivo-Browser.desktop")));
        EXPECT_FALSE(shortcuts.Exists(place));
        EXPECT_TRUE(shortcuts.Set(place, true));
        EXPECT_TRUE(shortcuts.Exists(place));
        EXPECT_TRUE(shortcuts.Set(place, false));
        EXPECT_FALSE(QFileInfo::exists(fileName));
        // A file of that name that is not ours is neither removed nor replaced.
        const QString foreign = QStringLiteral("[Desktop Entry]\nType=Application\nName=Fremd\nExec=fremd\n");
        WriteText(fileName, foreign);
        // Exists asks for our own entry, not just for a file of that name.
        EXPECT_FALSE(shortcuts.Exists(place));
        // This result is left unchecked; the comparison of the text below shows that neither the
        // removal nor the attempt to create touched the file.
        shortcuts.Set(place, false);
        EXPECT_FALSE(shortcuts.Set(place, true));
        EXPECT_EQ(MimeAppsList::ReadFile(fileName), foreign);
        // Clears the place again, as a foreign file left here would make a later Set(place, true)
        // fail.
        QFile::remove(fileName);
    }
}

TEST(SystemCommands, MailAddressesComeBackAsTheyWentIn)
{
    // The first address and title hold &, = and #, which would split or end the query if left
    // bare. The second address is already encoded, so its %20 must come back as %20 and not as a
    // space, and its title imitates further mail fields. The third pair is empty.
    const struct {
        const char* Address;
        const char* Title;
    } cases[] = {
        {"http://a.test/?x=1&y=2#frag", "A & B #1 100% über"},
        {"http://b.test/path%20with%25", "subject=evil&body=more"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const QUrl mail = TSystemCommands::LinkMail(QString::fromUtf8(c.Address), QString::fromUtf8(c.Title));
        ASSERT_TRUE(mail.isValid()) << c.Title;
        EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
        // No recipient is filled in; that is left to the user.
        EXPECT_TRUE(mail.path().isEmpty());
        const QUrlQuery query(mail);
        // Exactly two items, also for empty values: the title "subject=evil&body=more" must not
        // turn into fields of its own.
        EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 2);
        EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), QString::fromUtf8(c.Address));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QString::fromUtf8(c.Title));
    }
    // A long title is cut.
    const QUrl mail = TSystemCommands::LinkMail(QStringLiteral("http://a.test/"), QString(1000, QLatin1Char('t')));
    // The letter t needs no escaping, so the length read from the query is the length of the cut
    // title.
    EXPECT_EQ(QUrlQuery(mail).queryItemValue(QStringLiteral("subject")).size(), TSystemCommands::MaxMailSubject);
}

class SystemCommandsTest : public ::testing::Test {
protected:
    // Factory and Dialogs are declared before Form because members are destroyed in reverse order,
    // and the form is built on both.
    TFakeWebViewFactory Factory;
    TScriptedDialogs Dialogs;
    std::unique_ptr<TMainForm> Form;
    // Points into an object the form owns, so it is valid only between Start and TearDown.
    TRecordingDesktop* Desktop = nullptr;

    void Start()
    {
        Form = std::make_unique<TMainForm>(Factory, Dialogs);
        auto desktop = std::make_unique<TRecordingDesktop>();
        // The pointer has to be taken before the move, which leaves the unique_ptr empty.
        Desktop = desktop.get();
        Form->SetDesktop(std::move(desktop));
        Form->show();
    }
    void TearDown() override
    {
        // Form is null if a test never reached Start. Otherwise it is closed first, without the
        // questions a normal close could ask.
        if (Form)
            Form->CloseWithoutAsking();
        Form.reset();
    }
};

TEST_F(SystemCommandsTest, NoWithTheBoxTickedStopsTheQuestionAtOnce)
{
    KivoTest::PrepareSettings({{"Options", "CheckForStandard", KivoTest::Flag(true)}});
    Start();
    // Reset after Start, so a question asked while the form came up would not be counted here.
    Dialogs.StandardBrowserQuestions = 0;
    // The first value is the answer No, the second the ticked box.
    Dialogs.StandardBrowserAnswer = {false, true};
    Form->SystemCommands().CheckForStandard();
    EXPECT_EQ(Dialogs.StandardBrowserQuestions, 1);
    // The answer must reach the stored settings, not just the running form.
    EXPECT_FALSE(KivoTest::StoredSettings()->CheckForStandard);
    // Not asked again.
    Form->SystemCommands().CheckForStandard();
    EXPECT_EQ(Dialogs.StandardBrowserQuestions, 1);
}

TEST_F(SystemCommandsTest, MailCommandsGoToTheDesktop)
{
    Start();
    Form->Action(QStringLiteral("WriteMailAction"))->trigger();
    ASSERT_EQ(Desktop->Opened.size(), 1);
    EXPECT_EQ(Desktop->Opened.first(), QUrl(QStringLiteral("mailto:?")));
    Form->BrowserList().AddNewBrowserInstance(QStringLiteral("http://mail.test/?a=1&b=2"));
    // The cast holds because the form gets its views from TFakeWebViewFactory.
    auto* view = static_cast<TFakeWebView*>(Form->BrowserList().GetActive());
    view->FinishLoad(QStringLiteral("Tom & Jerry #1"));
    Form->Action(QStringLiteral("SendLinkAsMailAction"))->trigger();
    ASSERT_EQ(Desktop->Opened.size(), 2);
    // The encoding has its own test above; this one checks that the command passes on the address
    // and title of the active page.
    EXPECT_EQ(Desktop->Opened.last(), TSystemCommands::LinkMail(view->Url().toString(), view->Title()));
}

TEST_F(SystemCommandsTest, QuickLaunchAndSendToHaveNoPlace)
{
    Start();
    using P = TSystemCommands::TLinkPlace;
    for (const P place : {P::QuickLaunch, P::SendTo}) {
        // Emptied for each place, so that the single question found below belongs to this one.
        Dialogs.Questions.clear();
        EXPECT_FALSE(Form->SystemCommands().CreateSystemLinks(place));
        ASSERT_EQ(Dialogs.Questions.size(), 1);
        // The expected text comes from the language pack, so the check does not depend on the
        // language in use.
        EXPECT_EQ(Dialogs.Questions.first(), LangText(248) + QLatin1Char('\n') + LangText(249));
    }
    // The same call gives true and then false: its result depends on whether the link was already
    // there.
    EXPECT_TRUE(Form->SystemCommands().CreateSystemLinks(P::Autostart));
    EXPECT_FALSE(Form->SystemCommands().CreateSystemLinks(P::Autostart));
}

}  // namespace
