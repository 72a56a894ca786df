// Every window and dialog of the browser under German and under English: each
// visible text changes with the language (but for a short list of words that
// both languages share), and switching at run time gives exactly the texts of
// a start in that language.

#include "PreparedSettings.h"
#include "ScriptedDialogs.h"

#include "browser/pages/engine/FakeWebView.h"
#include "browser/settings/ChooseLangForm.h"
#include "browser/settings/LanguagePack.h"
#include "browser/settings/LanguageTranslator.h"
#include "browser/settings/OpenSitesForm.h"
#include "browser/settings/OptionsForm.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/BlockURLForm.h"
#include "browser/shell/DialogService.h"
#include "browser/shell/EditBlockForm.h"
#include "browser/shell/FirstRunForm.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/CommandSet.h"
#include "browser/shell/CustomizeToolbarForm.h"
#include "browser/shell/ToolbarLayout.h"
#include "browser/shell/GetURLForm.h"
#include "browser/shell/MultiSelectForm.h"
#include "browser/shell/SearchForm.h"
#include "browser/sites/AddSiteToGroupForm.h"
#include "browser/sites/AliasForm.h"
#include "browser/sites/AutologinForm.h"
#include "browser/sites/GroupForm.h"
#include "browser/pagetools/CodeEditor.h"
#include "browser/pagetools/EditorSearchForm.h"
#include "browser/pagetools/CacheForm.h"
#include "browser/pagetools/CollectorForm.h"
#include "browser/pagetools/HTMLForm.h"
#include "browser/pagetools/IEOptionForm.h"
#include "browser/pagetools/ZoneInfoForm.h"
#include "browser/pagetools/GetPicsForm.h"
#include "browser/pagetools/LinkCheckForm.h"
#include "browser/shell/NewNameForm.h"
#include "browser/shell/AskForStandardForm.h"
#include "browser/shell/KivoNavForm.h"
#include "browser/shell/TipForm.h"
#include "browser/systools/NewVersionForm.h"
#include "browser/systools/HTTrackForm.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include "browser/systools/AboutForm.h"
#include "browser/systools/NetSendForm.h"
#include "browser/systools/ToolForm.h"
#include "browser/systools/TraceForm.h"
#include "browser/systools/WinUpdateForm.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using TTexts = QMap<QString, QString>;  // where a text is shown -> the text

// Every window and dialog of the browser, by its form file, opened over the
// main window.
struct TWindowEntry {
    // Compared letter for letter with the path the registry test finds on disk, so a .ui file that
    // moves or is renamed needs the same change here.
    const char* Form;  // below browser/
    // Makes the form as a child of the main window and fills it, but does not show it: OpenAll
    // does that, and CloseAll deletes it. The entry of the main window returns the window itself,
    // which CloseAll therefore has to leave alone.
    std::function<QWidget*(TMainForm&)> Open;
};

// One scripted service shared by the forms that take a service of their own. It is a different
// object from the fixture's member of the same name, so a question asked by one of these forms
// does not count in the questions a test checks there.
IDialogService& Dialogs()
{
    // Made at the first call and kept until the program ends, so it outlives the forms that were
    // given a reference to it.
    static TScriptedDialogs dialogs;
    return dialogs;
}

// The main window comes first and the rest keep a fixed order. CollectTexts walks the windows in
// this order, and texts with equal paths are numbered as they are met, so the keys of two runs can
// be compared only while the order is the same in both.
const TWindowEntry kWindows[] = {
    {"shell/MainForm.ui", [](TMainForm& main) -> QWidget* { return &main; }},
    {"shell/BlockURLForm.ui",
     [](TMainForm& main) -> QWidget* {
         auto* form = new TBlockURLForm(&main);
         form->SetURL(QStringLiteral("http://block.test/"));
         return form;
     }},
    {"shell/EditBlockForm.ui",
     [](TMainForm& main) -> QWidget* {
         auto* form = new TEditBlockForm(&main);
         form->SetValues({true, true, {QStringLiteral("*werbung*")}}, 7);
         return form;
     }},
    {"shell/MultiSelectForm.ui",
     [](TMainForm& main) -> QWidget* {
         auto* form = new TMultiSelectForm(&main);
         form->SetEntries({QStringLiteral("http://eins.test/")});
         return form;
     }},
    {"settings/OpenSitesForm.ui",
     [](TMainForm& main) -> QWidget* {
         auto* form = new TOpenSitesForm(&main);
         form->SetLines({QStringLiteral("Eins\thttp://eins.test/")}, QString());
         return form;
     }},
    {"settings/OptionsForm.ui",
     [](TMainForm& main) -> QWidget* {
         auto* form = new TOptionsForm(Dialogs(), {}, &main);
         form->SetData(TOptionsData::FromSettings(main.Settings(), main.Proxies), {QStringLiteral("Gruppe")}, true);
         return form;
     }},
    {"settings/ChooseLangForm.ui",
     [](TMainForm& main) -> QWidget* {
         auto* form = new TChooseLangForm(&main);
         // Two fixed names instead of the packs on disk, so this form shows the same in each run.
         form->SetLanguages({TLanguagePack::BuiltInName, QStringLiteral("English")}, QString());
         return form;
     }},
    // Forms over the user's lists open empty: the lists hold data, not texts.
    {"shell/GetURLForm.ui", [](TMainForm& main) -> QWidget* { return new TGetURLForm({}, {}, &main); }},
    {"shell/SearchForm.ui", [](TMainForm& main) -> QWidget* { return new TSearchForm({}, {}, -1, &main); }},
    {"sites/AliasForm.ui", [](TMainForm& main) -> QWidget* { return new TAliasForm({}, &main); }},
    {"sites/AutologinForm.ui", [](TMainForm& main) -> QWidget* { return new TAutologinForm({}, -1, Dialogs(), &main); }},
    {"sites/GroupForm.ui", [](TMainForm& main) -> QWidget* { return new TGroupForm({}, -1, Dialogs(), &main); }},
    {"sites/AddSiteToGroupForm.ui", [](TMainForm& main) -> QWidget* { return new TAddSiteToGroupForm({}, false, &main); }},
    {"pagetools/HTMLForm.ui",
     [](TMainForm& main) -> QWidget* {
         // The form works on the main window's own page list and settings, so it has to be gone
         // before the main window is; CloseAll keeps that order.
         return new THTMLForm({&main.BrowserList(), &main.MutableSettings(), &Dialogs(), {}, {}}, &main);
     }},
    {"pagetools/IEOptionForm.ui",
     [](TMainForm& main) -> QWidget* {
         auto* form = new TIEOptionForm({}, &main);
         const TIEOptionForm::TPageState page{true, 10, QStringLiteral("Seite"), false, {}};
         form->SetPage(QStringLiteral("Start"), 0, &page);
         return form;
     }},
    {"pagetools/CollectorForm.ui",
     [](TMainForm& main) -> QWidget* {
         return new TCollectorForm({&main.BrowserList(), &main.MutableSettings(), &Dialogs(), {}, {}, &main}, &main);
     }},
    {"pagetools/ZoneInfoForm.ui", [](TMainForm& main) -> QWidget* { return new TZoneInfoForm({}, &main); }},
    {"pagetools/EditorSearchForm.ui",
     [](TMainForm& main) -> QWidget* {
         auto* form = new TEditorSearchForm(nullptr, &main);
         form->SetReplaceMode(true);
         return form;
     }},
    {"shell/NewNameForm.ui", [](TMainForm& main) -> QWidget* { return new TNewNameForm(&main); }},
    {"systools/NewVersionForm.ui",
     [](TMainForm& main) -> QWidget* {
         // A port nobody listens on, and no check while the texts are walked.
         auto* form = new TNewVersionForm(QUrl(QStringLiteral("http://127.0.0.1:9/update.ini")), QStringLiteral("1.0"),
                                          Dialogs(), &main);
         // 24 * 3600 * 1000 is 86,400,000, one day in milliseconds, which still fits a 32-bit int.
         form->SetStartDelay(24 * 3600 * 1000);
         return form;
     }},
    {"systools/AboutForm.ui", [](TMainForm& main) -> QWidget* { return new TAboutForm({}, &main); }},
    {"pagetools/LinkCheckForm.ui", [](TMainForm& main) -> QWidget* { return new TLinkCheckForm({}, &main); }},
    {"pagetools/GetPicsForm.ui", [](TMainForm& main) -> QWidget* { return new TGetPicsForm({}, &main); }},
    {"pagetools/CacheForm.ui", [](TMainForm& main) -> QWidget* { return new TCacheForm({}, &main); }},
    {"systools/TraceForm.ui", [](TMainForm& main) -> QWidget* { return new TTraceForm(Dialogs(), &main); }},
    {"systools/NetSendForm.ui", [](TMainForm& main) -> QWidget* { return new TNetSendForm(&main); }},
    // Without tools: their names are data.
    {"systools/ToolForm.ui",
     [](TMainForm& main) -> QWidget* {
         // Static, so the empty settings object is still there after this call returns and is
         // shared by the forms of later runs.
         static TXIniClass noTools;
         return new TToolForm(noTools, Dialogs(), {}, {}, &main);
     }},
    {"systools/WinUpdateForm.ui",
     [](TMainForm& main) -> QWidget* { return new TWinUpdateForm(2, QStringLiteral("01.12.2026 10:00:00"), &main); }},
    {"shell/CustomizeToolbarForm.ui",
     [](TMainForm& main) -> QWidget* {
         // The function holds a reference to the main window and asks it for a caption when
         // called, so the form must not outlive that window.
         auto* form = new TCustomizeToolbarForm([&main](const QString& name) { return main.Toolbars().Caption(name); },
                                                {}, &main);
         form->SetLayout({QStringLiteral("BrowserBackToolButton"), QStringLiteral("##NewPageToolButton")});
         return form;
     }},
    {"shell/FirstRunForm.ui", [](TMainForm& main) -> QWidget* { return new TFirstRunForm(&main); }},
    {"systools/HTTrackForm.ui",
     [](TMainForm& main) -> QWidget* {
         auto* form = new THTTrackForm(Dialogs(), &main);
         form->SetPage(QString(), {}, QStringLiteral("Seite"), QStringLiteral("http://eins.test/"));
         return form;
     }},
    {"shell/TipForm.ui",
     [](TMainForm& main) -> QWidget* {
         auto* form = new TTipForm(&main);
         // The same tip in each run; otherwise the walk would compare the texts of two different
         // tips.
         form->ShowTip(0);
         return form;
     }},
    {"shell/AskForStandardForm.ui", [](TMainForm& main) -> QWidget* { return new TAskForStandardForm(&main); }},
    {"shell/KivoNavForm.ui", [](TMainForm& main) -> QWidget* { return new TKivoNavForm([&main](const QString& name) { return main.Action(name); }, &main); }},
};

// Texts that read the same in both languages.
const QSet<QString> kSameInBoth{
    QStringLiteral("OK"),   QStringLiteral("&OK"),  QStringLiteral("Proxy"),        QStringLiteral("Stop"),
    QStringLiteral("Zoom"), QStringLiteral("Kivo-Browser"), QStringLiteral("Port"),  QStringLiteral("Port:"),
    QStringLiteral("HTTrack"), QStringLiteral("..."), QStringLiteral("Autostart"), QStringLiteral("Desktop"),
    QStringLiteral("URL"), QStringLiteral("URL:"), QStringLiteral("Name:"),
    QStringLiteral("FTP"), QStringLiteral("&FTP"),
    QStringLiteral("Name"), QStringLiteral(">>"),
    QStringLiteral("Cookies"),
    QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("125%"),
    QStringLiteral("150%"), QStringLiteral("175%"), QStringLiteral("200%"), QStringLiteral("300%"), QStringLiteral("500%"),
    QStringLiteral("800%"), QStringLiteral("1000%"),
    QStringLiteral("IP -> Host"),
    QStringLiteral("&Internet"), QStringLiteral("A&utoLogin"), QStringLiteral("Z&oom"), QStringLiteral("Win NT/&2000/XP"),
    QStringLiteral("&Computer"), QStringLiteral("&News"), QStringLiteral("NetMeeting"),
    QStringLiteral("Internet"), QStringLiteral("AutoLogin"), QStringLiteral("Win NT/2000/XP"), QStringLiteral("Computer"),
    QStringLiteral("News"), QStringLiteral("Links"), QStringLiteral("Extras"), QStringLiteral("Autoscroll"),
};

// Widgets that show data, not texts of the program.
const QSet<QString> kDataWidgets{
    QStringLiteral("URLEdit"),         QStringLiteral("StatusMemo"), QStringLiteral("StatusTextPane"),
    QStringLiteral("SiteList"),        QStringLiteral("BrowserItemsListBox"),
    QStringLiteral("BlockedURLsGrid"), QStringLiteral("ComboBox"),  QStringLiteral("ProgressBar"),
    QStringLiteral("BlockedCountPane"), QStringLiteral("BlockedPopupsCountPane"),
    // the program version; the start group, the default engine and the proxy
    // chosen from the user's lists
    QStringLiteral("VersionPanel"), QStringLiteral("StartUpGroupComboBox"), QStringLiteral("SearchEngineComboBox"),
    QStringLiteral("SelectedProxyComboBox"), QStringLiteral("EntryList"),
    QStringLiteral("AliasEditor"), QStringLiteral("SearchEditor"), QStringLiteral("NewsEditor"),
    QStringLiteral("TranslationEditor"), QStringLiteral("ProxyGrid"), QStringLiteral("BlockedURLsEditor"),
    // the caret and size panes of the page tools
    QStringLiteral("CaretPanel"), QStringLiteral("SizePanel"), QStringLiteral("Memo"),
    // the side panel's views of favorites, feeds, links and the page's tree
    QStringLiteral("FavTree"), QStringLiteral("NewsTreeView"), QStringLiteral("OnlyLinksListBox"),
    QStringLiteral("HTMLTreeView"), QStringLiteral("NameEdit"),
    // the About box's running time, which changes while the texts are walked
    QStringLiteral("RuntimeText"),
    // the facts of the About box and its version
    QStringLiteral("Editor"), QStringLiteral("ListView"), QStringLiteral("VersionLabel"),
    // the user's own tools (its title is checked on the menu bar)
    QStringLiteral("ToolsMenu"),
    // the translations and drives of the toolbar's drop-downs
    QStringLiteral("BabelPopupMenu"), QStringLiteral("DrivePopupMenu"),
    // the clock, which shows once its first second has passed
    QStringLiteral("TimeStatusPane"),
};

// Names the place of a widget by the object names from its window down to itself, such as
// Window/Group/Label. The object name does not depend on the language, so a text can be found
// again under the same key after a switch. An unnamed object goes by its class name, so two
// unnamed labels in one group get the same path; Add tells them apart.
QString PathOf(const QWidget* widget)
{
    QStringList names;
    for (const QObject* object = widget; object; object = object->parent()) {
        names.prepend(object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className())
                                                     : object->objectName());
        // The window's own name has been put in front before the loop stops, so a path starts with
        // the nearest window and not with the main window above a dialog. A menu counts as a
        // window as well, so its path starts at the menu.
        if (object->isWidgetType() && static_cast<const QWidget*>(object)->isWindow())
            break;
    }
    return names.join(QLatin1Char('/'));
}

// Stores a text under its place and never overwrites an earlier one. The number given to a
// repeated place depends on the order of the calls, so the widgets must be walked in the same
// order each time.
void Add(TTexts& texts, const QString& where, const QString& text)
{
    // Blank texts get no key. A text that is there in one language and empty in the other thus
    // shows up as a difference between the key lists.
    if (text.trimmed().isEmpty())
        return;
    QString key = where;
    // The first text keeps the plain key and counting starts at 2: three unnamed labels in one
    // group end up under ".text", ".text#2" and ".text#3".
    for (int n = 2; texts.contains(key); ++n)
        key = where + QLatin1Char('#') + QString::number(n);
    texts.insert(key, text);
}

// Collects the texts of the actions that belong to one widget. An action placed in a menu and on a
// toolbar is recorded under both, since the key starts with the path of the widget.
void CollectActions(TTexts& texts, const QString& where, const QList<QAction*>& actions)
{
    for (const QAction* action : actions) {
        // Commands with a fixed caption (the names of web sites) read the same in every language.
        if (const TCommandData* command = CommandSet::Find(action->objectName()); command && command->TextNumber < 0)
            continue;
        const QString name = where + QStringLiteral("/action:") + action->objectName();
        Add(texts, name, action->text());
        // Qt makes a missing tool tip from the text without its "&", so an action called "&News"
        // also yields the tip "News". That is why a shared word with a mnemonic needs both
        // spellings in kSameInBoth.
        if (action->toolTip() != action->text())
            Add(texts, name + QStringLiteral(".tip"), action->toolTip());
        // The title is recorded here even if the menu itself is named in kDataWidgets, because
        // that list is asked only about the widget being collected, not about the menus its
        // actions open.
        if (action->menu())
            Add(texts, name + QStringLiteral(".menu"), action->menu()->title());
    }
}

// Collects the texts of this one widget without its children, which CollectTexts passes in one by
// one. The casts are tried one after the other and not as alternatives, and each kind of text has
// its own suffix, so a widget may add several.
void CollectWidget(TTexts& texts, QWidget* widget)
{
    const QString where = PathOf(widget);
    // Goes by object name alone, in whichever window it occurs, and leaves out the tip and the
    // actions too. Before a name is added to the list, make sure that no other form uses it for a
    // widget with program texts. The children of such a widget are still collected.
    if (kDataWidgets.contains(widget->objectName()))
        return;
    // Most child widgets have no window title or tip; Add drops the empty strings, so no test for
    // them is needed here.
    Add(texts, where + QStringLiteral(".title"), widget->windowTitle());
    Add(texts, where + QStringLiteral(".tip"), widget->toolTip());
    CollectActions(texts, where, widget->actions());
    if (auto* label = qobject_cast<QLabel*>(widget))
        Add(texts, where + QStringLiteral(".text"), label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        Add(texts, where + QStringLiteral(".text"), button->text());
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        Add(texts, where + QStringLiteral(".group"), group->title());
    // What stands in the field is data; only the hint shown while it is empty belongs to the
    // program.
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        Add(texts, where + QStringLiteral(".placeholder"), edit->placeholderText());
    // The text a spin box shows in place of its lowest value; the numbers themselves do not change
    // with the language.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
        Add(texts, where + QStringLiteral(".special"), spin->specialValueText());
    if (auto* menu = qobject_cast<QMenu*>(widget))
        Add(texts, where + QStringLiteral(".menu"), menu->title());
    // Only lists with fixed choices are read; the entries of an editable combo box are left out.
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo && !combo->isEditable()) {
        // The index is part of the key, so items that change their order with the language are
        // reported as differences too.
        for (int i = 0; i < combo->count(); ++i)
            Add(texts, where + QStringLiteral(".item") + QString::number(i), combo->itemText(i));
    }
    // The captions and tips of BrowserPageControl's tabs are left out, while its own title, tip
    // and actions have been collected above.
    if (auto* tabs = qobject_cast<QTabWidget*>(widget); tabs && tabs->objectName() != QStringLiteral("BrowserPageControl")) {
        for (int i = 0; i < tabs->count(); ++i) {
            Add(texts, where + QStringLiteral(".tab") + QString::number(i), tabs->tabText(i));
            Add(texts, where + QStringLiteral(".tabtip") + QString::number(i), tabs->tabToolTip(i));
        }
    }
    if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        // A hidden header makes the condition false at once, so its captions, which nobody can
        // see, are not asked for.
        for (int c = 0; c < tree->columnCount() && !tree->isHeaderHidden(); ++c)
            Add(texts, where + QStringLiteral(".header") + QString::number(c), tree->headerItem()->text(c));
        int row = 0;
        // The iterator goes depth first through all levels and the row simply counts on: a top
        // item with two children followed by another top item gives the rows 0, 1, 2 and 3.
        for (QTreeWidgetItemIterator it(tree); *it; ++it, ++row) {
            for (int c = 0; c < tree->columnCount(); ++c) {
                // Row first, then column: row 3, column 1 becomes ".item3.1".
                const QString cell = QStringLiteral(".item%1.%2").arg(row).arg(c);
                Add(texts, where + cell, (*it)->text(c));
                Add(texts, where + cell + QStringLiteral(".tip"), (*it)->toolTip(c));
            }
        }
    }
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
        for (int row = 0; row < list->count(); ++row) {
            Add(texts, where + QStringLiteral(".item%1").arg(row), list->item(row)->text());
            Add(texts, where + QStringLiteral(".item%1.tip").arg(row), list->item(row)->toolTip());
        }
    }
    // Only the column headers are read, not the cells.
    if (auto* table = qobject_cast<QTableWidget*>(widget)) {
        for (int c = 0; c < table->columnCount(); ++c) {
            // Null for a column that was given no header item; Qt then shows a plain number there.
            if (const QTableWidgetItem* header = table->horizontalHeaderItem(c))
                Add(texts, where + QStringLiteral(".header") + QString::number(c), header->text());
        }
    }
}

// Builds the map that the tests compare. The windows in the list must still exist, since the
// pointers are used without a test for null.
TTexts CollectTexts(const QList<QPointer<QWidget>>& windows)
{
    TTexts texts;
    for (QWidget* window : windows) {
        CollectWidget(texts, window);
        // The search goes through all levels, so for the main window it also returns the dialogs
        // opened over it and everything inside them. Both have to be filtered out, or their texts
        // would appear twice.
        for (QWidget* child : window->findChildren<QWidget*>()) {
            // Dialogs over the main window are collected as their own windows.
            if (child->isWindow() && !qobject_cast<QMenu*>(child))
                continue;
            // Climbs from the child towards the window being collected and notes whether a dialog
            // lies between. For a button in a dialog over the main window the climb meets the
            // dialog, so it is skipped here and collected when the dialog's own turn comes. Menus
            // are windows to Qt but have no entry of their own, so they do not count as a border.
            bool inDialog = false;
            // Stops before the window itself; otherwise a dialog being collected would shut out
            // its own children.
            for (QWidget* up = child->parentWidget(); up && up != window; up = up->parentWidget())
                inDialog = inDialog || (up->isWindow() && !qobject_cast<QMenu*>(up));
            if (!inDialog)
                CollectWidget(texts, child);
        }
    }
    // No message box is open during the walk, so the button captions are taken straight from the
    // service that supplies them.
    const QMessageBox::StandardButton buttons[] = {
        QMessageBox::Yes,    QMessageBox::No,       QMessageBox::Ok,      QMessageBox::Cancel,
        QMessageBox::Abort,  QMessageBox::Retry,    QMessageBox::Ignore,  QMessageBox::YesToAll,
        QMessageBox::NoToAll, QMessageBox::Help,
    };
    // The number of the button serves as the key, because the caption is the very thing that
    // changes: Yes is stored under "MessageBox.button16384" in both languages.
    for (const auto button : buttons)
        Add(texts, QStringLiteral("MessageBox.button") + QString::number(int(button)),
            TMessageBoxDialogService::ButtonCaption(button));
    return texts;
}

// Qt posts the language change to the top-level windows instead of calling them at once. Until
// these events are delivered the widgets still show the old texts, so this has to run between a
// switch and the next call of Texts. The second call handles what was posted in the meantime.
void DeliverLanguageChange()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCoreApplication::processEvents();
}

// Opens the whole registry over one main window with a fake web engine and scripted answers. A
// test calls OpenAll first, and CloseAll before it calls OpenAll again.
class LanguageWalkTest : public ::testing::Test {
protected:
    // Factory and Dialogs stand before Main, so they are destroyed after it; the main window is
    // built on both.
    TFakeWebViewFactory Factory;
    // Hides the function Dialogs() inside the fixture. Only questions asked through the main
    // window's service land here.
    TScriptedDialogs Dialogs;
    std::unique_ptr<TMainForm> Main;
    // The pointers turn null by themselves when a window is deleted elsewhere, which lets CloseAll
    // pass over it.
    QList<QPointer<QWidget>> Windows;

    // The loaded pack and the translator belong to the whole process and not to the window.
    // Without putting the German texts back, a test that ends in English could hand its language
    // to the next one. The windows go first, so none of them has to be translated once more.
    void TearDown() override
    {
        CloseAll();
        LanguagePack().UseBuiltInTexts();
        TLanguageTranslator::InstallLanguage();
        DeliverLanguageChange();
    }

    // Starts the browser in the given language and opens each window of the registry. The settings
    // are written before the main window is made, so the language comes from the start and not
    // from a later switch.
    void OpenAll(const QString& language)
    {
        // Start mode 2 opens no page, as the start mode test of the main window shows, so no page
        // adds its address or title to the texts.
        KivoTest::PrepareSettings({{"Options", "RestoreOpenSites", QStringLiteral("2")},
                                   {"Options", "UseLanguage", language}});
        Main = std::make_unique<TMainForm>(Factory, Dialogs);
        Main->show();
        for (const TWindowEntry& entry : kWindows) {
            QWidget* window = entry.Open(*Main);
            window->show();
            Windows.append(window);
        }
        // Handles what was posted while the windows were opened, so that Texts sees their settled
        // state.
        DeliverLanguageChange();
    }

    // Deletes the forms before the main window. They are its children, and some hold references to
    // its lists and settings. May be called again when everything is closed already.
    void CloseAll()
    {
        for (const QPointer<QWidget>& window : std::as_const(Windows)) {
            // Main belongs to the unique_ptr; deleting it here as well would destroy it twice.
            if (window && window != Main.get())
                delete window.data();
        }
        Windows.clear();
        // Null if OpenAll has not run or CloseAll has run before.
        if (Main)
            Main->CloseWithoutAsking();
        Main.reset();
    }

    TTexts Texts() const { return CollectTexts(Windows); }
};

// Keeps the registry complete in both directions, so that a new form cannot be left out of the
// language walk unnoticed.
TEST(LanguageWalk, EveryFormFileIsInTheWindowRegistry)
{
    QSet<QString> registered;
    for (const TWindowEntry& entry : kWindows)
        registered.insert(QString::fromLatin1(entry.Form));
    // The slash at the end counts in browser.size(), so cutting off that many characters leaves
    // "shell/MainForm.ui" without a leading slash, just as the registry writes it.
    const QString browser = QStringLiteral(KIVO_SOURCE_DIR) + QStringLiteral("/browser/");
    QDirIterator files(browser, {QStringLiteral("*.ui")}, QDir::Files, QDirIterator::Subdirectories);
    int found = 0;
    while (files.hasNext()) {
        const QString form = files.next().mid(browser.size());
        ++found;
        EXPECT_TRUE(registered.contains(form)) << "not in the window registry: " << form.toStdString();
    }
    // With each file found in the registry, equal counts mean that no entry is without its file.
    // The set holds a path once, so an entry listed twice does not raise the count.
    EXPECT_EQ(found, registered.size());
}

// Takes four sets of texts: German from the start, switched to English, switched back, and English
// from the start. The first is the measure for the keys and the German texts, the second for the
// English ones.
TEST_F(LanguageWalkTest, EveryTextFollowsTheLanguageAtRunTime)
{
    OpenAll(TLanguagePack::BuiltInName);
    const TTexts germanStart = Texts();
    // An empty map would pass all comparisons below, so the walk must first show that it found
    // texts at all.
    ASSERT_GT(germanStart.size(), 50);

    ASSERT_TRUE(Main->ChangeLanguage(QStringLiteral("English")));
    DeliverLanguageChange();
    const TTexts englishSwitched = Texts();
    EXPECT_EQ(Main->Settings().UseLanguage, QStringLiteral("English"));

    ASSERT_TRUE(Main->ChangeLanguage(TLanguagePack::BuiltInName));
    DeliverLanguageChange();
    const TTexts germanAgain = Texts();

    // The language is German again at this point, so the English texts of the next start can only
    // come from that start and not from the earlier switch.
    CloseAll();
    OpenAll(QStringLiteral("English"));
    const TTexts englishStart = Texts();

    // The same places in every run.
    EXPECT_EQ(germanAgain.keys(), germanStart.keys());
    // QMap returns its keys sorted, so the lists are equal exactly when the places are. A mismatch
    // means that a text is missing or empty in one of the runs.
    EXPECT_EQ(englishSwitched.keys(), germanStart.keys());
    EXPECT_EQ(englishStart.keys(), germanStart.keys());
    for (auto it = germanStart.cbegin(); it != germanStart.cend(); ++it) {
        // A missing key gives an empty string, which would pass as different from the German text;
        // the key comparison above is what catches that case.
        const QString english = englishSwitched.value(it.key());
        // The German text is looked up whole, with case and "&": "OK" and "&OK" are two entries.
        if (!kSameInBoth.contains(it.value())) {
            EXPECT_NE(english, it.value()) << "not translated: " << it.key().toStdString() << " = "
                                           << it.value().toStdString();
        }
        // Switching there and back must leave no trace of English, and the next line asks the same
        // of a switch compared with a start.
        EXPECT_EQ(germanAgain.value(it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(englishStart.value(it.key()), english) << it.key().toStdString();
    }
}

// A failed switch has to leave the stored language and the loaded texts as they were and tell the
// user which file was wanted.
TEST_F(LanguageWalkTest, AMissingPackChosenChangesNothingAndNamesTheFile)
{
    OpenAll(TLanguagePack::BuiltInName);
    EXPECT_FALSE(Main->ChangeLanguage(QStringLiteral("Klingonisch")));
    EXPECT_EQ(Main->Settings().UseLanguage, TLanguagePack::BuiltInName);
    // Must hold before the first question is read in the next line.
    ASSERT_EQ(Dialogs.Questions.size(), 1);
    EXPECT_TRUE(Dialogs.Questions[0].contains(QStringLiteral("Klingonisch.lng")));
    // Still the German text, so the failed attempt has not touched the texts in use.
    EXPECT_EQ(LangText(0), QStringLiteral("Linkliste aktualisieren"));
}

TEST_F(LanguageWalkTest, TheLanguageDialogListsThePacksAndAppliesTheChoice)
{
    OpenAll(TLanguagePack::BuiltInName);
    Main->Action(QStringLiteral("ChooseKivoLangAction"))->trigger();
    const auto dialogs = Main->findChildren<TChooseLangForm*>();
    ASSERT_EQ(dialogs.size(), 2);  // the one of the registry and the command's
    // The form of the registry was made first, so the one opened by the command comes last among
    // the children.
    TChooseLangForm* dialog = dialogs.last();
    auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("ComboBox"));
    ASSERT_EQ(combo->itemText(0), TLanguagePack::BuiltInName);
    EXPECT_EQ(combo->currentIndex(), 0);
    const int english = combo->findText(QStringLiteral("English"));
    // findText returns -1 for a name that is not in the list, and 0 is the built-in language, so
    // only a value above 0 is an English pack that was really found.
    ASSERT_GT(english, 0);
    combo->setCurrentIndex(english);
    // Goes through the button as a user would, so the path from the dialog to the main window is
    // tested too and not just ChangeLanguage.
    dialog->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
    DeliverLanguageChange();
    EXPECT_EQ(Main->Settings().UseLanguage, QStringLiteral("English"));
    EXPECT_EQ(Main->Action(QStringLiteral("CloseCurrentAction"))->text(), QStringLiteral("Close active window"));
}

}  // namespace
