/*
 * Follows the list of open pages through the setting file and back. A model takes the pages from
 * its host and writes them to the LastURLs section; usually a second model with its own host then
 * restores them, so that nothing but the file can carry them over. The host's records show which
 * addresses were opened, in which order and after what choice. Further tests cover the form of a
 * saved line, a lock held by somebody else, and a dialog that is answered late, during closing or
 * after the model is gone.
 */
#include "FakeXIniHost.h"
#include "MainSettingFile.h"

#include "browser/settings/XIniClass.h"
#include "common/SettingFileLock.h"
#include "common/SettingFiles.h"

#include "support/EventWait.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace {

QString FileName()
{
    return KivoTest::MainSettingFile();
}

void WriteFile(const QByteArray& text)
{
    KivoTest::WriteMainSettingFile(text);
}

QList<TSavedPage> FivePages()
{
    QList<TSavedPage> pages;
    for (int i = 1; i <= 5; ++i)
        pages.append({QStringLiteral("Seite %1").arg(i), QStringLiteral("http://127.0.0.1/%1").arg(i)});
    return pages;
}

QStringList UrlsOf(const QList<TSavedPage>& pages)
{
    QStringList urls;
    for (const TSavedPage& page : pages)
        urls.append(page.URL);
    return urls;
}

}  // namespace

TEST(SavedPages, ExportWritesOnlyWhenAskedAndNotClosing)
{
    struct TCase {
        bool SaveOften;
        bool Closing;
        bool Written;
    };
    for (const TCase& c : {TCase{true, false, true}, TCase{false, false, false}, TCase{true, true, false}}) {
        // The existence of the file is the result, so the one from the case before has to go
        // first.
        QFile::remove(FileName());
        TFakeXIniHost host;
        host.Pages = FivePages();
        host.Closing = c.Closing;
        TXIniClass model(QString(), &host);
        model.SaveOpenLinksOften = c.SaveOften;
        model.ExportToFile();
        EXPECT_EQ(QFileInfo::exists(FileName()), c.Written) << c.SaveOften << c.Closing;
    }
}

TEST(SavedPages, ExportRewritesOnlyLastURLs)
{
    WriteFile("[Options]\r\nTabCaptionSize=40\r\n[LastURLs]\r\nAlt|||=http://alt/\r\n[FTPOptions]\r\nX=1\r\n");
    TFakeXIniHost host;
    // The second page has only blanks as its address and must not be saved, which leaves a single
    // line below.
    host.Pages = {{QStringLiteral("Neu"), QStringLiteral("http://127.0.0.1/neu")},
                  {QStringLiteral("Leer"), QStringLiteral("  ")}};
    TXIniClass model(QString(), &host);
    model.TabCaptionSize = 99;  // not stored by the export
    model.ExportToFile();
    const TSettingFile file(FileName());
    // The old entry Alt is gone: the section is replaced, not merged, while the sections around it
    // keep their values.
    EXPECT_EQ(file.GetSectionLines(QStringLiteral("LastURLs")), QStringList{QStringLiteral("Neu|||=http://127.0.0.1/neu")});
    EXPECT_EQ(file.GetInteger(QStringLiteral("Options"), QStringLiteral("TabCaptionSize"), 0), 40);
    EXPECT_EQ(file.GetString(QStringLiteral("FTPOptions"), QStringLiteral("X"), QString()), QStringLiteral("1"));
}

TEST(SavedPages, PagesWithTheSameTitleAreAllRestored)
{
    // Titles serve as keys in the section, so equal ones have to be told apart when saved. Two of
    // these differ only in case, and the last one already looks like a numbered title; still all
    // four addresses must come back in order.
    TFakeXIniHost host;
    host.Pages = {{QStringLiteral("Google"), QStringLiteral("http://127.0.0.1/1")},
                  {QStringLiteral("google"), QStringLiteral("http://127.0.0.1/2")},
                  {QStringLiteral("Google"), QStringLiteral("http://127.0.0.1/3")},
                  {QStringLiteral("Google (2)"), QStringLiteral("http://127.0.0.1/4")}};
    TXIniClass model(QString(), &host);
    model.ExportToFile();

    TFakeXIniHost restoring;
    TXIniClass next(QString(), &restoring);
    next.RestoreOpenSites = 1;
    next.RestoreURLs();
    EXPECT_EQ(restoring.Opened, UrlsOf(host.Pages));
    EXPECT_EQ(restoring.FirstPageSelected, 1);
    // The export stores the version too. A file without it is read in the old form, where a line
    // splits differently.
    EXPECT_EQ(TSettingFile(FileName()).GetString(QStringLiteral("Version"), QStringLiteral("Version"), QString()),
              TXIniClass::CurrentVersion());
}

TEST(SavedPages, LinesSplitByTheirForm)
{
    struct TCase {
        const char* Line;
        bool CurrentForm;
        const char* Title;
        const char* URL;
    };
    const TCase cases[] = {
        {"Titel|||=http://a/?x=1", true, "Titel", "http://a/?x=1"},
        {"a=b ||| c|||=http://a/", true, "a=b ||| c", "http://a/"},
        {"Titel ||||||=http://a/", true, "Titel |||", "http://a/"},
        {"Titel=http://a/?x=1", false, "Titel", "http://a/?x=1"},
        {"Titel|||=http://a/", false, "Titel|||", "http://a/"},
        {"Titel=http://a/", true, "Titel", "http://a/"},  // an old line in a newer file
        {" Titel |||= http://a/ ", true, "Titel", "http://a/"},
        {"ohne Trenner", true, "ohne Trenner", ""},
    };
    for (const TCase& c : cases) {
        const TSavedPage page = TXIniClass::SplitSavedPageLine(QString::fromUtf8(c.Line), c.CurrentForm);
        EXPECT_EQ(page.Title, QString::fromUtf8(c.Title)) << c.Line;
        EXPECT_EQ(page.URL, QString::fromUtf8(c.URL)) << c.Line;
    }
}

TEST(SavedPages, TitlesThatWouldBreakTheLineAreMadeSafe)
{
    TFakeXIniHost host;
    // A line break would end the entry and "|||=" inside a title would split it too early. The "="
    // in the third title and address is harmless, because the split is at "|||=".
    host.Pages = {{QStringLiteral("Zwei\r\nZeilen"), QStringLiteral("http://127.0.0.1/1")},
                  {QStringLiteral("a|||=b"), QStringLiteral("http://127.0.0.1/2")},
                  {QStringLiteral("x = y"), QStringLiteral("http://127.0.0.1/3?a=b")}};
    TXIniClass model(QString(), &host);
    model.ExportToFile();

    TFakeXIniHost restoring;
    TXIniClass next(QString(), &restoring);
    // Restoring with 4 goes through the choice, which fills ChoiceLines; the fake host answers at
    // once with every line checked.
    next.RestoreOpenSites = 4;
    next.RestoreURLs();
    EXPECT_EQ(restoring.Opened, UrlsOf(host.Pages));
    ASSERT_EQ(restoring.ChoiceLines.size(), 3);
    // CR and LF each become one space, hence the two spaces.
    EXPECT_EQ(restoring.ChoiceLines[0], QStringLiteral("Zwei  Zeilen\thttp://127.0.0.1/1"));
}

TEST(SavedPages, OldFormatWithoutVersion)
{
    // There is no Version section, so both lines split at the first "=". The address with ?a=b
    // stays whole, and the bars of the second line end up in its title without harming its
    // address.
    WriteFile("[LastURLs]\r\nStartseite=http://127.0.0.1/?a=b\r\nZweite|||=http://127.0.0.1/2\r\n");
    TFakeXIniHost host;
    TXIniClass model(QString(), &host);
    model.RestoreOpenSites = 1;
    model.RestoreURLs();
    EXPECT_EQ(host.Opened,
              (QStringList{QStringLiteral("http://127.0.0.1/?a=b"), QStringLiteral("http://127.0.0.1/2")}));
}

TEST(SavedPages, ThePageLimitAppliesOnlyWithoutTheChoice)
{
    struct TCase {
        int Restore;
        bool Limit;
        int Maximum;
        int ExpectedOpened;
    };
    // A limit of 0 opens nothing and one of 9 opens all five pages there are. In the last case the
    // choice is on, and the limit of 3 is ignored.
    const TCase cases[] = {{1, true, 3, 3}, {1, false, 3, 5}, {1, true, 0, 0}, {1, true, 9, 5}, {4, true, 3, 5}};
    for (const TCase& c : cases) {
        TFakeXIniHost saving;
        saving.Pages = FivePages();
        TXIniClass model(QString(), &saving);
        model.ExportToFile();

        TFakeXIniHost host;
        TXIniClass restoring(QString(), &host);
        restoring.RestoreOpenSites = c.Restore;
        restoring.EnableMaxOpenPages = c.Limit;
        restoring.MaxOpenPages = c.Maximum;
        restoring.RestoreURLs();
        EXPECT_EQ(host.Opened, UrlsOf(FivePages()).mid(0, c.ExpectedOpened))
            << c.Restore << " " << c.Limit << " " << c.Maximum;
        // The first page is selected once in each case, even when the limit let no page open.
        EXPECT_EQ(host.FirstPageSelected, 1);
    }
}

TEST(SavedPages, TheChoiceOpensTheCheckedPagesOnly)
{
    TFakeXIniHost saving;
    saving.Pages = FivePages();
    // The title has 40 characters. Its first 28 end in a space, which is trimmed before the dots
    // are added.
    saving.Pages[1].Title = QStringLiteral("Ein Titel mit genau vierzig Zeichen Läng");
    TXIniClass model(QString(), &saving);
    model.ExportToFile();

    TFakeXIniHost host;
    // Positions count from 0, so pages 1 and 4 are unchecked and 2, 3 and 5 open.
    host.Unchecked = {0, 3};
    TXIniClass restoring(QString(), &host);
    restoring.RestoreOpenSites = 4;
    restoring.RestoreURLs();
    EXPECT_EQ(host.ChoiceCaptionSuffix, QStringLiteral(" (5 Seiten)"));
    ASSERT_EQ(host.ChoiceLines.size(), 5);
    EXPECT_EQ(host.ChoiceLines[0], QStringLiteral("Seite 1\thttp://127.0.0.1/1"));
    EXPECT_EQ(host.ChoiceLines[1], QStringLiteral("Ein Titel mit genau vierzig...\thttp://127.0.0.1/2"));
    EXPECT_EQ(host.Opened, (QStringList{QStringLiteral("http://127.0.0.1/2"), QStringLiteral("http://127.0.0.1/3"),
                                        QStringLiteral("http://127.0.0.1/5")}));

    // The host adds to Opened, so without this the pages of the first round would hide that cancel
    // opens none.
    host.Opened.clear();
    host.AcceptChoice = false;
    restoring.RestoreURLs();
    EXPECT_TRUE(host.Opened.isEmpty());
}

TEST(SavedPages, ChoiceLinesAndCaption)
{
    struct TCase {
        const char* Title;
        const char* Shown;
    };
    // Up to 31 characters are shown as they are. From 32 on, the first 28 and three dots make 31
    // again, or fewer if blanks were trimmed before the dots. A tab separates title and address in
    // the choice line, so one inside the title becomes a space.
    const TCase cases[] = {
        {"Kurz", "Kurz"},
        {"1234567890123456789012345678901", "1234567890123456789012345678901"},  // 31: as it is
        {"12345678901234567890123456789012", "1234567890123456789012345678..."},
        {"123456789012345678901234567 9012345", "123456789012345678901234567..."},  // trimmed before "..."
        {"Tab\tim Titel", "Tab im Titel"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(TXIniClass::SavedPageChoiceLine({QString::fromUtf8(c.Title), QStringLiteral("http://a/")}),
                  QString::fromUtf8(c.Shown) + QStringLiteral("\thttp://a/"))
            << c.Title;
    }
    // One page gets no suffix, but zero does, so the rule is "not exactly one".
    EXPECT_EQ(TXIniClass::SavedPagesCaptionSuffix(1), QString());
    EXPECT_EQ(TXIniClass::SavedPagesCaptionSuffix(0), QStringLiteral(" (0 Seiten)"));
    EXPECT_EQ(TXIniClass::SavedPagesCaptionSuffix(2), QStringLiteral(" (2 Seiten)"));
}

TEST(SavedPages, NoSavedPagesOpenNothing)
{
    TFakeXIniHost host;
    TXIniClass model(QString(), &host);
    // Nothing was exported, so neither the direct way nor the choice may open a page, list a line
    // or log an error.
    for (const int restore : {1, 4}) {
        model.RestoreOpenSites = restore;
        model.RestoreURLs();
    }
    EXPECT_TRUE(host.Opened.isEmpty());
    EXPECT_TRUE(host.ChoiceLines.isEmpty());
    EXPECT_TRUE(host.Log.isEmpty());
}

TEST(SavedPages, TheChoiceIsNotWaitedFor)
{
    TFakeXIniHost saving;
    saving.Pages = FivePages();
    TXIniClass(QString(), &saving).ExportToFile();

    TFakeXIniHost host;
    // Keeps each choice pending until the test calls AnswerChoice, like a dialog the user has left
    // open.
    host.AnswerAtOnce = false;
    {
        TXIniClass restoring(QString(), &host);
        restoring.RestoreOpenSites = 4;
        restoring.RestoreURLs();
        EXPECT_TRUE(host.Opened.isEmpty());
        // Selecting the first page belongs to the answer; doing it on return from RestoreURLs
        // would be too early.
        EXPECT_EQ(host.FirstPageSelected, 0);
        host.AnswerChoice();
        EXPECT_EQ(host.Opened, UrlsOf(FivePages()));
        EXPECT_EQ(host.FirstPageSelected, 1);

        // Closing the window while the dialog is open: nothing opens.
        host.Opened.clear();
        restoring.RestoreURLs();
        // Closing is set only after the choice was requested, so the model has to ask the host
        // again when the answer arrives.
        host.Closing = true;
        host.AnswerChoice();
        EXPECT_TRUE(host.Opened.isEmpty());

        host.Closing = false;
        // Leaves a choice pending while the model is destroyed at the end of this block. The host
        // is declared outside and still holds the callback.
        restoring.RestoreURLs();
    }
    // The model is gone before the dialog closes: the answer is dropped.
    host.AnswerChoice();
    EXPECT_TRUE(host.Opened.isEmpty());
}

TEST(SavedPages, ABusyLockDelaysTheExportInsteadOfBlocking)
{
    // Another program holds the setting lock: the export returns at once and
    // stores the pages (as they are by then) once the lock is free.
    TFakeXIniHost host;
    host.Pages = FivePages();
    TXIniClass model(QString(), &host);
    // Kept behind a pointer so that the lock can be released in the middle of the test.
    auto holder = std::make_unique<TSettingFileLock>(FileName());
    ASSERT_TRUE(holder->IsLocked());
    QElapsedTimer clock;
    clock.start();
    model.ExportToFile();
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_FALSE(QFileInfo::exists(FileName()));
    // One page fewer than at the time of the call: four saved lines prove that the delayed export
    // reads the pages when it writes.
    host.Pages.removeLast();
    // Longer than the 500 ms allowed above, to show that the export does not go ahead while the
    // lock is still held.
    KivoTest::Pause(600);
    EXPECT_FALSE(QFileInfo::exists(FileName()));
    holder.reset();
    QStringList saved;
    KivoTest::WaitUntil(
        [&] {
            // Looks until the section has lines, for at most two seconds, since the moment of the
            // delayed write is not known.
            if (QFileInfo::exists(FileName()))
                saved = TSettingFile(FileName()).GetSectionLines(QStringLiteral("LastURLs"));
            return !saved.isEmpty();
        },
        2000);
    EXPECT_EQ(saved.size(), 4);
    // A busy lock is an ordinary delay and must not be logged as an error.
    EXPECT_TRUE(host.Log.isEmpty());
}

TEST(SavedPages, TitlesAndNamesNeverBecomeCommentsOrHeaders)
{
    // Through the real file: a saved page, an alias or a search name that
    // starts like a comment or a header still reads back (its first character
    // as a full-width look-alike), and the section after it is untouched.
    const QString semicolon(QChar(0xFF1B));
    const QString bracket(QChar(0xFF3B));
    // Only the first character is replaced, so "[x]" keeps its closing bracket. Titles are trimmed
    // before they are compared: "  [x" then equals the earlier "[x" and gets a number, and the
    // blank title equals the empty one and becomes "(2)". "=" and "#" in front need no
    // replacement.
    const struct {
        QString Title;
        QString URL;
        QString ReadTitle;
    } pages[] = {
        {";x", "http://h/1", semicolon + "x"},
        {"[x", "http://h/]", bracket + "x"},
        {"[x]", "http://h/]", bracket + "x]"},
        {"  [x", "http://h/]", bracket + "x (2)"},  // the same title as the one before: numbered
        {"=x", "http://h/4", "=x"},
        {"x=y", "http://h/5", "x=y"},
        {"#x", "http://h/6", "#x"},
        {"", "http://h/7", ""},
        {"   ", "http://h/8", "(2)"},
    };
    TFakeXIniHost host;
    for (const auto& page : pages)
        host.Pages.append({page.Title, page.URL});
    {
        TXIniClass model(QString(), &host);
        // The second alias begins with "[" and ends with "]", so the whole line could pass for a
        // section header.
        model.Aliases = {QStringLiteral(";a=http://a/]"), QStringLiteral("[b=http://b/]")};
        model.SearchNames = {QStringLiteral(";Suche"), QStringLiteral("[Suche]")};
        model.SearchURLs = {QStringLiteral("http://s/1"), QStringLiteral("http://s/]")};
        QStringList words, urls;
        // Saves the pages of the host together with the aliases and search names, so all of them
        // end up in one file.
        ASSERT_TRUE(model.SaveToINI(words, urls, {}, {}, {}));
    }
    {
        // Writes the file once more after the model is gone. Had a line been taken for a header or
        // a comment, reading and rewriting would damage the sections.
        TSettingFile file(FileName());
        file.PutString(QStringLiteral("ZAfter"), QStringLiteral("Kept"), QStringLiteral("1"));
        file.WriteFile();
    }

    const TSettingFile file(FileName());
    const QStringList lines = file.GetSectionLines(QStringLiteral("LastURLs"));
    // Has to hold before the loop, which uses one index for both the lines and the table.
    ASSERT_EQ(lines.size(), qsizetype(std::size(pages)));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const TSavedPage read = TXIniClass::SplitSavedPageLine(lines[i], true);
        EXPECT_EQ(read.Title, pages[i].ReadTitle) << lines[i].toStdString();
        EXPECT_EQ(read.URL, pages[i].URL) << lines[i].toStdString();
    }
    EXPECT_EQ(file.GetString(QStringLiteral("ZAfter"), QStringLiteral("Kept"), QString()), QStringLiteral("1"));

    TFakeXIniHost loading;
    // A fresh model has only the file to go by, so the replaced first characters are what it now
    // sees as the names.
    TXIniClass loaded(QString(), &loading);
    QStringList words, urls;
    TProxiesDataArray proxies;
    TGroupDataArray groups;
    TLoginDataArray logins;
    loaded.LoadFromRegistry(words, urls, proxies, groups, logins);
    EXPECT_EQ(loaded.Aliases, QStringList({semicolon + "a=http://a/]", bracket + "b=http://b/]"}));
    EXPECT_EQ(loaded.SearchNames, QStringList({semicolon + "Suche", bracket + "Suche]"}));
    EXPECT_EQ(loaded.SearchURLs, QStringList({"http://s/1", "http://s/]"}));
    loaded.RestoreOpenSites = 1;
    loaded.RestoreURLs();
    // Titles may come back changed, but the addresses must all be opened exactly as given and in
    // the same order.
    QStringList expected;
    for (const auto& page : pages)
        expected.append(page.URL);
    EXPECT_EQ(loading.Opened, expected);
}
