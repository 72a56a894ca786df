// Starting the user's tools and the stand-ins of the Windows commands: real
// programs (small scripts) started detached, the boxes answered by a script.

#include "browser/settings/XIniClass.h"
#include "browser/shell/ActionRegistry.h"
#include "browser/systools/ToolsControl.h"
#include "browser/systools/WindowsTools.h"
#include "common/DesktopServices.h"
#include "RecordingProgram.h"
#include "ScriptedDialogs.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs the tools control against small recording scripts in a temporary folder, so that what a
// start really passes on can be read back from a file. SetUp builds a menu, the control and a
// program search limited to that folder. A test then writes its programs, fills the settings or
// applies the Windows tools, executes an entry and checks the record, the questions asked or the
// visibility of the actions. Programs run detached, so results have to be waited for. The last
// test checks the table of Windows tools alone, without the fixture.
struct TToolsFixture : ::testing::Test {
    QObject Owner;
    TActionRegistry Actions{&Owner};
    QMenu Menu;
    TXIniClass Settings;
    TScriptedDialogs Dialogs;
    TQtDesktopServices Desktop;
    QStringList Log;
    QTemporaryDir Dir;
    // Declared last and so destroyed first: its callbacks use Desktop, Log and Dir.
    std::unique_ptr<TToolsControl> Tools;

    void SetUp() override
    {
        // Same start as in the real menu order the tests count on: action, separator, then tools
        // from index 2.
        Menu.addAction(Actions.Action(QStringLiteral("ModifyToolsAction")));
        Menu.addSeparator();
        Tools = std::make_unique<TToolsControl>(
            TToolsControl::TParts{nullptr, &Actions, &Menu}, Settings, Dialogs,
            [this]() -> IDesktopServices& { return Desktop; },
            [this](const QString& line, bool) { Log.append(line); });
        // Only the fake programs of the test exist.
        Tools->Finder = [this](const QString& program) {
            // With an explicit folder list findExecutable does not look at PATH, so programs
            // installed on the machine cannot change a result.
            return QStandardPaths::findExecutable(program, {Dir.path()});
        };
    }
};

// Shows that no shell sees the parameters: quotes group words, and everything else reaches the
// program as plain text.
TEST_F(TToolsFixture, ToolGetsItsParametersLiterallyInItsFolder)
{
    const QString tool = WriteRecordingProgram(Dir.path(), QStringLiteral("recorder"));
    Settings.ToolsNames = {QStringLiteral("Rekorder")};
    Settings.ToolsFileNames = {tool};
    Settings.ToolsParameters = {QStringLiteral("a \"b c\" $(touch X); rm -rf ~")};
    Tools->RefreshToolsActions();
    ASSERT_EQ(Menu.actions().size(), 3);
    EXPECT_EQ(Menu.actions().at(2)->text(), QStringLiteral("Rekorder"));
    // Goes through the menu entry, so the link from the action to its tool index is tested as
    // well.
    Menu.actions().at(2)->trigger();

    // The first item is the folder the program ran in, the rest its arguments. "b c" is one
    // argument without its quotes, while $(touch and X); are split at the space like ordinary
    // words.
    const QStringList expected = {Dir.path(),          QStringLiteral("a"),  QStringLiteral("b c"),
                                  QStringLiteral("$(touch"), QStringLiteral("X);"), QStringLiteral("rm"),
                                  QStringLiteral("-rf"),     QStringLiteral("~")};
    EXPECT_EQ(WaitForArguments(tool), expected);
    // Had a shell run the touch, X would lie in the tool's folder or in the folder of the test, so
    // both are looked at.
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("X"))));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("X"))));
    EXPECT_TRUE(Dialogs.Questions.isEmpty());

    // Refreshing again replaces the entries instead of adding to them.
    Tools->RefreshToolsActions();
    EXPECT_EQ(Menu.actions().size(), 3);
}

TEST_F(TToolsFixture, FailedStartShowsTheProgramAndTheReason)
{
    // The temporary folder is empty, so this path cannot be started.
    const QString missing = Dir.filePath(QStringLiteral("nicht-da"));
    Settings.ToolsNames = {QStringLiteral("Fehlt"), QStringLiteral("Leer")};
    Settings.ToolsFileNames = {missing, QString()};
    Settings.ToolsParameters = {QString(), QString()};
    Tools->ToolsActionsExecute(0);
    ASSERT_EQ(Dialogs.Questions.size(), 1);
    EXPECT_TRUE(Dialogs.Questions.at(0).contains(missing)) << Dialogs.Questions.at(0).toStdString();
    // A text that ends in ": " would mean that the reason after the colon was empty.
    EXPECT_FALSE(Dialogs.Questions.at(0).endsWith(QStringLiteral(": "))) << "no reason given";

    // An empty file starts nothing and says nothing; an index outside the
    // lists says text 277.
    Tools->ToolsActionsExecute(1);
    EXPECT_EQ(Dialogs.Questions.size(), 1);
    // With two tools, 2 is the first index outside the lists.
    Tools->ToolsActionsExecute(2);
    ASSERT_EQ(Dialogs.Questions.size(), 2);
    EXPECT_TRUE(Dialogs.Questions.at(1).startsWith(QStringLiteral("Ungültige Referenz")));
}

TEST_F(TToolsFixture, WindowsCommandsShowOnlyWithAProgram)
{
    // Two calculators, a terminal and a disk tool exist, but no telnet. They must be written
    // before ApplyWindowsTools, which decides by what the search finds.
    for (const char* name : {"gnome-calculator", "kcalc", "x-terminal-emulator", "gnome-disks"})
        WriteRecordingProgram(Dir.path(), QString::fromLatin1(name));
    Tools->ApplyWindowsTools();

    struct TCase {
        const char* Action;
        bool Visible;
    };
    const TCase cases[] = {
        {"CalcAction", true},          // first of two present wins (checked below)
        {"diskmgmtAction", true},      // only candidate present
        {"eventvwrAction", false},     // no candidate present
        {"gpeditAction", false},       // no counterpart at all
        {"OpenWithBoxAction", false},  // no counterpart at all
        {"TelnetAction", false},       // terminal present, telnet not
        {"ShowDosAction", true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Actions.Action(QString::fromLatin1(c.Action))->isVisible(), c.Visible) << c.Action;

    Tools->WindowsToolExecute(QStringLiteral("CalcAction"));
    // Just one item is recorded: the current folder of the test, with no arguments after it.
    EXPECT_EQ(WaitForArguments(Dir.filePath(QStringLiteral("gnome-calculator"))), QStringList{QDir::currentPath()});
    // The record of a program is its path with ".args" added. None for kcalc means that the second
    // candidate was not started too.
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("kcalc.args"))));
}

TEST_F(TToolsFixture, TelnetTakesOnlyAHost)
{
    // Telnet runs inside a terminal, so its action shows when both programs are present.
    const QString terminal = WriteRecordingProgram(Dir.path(), QStringLiteral("x-terminal-emulator"));
    WriteRecordingProgram(Dir.path(), QStringLiteral("telnet"));
    Tools->ApplyWindowsTools();
    EXPECT_TRUE(Actions.Action(QStringLiteral("TelnetAction"))->isVisible());

    // Nothing asked for, an option smuggled in as host: nothing starts.
    Dialogs.Texts = {std::nullopt, QStringLiteral("  "), QStringLiteral("-oProxyCommand=touch X"),
                     QStringLiteral(" host.test ")};
    // The three rounds use up the first three texts: a cancelled box, blanks that trim to nothing,
    // and a host that begins with a dash.
    for (int i = 0; i < 3; ++i)
        Tools->WindowsToolExecute(QStringLiteral("TelnetAction"));
    // A start is detached, so a program started by mistake needs a moment to write its record
    // before its absence means anything.
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(terminal + QStringLiteral(".args")));
    ASSERT_EQ(Dialogs.Questions.size(), 4);  // three questions, one refusal
    EXPECT_TRUE(Dialogs.Questions.at(3).contains(QStringLiteral("-oProxyCommand")));

    // Takes the fourth text, " host.test ", which must arrive without its blanks.
    Tools->WindowsToolExecute(QStringLiteral("TelnetAction"));
    const QStringList arguments = WaitForArguments(terminal);
    // mid(1) skips the folder. The host is an argument of its own after the terminal's -e and the
    // program name.
    EXPECT_EQ(arguments.mid(1), (QStringList{QStringLiteral("-e"), QStringLiteral("telnet"), QStringLiteral("host.test")}));
}

TEST(WindowsToolsTable, EveryEntryIsACommandOfTheMainWindow)
{
    QObject owner;
    TActionRegistry actions(&owner);
    const QList<TWindowsTool> table = TWindowsTools::Table();
    // The sum is 40; adding or removing a table entry means changing it here.
    EXPECT_EQ(table.size(), 21 + 17 + 2);
    for (const TWindowsTool& tool : table) {
        QAction* action = actions.Action(tool.Name);  // throws for an unknown name
        // Beyond being known to the registry, the action must belong to this category, so an entry
        // cannot take over a command of another group.
        EXPECT_EQ(action->property(TActionRegistry::CategoryProperty).toString(), QStringLiteral("Windows-Extras"));
    }
}

}  // namespace
