// Site groups: group files written and read back, the start-up group through
// deletions in the dialog, the start mode of the start-up group, and the
// commands that make, extend, export and import groups.

#include "PreparedSettings.h"
#include "ScriptedDialogs.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/FakeWebView.h"
#include "browser/settings/LanguagePack.h"
#include "browser/shell/AddressBar.h"
#include "browser/shell/MainForm.h"
#include "browser/sites/AddSiteToGroupForm.h"
#include "browser/sites/GroupForm.h"
#include "browser/sites/Groups.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Exercises site groups at three levels: the TGroups functions that compose and read group files,
// the TGroupForm dialog on its own, and the commands of a complete main form. The groups in
// kGroups feed all three, as file content, as dialog input and as lines in the prepared settings,
// and most expectations refer to their indices. Tests on the fixture call Start() first, which
// writes the settings and builds the form. They then queue answers in Dialogs, trigger an action
// and compare the form's groups, its open pages and the questions asked.
TGroupData Group(const QString& name, bool closeAll, const TGroupURLListArray& pages)
{
    TGroupData group;
    group.Name = name;
    group.CloseAll = closeAll;
    group.URLs = pages;
    return group;
}

// Each entry covers one difficulty: equals signs inside a title and an address, although "=" also
// ends the key in the file; the field separator "|||" and umlauts in a name; a group without
// pages; and a last one with CloseAll set. Tests use the indices 0 to 3 and the count of four, so
// adding or reordering entries changes their expected values.
const TGroupDataArray kGroups = {
    Group(QStringLiteral("Nachrichten"), false,
          {{QStringLiteral("Titel = eins"), QStringLiteral("http://eins.test/?a=b")},
           {QStringLiteral("Zwei"), QStringLiteral("http://zwei.test/")}}),
    Group(QStringLiteral("Über|||Größe"), true, {{QStringLiteral("Straße"), QStringLiteral("http://straße.test/")}}),
    Group(QStringLiteral("Leer"), false, {}),
    Group(QStringLiteral("Viertens"), true, {{QStringLiteral("V"), QStringLiteral("http://vier.test/")}}),
};

TEST(GroupFileTest, RoundTripOfChosenGroups)
{
    // Only the chosen groups are written, and they keep their index as key number: {1, 3} gives
    // Group1 and Group3, not Group0 and Group1.
    const QByteArray data = TGroups::ComposeGroupFile(kGroups, {1, 3});
    // The braces matter: with parentheses this line would declare a function instead of an object.
    // The content comes from memory through LoadFromData.
    TSettingFile file{QString()};
    file.LoadFromData(data);
    EXPECT_EQ(file.GetKeyNames(QStringLiteral("Groups")), (QStringList{QStringLiteral("Group1"), QStringLiteral("Group3")}));

    const std::optional<TGroupDataArray> all = TGroups::ReadGroupFile(TGroups::ComposeGroupFile(kGroups, {0, 1, 2, 3}));
    ASSERT_TRUE(all.has_value());
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(all->size(), 4);
    EXPECT_EQ(all->at(0), kGroups.at(0));
    // "|||" cannot stand in a field: its bars are kept as broken bars.
    EXPECT_EQ(all->at(1).Name, QStringLiteral("Über¦¦¦Größe"));
    // Group 1 is compared field by field, as its name comes back changed and the whole entry can
    // no longer equal the original.
    EXPECT_EQ(all->at(1).URLs, kGroups.at(1).URLs);
    EXPECT_TRUE(all->at(1).CloseAll);
    EXPECT_EQ(all->at(2), kGroups.at(2));
    EXPECT_EQ(all->at(3), kGroups.at(3));
}

TEST(GroupFileTest, RefusedContent)
{
    // Pages are filtered one by one, so a bad address costs only its own page and not the group.
    // Of the three pages only "Gut" remains; the upper-case "DATA:" shows that the scheme is
    // matched without regard to case. The line without "=" and the Group1 value without separators
    // are skipped and do not make the file unreadable.
    const QByteArray script = "[Groups]\r\nGroup0=Böse|||0|||Skript|||javascript:alert(1)|||Daten|||DATA:text/html,x|||"
                              "Gut|||http://gut.test/|||\r\nkaputt\r\nGroup1=ohne Trenner\r\n";
    const std::optional<TGroupDataArray> groups = TGroups::ReadGroupFile(script);
    ASSERT_TRUE(groups.has_value());
    ASSERT_EQ(groups->size(), 1);
    EXPECT_EQ(groups->at(0).URLs, (TGroupURLListArray{{QStringLiteral("Gut"), QStringLiteral("http://gut.test/")}}));

    // Content refused as a whole gives no value at all, unlike an empty list. The explicit length
    // 26 is needed because the text would otherwise end at the NUL byte; it counts up to and
    // including that byte. The last entry holds a readable group and fails only through its size,
    // 27 bytes above the limit.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("[Groups]\r\nGroup0=a|||0|||\0|||", 26),
        QByteArray("[Andere]\r\nGroup0=a|||0|||\r\n"),
        QByteArray("[Groups]\r\nGroup0=a|||0|||\r\n") + QByteArray(TGroups::kMaxGroupFileSize, ' '),
    };
    // The message shows at most 40 bytes, as the last entry is larger than the permitted file
    // size.
    for (const QByteArray& data : cases)
        EXPECT_FALSE(TGroups::ReadGroupFile(data).has_value()) << data.left(40).constData();
}

TEST(GroupFileTest, StartUpGroupFollowsDeletion)
{
    // The start-up group is stored as an index, so it must move when the list shrinks. Deleting
    // before it moves it down (2 becomes 1 when 0 goes), deleting it gives -1 for none, deleting
    // after it changes nothing, and -1 stays -1.
    const struct {
        int StartUp, Deleted, Expected;
    } cases[] = {{2, 0, 1}, {2, 2, -1}, {2, 3, 2}, {-1, 0, -1}, {0, 0, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(TGroups::StartUpGroupAfterDelete(c.StartUp, c.Deleted), c.Expected) << c.StartUp << " " << c.Deleted;
}

class GroupsTest : public ::testing::Test {
protected:
    TFakeWebViewFactory Factory;
    TScriptedDialogs Dialogs;
    // Declared after Factory and Dialogs, which it is built with, so that it is destroyed before
    // them.
    std::unique_ptr<TMainForm> Form;
    QTemporaryDir Folder;

    // The defaults mean that no start-up group is set. A test that calls this twice resets Form in
    // between, so that the old form is gone before its settings are replaced.
    void Start(const QString& restoreOpenSites = QStringLiteral("2"), int startUpGroup = -1)
    {
        // Must come before the form is built, because the form takes its groups and its start mode
        // from these settings. The numbered keys give the groups the same indices as in kGroups.
        KivoTest::PrepareSettings({{"Options", "RestoreOpenSites", restoreOpenSites},
                                   {"Options", "StartUpGroup", QString::number(startUpGroup)},
                                   {"Groups", "Group0", kGroups.at(0).ToLine()},
                                   {"Groups", "Group1", kGroups.at(1).ToLine()},
                                   {"Groups", "Group2", kGroups.at(2).ToLine()},
                                   {"Groups", "Group3", kGroups.at(3).ToLine()}});
        Form = std::make_unique<TMainForm>(Factory, Dialogs);
        Form->show();
        Form->Action(QStringLiteral("OpenInNewWindowAction"))->setChecked(true);
    }

    // Addresses are listed in the order of the browser list, so comparisons check the order of the
    // pages as well as their presence.
    QStringList OpenAddresses() const
    {
        QStringList addresses;
        for (int i = 0; i < Form->BrowserList().Count(); ++i)
            addresses.append(Form->BrowserList().GetList(i)->WebBrowser()->Url().toString());
        return addresses;
    }

    // Reads the live list of the form, not the settings file.
    QStringList GroupNames() const
    {
        QStringList names;
        for (const TGroupData& group : Form->Groups)
            names.append(group.Name);
        return names;
    }
};

TEST_F(GroupsTest, StartModeOpensTheStartUpGroup)
{
    // Mode "5" opens the pages of the start-up group, here index 0 with its two pages in stored
    // order.
    Start(QStringLiteral("5"), 0);
    EXPECT_EQ(OpenAddresses(), (QStringList{QStringLiteral("http://eins.test/?a=b"), QStringLiteral("http://zwei.test/")}));
    EXPECT_TRUE(Dialogs.Questions.isEmpty());
    Form.reset();

    // Index 4 is one past the last of the four groups. The form then shows message 261 and falls
    // back to a blank page.
    Start(QStringLiteral("5"), 4);
    EXPECT_EQ(Dialogs.Questions, QStringList{LangText(261)});
    EXPECT_EQ(OpenAddresses(), QStringList{QStringLiteral("about:blank")});
}

TEST_F(GroupsTest, OpenByNameClosesAllWhenAsked)
{
    Start();
    // Names are found without regard to case, here and with "VIERTENS" below.
    ASSERT_TRUE(Form->OpenGroupperName(QStringLiteral("nachrichten")));
    EXPECT_EQ(OpenAddresses().size(), 2);
    // "Viertens" has CloseAll set, so the two pages opened before are closed and only its own page
    // remains.
    ASSERT_TRUE(Form->OpenGroupperName(QStringLiteral("VIERTENS")));
    EXPECT_EQ(OpenAddresses(), QStringList{QStringLiteral("http://vier.test/")});
    // A group without pages still counts as found. As its CloseAll is off, the page already open
    // stays; only an unknown name gives false.
    ASSERT_TRUE(Form->OpenGroupperName(QStringLiteral("Leer")));
    EXPECT_EQ(OpenAddresses().size(), 1);
    EXPECT_FALSE(Form->OpenGroupperName(QStringLiteral("Fehlt")));

    // Typed into the address bar.
    Form->AddressBar().SetText(QStringLiteral("GRUPPE Nachrichten"));
    QTest::keyClick(Form->URLEdit(), Qt::Key_Return);
    // The first address is skipped because the page of "Viertens" is still open: "Nachrichten"
    // does not close other pages and adds its two behind it.
    EXPECT_EQ(OpenAddresses().mid(1),
              (QStringList{QStringLiteral("http://eins.test/?a=b"), QStringLiteral("http://zwei.test/")}));
}

TEST_F(GroupsTest, DialogDeletesAndStartUpGroupOnOkOnly)
{
    Start(QStringLiteral("2"), 2);
    // The rows build on each other, since the same form is used throughout. Rejecting leaves 2.
    // Deleting row 1 with OK moves the start-up group "Leer" to 1, deleting row 0 moves it to 0,
    // and the last deletion removes "Leer" itself, which gives -1.
    const struct {
        int Delete;
        bool Ok;
        int Expected;
    } cases[] = {{1, false, 2}, {1, true, 1}, {0, true, 0}, {0, true, -1}};
    for (const auto& c : cases) {
        Form->Action(QStringLiteral("ModifyGroupsAction"))->trigger();
        // The command returns while the dialog is still open, so the test can work its widgets and
        // close it itself. The dialog is fetched anew in each round.
        TGroupForm* dialog = Form->SiteGroups().Form();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QListWidget*>(QStringLiteral("ListBox"))->setCurrentRow(c.Delete);
        // The answer has to be queued before the click, because deleting asks for confirmation.
        Dialogs.Answers = {QMessageBox::Yes};
        dialog->DeleteBtnClick();
        if (c.Ok)
            dialog->accept();
        else
            dialog->reject();
        EXPECT_EQ(Form->Settings().StartUpGroup, c.Expected) << c.Delete << c.Ok;
    }
    // Three of the four deletions were accepted, so one of four groups is left.
    EXPECT_EQ(GroupNames(), QStringList{QStringLiteral("Viertens")});
}

TEST_F(GroupsTest, DialogModesAndEditing)
{
    Start();
    // The dialog gets the groups directly and works without the main form's list; its result is
    // read through Groups() and OpenIndex().
    TGroupForm form(kGroups, -1, Dialogs);
    // Returns the enabled controls as one string in the fixed order of this list, so that a single
    // comparison also catches a control that is enabled by mistake.
    const auto enabled = [&] {
        QStringList names;
        for (const char* name : {"NewBtn", "EditBtn", "OpenBtn", "DeleteBtn", "SaveBtn", "DiscardBtn", "OkBtn",
                                 "CancelBtn", "CloseAllCheck", "ListBox"})
            if (form.findChild<QWidget*>(QString::fromLatin1(name))->isEnabled())
                names.append(QString::fromLatin1(name));
        return names.join(QLatin1Char(' '));
    };
    auto* list = form.findChild<QListWidget*>(QStringLiteral("ListBox"));
    auto* grid = form.findChild<QTableWidget*>(QStringLiteral("ListEditor"));
    auto* name = form.findChild<QLineEdit*>(QStringLiteral("GroupNameEdit"));
    auto* status = form.findChild<QLabel*>(QStringLiteral("StatusLabel"));
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(status->text(), QStringLiteral("2 Seiteneinträge"));
    EXPECT_EQ(enabled(), QStringLiteral("NewBtn EditBtn OpenBtn DeleteBtn OkBtn CancelBtn ListBox"));
    list->setCurrentRow(1);
    EXPECT_EQ(status->text(), QStringLiteral("Ein Seiteneintrag"));
    EXPECT_TRUE(name->isReadOnly());

    // While a group is being edited the list, OK and Cancel are locked, so the user must save or
    // discard first and cannot leave with a half-edited group.
    form.EditBtnClick();
    EXPECT_EQ(enabled(), QStringLiteral("SaveBtn DiscardBtn CloseAllCheck"));
    EXPECT_FALSE(name->isReadOnly());
    name->setText(QStringLiteral("Neu benannt"));
    form.InsertRow();
    // Only the address in column 1 is filled in. A row without a title still counts as a page, so
    // the group grows from one page to two. The table takes ownership of the new item.
    grid->setItem(grid->rowCount() - 1, 1, new QTableWidgetItem(QStringLiteral("http://neu.test/")));
    form.SaveBtnClick();
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Neu benannt"));
    EXPECT_EQ(form.Groups().at(1).URLs.size(), 2);
    EXPECT_EQ(form.Groups().at(1).URLs.last().URL, QStringLiteral("http://neu.test/"));

    form.NewBtnClick();
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_EQ(status->text(), QStringLiteral("keine Seiteneinträge"));
    name->setText(QStringLiteral("Fünfte"));
    form.findChild<QCheckBox*>(QStringLiteral("CloseAllCheck"))->setChecked(true);
    form.InsertRow();  // left empty: no page
    form.SaveBtnClick();
    // A new group is appended, so it gets index 4 and the list selects it.
    ASSERT_EQ(form.Groups().size(), 5);
    EXPECT_EQ(form.Groups().at(4), Group(QStringLiteral("Fünfte"), true, {}));
    EXPECT_EQ(list->currentRow(), 4);

    form.EditBtnClick();
    name->setText(QStringLiteral("verworfen"));
    // Discarding restores the name last saved, not the one shown when the dialog was opened.
    form.DiscardBtnClick();
    EXPECT_EQ(name->text(), QStringLiteral("Fünfte"));

    list->setCurrentRow(3);
    // Opening a group closes the dialog as accepted and leaves the chosen row in OpenIndex().
    form.OpenBtnClick();
    EXPECT_EQ(form.OpenIndex(), 3);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(GroupsTest, NewGroupFromOpenPagesAsksAgainForATakenName)
{
    Start();
    Form->BrowserList().AddNewBrowserInstance(QStringLiteral("http://a.test/"));
    Form->BrowserList().AddNewBrowserInstance(QStringLiteral("http://b.test/"));
    Factory.Views.at(0)->FinishLoad(QStringLiteral("Seite A"));
    // "LEER" collides with "Leer" because names are compared without regard to case, so message
    // 255 follows and the name is asked for a second time. The next text is accepted with its
    // spaces kept.
    Dialogs.Texts = {QStringLiteral("LEER"), QStringLiteral("  Alle ")};
    Form->Action(QStringLiteral("AddCurrentSitesToGroupAction"))->trigger();
    EXPECT_EQ(Dialogs.Questions, (QStringList{LangText(254), LangText(255), LangText(254)}));
    ASSERT_EQ(Form->Groups.size(), 5);
    EXPECT_EQ(Form->Groups.last().Name, QStringLiteral("  Alle "));
    ASSERT_EQ(Form->Groups.last().URLs.size(), 2);
    EXPECT_EQ(Form->Groups.last().URLs.at(0), (TGroupURLList{QStringLiteral("Seite A"), QStringLiteral("http://a.test/")}));
    // Saved at once.
    EXPECT_EQ(TSettingFile(TSettingsPaths::GetSettingsFile()).GetSectionLines(QStringLiteral("Groups")).size(), 5);

    // Neither a name made only of spaces nor a cancelled prompt, given as std::nullopt, makes a
    // group, so the count stays at five.
    Dialogs.Texts = {QStringLiteral("   ")};
    Form->Action(QStringLiteral("AddCurrentSitesToGroupAction"))->trigger();
    Dialogs.Texts = {std::nullopt};
    Form->Action(QStringLiteral("AddCurrentSitesToGroupAction"))->trigger();
    EXPECT_EQ(Form->Groups.size(), 5);
}

TEST_F(GroupsTest, ActivePageJoinsTheTickedGroups)
{
    Start();
    Form->BrowserList().AddNewBrowserInstance(QStringLiteral("http://a.test/"));
    Factory.Views.at(0)->FinishLoad(QStringLiteral("Seite A"));
    Form->Action(QStringLiteral("AddSiteToGroupAction"))->trigger();
    TAddSiteToGroupForm* choice = Form->SiteGroups().ChoiceForm();
    ASSERT_NE(choice, nullptr);
    // Nothing is ticked at first, unlike in the export, where the same dialog starts with all
    // groups ticked.
    EXPECT_TRUE(choice->CheckedIndices().isEmpty());
    choice->SetChecked(0, true);
    choice->SetChecked(2, true);
    choice->accept();
    EXPECT_EQ(Form->Groups.at(0).URLs.last(), (TGroupURLList{QStringLiteral("Seite A"), QStringLiteral("http://a.test/")}));
    // "Leer" had no pages before, so one page proves that the active page was added exactly once.
    // Group 1 was not ticked and stays as it was.
    EXPECT_EQ(Form->Groups.at(2).URLs.size(), 1);
    EXPECT_EQ(Form->Groups.at(1).URLs, kGroups.at(1).URLs);
}

TEST_F(GroupsTest, ExportAndImportThroughTheCommands)
{
    Start();
    // Runs one export from the command to the closed dialog. An ASSERT inside it leaves only this
    // lambda, not the test.
    const auto exportGroups = [&](const QList<int>& ticked, const QString& fileName) {
        Dialogs.FileName = fileName;
        Form->Action(QStringLiteral("ExportGroupAction"))->trigger();
        TAddSiteToGroupForm* choice = Form->SiteGroups().ChoiceForm();
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->windowTitle(), LangText(165));
        EXPECT_EQ(choice->CheckedIndices(), (QList<int>{0, 1, 2, 3}));
        choice->SetAllChecked(false);
        for (const int index : ticked)
            choice->SetChecked(index, true);
        choice->accept();
    };
    const QString base = Folder.filePath(QStringLiteral("zwei"));
    exportGroups({1, 3}, base);
    // The chosen name has no extension, so ".kivogroup" is appended, and the message names the
    // complete file.
    const QString fileName = base + QStringLiteral(".kivogroup");
    ASSERT_TRUE(QFile::exists(fileName));
    EXPECT_EQ(Dialogs.Questions.last(), LangText(271).replace(QStringLiteral("%s"), fileName));
    EXPECT_EQ(Dialogs.FileFilter, QStringLiteral("KivoGruppen-Datei (*.kivogroup)"));

    // A failed write keeps the old file and reports the error instead.
    const int before = Dialogs.Questions.size();
    // The folder "fehlt" does not exist, so the file cannot be created.
    exportGroups({0}, Folder.filePath(QStringLiteral("fehlt/datei.kivogroup")));
    ASSERT_EQ(Dialogs.Questions.size(), before + 2);
    EXPECT_FALSE(Dialogs.Questions.last().contains(QStringLiteral("exportiert")));

    Dialogs.FileName = fileName;
    // Importing appends without looking for duplicates: two imports of two groups turn four groups
    // into eight. The first lands at 4 and 5, the second at 6 and 7.
    for (int i = 0; i < 2; ++i)
        Form->Action(QStringLiteral("ImportGroupAction"))->trigger();
    EXPECT_EQ(Dialogs.Questions.last(), LangText(269));
    ASSERT_EQ(Form->Groups.size(), 8);
    EXPECT_EQ(Form->Groups.at(4).Name, QStringLiteral("Über¦¦¦Größe"));
    EXPECT_EQ(Form->Groups.at(5), kGroups.at(3));
    EXPECT_EQ(Form->Groups.at(7), kGroups.at(3));

    // A file that holds no group, or binary data: message 268.
    QFile binary(Folder.filePath(QStringLiteral("bild.kivogroup")));
    ASSERT_TRUE(binary.open(QIODevice::WriteOnly));
    // The length is given because the data contains NUL bytes, 8 bytes of signature plus three.
    // The file is closed before the import so that the bytes are on disk.
    binary.write(QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11));
    binary.close();
    Dialogs.FileName = binary.fileName();
    Form->Action(QStringLiteral("ImportGroupAction"))->trigger();
    EXPECT_EQ(Dialogs.Questions.last(), LangText(268));
    EXPECT_EQ(Form->Groups.size(), 8);
}

}  // namespace
