// The options dialog over a running main window: every control reaches its
// setting and the setting file, unowned keys and Cancel leave the file alone,
// wrong values are refused with page, field and problem, and what OK applies
// takes effect at once.

#include "PreparedSettings.h"
#include "ScriptedDialogs.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/FakeWebView.h"
#include "browser/settings/LanguagePack.h"
#include "browser/settings/OptionsData.h"
#include "browser/settings/OptionsForm.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/DesktopShortcuts.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/StatusLog.h"

#include "support/TestEnvironment.h"
#include "common/DesktopServices.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Works the options dialog of a running main window through its named controls and compares the
// settings in memory, the setting file and the window itself. Start writes a prepared file and
// then builds the window, Open triggers the menu action and returns the newest dialog, and Control
// finds a widget by its object name. OwnedValues turns the settings that belong to the dialog into
// text, so that two states can be compared key by key. What counts as stored is read from the file
// into a fresh settings object, so a value that exists only in memory does not pass.
QString KeyValue(const TXIniClass& settings, const TXIniKey& key)
{
    switch (key.Kind) {
    case TXIniKey::Bool:
        return settings.*key.BoolField ? QStringLiteral("1") : QStringLiteral("0");
    case TXIniKey::Int:
        return QString::number(settings.*key.IntField);
    default:
        return settings.*key.TextField;
    }
}

// Walks the table of all keys and keeps those the dialog owns. An owned name that the table lacks
// is missing from the result, which the first test reports.
QMap<QString, QString> OwnedValues(const TXIniClass& settings)
{
    QMap<QString, QString> values;
    for (const TXIniKey& key : TXIniClass::Keys()) {
        const QString name = QString::fromLatin1(key.Name);
        if (TOptionsData::OwnedKeys().contains(name))
            values.insert(name, KeyValue(settings, key));
    }
    return values;
}

// The raw bytes are compared, so even a rewrite with the same values in another order would count
// as a change.
QByteArray FileBytes(const QString& fileName)
{
    QFile file(fileName);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void SetCell(QTableWidget* grid, int row, int column, const QString& text)
{
    // setItem does nothing for a row that does not exist, so the grid grows first. Row 99 in a
    // shorter grid gives 100 rows, with empty ones between. The grid owns the new item.
    if (row >= grid->rowCount())
        grid->setRowCount(row + 1);
    grid->setItem(row, column, new QTableWidgetItem(text));
}

class OptionsFormTest : public ::testing::Test {
protected:
    TFakeWebViewFactory Factory;
    TScriptedDialogs Dialogs;
    // Declared last so that the window is destroyed before the factory and the dialogs it was
    // given.
    std::unique_ptr<TMainForm> Form;

    // Called by each test itself and not from SetUp, so a test can prepare folders first. The file
    // has to be written before the window is built. The section Fremd stands for entries of
    // others, which a save must leave alone.
    void Start()
    {
        KivoTest::PrepareSettings({{"Version", "Version", TXIniClass::CurrentVersion()},
                                   {"Options", "RestoreOpenSites", QStringLiteral("2")},
                                   {"Options", "CollectorFontName", QStringLiteral("Arial")},
                                   {"Groups", "Group0", QStringLiteral("Gruppe A|||1|||A|||http://a.test/|||")},
                                   {"Fremd", "Wert", QStringLiteral("bleibt")}});
        Form = std::make_unique<TMainForm>(Factory, Dialogs);
        Form->show();
    }

    TOptionsForm* Open()
    {
        Form->Action(QStringLiteral("OptionenAction"))->trigger();
        // A dialog closed earlier can still be a child of the window, so the last one found is
        // taken.
        const auto forms = Form->findChildren<TOptionsForm*>();
        return forms.isEmpty() ? nullptr : forms.last();
    }

    template <class T>
    static T* Control(TOptionsForm* options, const char* name)
    {
        T* control = options->findChild<T*>(QString::fromLatin1(name));
        // A function that returns a value cannot use ASSERT, so a wrong name is reported here and
        // the null pointer still goes back to the caller.
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    static void ClickOK(TOptionsForm* options) { Control<QPushButton>(options, "OKButton")->click(); }

    static QString SettingFile() { return TSettingsPaths::GetSettingsFile(); }

    // The setting file as the program reads it; the proxies read with it.
    static TProxiesDataArray LoadStored(TXIniClass& stored)
    {
        // The loader fills all these lists, but only the proxies are handed back; the plain values
        // end up in stored.
        QStringList searchWords, typedURLs;
        TProxiesDataArray proxies;
        TGroupDataArray groups;
        TLoginDataArray logins;
        stored.LoadFromRegistry(searchWords, typedURLs, proxies, groups, logins);
        return proxies;
    }

    static bool StoredScriptDebugger()
    {
        TXIniClass stored(SettingFile());
        LoadStored(stored);
        return stored.ScriptDebugger;
    }

    // The folder lies below the home of the test environment. mkpath also succeeds if it is
    // already there.
    static QString MakeFolder(const QString& name)
    {
        const QString folder = KivoTest::CurrentHome().Root() + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        return folder;
    }
};

TEST_F(OptionsFormTest, EveryControlReachesTheSettingFile)
{
    Start();
    // Taken before the dialog changes anything. At the end each owned key but one must differ from
    // this, so a new owned key without a control moved below fails as unchanged.
    const QMap<QString, QString> before = OwnedValues(Form->Settings());
    TOptionsForm* options = Open();
    ASSERT_NE(options, nullptr);

    // Every check box and check list item turned, every choice and number moved.
    auto* checks = Control<QListWidget>(options, "MainCheckList");
    for (int row = 0; row < checks->count(); ++row) {
        // Entries without a check box and switched-off ones are left out, since a user could not
        // turn them either.
        QListWidgetItem* item = checks->item(row);
        if ((item->flags() & Qt::ItemIsUserCheckable) && (item->flags() & Qt::ItemIsEnabled))
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    for (QCheckBox* box : options->findChildren<QCheckBox*>())
        box->setChecked(!box->isChecked());
    // One step up, or from the maximum back to the minimum, so the value changes wherever the
    // range holds more than one number.
    for (QSpinBox* spin : options->findChildren<QSpinBox*>())
        spin->setValue(spin->value() < spin->maximum() ? spin->value() + 1 : spin->minimum());
    for (const char* name : {"MemManComboBox", "WindowsUpdateRememberIntervallComboBox", "HotKeyComboBox",
                             "TranslationDefaultComboBox", "SearchEngineComboBox"}) {
        auto* combo = Control<QComboBox>(options, name);
        // Moves to the next entry and from the last back to the first: with 5 entries, index 4
        // becomes (4 + 1) % 5 = 0. The list needs at least two entries, because one would not
        // change and none would divide by zero.
        combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
    }
    Control<QComboBox>(options, "StartUpGroupComboBox")->setCurrentIndex(0);
    Control<QRadioButton>(options, "StartGroupRadio")->setChecked(true);
    Control<QRadioButton>(options, "FlatTabButtonsRadio")->setChecked(true);
    // The proxy switched on needs a proxy to use.
    Control<QLineEdit>(options, "ProxyHostEdit")->setText(QStringLiteral("proxy.test"));
    Control<QLineEdit>(options, "ProxyPortEdit")->setText(QStringLiteral("3128"));
    // Takes the host and port from the two fields above, so they are filled first. Only afterwards
    // is there a proxy to select.
    Control<QPushButton>(options, "AddProxyBtn")->click();
    Control<QComboBox>(options, "SelectedProxyComboBox")->setCurrentIndex(0);
    for (const char* name : {"ComplCtrl1Edit", "ComplCtrl2Edit", "ComplShift1Edit", "ComplShift2Edit",
                             "ComplCtrlShift1Edit", "ComplCtrlShift2Edit"}) {
        auto* edit = Control<QLineEdit>(options, name);
        edit->setText(edit->text() + QStringLiteral("x"));
    }
    Control<QLineEdit>(options, "SavePicsToDirEdit")->setText(MakeFolder(QStringLiteral("Bilder")));
    const QString httrack = MakeFolder(QStringLiteral("httrack"));
    // An empty file is enough as long as it has this name and is executable; a folder without it
    // is refused, as a case further down shows.
    QFile program(httrack + QStringLiteral("/httrack"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Control<QLineEdit>(options, "HTTrackDirEdit")->setText(httrack);
    Control<QLineEdit>(options, "HTBaseDirEdit")->setText(MakeFolder(QStringLiteral("Basis")));
    // One more row in every list.
    SetCell(Control<QTableWidget>(options, "AliasEditor"), 99, 0, QStringLiteral("neu"));
    SetCell(Control<QTableWidget>(options, "AliasEditor"), 99, 1, QStringLiteral("http://neu.test/"));
    for (const char* name : {"SearchEditor", "NewsEditor", "TranslationEditor"}) {
        auto* grid = Control<QTableWidget>(options, name);
        // Read once, because the first SetCell adds the row; asking again would put the address
        // one row below its name.
        const int row = grid->rowCount();
        SetCell(grid, row, 0, QStringLiteral("Neu ") + QString::fromLatin1(name));
        SetCell(grid, row, 1, QStringLiteral("https://neu.test/?q=%s"));
    }
    SetCell(Control<QTableWidget>(options, "BlockedURLsEditor"), 200, 0, QStringLiteral("*neu*"));
    // Collected from the controls before OK, so the lists read back from the file can be compared
    // with what was entered.
    const TOptionsData expected = options->Data();

    ClickOK(options);
    EXPECT_TRUE(Dialogs.Questions.isEmpty()) << Dialogs.Questions.join(QLatin1Char('\n')).toStdString();

    TXIniClass stored(SettingFile());
    const TProxiesDataArray proxies = LoadStored(stored);
    const QMap<QString, QString> after = OwnedValues(stored);
    for (const QString& key : TOptionsData::OwnedKeys()) {
        ASSERT_TRUE(after.contains(key)) << key.toStdString();
        EXPECT_EQ(after[key], OwnedValues(Form->Settings())[key]) << key.toStdString();
        // Without KivoFTP beside the program its switch stays off.
        if (key != QStringLiteral("UseInternalFTP")) {
            EXPECT_NE(after[key], before[key]) << "unchanged: " << key.toStdString();
        }
    }
    EXPECT_EQ(stored.Aliases.size(), expected.AliasNames.size());
    // The alias from row 99 is the last entry, so the empty rows before it were not stored. Name
    // and address are joined by an equals sign.
    EXPECT_EQ(stored.Aliases.last(), QStringLiteral("neu=http://neu.test/"));
    EXPECT_EQ(stored.SearchNames, expected.SearchNames);
    EXPECT_EQ(stored.SearchURLs, expected.SearchURLs);
    EXPECT_EQ(stored.NewsNames, expected.NewsNames);
    EXPECT_EQ(stored.NewsURLs, expected.NewsURLs);
    EXPECT_EQ(stored.TranslationNames, expected.TranslationNames);
    EXPECT_EQ(stored.TranslationURLs, expected.TranslationURLs);
    EXPECT_EQ(stored.BlockedURLs, expected.BlockedURLs);
    EXPECT_EQ(proxies, expected.Proxies);
    // What the dialog does not own stays.
    EXPECT_EQ(stored.CollectorFontName, QStringLiteral("Arial"));
    // Reads the entry directly from the file, past the settings class, to see that saving kept a
    // section the dialog knows nothing of.
    EXPECT_EQ(TSettingFile(SettingFile()).GetString(QStringLiteral("Fremd"), QStringLiteral("Wert"), QString()),
              QStringLiteral("bleibt"));
}

TEST_F(OptionsFormTest, CancelLeavesTheFileAsItWas)
{
    Start();
    Form->Action(QStringLiteral("OptionenAction"))->trigger();
    TOptionsForm* options = Form->findChildren<TOptionsForm*>().last();
    // Taken with the dialog already open, so only the change and Cancel lie between the two
    // readings.
    const QByteArray before = FileBytes(SettingFile());
    Control<QCheckBox>(options, "UseTabsCheckBox")->setChecked(false);
    Control<QPushButton>(options, "CancelButton")->click();
    EXPECT_EQ(FileBytes(SettingFile()), before);
    EXPECT_TRUE(Form->Settings().UseTabs);
}

TEST_F(OptionsFormTest, WrongValuesAreShownAndNothingIsStored)
{
    // This folder exists but is empty, so the refusal comes from the missing program and not from
    // a missing folder.
    const QString noProgram = MakeFolder(QStringLiteral("leer"));
    // Change enters one wrong value in a fresh dialog; Page and Control are the object names of
    // the page that must come up and the field that must be marked.
    struct TCase {
        const char* Name;
        std::function<void(TOptionsForm*)> Change;
        const char* Page;
        const char* Control;
    };
    const TCase cases[] = {
        {"missing picture folder",
         [](TOptionsForm* o) { Control<QLineEdit>(o, "SavePicsToDirEdit")->setText(QStringLiteral("/gibt/es/nicht")); },
         "ExtrasPage", "SavePicsToDirEdit"},
        {"HTTrack folder without httrack",
         [&](TOptionsForm* o) { Control<QLineEdit>(o, "HTTrackDirEdit")->setText(noProgram); }, "HTTrackPage",
         "HTTrackDirEdit"},
        {"proxy host with a blank",
         [](TOptionsForm* o) {
             SetCell(Control<QTableWidget>(o, "ProxyGrid"), 0, 0, QStringLiteral("a b"));
             SetCell(Control<QTableWidget>(o, "ProxyGrid"), 0, 1, QStringLiteral("80"));
         },
         "ProxyPage", "ProxyGrid"},
        {"proxy port 0",
         [](TOptionsForm* o) {
             SetCell(Control<QTableWidget>(o, "ProxyGrid"), 0, 0, QStringLiteral("proxy.test"));
             // With 65536 in the next case this tests both sides of the valid port range, 1 to
             // 65535.
             SetCell(Control<QTableWidget>(o, "ProxyGrid"), 0, 1, QStringLiteral("0"));
         },
         "ProxyPage", "ProxyGrid"},
        {"proxy port 65536",
         [](TOptionsForm* o) {
             SetCell(Control<QTableWidget>(o, "ProxyGrid"), 0, 0, QStringLiteral("proxy.test"));
             SetCell(Control<QTableWidget>(o, "ProxyGrid"), 0, 1, QStringLiteral("65536"));
         },
         "ProxyPage", "ProxyGrid"},
        {"search address not http",
         [](TOptionsForm* o) { SetCell(Control<QTableWidget>(o, "SearchEditor"), 0, 1, QStringLiteral("ftp://x/%s")); },
         "SearchPage", "SearchEditor"},
        {"feed address not http",
         [](TOptionsForm* o) { SetCell(Control<QTableWidget>(o, "NewsEditor"), 0, 1, QStringLiteral("file:///etc")); },
         "NewsPage", "NewsEditor"},
        {"translation address not http",
         [](TOptionsForm* o) { SetCell(Control<QTableWidget>(o, "TranslationEditor"), 0, 1, QStringLiteral("javascript:x")); },
         "TranslationPage", "TranslationEditor"},
        {"alias name with a blank",
         [](TOptionsForm* o) {
             // The empty rows before row 50 are no error, as the first test shows with row 99, so
             // only the name can be refused.
             SetCell(Control<QTableWidget>(o, "AliasEditor"), 50, 0, QStringLiteral("a b"));
             SetCell(Control<QTableWidget>(o, "AliasEditor"), 50, 1, QStringLiteral("http://a.test/"));
         },
         "AliasPage", "AliasEditor"},
        {"alias name with =",
         [](TOptionsForm* o) {
             // An alias is stored as name=address, so an equals sign in the name would move the
             // point where the two are split.
             SetCell(Control<QTableWidget>(o, "AliasEditor"), 50, 0, QStringLiteral("a=b"));
             SetCell(Control<QTableWidget>(o, "AliasEditor"), 50, 1, QStringLiteral("http://a.test/"));
         },
         "AliasPage", "AliasEditor"},
        {"line break in a name",
         [](TOptionsForm* o) { SetCell(Control<QTableWidget>(o, "NewsEditor"), 0, 0, QStringLiteral("a\nb")); },
         "NewsPage", "NewsEditor"},
        {"line break in a completion",
         [](TOptionsForm* o) { Control<QLineEdit>(o, "ComplCtrl1Edit")->insert(QStringLiteral("a\nb")); },
         "AutoCompletePage", "ComplCtrl1Edit"},
        {"engine name twice",
         [](TOptionsForm* o) {
             auto* grid = Control<QTableWidget>(o, "SearchEditor");
             // Copies the name of the third engine to the second in small letters, so names that
             // differ only in case count as the same. The list needs at least three engines for
             // this.
             SetCell(grid, 1, 0, grid->item(2, 0)->text().toLower());
         },
         "SearchPage", "SearchEditor"},
    };
    Start();
    for (const TCase& c : cases) {
        // The questions pile up over the cases, so they are emptied to let the count below mean
        // this case alone.
        Dialogs.Questions.clear();
        const QByteArray before = FileBytes(SettingFile());
        TOptionsForm* options = Open();
        ASSERT_NE(options, nullptr) << c.Name;
        c.Change(options);
        ClickOK(options);
        EXPECT_TRUE(options->isVisible()) << c.Name;
        EXPECT_EQ(options->CurrentPage(), QString::fromLatin1(c.Page)) << c.Name;
        // The field at fault is marked by a style sheet of its own, so any text in it counts as
        // the mark.
        EXPECT_FALSE(Control<QWidget>(options, c.Control)->styleSheet().isEmpty()) << c.Name;
        EXPECT_EQ(Dialogs.Questions.size(), 1) << c.Name;
        EXPECT_EQ(FileBytes(SettingFile()), before) << c.Name;
        // A refused dialog stays open. It is deleted so that the next case starts from the stored
        // values and not from this wrong one.
        delete options;
    }
}

TEST_F(OptionsFormTest, SpecialControls)
{
    Start();
    TOptionsForm* options = Open();
    auto* checks = Control<QListWidget>(options, "MainCheckList");
    // The list sizes show one more than stored and cannot store 0.
    EXPECT_EQ(Control<QSpinBox>(options, "MaxURLListSpinEdit")->value(), 196);
    EXPECT_EQ(Control<QSpinBox>(options, "MaxURLListSpinEdit")->minimum(), 2);
    EXPECT_EQ(Control<QSpinBox>(options, "MaxSearchWordsSpinEdit")->minimum(), 2);
    // "Zeige Statusleiste im Vollbildmodus" is the opposite of its setting.
    EXPECT_EQ(checks->item(23)->checkState(), Qt::Unchecked);
    // Ticked means that the bar is shown, so after OK the setting that hides it must be false.
    checks->item(23)->setCheckState(Qt::Checked);
    // Without a Linux counterpart: visibly off, with the reason.
    for (const int row : {39, 41}) {
        EXPECT_FALSE(checks->item(row)->flags() & Qt::ItemIsEnabled) << row;
        EXPECT_FALSE(checks->item(row)->toolTip().isEmpty()) << row;
    }
    EXPECT_FALSE(Control<QSpinBox>(options, "maxConnSpinEdit")->isEnabled());
    // No global hot key outside X11 (the tests run offscreen).
    EXPECT_FALSE(Control<QCheckBox>(options, "HotKeyEnableCheckBox")->isEnabled());
    EXPECT_TRUE(Control<QCheckBox>(options, "HotKeyEnableCheckBox")->toolTip().contains(QStringLiteral("X11")));
    // A proxy switched on but none chosen stays off.
    Control<QCheckBox>(options, "UseProxyCheckBox")->setChecked(true);
    // The smallest number that can be shown; it is stored as 2 - 1 = 1, which the last check
    // reads.
    Control<QSpinBox>(options, "MaxURLListSpinEdit")->setValue(2);
    ClickOK(options);
    EXPECT_FALSE(Form->Settings().HideStatusBarInFullScreenMode);
    EXPECT_FALSE(Form->Settings().UseProxy);
    EXPECT_EQ(Form->Settings().MaxURLEditList, 1);
}

TEST_F(OptionsFormTest, TheDefaultEngineIsCheckedAtOK)
{
    Start();
    TOptionsForm* options = Open();
    auto* engines = Control<QComboBox>(options, "SearchEngineComboBox");
    auto* grid = Control<QTableWidget>(options, "SearchEditor");
    // Chooses the last engine, and the next line cuts the grid to two rows. With more than two
    // engines at the start, the choice then points at one that is gone.
    engines->setCurrentIndex(engines->count() - 1);
    grid->setRowCount(2);
    ClickOK(options);
    // The choice had to be made anew: the user is told and nothing is stored.
    EXPECT_TRUE(options->isVisible());
    ASSERT_EQ(Dialogs.Questions.size(), 1);
    // The first OK has rebuilt the choice from the two remaining engines and put it on the first.
    EXPECT_EQ(engines->count(), 2);
    EXPECT_EQ(engines->currentIndex(), 0);
    // The choice is valid now, so the same click stores it and closes the dialog.
    ClickOK(options);
    EXPECT_FALSE(options->isVisible());
    EXPECT_EQ(Form->Settings().StandardSearchEngine, 0);
    EXPECT_EQ(Form->Settings().SearchNames.size(), 2);
}

TEST_F(OptionsFormTest, OKAppliesWithoutRestart)
{
    Start();
    Form->OpenInNewPage(QStringLiteral("http://lang.test/"));
    // The cast holds because the window got the fake factory, which makes its views.
    auto* view = static_cast<TFakeWebView*>(Form->BrowserList().GetList(0)->WebBrowser());
    view->FinishLoad(QStringLiteral("Ein sehr langer Seitentitel mit vielen Worten"));
    QTabWidget* tabs = Form->BrowserPageControl();
    // Kept to show that the caption of a page already open gets shorter, not only that of a later
    // one.
    const QString longCaption = tabs->tabText(0);

    TOptionsForm* options = Open();
    Control<QSpinBox>(options, "TabCaptionSizeSpinEdit")->setValue(10);
    Control<QCheckBox>(options, "BlockedURLsCheckBox")->setChecked(false);
    Control<QListWidget>(options, "MainCheckList")->item(45)->setCheckState(Qt::Checked);  // log off
    ClickOK(options);
    EXPECT_TRUE(Dialogs.Questions.isEmpty());
    EXPECT_FALSE(Form->Action(QStringLiteral("EnableBlockingAction"))->isChecked());
    EXPECT_LT(tabs->tabText(0).size(), longCaption.size());
    EXPECT_LE(tabs->tabText(0).size(), 10);
    // Counted after OK, because saving may itself write to the log. The line added next must then
    // leave the count alone.
    const qsizetype lines = Form->StatusLog().Lines().size();
    Form->AddToLittleMemo(QStringLiteral("nach OK"), false);
    EXPECT_EQ(Form->StatusLog().Lines().size(), lines);

    // The engine's user agent follows at once, both ways.
    const bool ownAgent = !Factory.UserAgent.isEmpty();
    options = Open();
    auto* agent = Control<QListWidget>(options, "MainCheckList")->item(31);
    agent->setCheckState(ownAgent ? Qt::Unchecked : Qt::Checked);
    ClickOK(options);
    EXPECT_EQ(Factory.UserAgent.isEmpty(), ownAgent);
    options = Open();
    // Looked up again because each Open brings a new dialog with its own list.
    Control<QListWidget>(options, "MainCheckList")->item(31)->setCheckState(ownAgent ? Qt::Checked : Qt::Unchecked);
    ClickOK(options);
    EXPECT_EQ(Factory.UserAgent.isEmpty(), !ownAgent);

    // A new tab look with open pages asks first; Ignore closes and reopens them.
    options = Open();
    Control<QCheckBox>(options, "UseTabsCheckBox")->setChecked(false);
    // The answer has to be in place before the click, since the question is asked while OK is
    // being handled.
    Dialogs.Answers = {QMessageBox::Ignore};
    ClickOK(options);
    EXPECT_EQ(Dialogs.Questions.size(), 1);
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    // The page that was open is there again after the change, and only once.
    EXPECT_EQ(Form->BrowserList().Count(), 1);
}

TEST_F(OptionsFormTest, ShortcutItemsActAtOnce)
{
    Start();
    TOptionsForm* options = Open();
    auto* checks = Control<QListWidget>(options, "MainCheckList");
    // Autostart entries of the desktop lie in this folder below XDG_CONFIG_HOME.
    const QString autostart = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/Kivo-Browser.desktop");
    ASSERT_TRUE(checks->item(38)->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(checks->item(38)->checkState(), Qt::Unchecked);
    checks->item(38)->setCheckState(Qt::Checked);
    // The file is there before OK or Cancel, so the tick itself created it. Cancel does not take
    // it back, and the next dialog shows the item ticked.
    EXPECT_TRUE(QFileInfo::exists(autostart));
    Control<QPushButton>(options, "CancelButton")->click();
    EXPECT_TRUE(QFileInfo::exists(autostart));
    options = Open();
    // The old pointer belongs to the dialog just cancelled, so the list is fetched from the new
    // one.
    checks = Control<QListWidget>(options, "MainCheckList");
    EXPECT_EQ(checks->item(38)->checkState(), Qt::Checked);
    checks->item(38)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(QFileInfo::exists(autostart));
}

TEST_F(OptionsFormTest, ScriptDebuggerItemActsAtOnce)
{
    Start();
    ASSERT_FALSE(Form->Settings().ScriptDebugger);
    TOptionsForm* options = Open();
    QListWidgetItem* item = Control<QListWidget>(options, "MainCheckList")->item(28);
    ASSERT_TRUE(item->flags() & Qt::ItemIsEnabled);
    EXPECT_TRUE(item->toolTip().isEmpty());
    // Ticked: the developer tools are off.
    EXPECT_EQ(item->checkState(), Qt::Checked);
    // The item means the opposite of the setting: without the tick ScriptDebugger is true, and the
    // menu action that switches the tools off loses its check mark at the same time.
    item->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(Form->Settings().ScriptDebugger);
    EXPECT_FALSE(Form->Action(QStringLiteral("DisableScriptDebuggerAction"))->isChecked());
    // Stored at once: Cancel keeps it.
    Control<QPushButton>(options, "CancelButton")->click();
    // Read from the file with a fresh settings object, because the one in memory would be true
    // even if nothing had been written.
    EXPECT_TRUE(StoredScriptDebugger());
    options = Open();
    item = Control<QListWidget>(options, "MainCheckList")->item(28);
    EXPECT_EQ(item->checkState(), Qt::Unchecked);
    item->setCheckState(Qt::Checked);
    // The way back ends with OK, so this also shows that OK does not overwrite the item's change
    // with the value from when the dialog opened.
    ClickOK(options);
    EXPECT_FALSE(Form->Settings().ScriptDebugger);
    EXPECT_FALSE(StoredScriptDebugger());
    EXPECT_TRUE(Form->Action(QStringLiteral("DisableScriptDebuggerAction"))->isChecked());
}

// Holds the program it was asked to start until the test ends it.
class THeldProgramDesktop : public IDesktopServices {
public:
    bool OpenUrl(const QUrl&) override { return false; }
    // Notes the command as one line and keeps the callback without calling it, so the test decides
    // when the program ends and with what result. A second start would replace the first callback.
    void StartProgram(const QString& program, const QStringList& arguments, std::function<void(bool)> done) override
    {
        Started.append(program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
        Done = std::move(done);
    }
    QStringList Started;
    std::function<void(bool)> Done;
};

TEST_F(OptionsFormTest, IconCacheButtonRunsTheMenuCacheRefresh)
{
    Start();
    auto owned = std::make_unique<THeldProgramDesktop>();
    // The window takes over the object, so this plain pointer is how the test still reaches it; it
    // stays valid as long as the window keeps the object.
    THeldProgramDesktop* desktop = owned.get();
    Form->SetDesktop(std::move(owned));
    // The second round also shows that the button works again after a successful run.
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds);
        Dialogs.Questions.clear();
        desktop->Started.clear();
        TOptionsForm* options = Open();
        auto* button = Control<QPushButton>(options, "RebuildIconCacheBtn");
        ASSERT_TRUE(button->isEnabled());
        button->click();
        EXPECT_EQ(desktop->Started, QStringList{QStringLiteral("xdg-desktop-menu forceupdate")});
        // Busy until the tool has ended; one refresh at a time.
        EXPECT_FALSE(button->isEnabled());
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // Empties Done before the callback runs, so nothing of this round is left for the next
        // one. The argument is the program's result.
        std::exchange(desktop->Done, nullptr)(succeeds);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(button->isEnabled());
        if (succeeds) {
            EXPECT_TRUE(Dialogs.Questions.isEmpty());
        } else {
            ASSERT_EQ(Dialogs.Questions.size(), 1);
            // Only a failure is reported, in one box with two texts on separate lines; success
            // brings no message.
            EXPECT_EQ(Dialogs.Questions.first(), LangText(558) + QLatin1Char('\n') + LangText(559));
        }
        Control<QPushButton>(options, "CancelButton")->click();
    }
}

TEST_F(OptionsFormTest, SourceEditorButtonAsksForTheProgram)
{
    Start();
    // Start may have asked something already, and the whole list is compared below.
    Dialogs.Questions.clear();
    TOptionsForm* options = Open();
    auto* button = Control<QPushButton>(options, "SetStandardEditorBtn");
    ASSERT_TRUE(button->isEnabled());
    button->click();
    EXPECT_EQ(Dialogs.Questions, QStringList{LangText(91)}) << "the file question of the source editor command";
    Control<QPushButton>(options, "CancelButton")->click();
}

}  // namespace
