// The real program with a prepared setting file: it reopens the saved pages at
// start and, ended by SIGTERM, writes the same settings and pages back.

#include "PreparedSettings.h"

#include "browser/settings/XIniClass.h"
#include "support/HttpProxy.h"
#include "support/HttpServer.h"
#include "support/ProcessWait.h"
#include "support/TestEnvironment.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Gives a model field as the text the setting file holds for it, so that both can be compared as
// strings. The key's member pointer picks the field; a bool becomes "1" or "0", an int its decimal
// digits.
QString Value(const TXIniClass& model, const TXIniKey& key)
{
    switch (key.Kind) {
    case TXIniKey::Bool:
        return QString::number(model.*key.BoolField);
    case TXIniKey::Int:
        return QString::number(model.*key.IntField);
    case TXIniKey::Text:
    case TXIniKey::Lines:
        break;
    }
    // Text and Lines both keep their value in TextField, so the two kinds leave the switch and
    // meet here.
    return model.*key.TextField;
}

}  // namespace

TEST(SettingsProcessTest, SavedPagesReopenAndSurviveSIGTERM)
{
    KivoTest::THttpServer server;
    const QStringList paths{QStringLiteral("/eins"), QStringLiteral("/zwei"), QStringLiteral("/drei")};
    for (const QString& path : paths)
        server.AddPage(path.toLatin1(), QStringLiteral("Seite ") + path.mid(1));

    // A complete setting file as a full save writes it, with some values off their defaults.
    const QString fileName = TSettingsPaths::GetSettingsFile();
    {
        TXIniClass prepared(fileName);
        prepared.RestoreOpenSites = 1;
        prepared.TabCaptionSize = 40;
        prepared.HTMLCodeFontName = QStringLiteral("DejaVu Sans Mono");
        prepared.BlockPopups = false;
        // One run of the browser counts this up, so the key loop at the end expects 4.
        prepared.NumberOfStarts = 3;
        QStringList words{QStringLiteral("wort")};
        QStringList urls{QStringLiteral("http://getippt.test/")};
        TProxiesDataArray proxies{{QStringLiteral("proxy.test"), QStringLiteral("3128")}};
        TGroupDataArray groups{{QStringLiteral("Gruppe"), true, {{QStringLiteral("T"), QStringLiteral("http://g.test/")}}}};
        TLoginDataArray logins{{QStringLiteral("Login"), QStringLiteral("http://l.test/"), 0, QStringLiteral("abc")}};
        ASSERT_TRUE(prepared.SaveToINI(words, urls, proxies, groups, logins));
    }
    {
        TSettingFile file(fileName);
        // The key is the title with a separator, "Seite eins|||", and the value is the page's
        // address on the test server, whose port is only known at run time.
        for (const QString& path : paths)
            file.PutString(QStringLiteral("LastURLs"), QStringLiteral("Seite ") + path.mid(1) + QStringLiteral("|||"),
                           server.Url(path).toString());
        file.WriteFile();
    }
    // Read after the pages are written and before the browser starts, so it holds exactly what the
    // browser finds.
    const TSettingFile before(fileName);

    QProcess browser;
    browser.setProgram(QStringLiteral(KIVO_BROWSER_BINARY));
    browser.setArguments({QStringLiteral("/NOSPLASH")});
    browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    browser.start();
    // The signal may only follow once all three pages were requested; sent earlier, it could end
    // the browser in the middle of the restore.
    for (const QString& path : paths)
        ASSERT_TRUE(server.WaitForRequest(path.toLatin1(), 60000)) << "not requested: " << path.toStdString();

    ::kill(static_cast<pid_t>(browser.processId()), SIGTERM);
    ASSERT_TRUE(KivoTest::WaitForExit(browser, 20000)) << "SIGTERM did not end the browser";
    // A process that dies from the signal itself reports CrashExit, so this shows that the browser
    // handled SIGTERM and left by its normal way out.
    EXPECT_EQ(browser.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(browser.exitCode(), 0);
    // Exactly one request for each page: a restore that loads a page twice fails here.
    for (const QString& path : paths)
        EXPECT_EQ(server.RequestCount(path.toLatin1()), 1) << path.toStdString();

    // Every setting as it was, the number of starts one higher.
    TXIniClass actual(fileName);
    {
        QStringList w, u;
        TProxiesDataArray p;
        TGroupDataArray g;
        TLoginDataArray l;
        actual.LoadFromRegistry(w, u, p, g, l);
        EXPECT_EQ(w, QStringList{QStringLiteral("wort")});
        // Every page sent to an address puts it at the head of the address list.
        QStringList expectedURLs{QStringLiteral("http://getippt.test/")};
        // Prepending in opening order turns the list round: "/drei", "/zwei", "/eins", then the
        // typed address that was there before.
        for (const QString& path : paths)
            expectedURLs.prepend(server.Url(path).toString());
        EXPECT_EQ(u, expectedURLs);
        EXPECT_EQ(p.size(), 1);
        // An ASSERT, as g[0] below would be out of range on an empty list.
        ASSERT_EQ(g.size(), 1);
        EXPECT_EQ(g[0].URLs.size(), 1);
        ASSERT_EQ(l.size(), 1);
        EXPECT_EQ(l[0].LoginData, QStringLiteral("abc"));
    }
    for (const TXIniKey& key : TXIniClass::Keys()) {
        const QString section = QLatin1String(key.Section);
        const QString name = QLatin1String(key.Name);
        // The marker text makes a key that the prepared file lacks show up as a difference; an
        // empty default could pass for an empty value.
        const QString was = before.GetString(section, name, QStringLiteral("<missing>"));
        const QString now = Value(actual, key);
        if (name == QStringLiteral("NumberOfStarts"))
            EXPECT_EQ(now, QStringLiteral("4"));
        else
            EXPECT_EQ(now, was) << key.Name;
    }

    const TSettingFile after(fileName);
    QStringList saved;
    // Only the address of each line is compared, so the saved titles may differ from the prepared
    // ones.
    for (const QString& line : after.GetSectionLines(QStringLiteral("LastURLs")))
        saved.append(TXIniClass::SplitSavedPageLine(line, true).URL);
    QStringList expectedPages;
    for (const QString& path : paths)
        expectedPages.append(server.Url(path).toString());
    // List equality includes order and length, so a lost, doubled or swapped page fails.
    EXPECT_EQ(saved, expectedPages);
}

TEST(SettingsProcessTest, TheFirstAddressGoesThroughTheSavedProxy)
{
    KivoTest::THttpProxy proxy(QStringLiteral("Proxy"));
    // SelectedProxy 0 points to the entry Proxy0. The proxy has to exist before this call, since
    // its port goes into the entry.
    KivoTest::PrepareSettings({{"Options", "UseProxy", QStringLiteral("1")},
                               {"Options", "SelectedProxy", QStringLiteral("0")},
                               {"Proxies", "Proxy0", QStringLiteral("127.0.0.1|||%1").arg(proxy.Port())}});
    QProcess browser;
    browser.setProgram(QStringLiteral(KIVO_BROWSER_BINARY));
    browser.setArguments({QStringLiteral("/NOSPLASH"), QStringLiteral("http://proxytest.example/erste")});
    browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    browser.start();
    // Kept in a variable and asserted only after the browser has ended, so that a missing request
    // still leads to an orderly end by SIGTERM.
    const bool seen = proxy.WaitForRequest("http://proxytest.example/erste", 60000);
    ::kill(static_cast<pid_t>(browser.processId()), SIGTERM);
    ASSERT_TRUE(KivoTest::WaitForExit(browser, 20000)) << "SIGTERM did not end the browser";
    ASSERT_TRUE(seen) << "the first address did not reach the proxy";
    EXPECT_EQ(proxy.RequestCount("http://proxytest.example/erste"), 1);
}

TEST(SettingsProcessTest, TheEngineSpeaksThePacksLanguage)
{
    KivoTest::THttpServer server;
    server.AddPage("/sprache", QStringLiteral("Sprache"));
    for (const char* language : {"Deutsch (German)", "English"}) {
        KivoTest::PrepareSettings({{"Options", "UseLanguage", QString::fromLatin1(language)}});
        QProcess browser;
        browser.setProgram(QStringLiteral(KIVO_BROWSER_BINARY));
        browser.setArguments({QStringLiteral("/NOSPLASH"), server.Url(QStringLiteral("/sprache")).toString()});
        browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Both rounds ask the same server for the same page. Waiting for one request more than
        // before, 1 in the first round and 2 in the second, keeps the German run's request from
        // satisfying the English wait.
        const int before = server.RequestCount("/sprache");
        browser.start();
        const bool seen = server.WaitForRequest("/sprache", 60000, before + 1);
        ::kill(static_cast<pid_t>(browser.processId()), SIGTERM);
        ASSERT_TRUE(KivoTest::WaitForExit(browser, 20000)) << "SIGTERM did not end the browser";
        ASSERT_TRUE(seen) << language;
        const QByteArray expected = language[0] == 'D' ? "de" : "en";
        // Compares only the start, so a region or further languages may follow, as in "de-DE,de".
        // The last request comes from the browser of this round, which has ended by now.
        EXPECT_TRUE(server.Requests().last().Header("Accept-Language").startsWith(expected))
            << language << ": " << server.Requests().last().Header("Accept-Language").constData();
    }
}

// The browser's full save and KivoFTP's store save, each 300 times at the same
// moment from two processes under the shared lock: neither loses the other's
// section, and each value ends at its last round.
TEST(SettingsProcessTest, TwoProgramsSavingAtOnceLoseNothing)
{
    const QString fileName = TSettingsPaths::GetSettingsFile();
    constexpr int kRounds = 300;
    QProcess writers[2];
    const char* modes[2] = {"browser", "ftp"};
    // Both writers are started before either is waited for; otherwise they would run one after the
    // other and never compete for the file.
    for (int i = 0; i < 2; ++i) {
        writers[i].setProcessChannelMode(QProcess::ForwardedChannels);
        writers[i].start(QStringLiteral(KIVO_SETTINGS_STRESS_WRITER),
                         {QString::fromLatin1(modes[i]), fileName, QString::number(kRounds)});
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(KivoTest::WaitForExit(writers[i], 150000)) << modes[i];
        EXPECT_EQ(writers[i].exitStatus(), QProcess::NormalExit) << modes[i];
        // The writer checks after each save that its own value is there and the other's never went
        // back, and exits with 0 only if that held in every round.
        EXPECT_EQ(writers[i].exitCode(), 0) << modes[i];
    }
    const TSettingFile file(fileName);
    // The rounds count from 1 to kRounds, so the last save leaves "round 300" here and 300 below.
    // The defaults, empty and 0, make a lost section fail.
    EXPECT_EQ(file.GetString(QStringLiteral("HTTrack"), QStringLiteral("HTTrackDir"), {}),
              QStringLiteral("round %1").arg(kRounds));
    EXPECT_EQ(file.GetInteger(QStringLiteral("FTPOptions"), QStringLiteral("AntiIdleTime"), 0), kRounds);
}
