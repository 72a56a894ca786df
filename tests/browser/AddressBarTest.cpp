// The address bar, the fast search and the lists behind them inside the main
// window, on the engine fake: keys as the user presses them.

#include "PreparedSettings.h"
#include "ScriptedDialogs.h"

#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/FakeWebView.h"
#include "browser/settings/OptionsForm.h"
#include "browser/shell/AddressBar.h"
#include "browser/shell/FastSearch.h"
#include "browser/shell/FindBar.h"
#include "browser/shell/HistoryCombo.h"
#include "browser/shell/SearchForm.h"
#include "browser/shell/GetURLForm.h"
#include "browser/sites/AliasForm.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/StatusLog.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Runs a main window on fake pages and scripted dialogs. A test has to call Start before it uses
// Form, which is null until then. Form is declared last and so is destroyed first, while the
// factory and dialogs it was built with still exist.
class AddressBarTest : public ::testing::Test {
protected:
    TFakeWebViewFactory Factory;
    TScriptedDialogs Dialogs;
    std::unique_ptr<TMainForm> Form;

    void Start(std::initializer_list<KivoTest::TSettingValue> settings = {})
    {
        // The settings have to be in place before the window is built, because the tests expect it
        // to start with them.
        KivoTest::PrepareSettings(settings);
        Form = std::make_unique<TMainForm>(Factory, Dialogs);
        Form->show();
    }

    QUrl ActiveUrl() { return Form->BrowserList().GetActive()->Url(); }

    QStringList OpenUrls()
    {
        QStringList urls;
        // Entries that have become null are skipped, so the list holds the addresses of the
        // remaining views in the factory's order.
        for (const auto& view : Factory.Views)
            if (view)
                urls.append(view->Url().toString(QUrl::FullyEncoded));
        return urls;
    }

    void Type(const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QLineEdit* edit = Form->URLEdit();
        edit->setFocus();
        edit->clear();
        // Setting the text in one go does not emit the line edit's textEdited signal, unlike typed
        // keys. Tests that need the completer's popup therefore type with keyClicks instead.
        Form->AddressBar().Combo()->setEditText(text);
        QTest::keyClick(edit, Qt::Key_Return, modifiers);
    }

    // Gives the rows in the order shown, so that they can be compared directly with TypedURLs.
    QStringList DropDown() const
    {
        QStringList items;
        QComboBox* combo = Form->AddressBar().Combo();
        for (int i = 0; i < combo->count(); ++i)
            items.append(combo->itemText(i));
        return items;
    }
};

TEST_F(AddressBarTest, EnterWithModifiersCompletesAndOpens)
{
    Start();
    struct TCase {
        const char* Text;
        Qt::KeyboardModifiers Modifiers;
        Qt::Key Key;
        const char* Expected;
    };
    const TCase cases[] = {
        {"beispiel", Qt::ControlModifier, Qt::Key_Return, "http://www.beispiel.de"},
        {"beispiel", Qt::ShiftModifier, Qt::Key_Enter, "http://www.beispiel.com"},
        {"beispiel", Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Return, "http://www.beispiel.net"},
        {"beispiel.test/a", Qt::NoModifier, Qt::Key_Return, "http://beispiel.test/a"},
    };
    for (const TCase& c : cases) {
        QLineEdit* edit = Form->URLEdit();
        Form->AddressBar().SetText(QString::fromLatin1(c.Text));
        // Qt marks the Enter key of the number pad with KeypadModifier. Adding it here checks that
        // this extra flag does not hide the Shift that selects .com.
        QTest::keyClick(edit, c.Key, c.Modifiers | (c.Key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier));
        EXPECT_EQ(ActiveUrl().toString(), QString::fromLatin1(c.Expected)) << c.Text;
    }
    // The list holds each address once, newest first, and the drop-down shows it.
    EXPECT_EQ(Form->TypedURLs.first(), QStringLiteral("beispiel.test/a"));
    // The entries are the texts as typed, not the completed addresses, and the drop-down has to
    // match the list in order as well as in content.
    EXPECT_EQ(DropDown(), Form->TypedURLs);
    EXPECT_EQ(Form->TypedURLs.last(), QStringLiteral("about:blank"));  // the start page went the same way
    // Four different entries are expected beside the start page's one, although "beispiel" was
    // sent three times with different modifiers.
    EXPECT_EQ(Form->TypedURLs.size(), 5);
}

// The button's action must start no load for blanks, and must strip the blanks around a real
// address before completing it.
TEST_F(AddressBarTest, LosIgnoresBlankTextAndOpensTheRest)
{
    Start();
    // The number of loads is compared instead of the address, because loading the same page again
    // would leave the address unchanged.
    const int loads = Factory.Views.first()->Loads.size();
    Form->AddressBar().SetText(QStringLiteral("   "));
    Form->Action(QStringLiteral("StartToBrowseAction"))->trigger();
    EXPECT_EQ(Factory.Views.first()->Loads.size(), loads);
    Form->AddressBar().SetText(QStringLiteral(" los.test "));
    Form->Action(QStringLiteral("StartToBrowseAction"))->trigger();
    EXPECT_EQ(ActiveUrl(), QUrl(QStringLiteral("http://los.test")));
}

TEST_F(AddressBarTest, CompleterPopupPassesEnterWithItsModifiers)
{
    // Two entries are stored, but only "beispiel" begins with the "bei" typed below, so the popup
    // has one fitting proposal.
    Start({{"URLEditList", "URL0", QStringLiteral("beispiel")}, {"URLEditList", "URL1", QStringLiteral("anderes")}});
    QLineEdit* edit = Form->URLEdit();
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("bei"));
    QAbstractItemView* popup = Form->AddressBar().Completer()->popup();
    ASSERT_TRUE(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Down);
    // The key goes to the popup, not to the line edit. Shift has to survive that detour: the popup
    // closes and the chosen word is completed to .com, as if Enter had been pressed in the field.
    QTest::keyClick(popup, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(ActiveUrl().toString(), QStringLiteral("http://www.beispiel.com"));
    EXPECT_EQ(Form->AddressBar().Text(), QStringLiteral("http://www.beispiel.com"));
}

TEST_F(AddressBarTest, AliasesOpenEveryLineOfTheirExactName)
{
    Start({{"Alias", "zwei", QStringLiteral("http://eins.test/")}, {"Options", "OpenInNewWindow", "1"}});
    // Two lines with the same name are set straight in the settings; typing that name has to open
    // both addresses.
    Form->MutableSettings().Aliases = {QStringLiteral("zwei=http://eins.test/"),
                                       QStringLiteral("zwei=http://zwei.test/")};
    const int before = Form->BrowserList().Count();
    Type(QStringLiteral("zwei"));
    EXPECT_EQ(Form->BrowserList().Count(), before + 2);
    EXPECT_TRUE(OpenUrls().contains(QStringLiteral("http://eins.test/")));
    EXPECT_TRUE(OpenUrls().contains(QStringLiteral("http://zwei.test/")));
    // Alias names are compared with their case, so "ZWEI" is no alias and is opened as a plain
    // address. QUrl lowers the case of a host, which makes the comparison independent of it.
    Type(QStringLiteral("ZWEI"));
    EXPECT_EQ(ActiveUrl(), QUrl(QStringLiteral("http://ZWEI")));
}

TEST_F(AddressBarTest, CtrlCWithoutSelectionCopiesTheWholeText)
{
    Start();
    QLineEdit* edit = Form->URLEdit();
    Form->AddressBar().SetText(QStringLiteral("http://kopie.test/ganz"));
    // Without a selection a plain line edit would copy nothing, so the full text can only come
    // from the address bar's own handling. The clipboard is emptied first so that older content
    // cannot satisfy the check.
    edit->deselect();
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://kopie.test/ganz"));
    // With a selection the normal copy applies: characters 0 to 3 are "http".
    edit->setSelection(0, 4);
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http"));
}

// The desktop gives a key to the focused combo, which hands it to its line edit
// directly, past the line edit's own event filters.
TEST_F(AddressBarTest, KeysReachingTheComboCompleteAndCopy)
{
    // The same keys as in the tests above are sent to the combo box instead of its line edit, and
    // must have the same effect on completion and copying.
    Start();
    QComboBox* combo = Form->AddressBar().Combo();
    const struct {
        Qt::KeyboardModifiers Modifiers;
        const char* Expected;
    } cases[] = {
        {Qt::ControlModifier, "http://www.beispiel.de"},
        {Qt::ShiftModifier, "http://www.beispiel.com"},
        {Qt::NoModifier, "http://beispiel"},
    };
    for (const auto& c : cases) {
        Form->AddressBar().SetText(QStringLiteral("beispiel"));
        QTest::keyClick(combo, Qt::Key_Return, c.Modifiers);
        EXPECT_EQ(ActiveUrl().toString(), QString::fromLatin1(c.Expected));
    }
    Form->AddressBar().SetText(QStringLiteral("http://kopie.test/ganz"));
    Form->URLEdit()->deselect();
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(combo, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://kopie.test/ganz"));
}

// The field shows the active page's address; what the user types stays while
// that page goes on loading, until it is sent or another page becomes active.
TEST_F(AddressBarTest, FieldFollowsTheActivePageAndKeepsWhatIsBeingTyped)
{
    Start({{"Settings", "OpenInNewWindow", "1"}});
    QComboBox* combo = Form->AddressBar().Combo();
    // Selecting everything first makes the typed keys replace the old address. They go to the
    // combo box, while the focus is on its line edit.
    const auto typeInField = [&](const QString& text) {
        Form->URLEdit()->setFocus();
        Form->URLEdit()->selectAll();
        QTest::keyClicks(combo, text);
    };
    // Keyboard focus is only reported in an active window, and hasFocus() is checked below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));

    typeInField(QStringLiteral("neu.test/eins"));
    QTest::keyClick(combo, Qt::Key_Return);
    ASSERT_TRUE(Form->URLEdit()->hasFocus());
    EXPECT_EQ(Form->AddressBar().Text(), QStringLiteral("http://neu.test/eins")) << "the typed address opened in a new page";
    // The focus is still in the field after the first address. The second one must nevertheless be
    // shown in its completed form once sent, not stay as typed.
    typeInField(QStringLiteral("neu.test/zwei"));
    QTest::keyClick(combo, Qt::Key_Return);
    EXPECT_EQ(Form->AddressBar().Text(), QStringLiteral("http://neu.test/zwei")) << "a second typed address";

    // This text is not sent. A load that starts and finishes in the same page must leave it alone.
    typeInField(QStringLiteral("halb getippt"));
    // The cast is valid because the window gets its views from the fake factory; it gives access
    // to FinishLoad.
    auto* active = static_cast<TFakeWebView*>(Form->BrowserList().GetActive());
    active->Load(QUrl(QStringLiteral("http://neu.test/weiter")));
    active->FinishLoad(QStringLiteral("Weiter"));
    EXPECT_EQ(Form->AddressBar().Text(), QStringLiteral("halb getippt")) << "the active page loads while the user types";

    // Changing the page ends the typing: the half-typed text gives way to the address of the page
    // that is now active.
    Form->ChangeActivePage(false);
    EXPECT_EQ(Form->AddressBar().Text(), QStringLiteral("http://neu.test/eins")) << "another page became active";
    active = static_cast<TFakeWebView*>(Form->BrowserList().GetActive());
    // Nothing has been typed since the change of page, so the start of a load is enough to update
    // the field; FinishLoad is not needed.
    active->Load(QUrl(QStringLiteral("http://neu.test/verweis")));
    EXPECT_EQ(Form->AddressBar().Text(), QStringLiteral("http://neu.test/verweis")) << "a link followed in the active page";
}

TEST_F(AddressBarTest, TextThatIsNoAddressIsSearchedAtTheStandardEngine)
{
    // The engine number counts from 0, so 1 selects "Zwei" and not the first entry.
    Start({{"Options", "StandardSearchEngine", QStringLiteral("1")},
           {"Search", "Eins", QStringLiteral("http://eins.test/?q=%s")},
           {"Search", "Zwei", QStringLiteral("http://zwei.test/suche/%s")}});
    Type(QStringLiteral("C++ & Qt"));
    // The words are encoded before they replace %s: "+" becomes %2B, a blank %20 and "&" %26. Left
    // as they are, these characters could change the meaning of the address.
    EXPECT_EQ(ActiveUrl().toString(QUrl::FullyEncoded), QStringLiteral("http://zwei.test/suche/C%2B%2B%20%26%20Qt"));
    EXPECT_EQ(Form->SearchWords, QStringList{QStringLiteral("C++ & Qt")});
    // A keyword keeps its text on this machine even when nothing answers to it.
    Type(QStringLiteral("GRUPPE gibt es nicht"));
    // An empty host shows that no engine was asked, and the unchanged word list shows that the
    // text was not stored as a search.
    EXPECT_EQ(ActiveUrl().host(), QString());
    EXPECT_EQ(Form->SearchWords.size(), 1);
}

TEST_F(AddressBarTest, FastSearchAndItsWordList)
{
    // Follows the fast search from its stored words through searching, repeating and clearing to
    // the emptied lists. With one engine in the table, searches are expected at "Eins".
    Start({{"Search", "Eins", QStringLiteral("http://eins.test/?q=%s")},
           {"SearchWords", "Word0", QStringLiteral("alt")}});
    QComboBox* combo = Form->FastSearch().ComboBox();
    ASSERT_EQ(combo->count(), 1);
    Form->Action(QStringLiteral("EnableFastSearchAction"))->trigger();
    // Blanks only: the fast search starts nothing.
    combo->setEditText(QStringLiteral("   "));
    // The address is kept to show that Enter on blanks leaves the page where it is.
    const QUrl before = ActiveUrl();
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(ActiveUrl(), before);
    combo->setEditText(QStringLiteral("neu 100%"));
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    // The percent sign in the words is itself encoded, so "100%" arrives as 100%25.
    EXPECT_EQ(ActiveUrl().toString(QUrl::FullyEncoded), QStringLiteral("http://eins.test/?q=neu%20100%25"));
    // This differs from the last search only in case. The button runs the search, but the list
    // keeps two words and the first spelling, newest first.
    combo->setEditText(QStringLiteral("NEU 100%"));
    Form->FastSearch().Group()->findChild<QToolButton*>(QStringLiteral("FastSearchSpeedButton"))->click();
    EXPECT_EQ(Form->SearchWords, (QStringList{QStringLiteral("neu 100%"), QStringLiteral("alt")}));
    EXPECT_EQ(combo->count(), 2);
    // Escape empties the input field; the stored words stay until the delete action further down.
    QTest::keyClick(combo->lineEdit(), Qt::Key_Escape);
    EXPECT_TRUE(combo->currentText().isEmpty());

    // An engine index outside the table ends with the exception line.
    Form->MutableSettings().StandardSearchEngine = 7;
    // Index 7 lies beyond the single engine. The failure must end up as a line in the status log,
    // expected at its top, and not leave the window as an exception.
    combo->setEditText(QStringLiteral("weg"));
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(Form->StatusLog().Lines().first().contains(QStringLiteral("Exception - TMainForm.SearchForThisTopic: ")));

    // Each delete action has to empty both the stored list and the combo box that shows it.
    Form->Action(QStringLiteral("DelSearchWordsAction"))->trigger();
    EXPECT_TRUE(Form->SearchWords.isEmpty());
    EXPECT_EQ(combo->count(), 0);
    Form->Action(QStringLiteral("DelURLListAction"))->trigger();
    EXPECT_TRUE(Form->TypedURLs.isEmpty());
    EXPECT_EQ(Form->AddressBar().Combo()->count(), 0);
}

// The options dialog's buttons empty the lists and everything that shows them at once.
TEST_F(AddressBarTest, OptionsDeleteButtonsEmptyTheCompleterAndTheDropDowns)
{
    Start({{"URLEditList", "URL0", QStringLiteral("beispiel")}, {"SearchWords", "Word0", QStringLiteral("alt")}});
    QCompleter* completer = Form->AddressBar().Completer();
    completer->setCompletionPrefix(QStringLiteral("bei"));
    // One match before the deletion makes the later count of zero meaningful.
    ASSERT_EQ(completer->completionCount(), 1);
    Form->Action(QStringLiteral("OptionenAction"))->trigger();
    const auto forms = Form->findChildren<TOptionsForm*>();
    ASSERT_FALSE(forms.isEmpty());
    TOptionsForm* options = forms.last();
    options->findChild<QPushButton*>(QStringLiteral("DelURLListBtn"))->click();
    options->findChild<QPushButton*>(QStringLiteral("DelSearchWordsBtn"))->click();
    // The dialog is cancelled on purpose: the delete buttons work at once and must not depend on
    // OK.
    options->reject();

    EXPECT_TRUE(Form->TypedURLs.isEmpty());
    // Setting the prefix again makes the completer search its current data, so an old result
    // cannot be mistaken for the new one.
    completer->setCompletionPrefix(QStringLiteral("bei"));
    EXPECT_EQ(completer->completionCount(), 0);
    EXPECT_EQ(Form->AddressBar().Combo()->count(), 0);
    EXPECT_TRUE(Form->SearchWords.isEmpty());
    EXPECT_EQ(Form->FastSearch().ComboBox()->count(), 0);
    QLineEdit* edit = Form->URLEdit();
    edit->setFocus();
    edit->clear();
    // Finally the same is checked as the user sees it: real key presses must not open a popup with
    // the deleted address.
    QTest::keyClicks(edit, QStringLiteral("bei"));
    EXPECT_FALSE(completer->popup()->isVisible());
}

TEST_F(AddressBarTest, URLListObeysItsLimitInTheDropDown)
{
    // With a limit of 2, opening a, b and c leaves c and b. The fourth address differs from c only
    // in case, so it adds no entry and pushes b out of neither the list nor the drop-down.
    Start({{"Settings", "MaxURLEditList", QStringLiteral("2")}});
    for (const char* address : {"http://a.test/", "http://b.test/", "http://c.test/", "HTTP://C.TEST/"})
        Form->BrowserList().AddNewBrowserInstance(QString::fromLatin1(address));
    EXPECT_EQ(Form->TypedURLs, (QStringList{QStringLiteral("http://c.test/"), QStringLiteral("http://b.test/")}));
    EXPECT_EQ(DropDown(), Form->TypedURLs);
}

TEST_F(AddressBarTest, AddressDialogCompletesInAnyCaseAndRunsTheChecks)
{
    Start({{"URLEditList", "URL0", QStringLiteral("http://liste.test/")}});
    Form->MutableSettings().Aliases = {QStringLiteral("kurz=http://alias.test/")};
    struct TCase {
        const char* Text;
        Qt::KeyboardModifiers Modifiers;  // with Enter; NoModifier with Ok: the button
        bool Ok;
        const char* Expected;  // empty: nothing opened
    };
    const TCase cases[] = {
        {"beispiel", Qt::ControlModifier, false, "http://www.beispiel.de"},
        {"HTTP://WWW.beispiel.DE", Qt::ControlModifier, false, "http://www.beispiel.de"},
        {"kurz", Qt::NoModifier, true, "http://alias.test/"},
        {"ohne", Qt::NoModifier, true, "http://ohne"},
        {"kurz", Qt::ShiftModifier, false, "http://www.kurz.com"},
    };
    for (const TCase& c : cases) {
        Form->Action(QStringLiteral("GetURLAction"))->trigger();
        auto* form = Form->findChild<TGetURLForm*>();
        ASSERT_NE(form, nullptr);
        // Checked in every round, because the addresses opened by earlier rounds must show up in a
        // newly opened dialog.
        ASSERT_EQ(form->URLComboBox()->count(), Form->TypedURLs.size());
        EXPECT_EQ(form->URLComboBox()->itemText(0), Form->TypedURLs.first());
        auto* ok = form->findChild<QPushButton*>(QStringLiteral("OKButton"));
        // The button is locked while the field is empty and must be released as soon as there is
        // text, since a mouse click on a disabled button does nothing.
        EXPECT_FALSE(ok->isEnabled());
        form->URLComboBox()->setEditText(QString::fromLatin1(c.Text));
        EXPECT_TRUE(ok->isEnabled());
        if (c.Ok)
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            QTest::keyClick(form->URLComboBox()->lineEdit(), Qt::Key_Return, c.Modifiers);
        EXPECT_EQ(ActiveUrl(), QUrl(QString::fromLatin1(c.Expected))) << c.Text;
        // The dialog is deleted so that findChild finds the new one in the next round and not this
        // one.
        delete form;
    }
    // Esc cancels: nothing opens.
    const QUrl before = ActiveUrl();
    Form->Action(QStringLiteral("GetURLAction"))->trigger();
    auto* form = Form->findChild<TGetURLForm*>();
    form->URLComboBox()->setEditText(QStringLiteral("anders.test"));
    // The text would be a usable address, so only the Escape key can be the reason that nothing
    // opens.
    QTest::keyClick(form->URLComboBox()->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(ActiveUrl(), before);
    delete form;
}

TEST_F(AddressBarTest, AliasGridEditsTheListAndRefusesNamesThatWouldBeLost)
{
    Start();
    // The second address contains a "=" of its own. A line must be split at the first one, so that
    // the address column keeps "?x=1".
    Form->MutableSettings().Aliases = {QStringLiteral("a=http://a.test/"), QStringLiteral("b=http://b.test/?x=1")};
    Form->Action(QStringLiteral("EditAliasAction"))->trigger();
    auto* form = Form->findChild<TAliasForm*>();
    ASSERT_NE(form, nullptr);
    QTableWidget* grid = form->AliasEditor();
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("http://b.test/?x=1"));
    grid->setFocus();
    grid->setCurrentCell(0, 0);
    // Ctrl+Delete removes the row of "a". One row remains, and the two inserted ones bring the
    // count to 3.
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_Insert);
    QTest::keyClick(grid, Qt::Key_Insert);  // stays empty: dropped
    ASSERT_EQ(grid->rowCount(), 3);
    grid->item(1, 1)->setText(QStringLiteral("http://c.test/"));
    auto* ok = form->findChild<QPushButton*>(QStringLiteral("OKButton"));
    // An empty name cannot be found again, and "c=d" would read back as the name "c", because a
    // line is split at its first "=". Both must keep the dialog from storing anything.
    for (const char* refused : {"", "c=d"}) {
        grid->item(1, 0)->setText(QString::fromLatin1(refused));
        QTest::mouseClick(ok, Qt::LeftButton);
        // Rejected is also the result of a dialog that was not closed yet, so the stored list,
        // still with its two old lines, is checked as well.
        EXPECT_EQ(form->result(), QDialog::Rejected) << refused;
        EXPECT_EQ(Form->Settings().Aliases.size(), 2) << refused;
    }
    // With a usable name the same row is accepted. The stored list then lacks "a", keeps "b",
    // gains "C" in its given case and leaves out the row that stayed empty.
    grid->item(1, 0)->setText(QStringLiteral("C"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(Form->Settings().Aliases,
              (QStringList{QStringLiteral("b=http://b.test/?x=1"), QStringLiteral("C=http://c.test/")}));
    delete form;
}

TEST_F(AddressBarTest, FindBarSearchesTheActivePage)
{
    Start();
    auto* view = Factory.Views.first().data();
    TFindBar& bar = Form->FindBar();
    EXPECT_FALSE(bar.isVisible());
    Form->Action(QStringLiteral("BrowserSearchAction"))->trigger();
    ASSERT_TRUE(bar.isVisible());
    // The fake's answer has to be set before the keys are sent, because typing already starts the
    // search and fills the label.
    view->FindAnswer = {true, 1, 3};
    QTest::keyClicks(bar.FindEdit(), QStringLiteral("ki"));
    EXPECT_EQ(bar.ResultLabel()->text(), QStringLiteral("1 von 3"));
    view->FindAnswer = {true, 2, 3};
    QTest::keyClick(bar.FindEdit(), Qt::Key_Return);
    EXPECT_EQ(bar.ResultLabel()->text(), QStringLiteral("2 von 3"));
    bar.findChild<QCheckBox*>(QStringLiteral("CaseSensitiveCheckBox"))->setChecked(true);
    QTest::keyClick(bar.FindEdit(), Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_GE(view->Finds.size(), 5);
    EXPECT_EQ(view->Finds.last().Text, QStringLiteral("ki"));
    EXPECT_TRUE(view->Finds.last().Backward);
    EXPECT_TRUE(view->Finds.last().CaseSensitive);
    // The third search from the end lies before Shift+Enter and must still run forward; this shows
    // that the direction belongs to the key press and is not a lasting setting.
    EXPECT_FALSE(view->Finds[view->Finds.size() - 3].Backward);
    // Closing with Escape also has to tell the page, which is why an empty search text is expected
    // last.
    QTest::keyClick(bar.FindEdit(), Qt::Key_Escape);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_TRUE(view->Finds.last().Text.isEmpty());  // the marks are cleared
    EXPECT_TRUE(bar.ResultLabel()->text().isEmpty());
}

TEST_F(AddressBarTest, HistoryComboListsCompletedDocumentsAndOpensTheChosenOne)
{
    Start({{"Options", "ShowHistCombo", QStringLiteral("1")}});
    THistoryCombo& history = Form->HistoryCombo();
    EXPECT_TRUE(history.Panel()->isVisible());
    QComboBox* combo = history.BrowserPathEdit();
    auto* view = static_cast<TFakeWebView*>(Form->BrowserList().AddNewBrowserInstance(QStringLiteral("http://verlauf.test/a")));
    // Emptied so that the entry awaited below can only come from the finished load, not from the
    // opening of the page.
    combo->clear();
    view->FinishLoad(QStringLiteral("A"));
    // The entry may appear after FinishLoad has returned, so the test waits up to two seconds for
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->count() > 0; }, 2000));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d;  http://verlauf.test/a$"))
                    .match(combo->itemText(0))
                    .hasMatch())
        << combo->itemText(0).toStdString();
    // Only the first semicolon separates time and address. The one in "x;y" belongs to the
    // address, and the blanks around it are removed.
    EXPECT_EQ(THistoryCombo::EntryAddress(QStringLiteral("15.12.2026 10:00:00;   http://b.test/x;y  ")),
              QStringLiteral("http://b.test/x;y"));

    // Keys change nothing; choosing an entry opens exactly its address.
    const QString before = combo->currentText();
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentText(), before);
    // Five entries more than the limit are added. The oldest fall out, and the last one, numbered
    // MaxEntries + 4, stands at index 0.
    for (int i = 0; i < THistoryCombo::MaxEntries + 5; ++i)
        history.Add(QDateTime(QDate(2026, 12, 15), QTime(10, 0)), QStringLiteral(" http://alt.test/%1 ").arg(i));
    EXPECT_EQ(combo->count(), THistoryCombo::MaxEntries);
    // The signal is emitted directly, as the combo box does when the user picks a row. The address
    // is expected without the blanks it was added with.
    Q_EMIT combo->activated(0);
    EXPECT_EQ(ActiveUrl(), QUrl(QStringLiteral("http://alt.test/%1").arg(THistoryCombo::MaxEntries + 4)));
}

TEST_F(AddressBarTest, SearchDialogAsksEveryTickedEngineInTableOrder)
{
    // Three engines are stored and the second is the standard one, so the dialog has to open with
    // only index 1 ticked. A new page per search makes the asked engines countable.
    Start({{"Options", "OpenInNewWindow", QStringLiteral("1")},
           {"Options", "StandardSearchEngine", QStringLiteral("1")},
           {"Search", "Eins", QStringLiteral("http://eins.test/?q=%s")},
           {"Search", "Zwei", QStringLiteral("http://zwei.test/?q=%s")},
           {"Search", "Drei", QStringLiteral("http://drei.test/?q=%s")}});
    Form->Action(QStringLiteral("SearchAction"))->trigger();
    auto* form = Form->findChild<TSearchForm*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->CheckedEngines(), QList<int>{1});
    auto* search = form->findChild<QPushButton*>(QStringLiteral("SearchButton"));
    EXPECT_FALSE(search->isEnabled());
    // Blanks are a text here: they reach the engines encoded.
    form->SearchEdit()->setEditText(QStringLiteral("  "));
    EXPECT_TRUE(search->isEnabled());
    form->CheckAll(true);
    QListWidget* list = form->WhereCheckListBox();
    // After CheckAll a click on the middle row takes its tick away, which leaves 0 and 2. This
    // checks that a click on the row itself switches the tick.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(form->CheckedEngines(), (QList<int>{0, 2}));
    const int pages = Form->BrowserList().Count();
    QTest::mouseClick(search, Qt::LeftButton);
    ASSERT_EQ(Form->BrowserList().Count(), pages + 2);
    const QStringList urls = OpenUrls();
    // The last two addresses are the new pages, and their order must follow the engine table:
    // "Eins" before "Drei". The two blanks arrive as %20%20.
    EXPECT_EQ(urls.mid(urls.size() - 2),
              (QStringList{QStringLiteral("http://eins.test/?q=%20%20"), QStringLiteral("http://drei.test/?q=%20%20")}));
    // The words are stored as entered, blanks included, and not trimmed.
    EXPECT_EQ(Form->SearchWords.first(), QStringLiteral("  "));
    delete form;
}

}  // namespace
