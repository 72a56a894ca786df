// The tools dialog over the settings lists: selecting, new, edit, discard,
// delete, open and choosing a file; and the tools menu after the dialog.

#include "ScriptedDialogs.h"

#include "browser/settings/XIniClass.h"
#include "browser/shell/ActionRegistry.h"
#include "browser/systools/ToolForm.h"
#include "browser/systools/ToolsControl.h"
#include "common/DesktopServices.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Drives the tools dialog through its click handlers and reads the outcome back from its widgets
// and from three parallel settings lists, where one index means one tool in names, file names and
// parameters. A test fills the lists first, calls Open, and then works on Form. The scripted
// dialogs hand out prepared answers and a file name and record the questions. The last test does
// without the fixture and reaches the form through the control that owns the tools menu.
struct ToolFormTest : ::testing::Test {
    TXIniClass Settings;
    TScriptedDialogs Dialogs;
    QList<int> Opened;
    // Declared last and so destroyed first, while the settings, the dialogs and the list its
    // callback appends to still exist.
    std::unique_ptr<TToolForm> Form;

    // The callback just records the index the form hands over, so opening a tool here starts no
    // program.
    void Open()
    {
        Form = std::make_unique<TToolForm>(Settings, Dialogs, [this](int i) { Opened.append(i); }, nullptr);
    }
    // The name must be the object name of a line edit in the form, since the pointer is used
    // unchecked. Renaming a widget in the form therefore means changing the tests too.
    QString Field(const char* name) const { return Form->findChild<QLineEdit*>(QString::fromLatin1(name))->text(); }
    // Looks for a plain QWidget so that the same helper serves the buttons and the list box. Qt
    // also reports a widget as disabled when its parent is disabled.
    bool Enabled(const char* name) const
    {
        return Form->findChild<QWidget*>(QString::fromLatin1(name))->isEnabled();
    }
    void Type(const char* name, const QString& text)
    {
        Form->findChild<QLineEdit*>(QString::fromLatin1(name))->setText(text);
    }
    // Reads the texts from the widget and not from the settings, so comparing the two shows that
    // the list box was refreshed.
    QStringList Listed() const
    {
        QStringList names;
        const auto* list = Form->findChild<QListWidget*>(QStringLiteral("ListBox"));
        for (int i = 0; i < list->count(); ++i)
            names.append(list->item(i)->text());
        return names;
    }
};

TEST_F(ToolFormTest, NewEditDiscardAndDeleteWorkOnTheLists)
{
    Settings.ToolsNames = {QStringLiteral("Eins"), QStringLiteral("Zwei")};
    Settings.ToolsFileNames = {QStringLiteral("/bin/eins"), QStringLiteral("/bin/zwei")};
    Settings.ToolsParameters = {QStringLiteral("-a"), QStringLiteral("-b")};
    Open();
    EXPECT_EQ(Form->SelectedIndex(), 0);
    EXPECT_EQ(Field("FileEdit"), QStringLiteral("/bin/eins"));
    EXPECT_TRUE(Enabled("DelBtn") && Enabled("OpenBtn") && Enabled("ModifyBtn") && !Enabled("SaveBtn"));

    // A new tool, with an empty file name, goes to the end of all three lists.
    Form->NewBtnClick();
    EXPECT_TRUE(Form->EditMode());
    // The negated "or" passes when all three are disabled: in edit mode the user can neither
    // change the selection nor close with OK.
    EXPECT_FALSE(Enabled("ListBox") || Enabled("OKBtn") || Enabled("NewBtn"));
    EXPECT_TRUE(Enabled("SaveBtn") && Enabled("DontSaveBtn") && Enabled("OpenBitBtn"));
    EXPECT_EQ(Field("NameEdit"), QString());
    Type("NameEdit", QStringLiteral("Drei"));
    Form->SaveBtnClick();
    EXPECT_FALSE(Form->EditMode());
    EXPECT_EQ(Settings.ToolsNames, (QStringList{"Eins", "Zwei", "Drei"}));
    EXPECT_EQ(Settings.ToolsFileNames, (QStringList{"/bin/eins", "/bin/zwei", ""}));
    EXPECT_EQ(Settings.ToolsParameters.size(), 3);
    EXPECT_EQ(Listed(), Settings.ToolsNames);
    EXPECT_EQ(Form->SelectedIndex(), 2);

    // Editing overwrites in place; discarding brings the stored values back.
    Form->SelectItem(1);
    Form->ModifyBtnClick();
    // The quotes must come back unchanged: the parameters are stored as one raw string and are not
    // split when saved.
    Type("ParamEdit", QStringLiteral("--neu \"x y\""));
    Form->SaveBtnClick();
    EXPECT_EQ(Settings.ToolsParameters.at(1), QStringLiteral("--neu \"x y\""));
    // Saving ended the edit mode, so it has to be entered again; index 1 is still selected.
    Form->ModifyBtnClick();
    Type("NameEdit", QStringLiteral("verworfen"));
    Form->DontSaveBtnClick();
    EXPECT_EQ(Field("NameEdit"), QStringLiteral("Zwei"));
    EXPECT_EQ(Settings.ToolsNames.at(1), QStringLiteral("Zwei"));

    // Deleting asks; "Nein" keeps the tool, "Ja" removes it from all three lists.
    Dialogs.Answers = {QMessageBox::No, QMessageBox::Yes};
    Form->DelBtnClick();
    // The first answer was "Nein", so the three tools are still there.
    EXPECT_EQ(Settings.ToolsNames.size(), 3);
    Form->DelBtnClick();
    EXPECT_EQ(Dialogs.Questions.last(), QStringLiteral("Werkzeug 'Zwei' wirklich löschen?"));
    EXPECT_EQ(Settings.ToolsNames, (QStringList{"Eins", "Drei"}));
    EXPECT_EQ(Settings.ToolsFileNames, (QStringList{"/bin/eins", ""}));
    // Index 1 of three was deleted. The selection goes to 0 and not to "Drei", which moved up into
    // place 1.
    EXPECT_EQ(Form->SelectedIndex(), 0);
}

TEST_F(ToolFormTest, DeletingTheOnlyToolLeavesNothingSelected)
{
    Settings.ToolsNames = {QStringLiteral("Eins")};
    Settings.ToolsFileNames = {QStringLiteral("/bin/eins")};
    // A tool without parameters still needs its empty entry, or the lists would no longer match by
    // index.
    Settings.ToolsParameters = {QString()};
    Open();
    Dialogs.Answers = {QMessageBox::Yes};
    Form->DelBtnClick();
    EXPECT_TRUE(Settings.ToolsNames.isEmpty() && Settings.ToolsFileNames.isEmpty());
    // With an empty list there is no row to fall back on, so the index is -1 and the buttons that
    // need a tool go off.
    EXPECT_EQ(Form->SelectedIndex(), -1);
    EXPECT_FALSE(Enabled("DelBtn") || Enabled("OpenBtn") || Enabled("ModifyBtn"));
    EXPECT_EQ(Field("NameEdit"), QString());
}

TEST_F(ToolFormTest, ChooseFileAndOpen)
{
    Settings.ToolsNames = {QStringLiteral("Eins"), QStringLiteral("Zwei")};
    Settings.ToolsFileNames = {QStringLiteral("/bin/eins"), QStringLiteral("/bin/zwei")};
    Settings.ToolsParameters = {QString(), QString()};
    Open();
    Form->NewBtnClick();
    Dialogs.FileName = QStringLiteral("/usr/bin/gnome-calculator");
    Form->OpenBitBtnClick();
    EXPECT_EQ(Field("FileEdit"), QStringLiteral("/usr/bin/gnome-calculator"));
    // The name field was empty in the new tool, and choosing a file filled it with the last part
    // of the path.
    EXPECT_EQ(Field("NameEdit"), QStringLiteral("gnome-calculator"));
    // Leaves the edit mode without storing, so the lists keep their two tools and index 1 is still
    // "Zwei".
    Form->DontSaveBtnClick();

    Form->SelectItem(1);
    Form->OpenBtnClick();
    EXPECT_EQ(Opened, (QList<int>{1}));
    EXPECT_EQ(Form->result(), int(QDialog::Accepted));
}

TEST(ToolsControlDialog, MenuAndSettingsFollowTheDialog)
{
    QObject owner;
    TActionRegistry actions{&owner};
    QMenu menu;
    // The menu starts with two fixed entries, the action and a separator; the tools follow from
    // index 2 on.
    menu.addAction(actions.Action(QStringLiteral("ModifyToolsAction")));
    menu.addSeparator();
    TXIniClass settings;
    TScriptedDialogs dialogs;
    TQtDesktopServices desktop;
    TToolsControl tools({nullptr, &actions, &menu}, settings, dialogs,
                        [&]() -> IDesktopServices& { return desktop; }, nullptr);
    int saved = 0;
    tools.SaveSettings = [&] { ++saved; };
    // Works the form as a user would. The closing reject does not take the new tool back, because
    // SaveBtnClick has already written it to the settings lists.
    tools.PrepareToolForm = [](TToolForm& form) {
        form.NewBtnClick();
        form.SetFields(QStringLiteral("Rechner"), QStringLiteral("gnome-calculator"), QString());
        form.SaveBtnClick();
        form.reject();
    };
    tools.ModifyToolsActionExecute();
    EXPECT_EQ(settings.ToolsNames, (QStringList{"Rechner"}));
    EXPECT_EQ(saved, 1);
    // Two fixed entries and one tool make 3. This is an ASSERT because the next line reads index
    // 2.
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions().at(2)->text(), QStringLiteral("Rechner"));
}

}  // namespace
