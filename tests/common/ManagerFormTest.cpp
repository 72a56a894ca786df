/*
 * Drives the FTP site dialog through its named controls, as a user would, and compares the
 * dialog's site list, its fields and the enabled state of its buttons after each step. Most tests
 * share a fixture that shows the form non-modally and answers its delete question from a flag. The
 * last test goes through the modal EditSites call with a real store, so its clicks have to be
 * queued before the call blocks. Together they pin down two modes, viewing and editing, and that
 * edits reach the caller's list and the store only through OK.
 */
#include "common/FTPReg.h"
#include "common/ManagerForm.h"

#include "support/TestEnvironment.h"

#include "FTPTestSites.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

TFTPArray TwoSites()
{
    // The upper-case user is deliberate: the dialog must recognise it as anonymous whatever the
    // case. The two sites also differ in port and passive mode, so showing the wrong one is
    // noticed.
    return {MakeSite("Home", "alice", "s3cret", "ftp.example.org", "/pub", 2121, true),
            MakeSite("Mirror", "ANONYMOUS", "-x@y", "mirror.example.net", "/", 21, false)};
}

// The dialog with its controls found by name, shown (non-modally) on `sites`.
class TManagerFormFixture : public ::testing::Test {
protected:
    void Open(const TFTPArray& sites, const QString& anonymousPassword = QString())
    {
        // The list and the password must be set before show(), since the tests expect the controls
        // to be filled from them once the form appears.
        Form.Sites = sites;
        Form.AnonymousPassword = anonymousPassword;
        // The answer is read from ConfirmAnswer when the question is asked, so a test can change
        // it after Open.
        Form.SetConfirmFunction([this](QWidget*, const QString& question) {
            Questions.append(question);
            return ConfirmAnswer;
        });
        // show() does nothing on a form that is already visible. Hiding it first gives a second
        // Open within one test a fresh show with the new sites.
        Form.hide();
        Form.show();
    }

    // A missing control is recorded as a failure by name and null is returned. The helpers below
    // use the result at once, so a name must exist in the form with exactly the widget type asked
    // for.
    template <typename T>
    T* Get(const char* name)
    {
        T* widget = Form.findChild<T*>(QLatin1String(name));
        if (!widget)
            ADD_FAILURE() << "no control " << name;
        return widget;
    }

    QLineEdit* Edit(const char* name) { return Get<QLineEdit>(name); }
    QPushButton* Button(const char* name) { return Get<QPushButton>(name); }
    QCheckBox* Box(const char* name) { return Get<QCheckBox>(name); }
    QSpinBox* Port() { return Get<QSpinBox>("PortSpinEdit"); }
    QListWidget* List() { return Get<QListWidget>("ListBox"); }

    // The text goes in as key presses, so it passes through the same input handling as a user's
    // typing, unlike setText().
    void Type(const char* name, const QString& text)
    {
        QLineEdit* edit = Edit(name);
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    // Enabled state of the buttons in a fixed order, for one comparison.
    QString ButtonStates()
    {
        QString states;
        // This order is the column order of the four state strings below, so a change here needs
        // the same change there. For example, 0001100 means that only SaveBtn and CnBtn are
        // enabled.
        for (const char* name : {"NewButton", "EditBtn", "DelBtn", "SaveBtn", "CnBtn", "OKButton", "CancelButton"})
            states += Button(name)->isEnabled() ? u'1' : u'0';
        return states;
    }

    // True only if every field is locked; a false result shows merely that at least one is open.
    // Check boxes have no read-only state, so for them being disabled counts as locked.
    bool FieldsLocked()
    {
        for (const char* name : {"NameEdit", "HostEdit", "UserEdit", "PWDEdit", "RootDirEdit"})
            if (!Edit(name)->isReadOnly())
                return false;
        return Port()->isReadOnly() && !Box("AnonymousCheckBox")->isEnabled() && !Box("PassiveCheckBox")->isEnabled();
    }

    TManagerForm Form;
    QStringList Questions;
    bool ConfirmAnswer = true;
};

//                                New Edit Del Save Cn OK Cancel
const QString kViewWithSelection = QStringLiteral("1110011");
const QString kViewWithout = QStringLiteral("1000011");
// While editing, OK and Cancel are off too, so an edit has to end with SaveBtn or CnBtn before the
// dialog can be closed by its buttons.
const QString kEditSaveOff = QStringLiteral("0000100");
const QString kEditSaveOn = QStringLiteral("0001100");

}  // namespace

TEST_F(TManagerFormFixture, ShowsTheSitesInViewMode)
{
    Open(TwoSites());
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("FTP-Verbindungsmanager"));
    ASSERT_EQ(List()->count(), 2);
    EXPECT_EQ(List()->item(1)->text(), QStringLiteral("Mirror"));
    // The first site is selected and shown on opening, without a click.
    EXPECT_EQ(List()->currentRow(), 0);
    EXPECT_EQ(Edit("NameEdit")->text(), QStringLiteral("Home"));
    EXPECT_EQ(Edit("UserEdit")->text(), QStringLiteral("alice"));
    EXPECT_EQ(Edit("PWDEdit")->text(), QStringLiteral("s3cret"));
    EXPECT_EQ(Edit("HostEdit")->text(), QStringLiteral("ftp.example.org"));
    EXPECT_EQ(Edit("RootDirEdit")->text(), QStringLiteral("/pub"));
    EXPECT_EQ(Port()->value(), 2121);
    EXPECT_TRUE(Box("PassiveCheckBox")->isChecked());
    EXPECT_FALSE(Box("AnonymousCheckBox")->isChecked());
    EXPECT_EQ(ButtonStates(), kViewWithSelection);
    EXPECT_TRUE(FieldsLocked());
    EXPECT_FALSE(Form.windowTitle().contains(QStringLiteral("s3cret")));

    // The password is masked until the user asks to see it.
    EXPECT_EQ(Edit("PWDEdit")->echoMode(), QLineEdit::Password);
    Get<QToolButton>("ShowPasswordButton")->click();
    EXPECT_EQ(Edit("PWDEdit")->echoMode(), QLineEdit::Normal);
    Get<QToolButton>("ShowPasswordButton")->click();
    EXPECT_EQ(Edit("PWDEdit")->echoMode(), QLineEdit::Password);

    // Choosing the other line shows it; an upper-case anonymous user ticks the box.
    List()->setCurrentRow(1);
    EXPECT_EQ(Edit("NameEdit")->text(), QStringLiteral("Mirror"));
    EXPECT_EQ(Edit("PWDEdit")->text(), QStringLiteral("-x@y"));
    EXPECT_EQ(Port()->value(), 21);
    EXPECT_FALSE(Box("PassiveCheckBox")->isChecked());
    EXPECT_TRUE(Box("AnonymousCheckBox")->isChecked());

    // Without a selected line there is nothing to edit or delete.
    List()->clearSelection();
    // clearSelection() leaves the current row at 1, so this shows that the buttons follow the
    // selection and not the current row.
    EXPECT_EQ(ButtonStates(), kViewWithout);
    List()->setCurrentRow(0);
    EXPECT_EQ(ButtonStates(), kViewWithSelection);
    EXPECT_EQ(Edit("NameEdit")->text(), QStringLiteral("Home"));
}

TEST_F(TManagerFormFixture, EmptyListShowsDefaults)
{
    Open({});
    EXPECT_EQ(List()->count(), 0);
    EXPECT_TRUE(Edit("NameEdit")->text().isEmpty());
    EXPECT_EQ(Edit("RootDirEdit")->text(), QStringLiteral("/"));
    EXPECT_EQ(Port()->value(), 21);
    EXPECT_EQ(ButtonStates(), kViewWithout);
}

TEST_F(TManagerFormFixture, SaveIsEnabledOnlyWithTheFiveFieldsFilled)
{
    Open(TwoSites());
    Button("NewButton")->click();
    EXPECT_TRUE(Form.NewEntry);
    EXPECT_FALSE(FieldsLocked());
    // The list is disabled during an edit, so the selection cannot move away from the entry being
    // worked on.
    EXPECT_FALSE(List()->isEnabled());
    EXPECT_EQ(ButtonStates(), kEditSaveOff);
    EXPECT_EQ(Edit("RootDirEdit")->text(), QStringLiteral("/"));
    EXPECT_EQ(Port()->value(), 21);
    EXPECT_TRUE(Box("PassiveCheckBox")->isChecked());

    const char* fields[] = {"NameEdit", "HostEdit", "UserEdit", "PWDEdit", "RootDirEdit"};
    // Each round fills all five fields and then empties a different one, so every field is shown
    // to switch Save off by itself. New already presets the folder, but it is typed over here like
    // the others.
    for (const char* empty : fields) {
        SCOPED_TRACE(empty);
        for (const char* field : fields)
            Type(field, QStringLiteral("x"));
        EXPECT_EQ(ButtonStates(), kEditSaveOn);
        Edit(empty)->clear();
        EXPECT_EQ(ButtonStates(), kEditSaveOff);
    }

    // Blanks around the name, user, host and folder are dropped when the site is
    // stored; the password is kept as typed.
    Type("NameEdit", QStringLiteral(" Test "));
    Type("HostEdit", QStringLiteral(" ftp.test "));
    Type("UserEdit", QStringLiteral(" bob "));
    // Both the outer blanks and the bars inside must survive, which is why the expected site below
    // holds this exact text while its other fields are trimmed.
    Type("PWDEdit", QStringLiteral(" p|||w "));
    Type("RootDirEdit", QStringLiteral("/in "));
    Port()->setValue(990);
    Box("PassiveCheckBox")->setChecked(false);
    ASSERT_TRUE(Button("SaveBtn")->isEnabled());
    Button("SaveBtn")->click();

    EXPECT_FALSE(Form.NewEntry);
    EXPECT_EQ(ButtonStates(), kViewWithSelection);
    EXPECT_TRUE(FieldsLocked());
    // A new site is appended: the two existing ones keep indexes 0 and 1, and the new one becomes
    // the current row 2.
    ASSERT_EQ(Form.Sites.size(), 3);
    EXPECT_EQ(Form.Sites[2], MakeSite("Test", "bob", " p|||w ", "ftp.test", "/in", 990, false));
    EXPECT_EQ(List()->count(), 3);
    EXPECT_EQ(List()->currentRow(), 2);
    EXPECT_EQ(List()->item(2)->text(), QStringLiteral("Test"));
}

TEST_F(TManagerFormFixture, AnonymousBoxFillsUserPasswordAndPort)
{
    struct Case {
        const char* What;
        QString AnonymousPassword;
        // Expected state of SaveBtn right after the tick. The edited site has its name, host and
        // folder and the tick supplies the user, so the password alone decides.
        bool SaveAfterTick;
    };
    const Case cases[] = {
        {"FTP client: its anonymous password is filled in", QStringLiteral("-me@example.com"), true},
        {"browser: no anonymous password, so Save waits for one", QString(), false},
    };
    // c has to stay a reference, because its address minus the start of the array gives the round
    // number. That moves the click from x = 8 in round 0 to x = 38 in round 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Open(TwoSites(), c.AnonymousPassword);
        Button("EditBtn")->click();
        // A port other than 21 is set first, so that the reset to 21 by the tick can be seen.
        Port()->setValue(2121);
        QCheckBox* anonymous = Box("AnonymousCheckBox");

        // Each round clicks another spot, so that two rounds make no double click.
        QTest::mouseClick(anonymous, Qt::LeftButton, {}, QPoint(8 + 30 * int(&c - cases), anonymous->height() / 2));
        EXPECT_TRUE(anonymous->isChecked());
        EXPECT_EQ(Edit("UserEdit")->text(), QStringLiteral("anonymous"));
        EXPECT_EQ(Edit("PWDEdit")->text(), c.AnonymousPassword);
        EXPECT_EQ(Port()->value(), 21);
        EXPECT_EQ(Button("SaveBtn")->isEnabled(), c.SaveAfterTick);

        // Keys that do not toggle the box (moving on with Tab) leave the fields alone;
        // the space bar toggles it like a click.
        Type("UserEdit", QStringLiteral("bob"));
        Port()->setValue(2121);
        anonymous->setFocus();
        // Both keys are sent straight to the check box, so the second one reaches it whatever Tab
        // did to the focus.
        QTest::keyClick(anonymous, Qt::Key_Tab);
        QTest::keyClick(anonymous, Qt::Key_A);
        EXPECT_EQ(Edit("UserEdit")->text(), QStringLiteral("bob"));
        EXPECT_EQ(Port()->value(), 2121);
        QTest::keyClick(anonymous, Qt::Key_Space);
        EXPECT_FALSE(anonymous->isChecked());
        // Unticking clears user and password even though the user had been changed to bob by hand,
        // and so Save goes off.
        EXPECT_TRUE(Edit("UserEdit")->text().isEmpty());
        EXPECT_TRUE(Edit("PWDEdit")->text().isEmpty());
        EXPECT_EQ(Port()->value(), 21);
        EXPECT_FALSE(Button("SaveBtn")->isEnabled());

        // Discarding leaves the sites as they were and returns to view mode, from which the next
        // round opens the form again.
        Button("CnBtn")->click();
        EXPECT_EQ(Form.Sites, TwoSites());
    }
}

TEST_F(TManagerFormFixture, EditOverwritesTheSelectedSiteAndDiscardDropsTheEdit)
{
    Open(TwoSites());
    List()->setCurrentRow(1);
    Button("EditBtn")->click();
    EXPECT_FALSE(Form.NewEntry);
    // Save is available at once here, as the stored site already has all five fields filled.
    EXPECT_EQ(ButtonStates(), kEditSaveOn);
    Type("NameEdit", QStringLiteral("Changed"));
    Button("CnBtn")->click();
    EXPECT_EQ(Form.Sites, TwoSites());
    EXPECT_EQ(ButtonStates(), kViewWithSelection);
    EXPECT_EQ(Edit("NameEdit")->text(), QStringLiteral("Home"));  // the first site again

    // Discarding went back to the first site, so the second has to be selected again; otherwise
    // the edit would overwrite Home.
    List()->setCurrentRow(1);
    Button("EditBtn")->click();
    Type("NameEdit", QStringLiteral("Renamed"));
    Type("PWDEdit", QStringLiteral("neu"));
    Button("SaveBtn")->click();
    ASSERT_EQ(Form.Sites.size(), 2);
    EXPECT_EQ(Form.Sites[0], TwoSites()[0]);
    EXPECT_EQ(Form.Sites[1].Name, QStringLiteral("Renamed"));
    EXPECT_EQ(Form.Sites[1].PlainPassword(), QStringLiteral("neu"));
    EXPECT_EQ(Form.Sites[1].Host, TwoSites()[1].Host);
    EXPECT_EQ(List()->item(1)->text(), QStringLiteral("Renamed"));
}

TEST_F(TManagerFormFixture, DeleteAsksFirst)
{
    Open(TwoSites());
    ConfirmAnswer = false;
    Button("DelBtn")->click();
    // Comparing the whole list shows that the question was asked exactly once and named the
    // selected site.
    ASSERT_EQ(Questions, QStringList{QStringLiteral("Willst Du den Eintrag 'Home' wirklich löschen?")});
    EXPECT_EQ(Form.Sites, TwoSites());

    ConfirmAnswer = true;
    Button("DelBtn")->click();
    ASSERT_EQ(Form.Sites.size(), 1);
    EXPECT_EQ(Form.Sites[0].Name, QStringLiteral("Mirror"));
    EXPECT_EQ(List()->count(), 1);
    // The next site moves up and is selected, so the following delete needs no click in the list.
    EXPECT_EQ(Edit("NameEdit")->text(), QStringLiteral("Mirror"));
    EXPECT_EQ(ButtonStates(), kViewWithSelection);

    Button("DelBtn")->click();
    EXPECT_TRUE(Form.Sites.isEmpty());
    EXPECT_TRUE(Edit("NameEdit")->text().isEmpty());
    EXPECT_EQ(ButtonStates(), kViewWithout);
}

namespace {

// Runs `steps` on the modal dialog once EditSites has opened it. A dialog still
// open after a few seconds is rejected, so a broken test fails instead of hanging.
void WithOpenDialog(const std::function<void(TManagerForm&)>& steps)
{
    // EditSites blocks in the dialog's own event loop, so this must be called before it; the zero
    // timer then fires inside that loop. The steps are captured by copy because this function has
    // returned by then. A failed ASSERT here leaves only the lambda, and the timer below then ends
    // the dialog.
    QTimer::singleShot(0, [steps] {
        auto* form = qobject_cast<TManagerForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->SetConfirmFunction([](QWidget*, const QString&) { return true; });
        steps(*form);
    });
    // Nothing cancels this timer when the dialog closes in time. If it fires later with no such
    // dialog active, the cast gives null and nothing happens.
    QTimer::singleShot(5000, [] {
        if (auto* form = qobject_cast<TManagerForm*>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "the dialog stayed open";
            form->reject();
        }
    });
}

QPushButton* ButtonOf(TManagerForm& form, const char* name)
{
    return form.findChild<QPushButton*>(QLatin1String(name));
}

}  // namespace

TEST(ManagerFormFlow, CancelDropsEditsAndOkSavesAndTells)
{
    XFTPReg store;
    int told = 0;
    store.OnSettingsSaved = [&told] { ++told; };
    TFTPArray sites = TwoSites();
    ASSERT_TRUE(store.Save(sites));
    // The Save above only prepares the store, so a call it caused must not count towards the
    // checks below.
    told = 0;

    // Turns Home and Mirror into Mirror and n. The folder is not filled in because New presets it
    // to a slash, which is enough for Save to be enabled.
    const auto deleteFirstAndAdd = [](TManagerForm& form) {
        ButtonOf(form, "DelBtn")->click();
        ButtonOf(form, "NewButton")->click();
        for (const char* name : {"NameEdit", "HostEdit", "UserEdit", "PWDEdit"})
            form.findChild<QLineEdit*>(QLatin1String(name))->setText(QStringLiteral("n"));
        ButtonOf(form, "SaveBtn")->click();
    };

    WithOpenDialog([&](TManagerForm& form) {
        deleteFirstAndAdd(form);
        ButtonOf(form, "CancelButton")->click();
    });
    // The steps did press SaveBtn, but that changes only the dialog's own list. After Cancel the
    // caller's array and the store still hold both sites, and the callback has not run.
    EXPECT_FALSE(TManagerForm::EditSites(nullptr, sites, store));
    EXPECT_EQ(sites, TwoSites());
    EXPECT_EQ(told, 0);
    TFTPArray stored;
    ASSERT_TRUE(store.Load(stored));
    EXPECT_EQ(stored, TwoSites());

    WithOpenDialog([&](TManagerForm& form) {
        deleteFirstAndAdd(form);
        ButtonOf(form, "OKButton")->click();
    });
    EXPECT_TRUE(TManagerForm::EditSites(nullptr, sites, store, QStringLiteral("-a@b")));
    ASSERT_EQ(sites.size(), 2);
    EXPECT_EQ(sites[0].Name, QStringLiteral("Mirror"));
    EXPECT_EQ(sites[1].Name, QStringLiteral("n"));
    // One OK is reported once, although it carries both a deletion and an addition.
    EXPECT_EQ(told, 1);
    ASSERT_TRUE(store.Load(stored));
    EXPECT_EQ(stored, sites);
}
