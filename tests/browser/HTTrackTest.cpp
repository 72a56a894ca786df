// HTTrack's arguments, the project folder from a page title, and the overview
// page with hostile folder names; the two commands with a fake httrack (a
// script that records its folder and arguments) started for real.

#include "browser/pages/engine/FakeWebView.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/ActionRegistry.h"
#include "browser/systools/HTTrack.h"
#include "browser/systools/HTTrackControl.h"
#include "browser/systools/HTTrackForm.h"
#include "common/DesktopServices.h"
#include "RecordingProgram.h"
#include "ScriptedDialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Covers the THTTrack functions that build arguments, folder names and the overview page, then
// THTTrackControl, which enables the two commands and starts copies, and finally the input check
// of THTTrackForm. The control tests replace the program search, so only scripts in a temporary
// folder are found and no installed httrack is started. Such a script leaves a ".args" file beside
// it with its working folder followed by its arguments. Tests read that record to see what was
// started, or check that it is absent.
TEST(HTTrack, ArgumentsUseOptionsWithDashes)
{
    THTTrackOptions options;
    options.Address = QStringLiteral("https://example.test/a b?x=1");
    struct TCase {
        int Action;
        const char* Option;
    };
    for (const TCase c : {TCase{0, "-w"}, TCase{1, "-W"}, TCase{2, "-g"}, TCase{3, "-i"}, TCase{4, "-Y"}}) {
        // The action number selects one option, which follows the address. The address comes first
        // with its space percent-encoded, and the rest are the defaults, identical for all five
        // actions.
        options.Action = c.Action;
        const auto arguments = THTTrack::Arguments(options);
        ASSERT_TRUE(arguments);
        EXPECT_EQ(*arguments, (QStringList{"https://example.test/a%20b?x=1", c.Option, "-c8", "-R1", "-o", "-b1",
                                           "-s2", "-z", "-v"}));
    }
    // Action is still 4 from the loop, hence "-Y". Switching options off removes "-o", "-z" and
    // "-v" and turns "-b1" and "-s2" into "-b0" and "-s0", while "-K" and "-a" are added. The 100
    // parallel downloads are limited to 64.
    options.NoRelativeLinks = true;
    options.ErrorPage = options.Cookies = options.MetaTags = options.Verbose = false;
    options.StayOnAddress = true;
    options.ParallelDownloads = 100;
    EXPECT_EQ(*THTTrack::Arguments(options),
              (QStringList{"https://example.test/a%20b?x=1", "-Y", "-c64", "-R1", "-K", "-b0", "-s0", "-a"}));
    // No argument list is made at all for these addresses. An address starting with a dash would
    // be read by httrack as an option, and only web addresses are meant to be copied.
    for (const char* bad : {"-O/etc", "file:///etc/passwd", "javascript:alert(1)", ""}) {
        options.Address = QString::fromLatin1(bad);
        EXPECT_FALSE(THTTrack::Arguments(options)) << bad;
    }
}

TEST(HTTrack, ProjectFolderStaysInsideTheBase)
{
    QTemporaryDir base;
    struct TCase {
        const char* Title;
        const char* Name;
    };
    // Slashes become underscores, leading dots and spaces go, and control characters are dropped:
    // "../../x" turns into ".._.._x" and, without the leading dots, "_.._x". When nothing is left,
    // as with "..", the name is "Projekt".
    const TCase cases[] = {
        {"Foo", "Foo"},  {"../../x", "_.._x"}, {"/etc/passwd", "_etc_passwd"}, {"..", "Projekt"},
        {"", "Projekt"}, {" .hidden", "hidden"}, {"a\nb\tc", "abc"},
    };
    for (const TCase& c : cases) {
        const QString name = THTTrack::ProjectFolderName(QString::fromLatin1(c.Title));
        EXPECT_EQ(name, QString::fromLatin1(c.Name)) << c.Title;
        const QString folder = THTTrack::ProjectFolder(base.path(), name);
        EXPECT_EQ(folder, QDir(base.path()).filePath(name)) << c.Title;
    }
    // ProjectFolder checks the name itself and does not rely on ProjectFolderName having been
    // called: a name that leads out of the base gives an empty path.
    EXPECT_EQ(THTTrack::ProjectFolder(base.path(), QStringLiteral("../x")), QString());
    EXPECT_EQ(THTTrack::ProjectFolderName(QString(300, QLatin1Char('a'))).size(), 100);
}

TEST(HTTrack, IndexEscapesFolderNames)
{
    QTemporaryDir base;
    QDir dir(base.path());
    // A folder is listed if it holds an index.html or is the current project. "aktuell" has no
    // page yet but is passed to WriteIndex, so it appears, while "ohne index" does not.
    for (const char* folder : {"<img src=x onerror=alert(1)>", "mit index", "ohne index", "aktuell"})
        ASSERT_TRUE(dir.mkdir(QString::fromLatin1(folder)));
    for (const char* page : {"<img src=x onerror=alert(1)>/index.html", "mit index/index.html"}) {
        QFile file(dir.filePath(QString::fromLatin1(page)));
        // Opening for writing creates an empty file, which is enough, as only its existence
        // counts.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(THTTrack::WriteIndex(base.path(), QStringLiteral("aktuell"), QStringLiteral("Lokal <gespeichert>")));
    QFile index(dir.filePath(QStringLiteral("index.html")));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(index.readAll());
    EXPECT_FALSE(html.contains(QStringLiteral("<img")));
    // The folder name appears twice and needs two encodings: HTML escapes in the visible text, and
    // percent encoding in the link, where "<", ">" and the spaces are replaced.
    EXPECT_TRUE(html.contains(QStringLiteral(">&lt;img src=x onerror=alert(1)&gt;</a>")));
    EXPECT_TRUE(html.contains(QStringLiteral("%3Cimg%20src=x%20onerror=alert(1)%3E/index.html")));
    EXPECT_TRUE(html.contains(QStringLiteral(">mit index</a>")));
    EXPECT_TRUE(html.contains(QStringLiteral(">aktuell</a>")));
    EXPECT_FALSE(html.contains(QStringLiteral("ohne index")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Lokal &lt;gespeichert&gt;</title>")));
}

// Control comes last and is therefore destroyed first, while the members its callbacks use still
// exist. In the same way Owner precedes Actions and Window precedes Page, since each is handed to
// the other as its owner or parent.
struct THTTrackFixture : ::testing::Test {
    QObject Owner;
    TActionRegistry Actions{&Owner};
    TXIniClass Settings;
    TScriptedDialogs Dialogs;
    TQtDesktopServices Desktop;
    QTemporaryDir Programs;  // the only place programs are found
    QTemporaryDir Base;
    QWidget Window;
    TFakeWebView Page{&Window};
    IWebView* Active = &Page;
    QStringList Opened;
    std::unique_ptr<THTTrackControl> Control;

    void SetUp() override
    {
        Control = std::make_unique<THTTrackControl>(
            THTTrackControl::TParts{nullptr, &Actions, [this] { return Active; },
                                    [this](const QString& address) { Opened.append(address); }},
            Settings, Dialogs, [this]() -> IDesktopServices& { return Desktop; }, Kivo::TLogSink());
        // Given a list of folders, findExecutable searches only there and ignores PATH, so the
        // result does not depend on what the machine has installed.
        Control->Finder = [this](const QString& program) {
            return QStandardPaths::findExecutable(program, {Programs.path()});
        };
    }
    QAction* ThisPage() { return Actions.Action(QStringLiteral("HTTrackThisPageAction")); }
    QAction* LocalPages() { return Actions.Action(QStringLiteral("LocalHTTrackPagesAction")); }
};

TEST_F(THTTrackFixture, CommandsFollowTheProgramTheBaseFolderAndThePage)
{
    QTemporaryDir httrackDir;
    WriteRecordingProgram(httrackDir.path(), QStringLiteral("httrack"));
    // Both commands are off until the control has looked for the program and the folder.
    EXPECT_FALSE(ThisPage()->isEnabled());
    EXPECT_FALSE(LocalPages()->isEnabled());
    struct TCase {
        QString HTTrackDir;
        bool OnPath;
        QString BaseDir;
        bool PageActive;
        bool ThisPageEnabled;
        bool LocalPagesEnabled;
    };
    // Copying needs a program and an active page; the overview needs only an existing base folder.
    // A trailing slash on the program folder is accepted, and a wrong folder falls back to the
    // search, as row four shows. The last row finds no program again, so the command must also
    // switch back off.
    const TCase cases[] = {
        {QString(), false, QString(), true, false, false},
        {httrackDir.path(), false, Base.path(), true, true, true},
        {httrackDir.path() + QStringLiteral("/"), false, Base.path(), false, false, true},
        {QStringLiteral("/nicht/da"), true, Base.path() + QStringLiteral("/fehlt"), true, true, false},
        {QString(), false, Base.path(), true, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.HTTrackDir.toStdString() + " " + c.BaseDir.toStdString());
        // Removes the script of an earlier row, which would otherwise still be found.
        QFile::remove(Programs.filePath(QStringLiteral("httrack")));
        if (c.OnPath)
            WriteRecordingProgram(Programs.path(), QStringLiteral("httrack"));
        Settings.HTTrackDir = c.HTTrackDir;
        Settings.HTBaseDir = c.BaseDir;
        Control->UpdateActions(c.PageActive);
        Control->EnableHTTrackActions();
        EXPECT_EQ(ThisPage()->isEnabled(), c.ThisPageEnabled);
        EXPECT_EQ(LocalPages()->isEnabled(), c.LocalPagesEnabled);
    }
}

TEST_F(THTTrackFixture, TheDialogOffersTheProjectsAndTheCopyStartsInItsFolder)
{
    const QString httrack = WriteRecordingProgram(Programs.path(), QStringLiteral("httrack"));
    QDir(Base.path()).mkdir(QStringLiteral("foo"));
    // The trailing slash is deliberate: the project folder expected below has no doubled
    // separator.
    Settings.HTBaseDir = Base.path() + QStringLiteral("/");
    Control->EnableHTTrackActions();
    Page.Load(QUrl(QStringLiteral("http://127.0.0.1:9/seite?x=1")));
    Page.SetTitle(QStringLiteral("Foo"));
    int saved = 0;
    Control->SaveSettings = [&] { ++saved; };

    QStringList offered;
    QString project;
    // Called with the form before the copy starts; it notes what is offered, picks action 2, which
    // becomes "-g", and accepts in place of the user.
    Control->PrepareForm = [&](THTTrackForm& form) {
        auto* projects = form.findChild<QComboBox*>(QStringLiteral("ProjectComboBox"));
        for (int i = 0; i < projects->count(); ++i)
            offered.append(projects->itemText(i));
        project = projects->currentText();
        form.findChild<QComboBox*>(QStringLiteral("ActionComboBox"))->setCurrentIndex(2);
        form.accept();
    };
    Control->HTTrackThisPageActionExecute();
    EXPECT_EQ(offered, QStringList{QStringLiteral("foo")});
    // The title "Foo" matches the existing folder "foo" without regard to case, so that project is
    // continued and no second one is offered.
    EXPECT_EQ(project, QStringLiteral("foo"));
    // The script runs as its own process, so its record has to be waited for. The first entry is
    // the working folder, which must be the project folder.
    EXPECT_EQ(WaitForArguments(httrack),
              (QStringList{QDir(Base.path()).filePath(QStringLiteral("foo")), QStringLiteral("http://127.0.0.1:9/seite?x=1"),
                           QStringLiteral("-g"), QStringLiteral("-c8"), QStringLiteral("-R1"), QStringLiteral("-o"),
                           QStringLiteral("-b1"), QStringLiteral("-s2"), QStringLiteral("-z"), QStringLiteral("-v")}));
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(QFile::exists(QDir(Base.path()).filePath(QStringLiteral("index.html"))));
    EXPECT_TRUE(Dialogs.Questions.isEmpty()) << Dialogs.Questions.join(QLatin1Char('|')).toStdString();

    // A new title becomes a new project, kept inside the base folder; the
    // terminal gets httrack and its arguments.
    const QString terminal = WriteRecordingProgram(Programs.path(), QStringLiteral("x-terminal-emulator"));
    // The record of the first copy is removed so that the check at the end can show that httrack
    // was not started directly this time. The terminal script only records its arguments and does
    // not run them.
    QFile::remove(httrack + QStringLiteral(".args"));
    Page.SetTitle(QStringLiteral("../../x"));
    offered.clear();
    Control->HTTrackThisPageActionExecute();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("foo"), QStringLiteral("_.._x")}));
    const QStringList arguments = WaitForArguments(terminal);
    ASSERT_GE(arguments.size(), 4);
    EXPECT_EQ(arguments.mid(0, 4), (QStringList{QDir(Base.path()).filePath(QStringLiteral("_.._x")), QStringLiteral("-e"),
                                                httrack, QStringLiteral("http://127.0.0.1:9/seite?x=1")}));
    EXPECT_FALSE(QFile::exists(httrack + QStringLiteral(".args")));

    // Without a page nothing opens.
    Active = nullptr;
    offered.clear();
    Control->HTTrackThisPageActionExecute();
    EXPECT_TRUE(offered.isEmpty());
}

TEST_F(THTTrackFixture, RefusedCopiesSayWhyAndStartNothing)
{
    const QString httrack = WriteRecordingProgram(Programs.path(), QStringLiteral("httrack"));
    Control->EnableHTTrackActions();
    THTTrackForm::TChoice choice;
    choice.BaseDir = Base.path();
    choice.Project = QStringLiteral("p");
    choice.Options.Address = QStringLiteral("file:///etc/passwd");
    // StartCopy is called without the dialog, so its own checks have to refuse the input. First
    // only the address is bad, then only the project, so each refusal has a single cause and its
    // message names the refused value.
    EXPECT_FALSE(Control->StartCopy(choice));
    choice.Options.Address = QStringLiteral("http://127.0.0.1:9/");
    choice.Project = QStringLiteral("../x");
    EXPECT_FALSE(Control->StartCopy(choice));
    ASSERT_EQ(Dialogs.Questions.size(), 2);
    EXPECT_TRUE(Dialogs.Questions.at(0).contains(QStringLiteral("file:///etc/passwd")));
    EXPECT_TRUE(Dialogs.Questions.at(1).contains(QStringLiteral("../x")));
    // A process started by mistake would need a moment to write its record; without the wait, the
    // missing file would prove little.
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(httrack + QStringLiteral(".args")));
    EXPECT_FALSE(QFile::exists(QDir(Base.path()).filePath(QStringLiteral("index.html"))));
}

TEST_F(THTTrackFixture, LocalPagesOpenTheOverviewOrSayItIsMissing)
{
    Settings.HTBaseDir = Base.path();
    // No overview exists yet, so nothing is opened and a single message names the base folder.
    Control->LocalHTTrackPagesActionExecute();
    EXPECT_TRUE(Opened.isEmpty());
    ASSERT_EQ(Dialogs.Questions.size(), 1);
    EXPECT_TRUE(Dialogs.Questions.first().contains(Base.path()));
    ASSERT_TRUE(THTTrack::WriteIndex(Base.path(), QString(), QStringLiteral("Titel")));
    Control->LocalHTTrackPagesActionExecute();
    // The page is opened as a file URL, built from the same path that WriteIndex wrote to.
    EXPECT_EQ(Opened, QStringList{QUrl::fromLocalFile(QDir(Base.path()).filePath(QStringLiteral("index.html"))).toString()});
}

TEST(HTTrackForm, OKNeedsProjectAddressAndBaseFolder)
{
    TScriptedDialogs dialogs;
    THTTrackForm form(dialogs);
    form.SetPage(QStringLiteral("/basis"), {}, QString(), QStringLiteral("http://a.test/"));
    EXPECT_TRUE(form.CanAccept()) << "an empty title is the project \"Projekt\"";
    auto* address = form.findChild<QLineEdit*>(QStringLiteral("WebAddressEdit"));
    auto* base = form.findChild<QLineEdit*>(QStringLiteral("BaseDirEdit"));
    // Each field is emptied in turn and the others are filled again, so that every refusal has one
    // cause. A base folder of spaces counts as empty.
    address->clear();
    EXPECT_FALSE(form.CanAccept());
    address->setText(QStringLiteral("http://a.test/"));
    base->setText(QStringLiteral("  "));
    EXPECT_FALSE(form.CanAccept());
    base->setText(QStringLiteral("/basis"));
    // Clearing the project by hand is refused, whereas an empty page title was replaced by a
    // default name above.
    form.findChild<QComboBox*>(QStringLiteral("ProjectComboBox"))->setEditText(QString());
    EXPECT_FALSE(form.CanAccept());
}

}  // namespace
