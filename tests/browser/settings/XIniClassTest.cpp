/*
 * Runs TXIniClass against real setting files in the test home and checks that saved values come
 * back, and that absent, damaged, out-of-range or concurrently changed content leads to a defined
 * result. A typical test writes raw ini text or saves a filled model, loads it into a fresh model
 * and compares the fields, with TSettingFile used to look into the file itself. The single options
 * are reached through the table from TXIniClass::Keys(), whose entries hold member pointers, while
 * lists are compared one by one. TFakeXIniHost supplies the actions and open pages and records log
 * lines and error boxes.
 */
#include "FakeXIniHost.h"
#include "MainSettingFile.h"

#include "browser/settings/XIniClass.h"
#include "common/Scramble.h"
#include "common/SettingFiles.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

namespace {

// The lists that are handed to the model as arguments on load and save instead of being its
// fields. Keeping them together lets the tests use the same set for both directions.
struct TCollections {
    QStringList SearchWords;
    QStringList TypedURLs;
    TProxiesDataArray Proxies;
    TGroupDataArray Groups;
    TLoginDataArray Logins;
};

void Load(TXIniClass& model, TCollections& c)
{
    model.LoadFromRegistry(c.SearchWords, c.TypedURLs, c.Proxies, c.Groups, c.Logins);
}

bool Save(TXIniClass& model, const TCollections& c)
{
    return model.SaveToINI(c.SearchWords, c.TypedURLs, c.Proxies, c.Groups, c.Logins);
}

QString FileName()
{
    return KivoTest::MainSettingFile();
}

void WriteFile(const QByteArray& text)
{
    KivoTest::WriteMainSettingFile(text);
}

QByteArray ReadFile()
{
    return KivoTest::ReadAll(FileName());
}

// For example "wort" and 3 give wort0, wort1, wort2. The number shows which entries were kept and
// in what order.
QStringList Numbered(const QString& prefix, int count)
{
    QStringList result;
    for (int i = 0; i < count; ++i)
        result.append(prefix + QString::number(i));
    return result;
}

// A value for the key that differs from its default and survives the file.
void SetNonDefault(TXIniClass& model, const TXIniKey& key)
{
    // The kind decides which member pointer of the entry is used, so a new kind needs a case here
    // and in the comparison below.
    switch (key.Kind) {
    case TXIniKey::Bool:
        // Defaults of switches are stored as numbers, so a default of 0 gives true and any other
        // gives false.
        model.*key.BoolField = key.IntDefault == 0;
        break;
    case TXIniKey::Int:
        // Stays inside the range, because a value outside it would be replaced on loading. A
        // default of 32 with an upper limit of 128 gives 33. A default equal to the upper limit
        // goes one down, which needs a range of at least two values.
        model.*key.IntField = key.IntDefault == key.Highest ? key.IntDefault - 1 : key.IntDefault + 1;
        break;
    case TXIniKey::Text:
        // The key name makes each text different, so two mixed-up fields are noticed. The umlauts,
        // the equals sign and the three bars test the encoding and characters that also serve as
        // separators in the file.
        model.*key.TextField = QStringLiteral("Wert von %1: äöü ß = |||").arg(QLatin1String(key.Name));
        break;
    case TXIniKey::Lines:
        // Mixes real line breaks of both styles with a typed backslash and n, leading blanks, a
        // tab and a final backslash. It returns unchanged only if the stored form keeps a real
        // line break apart from a typed one.
        model.*key.TextField = QStringLiteral("  erste Zeile\r\nzweite\\n Zeile\n\n\tdritte\\");
        break;
    }
}

// Covers just the fields in the key table. List fields need their own comparisons in the test.
void ExpectSameKeys(const TXIniClass& expected, const TXIniClass& actual)
{
    for (const TXIniKey& key : TXIniClass::Keys()) {
        // Adds the key name to a failure message, which would otherwise show two values without
        // saying which option they belong to.
        SCOPED_TRACE(key.Name);
        switch (key.Kind) {
        case TXIniKey::Bool:
            EXPECT_EQ(actual.*key.BoolField, expected.*key.BoolField);
            break;
        case TXIniKey::Int:
            EXPECT_EQ(actual.*key.IntField, expected.*key.IntField);
            break;
        case TXIniKey::Text:
        case TXIniKey::Lines:
            EXPECT_EQ(actual.*key.TextField, expected.*key.TextField);
            break;
        }
    }
}

}  // namespace

TEST(XIniClass, KeyTableHasOneUniqueEntryPerField)
{
    QSet<QString> names;
    for (const TXIniKey& key : TXIniClass::Keys()) {
        // Only the name is compared, not the section, so the same name in two sections fails too.
        // The tests look up keys by name alone and depend on this.
        EXPECT_FALSE(names.contains(QLatin1String(key.Name))) << key.Name;
        names.insert(QLatin1String(key.Name));
        // The default replaces a stored number outside the range, so it has to lie within the
        // range itself. The check runs for text and switch entries as well, so their numbers must
        // also be consistent.
        EXPECT_LE(key.Lowest, key.IntDefault) << key.Name;
        EXPECT_GE(key.Highest, key.IntDefault) << key.Name;
    }
}

TEST(XIniClass, EveryKeyAndListSurvivesSaveAndLoad)
{
    TFakeXIniHost host;
    host.AddAction(QStringLiteral("ModifyAutoLoginDataAction"), QKeySequence(Qt::CTRL | Qt::Key_F6));
    host.Pages = {{QStringLiteral("Erste Seite"), QStringLiteral("http://127.0.0.1/a")}};

    TXIniClass saved(QString(), &host);
    for (const TXIniKey& key : TXIniClass::Keys())
        SetNonDefault(saved, key);
    // Names and addresses are parallel lists: entry n of one belongs to entry n of the other, so
    // both are filled with the same count.
    saved.TranslationNames = {QStringLiteral("Übersetzung A"), QStringLiteral("B")};
    saved.TranslationURLs = {QStringLiteral("http://t/a?u=%s&x=1"), QStringLiteral("http://t/b")};
    saved.SearchNames = {QStringLiteral("Suche")};
    saved.SearchURLs = {QStringLiteral("http://s/?q=%s")};
    saved.NewsNames = {QStringLiteral("Nachrichten")};
    saved.NewsURLs = {QStringLiteral("http://n/feed.rss")};
    saved.BlockedURLs = {QStringLiteral("*://ads.*/*"), QStringLiteral("http://*/pop.htm")};
    saved.ToolsNames = {QStringLiteral("Editor"), QStringLiteral("Rechner")};
    saved.ToolsFileNames = {QStringLiteral("/usr/bin/editor"), QStringLiteral("/usr/bin/calc")};
    // The second tool has no parameters. The empty entry must survive, or the list would no longer
    // line up with the names and file names.
    saved.ToolsParameters = {QStringLiteral("--new"), QString()};
    // The address contains a second equals sign, which must not cut the alias short.
    saved.Aliases = {QStringLiteral("h=http://heise.de/?a=b")};

    TCollections out;
    out.SearchWords = Numbered(QStringLiteral("wort"), 3);
    out.TypedURLs = Numbered(QStringLiteral("http://u/"), 4);
    out.Proxies = {{QStringLiteral("proxy1"), QStringLiteral("3128")}, {QStringLiteral("proxy2"), QStringLiteral("8080")}};
    // The second group has no pages, so a group without entries must survive too.
    out.Groups = {{QStringLiteral("Gruppe"), true, {{QStringLiteral("T1"), QStringLiteral("http://g/1")}}},
                  {QStringLiteral("Leer"), false, {}}};
    // The login data is given in scrambled form and compared in that form after loading.
    out.Logins = {{QStringLiteral("Login"), QStringLiteral("http://l/"), 7,
                   Scramble("user=ich&pass=geheim", Kivo::ScrambleKeys::kLoginData)}};
    ASSERT_TRUE(Save(saved, out));
    EXPECT_EQ(saved.Version, TXIniClass::CurrentVersion());

    TFakeXIniHost otherHost;
    // This action starts without a shortcut, so the one found after loading can only come from the
    // file.
    QAction* action = otherHost.AddAction(QStringLiteral("ModifyAutoLoginDataAction"));
    TXIniClass loaded(QString(), &otherHost);
    TCollections in;
    Load(loaded, in);

    ExpectSameKeys(saved, loaded);
    EXPECT_EQ(loaded.TranslationNames, saved.TranslationNames);
    EXPECT_EQ(loaded.TranslationURLs, saved.TranslationURLs);
    EXPECT_EQ(loaded.SearchNames, saved.SearchNames);
    EXPECT_EQ(loaded.SearchURLs, saved.SearchURLs);
    EXPECT_EQ(loaded.NewsNames, saved.NewsNames);
    EXPECT_EQ(loaded.NewsURLs, saved.NewsURLs);
    EXPECT_EQ(loaded.BlockedURLs, saved.BlockedURLs);
    EXPECT_EQ(loaded.ToolsNames, saved.ToolsNames);
    EXPECT_EQ(loaded.ToolsFileNames, saved.ToolsFileNames);
    EXPECT_EQ(loaded.ToolsParameters, saved.ToolsParameters);
    EXPECT_EQ(loaded.Aliases, saved.Aliases);
    // Both "DontSave" flags are set (not their default): the two lists are not stored.
    EXPECT_TRUE(in.SearchWords.isEmpty());
    EXPECT_TRUE(in.TypedURLs.isEmpty());
    EXPECT_EQ(in.Proxies, out.Proxies);
    EXPECT_EQ(in.Groups, out.Groups);
    EXPECT_EQ(in.Logins, out.Logins);
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F6));
    // A clean round trip logs nothing. The joined log is printed on failure to show what went
    // wrong.
    EXPECT_TRUE(otherHost.Log.isEmpty()) << otherHost.Log.join(u'\n').toStdString();

    const TSettingFile file(FileName());
    // The page comes from the host of the saving model. Its title is stored with three bars
    // appended, then the equals sign and the address.
    EXPECT_EQ(file.GetSectionLines(QStringLiteral("LastURLs")),
              QStringList{QStringLiteral("Erste Seite|||=http://127.0.0.1/a")});
    // Nothing secret is readable in the file, and the file is the owner's alone.
    EXPECT_FALSE(ReadFile().contains("geheim"));
    EXPECT_EQ(QFile::permissions(FileName()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST(XIniClass, MissingFileGivesEveryDefaultAndTheBuiltInLists)
{
    TXIniClass model;
    // The fields start away from their defaults, so a default seen afterwards was set by the load
    // and is not left over from construction.
    for (const TXIniKey& key : TXIniClass::Keys())
        SetNonDefault(model, key);
    TCollections c;
    // The lists are filled beforehand as well, to show that loading empties them when there is
    // nothing to read.
    c.SearchWords = {QStringLiteral("alt")};
    c.Logins = {TLoginData{}};
    Load(model, c);

    for (const TXIniKey& key : TXIniClass::Keys()) {
        SCOPED_TRACE(key.Name);
        switch (key.Kind) {
        case TXIniKey::Bool:
            EXPECT_EQ(model.*key.BoolField, key.IntDefault != 0);
            break;
        case TXIniKey::Int:
            EXPECT_EQ(model.*key.IntField, key.IntDefault);
            break;
        case TXIniKey::Text:
        case TXIniKey::Lines:
            // A default that comes from a function is only required to be non-empty. Fixed
            // defaults are compared exactly.
            if (!key.TextDefaultFunction)
                EXPECT_EQ(model.*key.TextField, key.TextDefaultValue());
            else
                EXPECT_FALSE((model.*key.TextField).isEmpty());
            break;
        }
    }
    EXPECT_EQ(model.RestoreOpenSites, 4);
    EXPECT_EQ(model.UseLanguage, QStringLiteral("Deutsch (German)"));
    // The two sizes must agree, since names and addresses are matched by position. Whoever adds a
    // built-in entry has to add it to both lists and adjust the counts in the tests.
    EXPECT_EQ(model.TranslationNames.size(), 19);
    EXPECT_EQ(model.TranslationURLs.size(), 19);
    EXPECT_EQ(model.SearchNames.size(), 37);
    EXPECT_EQ(model.SearchURLs.size(), 37);
    // The index of the standard engine must point into the built-in list. value() returns an empty
    // text for a bad index, so the check fails instead of reading past the end.
    EXPECT_TRUE(model.SearchURLs.value(model.StandardSearchEngine).startsWith(QStringLiteral("https://www.google.de/")));
    EXPECT_EQ(model.NewsNames.size(), 12);
    EXPECT_EQ(model.BlockedURLs.size(), 13);
    EXPECT_EQ(model.BlockedURLs.mid(0, 3),
              (QStringList{QStringLiteral("http://*/pop.htm"), QStringLiteral("http://*/advertising/"),
                           QStringLiteral("http://*/advertisement/")}));
    EXPECT_EQ(model.ToolsNames.size(), 1);
    EXPECT_EQ(model.ToolsFileNames.size(), 1);
    EXPECT_EQ(model.ToolsParameters.size(), 1);
    EXPECT_EQ(model.Aliases.size(), 2);
    EXPECT_TRUE(c.SearchWords.isEmpty());
    EXPECT_TRUE(c.Logins.isEmpty());
    // The built-in translation and search addresses need the placeholder %s.
    for (const QStringList* urls : {&model.TranslationURLs, &model.SearchURLs}) {
        for (const QString& url : *urls)
            EXPECT_TRUE(url.startsWith(QStringLiteral("https://")) && url.contains(QStringLiteral("%s"))) << url.toStdString();
    }
}

TEST(XIniClass, StoredValuesOutsideTheirRangeLoadCorrected)
{
    struct TCase {
        const char* Key;
        const char* Stored;
        int Expected;
    };
    // A number outside the range becomes the default, not the nearest limit: 9 and 129 both give
    // 32 for TabCaptionSize, while the limits 10 and 128 are kept. Text that is no number and an
    // empty value also give the default. "$10" is read as hexadecimal 16, and a leading blank is
    // ignored.
    const TCase cases[] = {
        {"TabCaptionSize", "9", 32},       {"TabCaptionSize", "129", 32},   {"TabCaptionSize", "10", 10},
        {"TabCaptionSize", "128", 128},    {"UseTabButtons", "3", 0},       {"UseTabButtons", "-1", 0},
        {"UseTabButtons", "2", 2},         {"WindowsUpdateRememberIntervall", "6", 3},
        {"WindowsUpdateRememberIntervall", "0", 0},                         {"CollectorParser", "6", 0},
        {"CollectorParser", "5", 5},       {"MemMan", "7", 2},              {"MemMan", "-1", 2},
        {"MemMan", "3", 3},                {"StartUpGroup", "abc", -1},     {"StartUpGroup", "$10", 16},
        {"MaxOpenPages", "", 10},          {"HotKey", " 3", 3},
    };
    // These keys are in the section Settings. For the two list limits 0 is already outside the
    // range and gives the default, 195 or 63.
    const TCase settingCases[] = {
        {"MaxURLEditList", "0", 195}, {"MaxURLEditList", "5", 5}, {"MaxSearchWords", "0", 63},
        {"MaxSearchWords", "1", 1},   {"NumberOfStarts", "12", 12},
    };
    // The tables differ in length, so they are wrapped as spans to share one loop.
    for (const auto& list : {std::span<const TCase>(cases), std::span<const TCase>(settingCases)}) {
        for (const TCase& c : list) {
            // The address of the first row tells which table is running. This works because a span
            // refers to the original rows and does not copy them.
            const QByteArray section = &list[0] == &cases[0] ? "Options" : "Settings";
            WriteFile("[" + section + "]\r\n" + c.Key + "=" + c.Stored + "\r\n");
            TXIniClass model;
            TCollections collections;
            Load(model, collections);
            // Finds the table entry by name, as its member pointer is needed to read the matching
            // field from the model.
            const auto key = std::find_if(TXIniClass::Keys().begin(), TXIniClass::Keys().end(),
                                          [&c](const TXIniKey& k) { return qstrcmp(k.Name, c.Key) == 0; });
            // Without an entry there is nothing to dereference, so the test has to stop here.
            ASSERT_NE(key, TXIniClass::Keys().end()) << c.Key;
            EXPECT_EQ(model.*key->IntField, c.Expected) << c.Key << "=" << c.Stored;
        }
    }
}

TEST(XIniClass, BooleansReadAsNumbersAndFallBackToTheDefault)
{
    // Any 0 or 1 would be the plain case. The 2 has to count as true, and the other values cannot
    // be read as numbers.
    WriteFile("[Options]\r\nStartMaximized=0\r\nUseNotify=2\r\nAskForClose=ja\r\nBlockPopups=\r\n"
              "[Logging]\r\nSaveLog=1\r\n");
    TXIniClass model;
    TCollections c;
    Load(model, c);
    EXPECT_FALSE(model.StartMaximized);
    EXPECT_TRUE(model.UseNotify);
    EXPECT_FALSE(model.AskForClose);  // unreadable: default false
    EXPECT_TRUE(model.BlockPopups);   // empty: default true
    EXPECT_TRUE(model.SaveLog);
}

TEST(XIniClass, SelectedProxyOutsideTheProxyListLoadsAsNone)
{
    struct TCase {
        const char* Selected;
        int Expected;
    };
    // Three proxies make 0 to 2 the valid indexes, so 3 is the first one outside. Negative values
    // other than -1 are also turned into -1.
    for (const TCase& c : {TCase{"5", -1}, TCase{"3", -1}, TCase{"2", 2}, TCase{"0", 0}, TCase{"-7", -1}}) {
        WriteFile(QByteArray("[Options]\r\nSelectedProxy=") + c.Selected
                  + "\r\n[Proxies]\r\nProxy0=a|||1\r\nProxy1=b|||2\r\nProxy2=c:d|||3|||x\r\n");
        TXIniClass model;
        TCollections collections;
        Load(model, collections);
        EXPECT_EQ(model.SelectedProxy, c.Expected) << c.Selected;
        ASSERT_EQ(collections.Proxies.size(), 3);
        // The line is split at the first three bars only. "c:d|||3|||x" gives the host "c:d" and
        // leaves "3|||x" as the port.
        EXPECT_EQ(collections.Proxies[2], (TProxies{QStringLiteral("c:d"), QStringLiteral("3|||x")}));
    }
}

TEST(XIniClass, ListMaximumsAndDontSaveFlags)
{
    struct TCase {
        int Maximum;
        qsizetype Count;
        bool DontSave;
        qsizetype ExpectedStored;
    };
    // The maximum is the highest index stored, not the count: 5 keeps the entries 0 to 5, which
    // are six, 0 keeps one and -1 keeps none. The flag for not saving wins over the maximum.
    const TCase cases[] = {{5, 10, false, 6}, {5, 4, false, 4}, {0, 3, false, 1},
                           {5, 10, true, 0},  {-1, 3, false, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Maximum << " " << c.Count << " " << c.DontSave);
        // Both lists follow the same rule, so each row runs once for the search words and once for
        // the typed addresses.
        for (const bool words : {true, false}) {
            // Removes the file of the previous pass, so that the sections found below come from
            // this save alone.
            QFile::remove(FileName());
            TXIniClass model;
            TCollections out;
            out.SearchWords = Numbered(QStringLiteral("wort"), int(c.Count));
            out.TypedURLs = Numbered(QStringLiteral("http://u/"), int(c.Count));
            (words ? model.MaxSearchWords : model.MaxURLEditList) = c.Maximum;
            (words ? model.DontSaveSearchWords : model.DontSaveURLs) = c.DontSave;
            ASSERT_TRUE(Save(model, out));

            const TSettingFile file(FileName());
            const QString section = words ? QStringLiteral("SearchWords") : QStringLiteral("URLEditList");
            const QString prefix = words ? QStringLiteral("Word") : QStringLiteral("URL");
            const QStringList& list = words ? out.SearchWords : out.TypedURLs;
            QStringList expected;
            for (qsizetype i = 0; i < c.ExpectedStored; ++i)
                expected.append(prefix + QString::number(i) + u'=' + list[i]);
            EXPECT_EQ(file.GetSectionLines(section), expected);
            // With nothing to store the section itself must be absent, not just empty.
            EXPECT_EQ(file.HasSection(section), c.ExpectedStored > 0);

            TXIniClass next;
            TCollections in;
            Load(next, in);
            // The entries at the front of the list are kept and the rest is cut off.
            EXPECT_EQ(words ? in.SearchWords : in.TypedURLs, list.mid(0, c.ExpectedStored));
        }
    }
}

TEST(XIniClass, DontSaveURLsRemovesTheStoredAddressesForGood)
{
    WriteFile("[URLEditList]\r\nURL0=http://a/\r\nURL1=http://b/\r\n");
    TXIniClass model;
    TCollections c;
    Load(model, c);
    EXPECT_EQ(c.TypedURLs, (QStringList{QStringLiteral("http://a/"), QStringLiteral("http://b/")}));
    model.DontSaveURLs = true;
    // The list passed in still holds both addresses. The flag alone has to remove the stored
    // section.
    ASSERT_TRUE(Save(model, c));
    EXPECT_FALSE(TSettingFile(FileName()).HasSection(QStringLiteral("URLEditList")));

    TXIniClass next;
    TCollections again;
    Load(next, again);
    EXPECT_TRUE(next.DontSaveURLs);
    EXPECT_TRUE(again.TypedURLs.isEmpty());
}

TEST(XIniClass, EmptiedListsLeaveNoSectionAndTheDefaultsReturn)
{
    TXIniClass model;
    TCollections c;
    Load(model, c);
    // Loading has just filled these lists with the built-in entries, so they are cleared by hand
    // to act as lists the user has emptied.
    for (QStringList* list : {&model.TranslationNames, &model.TranslationURLs, &model.SearchNames, &model.SearchURLs,
                              &model.NewsNames, &model.NewsURLs, &model.BlockedURLs, &model.ToolsNames,
                              &model.ToolsFileNames, &model.ToolsParameters, &model.Aliases})
        list->clear();
    ASSERT_TRUE(Save(model, c));

    const TSettingFile file(FileName());
    // An empty list is stored as no section at all. A load cannot tell this from a new file, which
    // is why the built-in entries come back below.
    for (const char* section : {"Translation", "Search", "News", "BlockedURLs", "ToolsNames", "ToolsFileNames",
                                "ToolsParameters", "Alias", "AutoLogin", "Groups", "Proxies"})
        EXPECT_FALSE(file.HasSection(QLatin1String(section))) << section;

    TXIniClass next;
    Load(next, c);
    EXPECT_EQ(next.TranslationNames.size(), 19);
    EXPECT_EQ(next.SearchNames.size(), 37);
    EXPECT_EQ(next.NewsNames.size(), 12);
    EXPECT_EQ(next.BlockedURLs.size(), 13);
    EXPECT_EQ(next.ToolsNames.size(), 1);
    EXPECT_EQ(next.Aliases.size(), 2);
}

TEST(XIniClass, ANewFileListsTheKeysInTableOrder)
{
    TXIniClass model;
    TCollections c;
    ASSERT_TRUE(Save(model, c));
    const TSettingFile file(FileName());
    QStringList expected;
    QStringList actual;
    QString lastSection;
    // The names of a section are fetched once, when the section changes. Entries of one section
    // therefore have to stand together in the table: if a section appeared in two places, its
    // names would be added twice and the comparison would fail.
    for (const TXIniKey& key : TXIniClass::Keys()) {
        const QString section = QLatin1String(key.Section);
        if (section != lastSection)
            actual += file.GetKeyNames(section);
        lastSection = section;
        expected.append(QLatin1String(key.Name));
    }
    EXPECT_EQ(actual, expected);
    // Only the first seven sections are compared. What follows them is left open.
    EXPECT_EQ(file.GetSectionNames().mid(0, 7),
              (QStringList{QStringLiteral("Version"), QStringLiteral("Options"), QStringLiteral("Settings"),
                           QStringLiteral("FTP"), QStringLiteral("HTTrack"), QStringLiteral("Logging"),
                           QStringLiteral("IEOptions")}));
}

TEST(XIniClass, PairListsSplitAtTheFirstEqualsSign)
{
    // The first address contains further equals signs that must stay in it. The last alias line
    // has no equals sign at all.
    WriteFile("[Search]\r\nMeine Suche=http://s/?q=%s&a=b\r\nZweite=http://z/%s\r\n"
              "[Translation]\r\nDeutsch=http://t/?x=%s\r\n[Alias]\r\nh=http://h/?a=b\r\nohne\r\n");
    TXIniClass model;
    TCollections c;
    Load(model, c);
    EXPECT_EQ(model.SearchNames, (QStringList{QStringLiteral("Meine Suche"), QStringLiteral("Zweite")}));
    EXPECT_EQ(model.SearchURLs, (QStringList{QStringLiteral("http://s/?q=%s&a=b"), QStringLiteral("http://z/%s")}));
    EXPECT_EQ(model.TranslationURLs, QStringList{QStringLiteral("http://t/?x=%s")});
    EXPECT_EQ(model.NewsNames.size(), 12);  // no section: the defaults
    // Aliases are kept as whole lines and not split into name and address, so a line without an
    // equals sign survives.
    EXPECT_EQ(model.Aliases, (QStringList{QStringLiteral("h=http://h/?a=b"), QStringLiteral("ohne")}));

    // A display name cannot hold "=": it is changed on saving instead of shifting the URL.
    model.SearchNames[1] = QStringLiteral("a=b");
    ASSERT_TRUE(Save(model, c));
    TXIniClass next;
    Load(next, c);
    EXPECT_EQ(next.SearchNames[1], QStringLiteral("a-b"));
    EXPECT_EQ(next.SearchURLs[1], QStringLiteral("http://z/%s"));
}

TEST(XIniClass, AnUnreadableAutoLoginLineIsSkippedLoggedAndKept)
{
    const QString good0 = TLoginData{QStringLiteral("Eins"), QStringLiteral("http://1/"), 0, QStringLiteral("abc")}
                              .ToSettingValue();
    // Built by hand because the third field has to be a text where a number is expected. The line
    // can be unscrambled, but not turned into an entry.
    const QString bad = Scramble("Zwei|||http://2/|||keine Zahl|||xyz", Kivo::ScrambleKeys::kAutoLoginLine);
    const QString good2 = TLoginData{QStringLiteral("Drei"), QStringLiteral("http://3/"), -4, QStringLiteral("def")}
                              .ToSettingValue();
    // The broken line stands between two good ones, and other sections follow it. This shows that
    // reading goes on both within the section and after it.
    WriteFile(("[AutoLogin]\r\nLogin0=" + good0 + "\r\nLogin1=" + bad + "\r\nLogin2=" + good2
               + "\r\n[Groups]\r\nGroup0=G|||1|||T|||http://g/|||\r\n[Proxies]\r\nProxy0=p|||80\r\n"
                 "[Alias]\r\nx=http://x/\r\n")
                  .toUtf8());

    TFakeXIniHost host;
    TXIniClass model(QString(), &host);
    TCollections c;
    Load(model, c);
    ASSERT_EQ(c.Logins.size(), 2);
    EXPECT_EQ(c.Logins[0].Name, QStringLiteral("Eins"));
    EXPECT_EQ(c.Logins[1].Name, QStringLiteral("Drei"));
    // A negative number in this field is valid and does not make the line unreadable.
    EXPECT_EQ(c.Logins[1].Reserved, -4);
    EXPECT_EQ(c.Groups.size(), 1);
    EXPECT_EQ(c.Proxies.size(), 1);
    EXPECT_EQ(model.Aliases, QStringList{QStringLiteral("x=http://x/")});
    ASSERT_EQ(host.Log.size(), 1);
    EXPECT_TRUE(host.Log[0].startsWith(QStringLiteral("Exception - TXIniClass.LoadFromRegistry: ")));
    // The log names the key of the broken line, but must not contain its stored text.
    EXPECT_TRUE(host.Log[0].contains(QStringLiteral("Login1")));
    EXPECT_FALSE(host.Log[0].contains(bad));

    // A new entry makes the save renumber the list, which is where the kept line could be
    // overwritten.
    c.Logins.append(TLoginData{QStringLiteral("Neu"), QStringLiteral("http://4/"), 0, QString()});
    ASSERT_TRUE(Save(model, c));
    const QStringList lines = TSettingFile(FileName()).GetSectionLines(QStringLiteral("AutoLogin"));
    ASSERT_EQ(lines.size(), 4);
    // The three readable entries take the numbers 0 to 2, and the broken line is added behind them
    // unchanged. It was Login1 before and is now Login3.
    EXPECT_EQ(lines[3], QStringLiteral("Login3=") + bad);

    TXIniClass next;
    TCollections again;
    Load(next, again);
    // The kept line is skipped again on the next load, so the readable entries are the same as
    // before the save.
    EXPECT_EQ(again.Logins, c.Logins);
}

TEST(XIniClass, ValuesWithLineBreaksOrSeparatorsKeepTheirLinesAndFields)
{
    TXIniClass model;
    TCollections out;
    model.ComplShift1 = QStringLiteral("http://\r\nwww.");
    // This text would open a section and change an option if its line breaks reached the file as
    // they are.
    model.CollectorContent = QStringLiteral("Zeile 1\r\n[Options]\r\nStartMaximized=0\n");
    model.SearchNames = {QStringLiteral("Zeilen\nUmbruch")};
    model.SearchURLs = {QStringLiteral("http://s/?q=%s\r\n[Logging]")};
    out.TypedURLs = {QStringLiteral("http://a/\r\n[FTP]\r\nUseInternalFTP=1")};
    // The host contains the separator. Only the port is checked after loading, since it is the
    // field that would shift.
    out.Proxies = {{QStringLiteral("host|||8080"), QStringLiteral("3128")}};
    // The group name and the titles contain the separator, end with one of its characters or span
    // two lines. Each of these could move the following fields, so the flag and the addresses are
    // checked below.
    out.Groups = {{QStringLiteral("Name|||1"), false,
                   {{QStringLiteral("Titel ||| mit Trenner"), QStringLiteral("http://a/")},
                    {QStringLiteral("endet mit |"), QStringLiteral("http://b/")},
                    {QStringLiteral("Zwei\r\nZeilen"), QStringLiteral("http://c/")}}}};
    out.Logins = {{QStringLiteral("a|||b"), QStringLiteral("http://l/|"), 0, QStringLiteral("xyz")}};
    ASSERT_TRUE(Save(model, out));

    TXIniClass loaded;
    TCollections in;
    Load(loaded, in);
    // In a single-line value the carriage return and the line feed each become a blank, which
    // gives two blanks here.
    EXPECT_EQ(loaded.ComplShift1, QStringLiteral("http://  www."));
    // A multi-line value comes back exactly, line breaks included.
    EXPECT_EQ(loaded.CollectorContent, model.CollectorContent);
    // Still true, so the "StartMaximized=0" inside the other text was not taken for an option. The
    // same goes for the FTP switch in the next check.
    EXPECT_TRUE(loaded.StartMaximized);
    EXPECT_FALSE(loaded.UseInternalFTP);
    EXPECT_EQ(loaded.SearchNames, QStringList{QStringLiteral("Zeilen Umbruch")});
    EXPECT_EQ(in.TypedURLs.size(), 1);
    ASSERT_EQ(in.Proxies.size(), 1);
    EXPECT_EQ(in.Proxies[0].Port, QStringLiteral("3128"));
    ASSERT_EQ(in.Groups.size(), 1);
    EXPECT_FALSE(in.Groups[0].CloseAll);
    ASSERT_EQ(in.Groups[0].URLs.size(), 3);
    EXPECT_EQ(in.Groups[0].URLs[0].URL, QStringLiteral("http://a/"));
    EXPECT_EQ(in.Groups[0].URLs[1].URL, QStringLiteral("http://b/"));
    EXPECT_EQ(in.Groups[0].URLs[2], (TGroupURLList{QStringLiteral("Zwei  Zeilen"), QStringLiteral("http://c/")}));
    ASSERT_EQ(in.Logins.size(), 1);
    EXPECT_EQ(in.Logins[0].LoginData, QStringLiteral("xyz"));
    const TSettingFile file(FileName());
    // Each section name occurs once, so no value has started a second section of the same name.
    EXPECT_EQ(file.GetSectionNames().count(QStringLiteral("Options")), 1);
    EXPECT_EQ(file.GetSectionNames().count(QStringLiteral("FTP")), 1);
}

TEST(XIniClass, ShortCutsApplyToNamedActionsAndAreWrittenBack)
{
    // One line is usable, one names an action that does not exist, one has an unreadable text, one
    // differs in case, and the last uses the short form for Ctrl.
    WriteFile("[ShortCuts]\r\nModifyGroupsAction=Umsch+Strg+BildAb\r\nGoneAction=Strg+X\r\n"
              "ZoomInAction=Blah\r\nmodifyAutoLoginDataAction=Alt+A\r\nClearAction=^F5\r\n");
    TFakeXIniHost host;
    QAction* groups = host.AddAction(QStringLiteral("ModifyGroupsAction"), QKeySequence(Qt::CTRL | Qt::Key_F4));
    QAction* zoom = host.AddAction(QStringLiteral("ZoomInAction"), QKeySequence(Qt::Key_F9));
    QAction* login = host.AddAction(QStringLiteral("ModifyAutoLoginDataAction"), QKeySequence(Qt::CTRL | Qt::Key_F6));
    QAction* clear = host.AddAction(QStringLiteral("ClearAction"), QKeySequence(Qt::Key_F5));
    QAction* none = host.AddAction(QStringLiteral("NoShortCutAction"));
    TXIniClass model(QString(), &host);
    TCollections c;
    Load(model, c);
    EXPECT_EQ(groups->shortcut(), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_PageDown));
    // A text that cannot be read leaves the action's own shortcut in place instead of clearing it.
    EXPECT_EQ(zoom->shortcut(), QKeySequence(Qt::Key_F9));
    EXPECT_EQ(login->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F6));  // names match with case
    EXPECT_EQ(clear->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F5));
    EXPECT_TRUE(none->shortcut().isEmpty());

    // An action without a shortcut gets no line on saving, so the stored "^F5" has to disappear.
    clear->setShortcut(QKeySequence());
    ASSERT_TRUE(Save(model, c));
    // The section is written anew from the host's actions in their order. The lines for the
    // unknown action and the wrongly spelled name are gone, and F9 replaces the unreadable text.
    EXPECT_EQ(TSettingFile(FileName()).GetSectionLines(QStringLiteral("ShortCuts")),
              (QStringList{QStringLiteral("ModifyGroupsAction=Umsch+Strg+BildAb"), QStringLiteral("ZoomInAction=F9"),
                           QStringLiteral("ModifyAutoLoginDataAction=Strg+F6")}));
}

TEST(XIniClass, ASectionWrittenByAnotherProcessSurvivesTheSave)
{
    // The model is loaded while FTP0 still has the old value. A save that wrote back what was read
    // at that time would undo the change made below.
    WriteFile("[Options]\r\nStartMaximized=0\r\n[FTPSiteInformation]\r\nFTP0=alt\r\n");
    TFakeXIniHost host;
    host.Pages = {{QStringLiteral("Seite"), QStringLiteral("http://127.0.0.1/")}};
    TXIniClass model(QString(), &host);
    TCollections c;
    Load(model, c);
    EXPECT_FALSE(model.StartMaximized);

    // The FTP client stores its sites while the browser runs.
    for (const auto& [section, name, value] :
         {std::tuple{"FTPSiteInformation", "FTP0", "neu"}, std::tuple{"FTPOptions", "KeepAlive", "1"}}) {
        // Starts a real second process and waits for its end, so the change is made outside this
        // process and is complete before the save.
        const int exitCode = QProcess::execute(QStringLiteral(KIVO_SETTINGS_WRITER),
                                               {FileName(), QLatin1String(section), QLatin1String(name),
                                                QLatin1String(value)});
        ASSERT_EQ(exitCode, 0);
    }

    model.StartMaximized = true;
    ASSERT_TRUE(Save(model, c));
    // Not const, because the object is replaced after the second round below.
    TSettingFile file(FileName());
    EXPECT_EQ(file.GetString(QStringLiteral("FTPSiteInformation"), QStringLiteral("FTP0"), QString()),
              QStringLiteral("neu"));
    EXPECT_EQ(file.GetString(QStringLiteral("FTPOptions"), QStringLiteral("KeepAlive"), QString()),
              QStringLiteral("1"));
    EXPECT_TRUE(file.GetBool(QStringLiteral("Options"), QStringLiteral("StartMaximized"), false));

    // The same for the pages written after each document.
    ASSERT_EQ(QProcess::execute(QStringLiteral(KIVO_SETTINGS_WRITER),
                                {FileName(), QStringLiteral("FTPOptions"), QStringLiteral("KeepAlive"),
                                 QStringLiteral("2")}),
              0);
    host.Pages.append({QStringLiteral("Zweite"), QStringLiteral("http://127.0.0.1/2")});
    // This writes the open pages without a full save, so it has to respect foreign changes on its
    // own.
    model.ExportToFile();
    // The object above was built before the last two writes, so the file has to be read again.
    file = TSettingFile(FileName());
    EXPECT_EQ(file.GetString(QStringLiteral("FTPOptions"), QStringLiteral("KeepAlive"), QString()),
              QStringLiteral("2"));
    EXPECT_EQ(file.GetSectionLines(QStringLiteral("LastURLs")).size(), 2);
}

TEST(XIniClass, AFailedSaveReportsAndLeavesTheFileAlone)
{
    // A plain file takes the place of the folder, so the setting file below it cannot be created.
    // Unlike removed rights, this also fails for a privileged user.
    const QString blocker = KivoTest::CurrentHome().Root() + QStringLiteral("/not-a-folder");
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TFakeXIniHost host;
    TXIniClass model(blocker + QStringLiteral("/KivoBrowser.ini"), &host);
    TCollections c;
    EXPECT_FALSE(Save(model, c));
    ASSERT_EQ(host.ErrorBoxes.size(), 1);
    // Only the start of the message is compared.
    EXPECT_TRUE(host.ErrorBoxes[0].startsWith(
        QStringLiteral("Beim Speichern der Einstellungen in die Registrierung ist ein Fehler aufgetreten!\r")));
    // The failure has to appear in the log as well as in the box.
    ASSERT_EQ(host.Log.size(), 1);
    EXPECT_TRUE(host.Log[0].startsWith(QStringLiteral("Exception - TXIniClass.SaveToINI: ")));
}

TEST(XIniClass, AnUnreadableFileKeepsTheFieldsAndIsLogged)
{
    // A folder where the file should be: it exists but cannot be read as a file.
    ASSERT_TRUE(QDir().mkpath(FileName()));
    TFakeXIniHost host;
    TXIniClass model(QString(), &host);
    model.StartMaximized = true;
    model.TabCaptionSize = 50;
    TCollections c;
    // An existing file that cannot be read is treated differently from one that does not exist:
    // the load gives up and does not set defaults.
    Load(model, c);
    EXPECT_TRUE(model.StartMaximized);
    // 50 is not the default, so this shows that the field was left alone.
    EXPECT_EQ(model.TabCaptionSize, 50);
    ASSERT_EQ(host.Log.size(), 1);
    EXPECT_TRUE(host.Log[0].startsWith(QStringLiteral("Exception - TXIniClass.LoadFromRegistry: ")));
}

TEST(XIniClass, AFileThatIsNoRegularFileIsNeverWritten)
{
    // A FIFO in place of the file: the load neither blocks nor reads it, the
    // built-in lists apply, one line says so, and no save replaces it.
    QDir().mkpath(QFileInfo(FileName()).absolutePath());
    // The folder had to be created first, as mkfifo makes only the last part of the path.
    ASSERT_EQ(::mkfifo(QFile::encodeName(FileName()).constData(), 0600), 0);
    TFakeXIniHost host;
    TXIniClass model(QString(), &host);
    TCollections c;
    Load(model, c);
    EXPECT_FALSE(model.SearchNames.isEmpty());
    ASSERT_EQ(host.Log.size(), 1);
    EXPECT_TRUE(host.Log[0].contains(FileName()));
    // The save is refused without an error box, unlike a save that fails while writing.
    EXPECT_FALSE(Save(model, c));
    model.ExportToFile();
    EXPECT_TRUE(host.ErrorBoxes.isEmpty());
    // Still present and still no regular file, so neither of the two writes has replaced it.
    EXPECT_TRUE(QFileInfo(FileName()).isFile() == false && QFileInfo::exists(FileName()));
}

TEST(XIniClass, AFailedSaveWhileClosingOpensNoWindow)
{
    // After the event loop has ended no box may wait for an answer: the failure
    // goes to the log only.
    const QString blocker = KivoTest::CurrentHome().Root() + QStringLiteral("/not-a-folder");
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TFakeXIniHost host;
    // The only difference from the earlier failing save. With it the box is left out, while the
    // result and the log line stay the same.
    host.Closing = true;
    TXIniClass model(blocker + QStringLiteral("/KivoBrowser.ini"), &host);
    TCollections c;
    EXPECT_FALSE(Save(model, c));
    EXPECT_TRUE(host.ErrorBoxes.isEmpty());
    ASSERT_EQ(host.Log.size(), 1);
    EXPECT_TRUE(host.Log[0].startsWith(QStringLiteral("Exception - TXIniClass.SaveToINI: ")));
}
