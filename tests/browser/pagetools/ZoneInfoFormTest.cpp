// The zone information: names, zone rules and the dialog.

#include "browser/pagetools/UrlZones.h"
#include "browser/pagetools/ZoneInfoForm.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

TEST(UrlZones, PolicyNames)
{
    // A policy number is named together with its action: 0x10000 is JAVA_HIGH for 0x1C00 but
    // ACTIVEX_CHECK_LIST for 0x1400, and 0 has a different name in each of three rows. A number
    // without a name comes back as hex text.
    struct TCase {
        quint32 Action;
        quint32 Policy;
        const char* Name;
    } cases[] = {
        {0x1C00, 0x10000, "URLPOLICY_JAVA_HIGH"},
        {0x1400, 0x10000, "URLPOLICY_ACTIVEX_CHECK_LIST"},
        {0x1C00, 0, "URLPOLICY_JAVA_PROHIBIT"},
        {0x1C00, 3, "URLPOLICY_DISALLOW"},  // not in the Java row: the general name
        {0x1A00, 0, "URLPOLICY_CREDENTIALS_SILENT_LOGON_OK"},
        {0x1A00, 0x30000, "URLPOLICY_CREDENTIALS_ANONYMOUS_ONLY"},
        {0x1E05, 0x20000, "URLPOLICY_CHANNEL_SOFTDIST_PRECACHE"},
        {0x1E05, 0, "URLPOLICY_ALLOW"},
        {0x1400, 0x80, "URLPOLICY_LOG_ON_DISALLOW"},
        {0x1400, 0x12345, "0x12345"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TUrlZones::GetUrlPolicyName(c.Action, c.Policy), QString::fromLatin1(c.Name)) << c.Action;
    EXPECT_EQ(TUrlZones::GetUrlActionName(0x1607), QStringLiteral("URLACTION_HTML_SUBFRAME_NAVIGATE"));
}

TEST(UrlZones, ZoneRules)
{
    TUrlZones::TSettings settings;
    settings.BlockedURLs = {QStringLiteral("*werbung*")};
    struct TCase {
        const char* Url;
        TUrlZones::TZone Zone;
    } cases[] = {
        {"file:///home/a.html", TUrlZones::MyComputer},
        {"qrc:/js/x.js", TUrlZones::MyComputer},
        {"http://127.0.0.1:8080/", TUrlZones::Intranet},
        {"http://[::1]/", TUrlZones::Intranet},
        {"http://192.168.1.5/", TUrlZones::Intranet},
        {"http://172.20.0.1/", TUrlZones::Intranet},
        {"http://172.32.0.1/", TUrlZones::Internet},
        {"http://drucker/", TUrlZones::Intranet},
        {"https://www.example.org/", TUrlZones::Internet},
        {"http://8.8.8.8/", TUrlZones::Internet},
        {"http://werbung.example.org/", TUrlZones::Restricted},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TUrlZones::ZoneOf(QUrl(QString::fromLatin1(c.Url)), settings), c.Zone) << c.Url;

    // The settings change step by step, so the order counts: 0x1607 still gives 0 (allow) with
    // only scripts off and turns to 3 (disallow) once frames are off too. 0x1A02 stays at 0 with
    // both off.
    settings.ScriptsAllowed = false;
    EXPECT_EQ(TUrlZones::Policy(TUrlZones::Internet, 0x1400, settings), 3u);
    EXPECT_EQ(TUrlZones::Policy(TUrlZones::Internet, 0x1607, settings), 0u);
    settings.FramesAllowed = false;
    EXPECT_EQ(TUrlZones::Policy(TUrlZones::Internet, 0x1607, settings), 3u);
    EXPECT_EQ(TUrlZones::Policy(TUrlZones::Internet, 0x1A02, settings), 0u);
}

TEST(ZoneInfoForm, OpensOnTheFirstZoneWithItsRows)
{
    TUrlZones::TSettings settings;
    settings.BlockedURLs = {QStringLiteral("*werbung*"), QStringLiteral("http://boese.test/*")};
    TZoneInfoForm form(settings);
    // The widgets are found by their object names, so renaming one in the form means renaming it
    // here.
    auto* zones = form.findChild<QTreeWidget*>(QStringLiteral("ListView1"));
    auto* grid = form.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
    auto* memo = form.findChild<QPlainTextEdit*>(QStringLiteral("Memo"));
    ASSERT_EQ(zones->topLevelItemCount(), 5);
    // No zone has been chosen by the test yet: the form selects the first one itself.
    EXPECT_EQ(zones->currentItem(), zones->topLevelItem(0));
    EXPECT_EQ(zones->topLevelItem(0)->text(0), QStringLiteral("Arbeitsplatz"));
    EXPECT_FALSE(zones->topLevelItem(2)->flags().testFlag(Qt::ItemIsEnabled));  // trusted sites
    // Stops the test before cells of row 4 are used if the grid was not filled.
    ASSERT_EQ(grid->rowCount(), 25);
    EXPECT_EQ(grid->item(4, 0)->text(), QStringLiteral("URLACTION_SCRIPT_RUN"));
    EXPECT_EQ(grid->item(4, 1)->text(), QStringLiteral("URLPOLICY_ALLOW"));
    // An action without support keeps its row, but its policy cell is disabled and says so.
    EXPECT_FALSE(grid->item(0, 1)->flags().testFlag(Qt::ItemIsEnabled));  // ActiveX
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("nicht unterstützt"));
    EXPECT_FALSE(form.findChild<QLabel*>(QStringLiteral("CurrentDisplay"))->isEnabled());

    // Changing the current item is enough to refill the memo and the grid; no click is needed.
    zones->setCurrentItem(zones->topLevelItem(3));
    EXPECT_TRUE(memo->toPlainText().isEmpty());  // the Internet maps no sites
    zones->setCurrentItem(zones->topLevelItem(4));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("*werbung*\nhttp://boese.test/*"));
    // The same row said ALLOW for the first zone and the settings have not changed, so the
    // difference comes from the zone alone.
    EXPECT_EQ(grid->item(4, 1)->text(), QStringLiteral("URLPOLICY_DISALLOW"));
}

}  // namespace
