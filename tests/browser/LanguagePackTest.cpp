// The numbered texts: the built-in German table and the rules of a pack file.

#include "browser/settings/LanguagePack.h"

#include "support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QString WritePack(const QByteArray& bytes)
{
    const QString name = KivoTest::CurrentHome().Root() + QStringLiteral("/Test.lng");
    QFile file(name);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return name;
}

TEST(LanguagePack, BuiltInTableHasAllNumberedTexts)
{
    const TLanguagePack pack;
    ASSERT_EQ(TLanguagePack::BuiltInTexts().size(), TLanguagePack::BuiltInCount);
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
        {295, "Invalid LangID [295]"},
        {-1, "Invalid LangID [-1]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pack.GetText(c.N), QString::fromUtf8(c.Text)) << c.N;
    for (int n = 0; n < TLanguagePack::BuiltInCount; ++n)
        EXPECT_TRUE(TLanguagePack::BuiltInTexts().at(n).startsWith(QString::number(n) + QLatin1Char('=')));
}

TEST(LanguagePack, PackLinesAreNumberedByPositionWithBuiltInFallback)
{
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
        {"outside the table", "0=a\n", {{295, "Invalid LangID [295]"}}},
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
    EXPECT_EQ(pack.Format(218, {QStringLiteral("%s.txt")}), QStringLiteral("Logfile %s.txt gespeichert!"));
}

}  // namespace
