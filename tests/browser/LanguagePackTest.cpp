// The numbered texts: the built-in German table and the rules of a pack file.

#include "ScriptedDialogs.h"

#include "browser/pages/PageDocument.h"
#include "browser/settings/LanguagePack.h"
#include "browser/settings/LanguageTranslator.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/ActionRegistry.h"
#include "browser/sites/AliasForm.h"
#include "browser/sites/AutologinForm.h"
#include "browser/sites/GroupForm.h"

#include "common/SettingFiles.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Checks how numbered texts are found, loaded, cleaned and passed on to forms, Qt dialogs and the
// web engine. WritePack puts raw bytes into one file in the test home, and a TLanguagePack loads
// it; each call replaces the file of the call before. Tests with a pack object of their own stay
// apart from each other. Those that call LanguagePack() change the pack shared by the whole
// program, so they end with the built-in German texts. The engine test likewise puts an
// environment variable back when it is done.
QString WritePack(const QByteArray& bytes)
{
    const QString name = KivoTest::CurrentHome().Root() + QStringLiteral("/Test.lng");
    QFile file(name);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    // The file is closed as the function returns, so the bytes are on disk before the caller loads
    // the pack.
    return name;
}

TEST(LanguagePack, BuiltInTableHasAllNumberedTexts)
{
    const TLanguagePack pack;
    ASSERT_GT(TLanguagePack::BuiltInCount(), TLanguagePack::HistoricCount);
    // Text 265 begins and ends with a blank, as a piece to be joined with others, and both blanks
    // must survive. Numbers outside the table, negative ones too, give a readable text and not an
    // error.
    const struct {
        int N;
        const char* Text;
    } cases[] = {
        {0, "Linkliste aktualisieren"},
        {6, "Zurück"},
        {184, "Selbstdefiniert"},
        {208, "der"},
        {209, "Willst Du Kivo-Browser wirklich schließen?"},
        {218, "Logfile %s gespeichert!"},
        {265, " das nicht tust, werden die neuen Einstellungen erst beim nächsten Neustart des Browsers übernommen! "
              "Wenn Du 'Ignorieren' wählst, werden die Webseiten nach dem Setzen "},
        {294, "Suchmaschinen"},
        {295, "de"},
        {100000, "Invalid LangID [100000]"},
        {-1, "Invalid LangID [-1]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pack.GetText(c.N), QString::fromUtf8(c.Text)) << c.N;
    // The raw lines still carry their number, which GetText cuts off. Number and position have to
    // agree, because texts are looked up by position.
    for (int n = 0; n < TLanguagePack::BuiltInCount(); ++n)
        EXPECT_TRUE(TLanguagePack::BuiltInTexts().at(n).startsWith(QString::number(n) + QLatin1Char('=')));
}

TEST(LanguagePack, PackLinesAreNumberedByPositionWithBuiltInFallback)
{
    // The position of a line decides its number: "17=fünf" is the sixth line and so becomes text
    // 5, while 17 stays German. A line without "=" is taken whole, and just the first "="
    // separates. Numbers behind the last line fall back to the built-in text. The literal after
    // \xfc is split because the c that follows would be read as part of the hex number.
    const struct {
        const char* Name;
        QByteArray File;
        QList<QPair<int, QString>> Expected;
    } cases[] = {
        {"three lines", "0=A\r\n1=B\r\nfoo\r\n", {{0, "A"}, {1, "B"}, {2, "foo"}, {3, "Als Standardbrowser im System registrieren"}}},
        {"number before = plays no part", "0=a\n1=b\n2=c\n3=d\n4=e\n17=fünf\n", {{5, "fünf"}, {17, "Favorit hinzufügen"}}},
        {"further = kept", "0=a=b==c\n", {{0, "a=b==c"}}},
        {"empty line is an empty text", "0=a\r\n\r\n2=c\r\n", {{1, ""}, {2, "c"}}},
        {"lone CR and LF", "0=a\r1=b\n2=c", {{0, "a"}, {1, "b"}, {2, "c"}}},
        {"windows-1252 bytes", "0=Zur\xfc" "ck\r\n", {{0, "Zurück"}}},
        {"outside the table", "0=a\n", {{100000, "Invalid LangID [100000]"}}},
    };
    for (const auto& c : cases) {
        TLanguagePack pack;
        ASSERT_TRUE(pack.LoadLanguageFile(WritePack(c.File))) << c.Name;
        for (const auto& [n, text] : c.Expected)
            EXPECT_EQ(pack.GetText(n), text) << c.Name << " #" << n;
    }
}

TEST(LanguagePack, MissingFileChangesNothingAndBuiltInComesBack)
{
    TLanguagePack pack;
    ASSERT_TRUE(pack.LoadLanguageFile(WritePack("0=Refresh links\n")));
    // A failed load must return false and leave the texts loaded before it in use, not clear them.
    EXPECT_FALSE(pack.LoadLanguageFile(QStringLiteral("/nonexistent/English.lng")));
    EXPECT_EQ(pack.GetText(0), QStringLiteral("Refresh links"));
    pack.UseBuiltInTexts();
    EXPECT_EQ(pack.GetText(0), QStringLiteral("Linkliste aktualisieren"));
}

TEST(LanguagePack, FormatFillsPlaceholdersInOrder)
{
    const TLanguagePack pack;
    EXPECT_EQ(pack.Format(219, {QStringLiteral("/a/b.txt"), QStringLiteral("voll")}),
              QStringLiteral("Beim speichern vom Logfile in /a/b.txt ist ein Fehler aufgetreten! (voll)"));
    // An inserted value is not searched again: the "%s" in the file name stays as it is and uses
    // up no further argument.
    EXPECT_EQ(pack.Format(218, {QStringLiteral("%s.txt")}), QStringLiteral("Logfile %s.txt gespeichert!"));
}

TEST(LanguagePack, PackFilesAreCutCleanedAndDecoded)
{
    // The line ending after the cut must still be found, so that the next line keeps number 1.
    const QByteArray longLine = "0=" + QByteArray(100 * 1024, 'x') + "\r\n1=b\r\n";
    QByteArray utf16le("\xFF\xFE");
    // The loop also visits the literal's closing zero, which the test for c keeps out of the file.
    // The low byte goes first here, and the high byte in the big-endian copy below.
    for (const char16_t c : u"0=Zurück\r\n1=B")
        if (c)
            utf16le.append(char(c & 0xFF)).append(char(c >> 8));
    QByteArray utf16be("\xFE\xFF");
    for (const char16_t c : u"0=Zurück\n")
        if (c)
            utf16be.append(char(c >> 8)).append(char(c & 0xFF));
    // One stray byte that is not UTF-8 turns the whole file to Windows-1252, so the final \xc3
    // becomes a letter of its own. The row with the NUL gives its length, 11, because the literal
    // would otherwise end at the NUL. The long line is cut with its "0=" counted in, which leaves
    // the limit less two characters of text.
    const struct {
        const char* Name;
        QByteArray File;
        QList<QPair<int, QString>> Expected;
    } cases[] = {
        {"UTF-16 LE with mark", utf16le, {{0, "Zurück"}, {1, "B"}, {2, "Verlauf aktualisieren"}}},
        {"UTF-16 BE with mark", utf16be, {{0, "Zurück"}, {1, "Favoriten aktualisieren"}}},
        {"invalid UTF-8 read as Windows-1252", "0=Gr\xfc\xdf" "e\xc3\r\n", {{0, "Grüße\u00C3"}}},
        {"NUL and controls removed", QByteArray("0=a\0b\x07" "c\x1b\t\r\n", 11), {{0, "abc"}}},
        {"short pack", "0=a\n", {{1, "Favoriten aktualisieren"}, {294, "Suchmaschinen"}, {295, "de"}}},
        {"blank line keeps its number", "0=a\n\n2=c\n", {{1, ""}, {2, "c"}}},
        {"lone CR", "0=a\r1=b\r", {{0, "a"}, {1, "b"}, {2, "Verlauf aktualisieren"}}},
        {"100 KB line cut", longLine, {{0, QString(TLanguagePack::MaxLineLength - 2, QLatin1Char('x'))}, {1, "b"}}},
    };
    for (const auto& c : cases) {
        TLanguagePack pack;
        ASSERT_TRUE(pack.LoadLanguageFile(WritePack(c.File))) << c.Name;
        for (const auto& [n, text] : c.Expected)
            EXPECT_EQ(pack.GetText(n), text) << c.Name << " #" << n;
        // Looks at the raw lines with their number, the built-in ones that fill up a short pack
        // included.
        for (const QString& line : pack.Texts())
            EXPECT_LE(line.size(), TLanguagePack::MaxLineLength) << c.Name;
    }
}

TEST(LanguagePack, OversizedFileIsRefusedAndChangesNothing)
{
    TLanguagePack pack;
    ASSERT_TRUE(pack.LoadLanguageFile(WritePack("0=Refresh links\n")));
    QStringList problems;
    // Two megabytes are refused as a whole and not cut like a long line. The caller gets one
    // message that names the file.
    EXPECT_FALSE(pack.LoadLanguageFile(WritePack(QByteArray(2 * 1024 * 1024, 'a')), &problems));
    EXPECT_EQ(pack.GetText(0), QStringLiteral("Refresh links"));
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains(QStringLiteral("Test.lng")));
}

TEST(LanguagePack, PlaceholderMismatchFallsBackToGermanAndIsReportedOnce)
{
    TLanguagePack pack;
    QByteArray file;
    for (int n = 0; n < 218; ++n)
        file += QByteArray::number(n) + "=t" + QByteArray::number(n) + "\n";
    file += "218=Log file %s saved\n";
    file += "219=Saving %s failed\n";   // one placeholder of two
    file += "220=Unknown %s\n";         // one too many
    file += "221=Script window '%s'\n"; // as in German
    QStringList problems;
    ASSERT_TRUE(pack.LoadLanguageFile(WritePack(file), &problems));
    // A text with too few or too many placeholders is replaced by the German one. Otherwise Format
    // would lose an argument or leave a "%s" in the message.
    EXPECT_EQ(pack.GetText(219), TLanguagePack().GetText(219));
    // The German text has no placeholder, so the pack's single "%s" is already one too many.
    EXPECT_EQ(pack.GetText(220), QStringLiteral("Unbekannt"));
    EXPECT_EQ(pack.GetText(221), QStringLiteral("Script window '%s'"));
    EXPECT_EQ(pack.Format(219, {QStringLiteral("a"), QStringLiteral("b")}),
              QStringLiteral("Beim speichern vom Logfile in a ist ein Fehler aufgetreten! (b)"));
    for (int i = 0; i < 3; ++i)
        pack.GetText(219);
    // One message each for 219 and 220. Asking for the text again adds none.
    EXPECT_EQ(problems.size(), 2) << problems.join(QLatin1Char('\n')).toStdString();
}

TEST(LanguagePack, UseLanguageTakesPlainNamesOnly)
{
    // The test program's folder holds English.lng as the browser's does.
    const struct {
        QString Name;
        bool Accepted;
        const char* Text0;
    } cases[] = {
        {QStringLiteral("English"), true, "Refresh link list"},
        {QStringLiteral("Deutsch (German)"), true, "Linkliste aktualisieren"},
        {QStringLiteral("../x"), false, "Linkliste aktualisieren"},
        {QStringLiteral("/etc/passwd"), false, "Linkliste aktualisieren"},
        {QStringLiteral("a/b"), false, "Linkliste aktualisieren"},
        {QStringLiteral("a\\b"), false, "Linkliste aktualisieren"},
        {QStringLiteral("Eng\nlish"), false, "Linkliste aktualisieren"},
        {QString(101, QLatin1Char('a')), false, "Linkliste aktualisieren"},
        {QString(), false, "Linkliste aktualisieren"},
    };
    for (const auto& c : cases) {
        TLanguagePack pack;
        // Loaded first so that a refused name can be seen to bring the built-in texts back, and
        // not to leave the old pack in use.
        pack.LoadLanguageFile(WritePack("0=stale\n"));
        QStringList problems;
        // A name with a path separator or a line break, an empty one and one of 101 characters are
        // refused. Each refusal returns false and leaves a message; an accepted name leaves none.
        EXPECT_EQ(pack.UseLanguage(c.Name, &problems), c.Accepted) << c.Name.toStdString();
        EXPECT_EQ(pack.GetText(0), QString::fromUtf8(c.Text0)) << c.Name.toStdString();
        EXPECT_EQ(problems.isEmpty(), c.Accepted) << c.Name.toStdString();
    }
    EXPECT_TRUE(TLanguagePack::AvailableLanguages().contains(QStringLiteral("English")));
}

// Every text number the program uses exists in both packs, non-empty, with the
// same placeholders; both packs are numbered by position and equally long.
TEST(LanguagePack, BothPacksHoldEveryNumberInUse)
{
    const QString source = QStringLiteral(KIVO_SOURCE_DIR);
    QSet<int> used;
    // Finds numbers written as digits directly behind the bracket. A number held in a variable
    // escapes it, which is why two further sources are added below.
    const QRegularExpression inCode(QStringLiteral(R"re((?:LangText|Format)\(\s*(\d+)\b)re"));
    // In form files the text number stands in the comment attribute of a string.
    const QRegularExpression inForm(QStringLiteral(R"re(<string[^>]*\bcomment="(\d+)")re"));
    QDirIterator files(source + QStringLiteral("/browser"), {QStringLiteral("*.cpp"), QStringLiteral("*.h"),
                                                             QStringLiteral("*.ui")},
                       QDir::Files, QDirIterator::Subdirectories);
    int formFiles = 0;
    while (files.hasNext()) {
        const QString fileName = files.next();
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << fileName.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        const bool form = fileName.endsWith(QStringLiteral(".ui"));
        formFiles += form;
        for (const auto& match : (form ? inForm : inCode).globalMatch(text))
            used.insert(match.captured(1).toInt());
    }
    // Actions take their texts from a table, so their numbers do not show up in the search.
    for (const int n : TActionRegistry::TextNumbers())
        used.insert(n);
    for (int n = 210; n <= 216; ++n)  // the weekdays, asked for by an offset
        used.insert(n);
    // Without this check, a wrong source folder would find nothing and the test would pass without
    // having looked at a form.
    ASSERT_GT(formFiles, 0);

    TLanguagePack english;
    ASSERT_TRUE(english.LoadLanguageFile(TLanguagePack::PackFileName(QStringLiteral("English"))));
    const TLanguagePack german;
    // Stops the test if the lengths differ, as the English pack has to carry a line of its own for
    // each built-in number.
    ASSERT_EQ(english.Texts().size(), TLanguagePack::BuiltInCount());
    // The cast gives both list entries the same pointer type, which the braced list needs.
    for (const TLanguagePack* pack : {&german, static_cast<const TLanguagePack*>(&english)}) {
        for (qsizetype n = 0; n < pack->Texts().size(); ++n)
            EXPECT_TRUE(pack->Texts()[n].startsWith(QString::number(n) + QLatin1Char('='))) << n;
    }
    for (const int n : used) {
        EXPECT_LT(n, TLanguagePack::BuiltInCount()) << n;
        EXPECT_FALSE(german.GetText(n).isEmpty()) << n;
        EXPECT_FALSE(english.GetText(n).isEmpty()) << n;
        // Splitting at "%s" gives one part more than there are placeholders, so equal sizes mean
        // equal numbers of them. This keeps a Format call valid in either language.
        EXPECT_EQ(german.GetText(n).split(QStringLiteral("%s")).size(), english.GetText(n).split(QStringLiteral("%s")).size()) << n;
    }
    EXPECT_EQ(english.LanguageCode(), QStringLiteral("en"));
    EXPECT_EQ(german.LanguageCode(), QStringLiteral("de"));
}

// Forms and Qt's own dialogs follow the pack through the installed translators.
TEST(LanguagePack, TranslatorAnswersByNumberAndQtTextsFollow)
{
    // German comes last, so the shared pack and the translators are left as other tests expect
    // them.
    const struct {
        QString Language;
        const char* Toolbar;
        const char* Cancel;
    } cases[] = {
        {QStringLiteral("English"), "Toolbar", "Cancel"},
        {TLanguagePack::BuiltInName, "Symbolleiste", "Abbrechen"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(LanguagePack().UseLanguage(c.Language));
        // Has to follow UseLanguage, so that the translators are installed for the pack just
        // chosen.
        TLanguageTranslator::InstallLanguage();
        // The third argument carries the text number, as the comment in a form file does. Without
        // a number, the source text comes back unchanged.
        EXPECT_EQ(QCoreApplication::translate("MainForm", "Symbolleiste", "297"), QString::fromUtf8(c.Toolbar));
        EXPECT_EQ(QCoreApplication::translate("MainForm", "Ohne Nummer", nullptr), QStringLiteral("Ohne Nummer"));
        // Made anew for each language, since its button takes its text when it is created. The
        // shortcut mark is removed before comparing, as its place is of no interest here.
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QString::fromUtf8(c.Cancel));
    }
}

}  // namespace

TEST(LanguagePack, OnlyPlainLanguageTagsReachTheEngine)
{
    // The tag ends up behind --lang= in the engine's flags, where a blank would begin another
    // option. Blanks around a tag are trimmed, but a tag with anything wrong inside gives an empty
    // string and not its usable part: "de --x" does not become "de".
    const std::pair<const char*, const char*> cases[] = {
        {"de", "de"},       {" en ", "en"},       {"pt-BR", "pt-BR"}, {"zh-Hant-TW", "zh-Hant-TW"},
        {"", ""},           {"d", ""},            {"de --x", ""},     {"de;--single-process", ""},
        {"--lang=x", ""},   {"de-", ""},          {"de\nen", ""},     {"deutsch", ""},
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(TLanguageTranslator::EngineLanguageCode(QString::fromLatin1(code)), QString::fromLatin1(expected))
            << code;
}

TEST(LanguagePack, TheEngineIsGivenThePacksLanguageBeforeItStarts)
{
    const QByteArray saved = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QString settings = KivoTest::CurrentHome().Root() + QStringLiteral("/Kivo.ini");
    struct TCase {
        const char* Language;  // UseLanguage; null: no setting file
        QByteArray Flags;
        QByteArray Expected;
    };
    // The option is appended after the flags already there, with a blank between them, or alone if
    // there were none. Without a setting file, or with a language that has no pack, it is German.
    const TCase cases[] = {
        {nullptr, "--disable-gpu", "--disable-gpu --lang=de"},
        {"English", "", "--lang=en"},
        {"Klingonisch", "--a", "--a --lang=de"},  // no such pack: the built-in texts
        {"English", "--lang=fr --a", "--lang=fr --a"},  // given by the user: kept
    };
    for (const TCase& c : cases) {
        // Removes the file of the row before, so that the row without a language really runs
        // without settings.
        QFile::remove(settings);
        if (c.Language) {
            TSettingFile file(settings);
            file.PutString(QStringLiteral("Options"), QStringLiteral("UseLanguage"), QString::fromLatin1(c.Language));
            // The settings have to be on disk before the call below, which is given just the
            // file's path.
            file.WriteFile();
        }
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", c.Flags);
        TLanguageTranslator::PrepareEngineLanguage(settings);
        EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), c.Expected) << (c.Language ? c.Language : "(none)");
    }
    // Later tests in the same process then read the same flags as before.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", saved);
}

// Texts made in code (message boxes, error lines, captions) follow the pack, also
// in a dialog that is open while the language changes.
TEST(LanguagePack, TextsMadeInCodeFollowThePack)
{
    // The dialogs are made once, before any language change, because the point is that open ones
    // follow it.
    TScriptedDialogs dialogs;
    TLoginData login;
    login.Name = QStringLiteral("eins");
    TAutologinForm logins({login}, 0, dialogs);
    TGroupData group;
    group.Name = QStringLiteral("zwei");
    TGroupForm groups({group}, -1, dialogs);
    // The form is opened with index -1, so a row has to be chosen for the delete button to ask
    // about.
    groups.findChild<QListWidget*>(QStringLiteral("ListBox"))->setCurrentRow(0);
    // An alias with nothing before the "=" makes accept fail and fill the error label, which must
    // then follow the language.
    TAliasForm aliases({QStringLiteral("=http://x.test/")});
    aliases.accept();
    // Gathers the texts in a fixed order: the two questions, the error line, the caption suffix
    // and the source code message.
    const auto texts = [&] {
        QEvent change(QEvent::LanguageChange);
        // The event is sent by hand, since the loop below changes the pack without installing
        // translators.
        QCoreApplication::sendEvent(&aliases, &change);
        dialogs.Questions.clear();
        // The entry is still there for the second language, so asking must not delete it under the
        // scripted answers.
        logins.DeleteBtnClick();
        groups.DeleteBtnClick();
        // The further texts are appended to the dialogs' own list, which is why it is cleared at
        // the start of each call.
        return dialogs.Questions << aliases.findChild<QLabel*>(QStringLiteral("ErrorLabel"))->text()
                                 << TXIniClass::SavedPagesCaptionSuffix(2) << TPageDocument::NotLoadedText();
    };
    const struct {
        QString Language;
        QStringList Texts;
    } cases[] = {
        {QStringLiteral("English"),
         {QStringLiteral("Do you really want to delete the entry 'eins'?"), QStringLiteral("Really delete the group 'zwei'?"),
          QStringLiteral("Line 1: an alias needs a name without \"=\"."), QStringLiteral(" (2 pages)"),
          QStringLiteral("The page has not loaded completely - the source code is not available!")}},
        {TLanguagePack::BuiltInName,
         {QStringLiteral("Willst Du den Eintrag 'eins' wirklich löschen?"), QStringLiteral("Gruppe 'zwei' wirklich löschen?"),
          QStringLiteral("Zeile 1: Ein Alias braucht einen Namen ohne \"=\"."), QStringLiteral(" (2 Seiten)"),
          QStringLiteral("Seite ist noch nicht komplett geladen - Quellcode nicht verfügbar!")}},
    };
    for (const auto& c : cases) {
        LanguagePack().UseLanguage(c.Language);
        EXPECT_EQ(texts(), c.Texts) << c.Language.toStdString();
    }
    // Puts the shared pack back to German for the tests that follow, even if the table above is
    // reordered.
    LanguagePack().UseBuiltInTexts();
}
