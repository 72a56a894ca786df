/*
 * Checks the settings records stored as one line with fields separated by three bars: groups,
 * proxies and logins. Lines are parsed and compared with the expected record, and records holding
 * awkward fields are written and read back to see that no field moves. Login records are scrambled
 * on top of that, so their tests scramble plain text first to reach the parser with lines of their
 * own.
 */
#include "browser/settings/GroupData.h"
#include "browser/settings/LoginData.h"
#include "browser/settings/Proxies.h"
#include "browser/settings/RecordLine.h"
#include "common/Scramble.h"

#include <gtest/gtest.h>

TEST(RecordLine, GroupLinesAreReadAsWritten)
{
    struct TCase {
        const char* Line;
        TGroupData Expected;
    };
    // Only 1 sets CloseAll, so "ja" reads as false. The separator at the end may be missing, and a
    // bare name gives an empty group.
    const TCase cases[] = {
        {"Leer|||0|||", {QStringLiteral("Leer"), false, {}}},
        {"Alle|||1|||T1|||http://a/|||T2|||http://b/?x=1|||",
         {QStringLiteral("Alle"), true,
          {{QStringLiteral("T1"), QStringLiteral("http://a/")}, {QStringLiteral("T2"), QStringLiteral("http://b/?x=1")}}}},
        {"Flag|||ja|||", {QStringLiteral("Flag"), false, {}}},
        {"Ohne Trenner am Ende|||1|||T|||http://a/",
         {QStringLiteral("Ohne Trenner am Ende"), true, {{QStringLiteral("T"), QStringLiteral("http://a/")}}}},
        {"Nur Name", {QStringLiteral("Nur Name"), false, {}}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TGroupData::FromLine(QString::fromUtf8(c.Line)), c.Expected) << c.Line;

    // Only lines already in the written form can be compared this way: "ja" reads as false, which
    // is written as 0.
    EXPECT_EQ(cases[1].Expected.ToLine(), QString::fromUtf8(cases[1].Line));
    EXPECT_EQ(cases[0].Expected.ToLine(), QString::fromUtf8(cases[0].Line));
}

TEST(RecordLine, FieldsThatWouldShiftAreMadeSafe)
{
    struct TCase {
        const char* Field;
        const char* Stored;
    };
    // Two bars are no separator and stay. A single bar at the end has to go: "endet |" followed by
    // the separator gives four bars, the split would take the first three, and the fourth would
    // slip into the next field.
    const TCase cases[] = {
        {"normal | text", "normal | text"},
        {"a||b", "a||b"},
        {"a|||b", "a¦¦¦b"},
        {"endet |", "endet ¦"},
        {"zwei\r\nZeilen\tund NUL", "zwei  Zeilen und NUL"},
    };
    for (const TCase& c : cases) {
        const QString field = QString::fromUtf8(c.Field);
        EXPECT_EQ(TRecordLine::CleanField(field), QString::fromUtf8(c.Stored)) << c.Field;
        // Every field of a record keeps its place.
        const TGroupData group{field, true, {{field, field}, {QStringLiteral("T"), QStringLiteral("http://x/")}}};
        const TGroupData read = TGroupData::FromLine(group.ToLine());
        // The last fields are checked on purpose, since a shift caused by an earlier one shows
        // there.
        ASSERT_EQ(read.URLs.size(), 2) << c.Field;
        EXPECT_TRUE(read.CloseAll);
        EXPECT_EQ(read.URLs[1], group.URLs[1]);
        const TProxies proxy = TProxies::FromLine(TProxies{field, QStringLiteral("8080")}.ToLine());
        EXPECT_EQ(proxy.Port, QStringLiteral("8080"));
        const std::optional<TLoginData> login =
            TLoginData::FromSettingValue(TLoginData{field, field, 3, QStringLiteral("Daten")}.ToSettingValue());
        ASSERT_TRUE(login.has_value());
        EXPECT_EQ(login->Reserved, 3);
        EXPECT_EQ(login->LoginData, QStringLiteral("Daten"));
    }
}

TEST(RecordLine, LoginValuesThatAreNoRecord)
{
    using Kivo::ScrambleKeys::kAutoLoginLine;
    // Refused are records with fewer than four fields and those whose third field is not a whole
    // number: abc, 1.5 or a blank.
    for (const char* plain : {"Name|||URL|||abc|||Daten", "Name|||URL|||", "Name", "", "Name|||URL|||1.5|||D",
                              "Name|||URL||| |||D"}) {
        EXPECT_FALSE(TLoginData::FromSettingValue(Scramble(plain, kAutoLoginLine)).has_value()) << plain;
    }
    // The fourth field takes the rest of the line, so bars inside it stay part of the data. A
    // negative number is valid.
    const std::optional<TLoginData> record =
        TLoginData::FromSettingValue(Scramble("N|||U|||-12|||a|||b", kAutoLoginLine));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(*record, (TLoginData{QStringLiteral("N"), QStringLiteral("U"), -12, QStringLiteral("a|||b")}));
    // The stored value is the scrambled plain record.
    EXPECT_EQ(QString::fromUtf8(Unscramble(record->ToSettingValue(), kAutoLoginLine)), QStringLiteral("N|||U|||-12|||a|||b"));
}
