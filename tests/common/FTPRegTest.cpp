/*
 * Checks the FTP site store by saving sites and options through XFTPReg, loading them back and
 * comparing, and by reading the written file directly with TSettingFile or as raw bytes. Cases
 * about older or damaged files do not go through Save: they build record lines with LegacyLine and
 * write the file text themselves. Nearly all of them share the one path that GetFTPRegFileName()
 * returns, and several count the sites found there or create a folder in its place, so they need
 * to begin with no file left by an earlier test. SampleSites supplies the difficult field values,
 * and TLogCapture shows what Load reports about lines it cannot read.
 */
#include "common/FTPReg.h"
#include "common/Scramble.h"
#include "common/SettingFileLock.h"
#include "common/SettingFiles.h"

#include "support/TestEnvironment.h"

#include "FTPTestSites.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <thread>

namespace {

// A record line as older files hold it: the fields joined as they are.
QString LegacyLine(const QStringList& fields)
{
    // Nothing is escaped here, so a "|||" inside a field looks the same as a boundary between two
    // fields. The decoding test relies on that to build a record whose fields have shifted.
    return Scramble(fields.join(QStringLiteral("|||")).toUtf8(), Kivo::ScrambleKeys::kFtpSite);
}

using KivoTest::ReadAll;
using KivoTest::UnixMode;
using KivoTest::WriteAll;

// Collects the log lines of the store while it lives.
class TLogCapture {
public:
    // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture this and
    // reaches the list through the static s_lines. Only one capture may therefore live at a time.
    TLogCapture()
    {
        // Set before the handler goes in, so that the first message already finds a list.
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            // Messages of other categories are dropped, not passed on to the previous handler, so
            // they cannot disturb a test that counts lines.
            if (s_lines && context.category && QByteArray(context.category) == "kivo.ftpreg")
                s_lines->append(text);
        });
    }
    ~TLogCapture()
    {
        // The old handler goes back first; after that no new message is routed to the list that is
        // about to be destroyed.
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    // The reference points into this object and is valid only while the capture lives.
    const QStringList& Lines() const { return m_lines; }

private:
    inline static QStringList* s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

// Each site strains the record format in its own way: separators inside fields, non-ASCII text,
// all fields empty, bars at field ends, and a leading U+FEFF that a decoder could swallow. The
// ports include both ends of the range, 1 and 65535. In the fifth site the name "trailing|" meets
// the separator, and a plain split would cut it to "trailing". The order matters, as tests refer
// to sites by index and take the first three.
TFTPArray SampleSites()
{
    return {
        MakeSite(QStringLiteral("Home server"), QStringLiteral("alice"), QStringLiteral("s3cret"),
                 QStringLiteral("ftp.example.org"), QStringLiteral("/pub"), 21, true),
        MakeSite(QStringLiteral("Pipes|||in|||name"), QStringLiteral("us|||er=x"), QStringLiteral("pa|||ss=word"),
                 QStringLiteral("10.0.0.1"), QStringLiteral("/a|b/c"), 2121, false),
        MakeSite(QStringLiteral("Übersicht ÄÖÜ €"), QStringLiteral("jörg"), QStringLiteral("pässwört€"),
                 QStringLiteral("ftp.müller.de"), QStringLiteral("/Verzeichnis äö"), 65535, true),
        MakeSite(QString(), QString(), QString(), QString(), QString(), 1, false),
        MakeSite(QStringLiteral("trailing|"), QStringLiteral("|"), QStringLiteral("|||"), QStringLiteral("h|"),
                 QStringLiteral("\x1B|\x1B"), 990, true),
        MakeSite(QChar(0xFEFF) + QStringLiteral("starts like a byte-order mark"), QChar(0xFEFF) + QStringLiteral("u"),
                 QChar(0xFEFF) + QStringLiteral("p"), QStringLiteral("h"), QStringLiteral("/"), 21, false),
    };
}

}  // namespace

TEST(FTPReg, SitesRoundTripWithEveryField)
{
    const TFTPArray sites = SampleSites();
    XFTPReg writer;
    TFTPArray ignored;
    writer.Load(ignored);
    ASSERT_TRUE(writer.Save(sites));

    XFTPReg reader;
    // The stale entry shows that Load replaces the list: if it appended, the size would be 7
    // instead of 6.
    TFTPArray loaded{MakeSite("stale", "", "", "", "", 21, false)};
    ASSERT_TRUE(reader.Load(loaded));
    ASSERT_EQ(loaded.size(), sites.size());
    for (qsizetype i = 0; i < sites.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded[i], sites[i]);
        // Compared separately, so that the password check does not depend on how operator== treats
        // that field.
        EXPECT_EQ(loaded[i].PlainPassword(), sites[i].PlainPassword());
    }
    // Literal values catch a password that was already damaged in SampleSites, where both sides of
    // the loop above would agree on the wrong text.
    EXPECT_EQ(loaded[1].PlainPassword(), QStringLiteral("pa|||ss=word"));
    EXPECT_EQ(loaded[2].PlainPassword(), QStringLiteral("pässwört€"));

    // One key per site, numbered in list order; neither passwords nor user names
    // appear in the file as text.
    const TSettingFile file(GetFTPRegFileName());
    // The keys follow from the six sample sites, so adding a sample means extending this list.
    EXPECT_EQ(file.GetKeyNames(XFTPReg::kSitesSection),
              (QStringList{"FTP0", "FTP1", "FTP2", "FTP3", "FTP4", "FTP5"}));
    const QByteArray text = ReadAll(GetFTPRegFileName());
    for (const char* secret : {"s3cret", "pa|||ss", "alice"})
        EXPECT_FALSE(text.contains(secret)) << secret;
}

TEST(FTPReg, OptionsDefaultsAndRoundTrip)
{
    // Before a Load the options hold zero values, not the defaults: AntiIdleTime is 0 here and
    // becomes 120 once a file without that key has been loaded.
    XFTPReg fresh;
    EXPECT_FALSE(fresh.AutoSizeLists);
    EXPECT_EQ(fresh.AntiIdleTime, 0);
    EXPECT_TRUE(fresh.AnonymousPWD.isEmpty());

    // Sections present but no option keys: exactly the defaults.
    WriteAll(GetFTPRegFileName(), "[FTPOptions]\r\nUnrelated=1\r\n[FTPSiteInformation]\r\n");
    XFTPReg defaults;
    TFTPArray sites;
    ASSERT_TRUE(defaults.Load(sites));
    EXPECT_TRUE(sites.isEmpty());
    EXPECT_TRUE(defaults.AutoSizeLists);
    EXPECT_TRUE(defaults.Verbose);
    EXPECT_EQ(defaults.AntiIdleTime, 120);
    EXPECT_EQ(defaults.AnonymousPWD, XFTPReg::kDefaultAnonymousPassword);
    EXPECT_TRUE(defaults.AnonymousPWD.startsWith(u'-') && defaults.AnonymousPWD.contains(u'@'));
    EXPECT_FALSE(defaults.AskBeforeReconnect || defaults.AntiIdle || defaults.UseSoundEvents
                 || defaults.BigSplitter || defaults.StartMaximized || defaults.ShowLinesInTrees);
    EXPECT_EQ(defaults.IdleMode, 0);
    for (const QString& sound : {defaults.SoundConnect, defaults.SoundTransferComplete, defaults.SoundDisconnect,
                                 defaults.SoundError, defaults.SoundFileExists, defaults.SoundAntiIdle})
        EXPECT_TRUE(sound.isEmpty());

    // Every option flipped from its default survives a save and a load.
    XFTPReg changed = defaults;
    // Starting from the defaults and changing each value means that an option forgotten by Save or
    // Load comes back as its default and fails below.
    changed.AutoSizeLists = false;
    changed.AskBeforeReconnect = true;
    changed.AntiIdle = true;
    changed.IdleMode = 1;
    changed.AntiIdleTime = 45;
    changed.AnonymousPWD = QStringLiteral("-me@host");
    changed.SoundConnect = QStringLiteral("/s/connect.wav");
    changed.SoundTransferComplete = QStringLiteral("/s/done.wav");
    changed.SoundDisconnect = QStringLiteral("/s/bye.wav");
    changed.SoundError = QStringLiteral("/s/error.wav");
    changed.SoundFileExists = QStringLiteral("/s/exists.wav");
    changed.UseSoundEvents = true;
    changed.SoundAntiIdle = QStringLiteral("/s/idle.wav");
    changed.BigSplitter = true;
    changed.StartMaximized = true;
    changed.Verbose = false;
    changed.ShowLinesInTrees = true;
    ASSERT_TRUE(changed.Save(sites));

    XFTPReg reloaded;
    ASSERT_TRUE(reloaded.Load(sites));
    EXPECT_FALSE(reloaded.AutoSizeLists);
    EXPECT_TRUE(reloaded.AskBeforeReconnect);
    EXPECT_TRUE(reloaded.AntiIdle);
    EXPECT_EQ(reloaded.IdleMode, 1);
    EXPECT_EQ(reloaded.AntiIdleTime, 45);
    EXPECT_EQ(reloaded.AnonymousPWD, QStringLiteral("-me@host"));
    EXPECT_EQ(reloaded.SoundConnect, QStringLiteral("/s/connect.wav"));
    EXPECT_EQ(reloaded.SoundTransferComplete, QStringLiteral("/s/done.wav"));
    EXPECT_EQ(reloaded.SoundDisconnect, QStringLiteral("/s/bye.wav"));
    EXPECT_EQ(reloaded.SoundError, QStringLiteral("/s/error.wav"));
    EXPECT_EQ(reloaded.SoundFileExists, QStringLiteral("/s/exists.wav"));
    EXPECT_TRUE(reloaded.UseSoundEvents);
    EXPECT_EQ(reloaded.SoundAntiIdle, QStringLiteral("/s/idle.wav"));
    EXPECT_TRUE(reloaded.BigSplitter);
    EXPECT_TRUE(reloaded.StartMaximized);
    EXPECT_FALSE(reloaded.Verbose);
    EXPECT_TRUE(reloaded.ShowLinesInTrees);

    // Booleans are stored as "1" and "0".
    const TSettingFile file(GetFTPRegFileName());
    // The fallback is an empty string, so a missing key cannot pass for a stored value.
    EXPECT_EQ(file.GetString("FTPOptions", "AntiIdle", ""), QStringLiteral("1"));
    EXPECT_EQ(file.GetString("FTPOptions", "Verbose", ""), QStringLiteral("0"));
    // The key from the hand-written file is still there, so Save updates the options section
    // without discarding keys it does not know.
    EXPECT_EQ(file.GetString("FTPOptions", "Unrelated", ""), QStringLiteral("1"));
}

TEST(FTPReg, RecordsOfOlderFilesAndOddFields)
{
    // Port and Passive are compared only when Readable is true; in the other rows they are
    // fillers.
    struct Case {
        const char* What;
        QStringList Fields;
        bool Readable;
        int Port;
        bool Passive;
    };
    // The password is scrambled with its own key first, then LegacyLine scrambles the whole record
    // with another, so a record carries two layers.
    const QString pwd = Scramble("pw", Kivo::ScrambleKeys::kFtpPassword);
    // A numeric port outside the range is clamped, 70000 to 65535 and -5 to 1, while text that is
    // no number rejects the whole record. Only the exact text "1" means passive. In the last row
    // the name "a|||b" was split in two, which moves every later field up by one: the sixth field,
    // where the port belongs, is "/" and the record is refused.
    const Case cases[] = {
        {"plain record", {"n", "u", pwd, "h", "/", "21", "1"}, true, 21, true},
        {"passive 'true' is not passive", {"n", "u", pwd, "h", "/", "21", "true"}, true, 21, false},
        {"passive '01' is not passive", {"n", "u", pwd, "h", "/", "21", "01"}, true, 21, false},
        {"port 0 is clamped", {"n", "u", pwd, "h", "/", "0", "0"}, true, 1, false},
        {"negative port is clamped", {"n", "u", pwd, "h", "/", "-5", "0"}, true, 1, false},
        {"port above range is clamped", {"n", "u", pwd, "h", "/", "70000", "0"}, true, 65535, false},
        {"port not a number", {"n", "u", pwd, "h", "/", "abc", "1"}, false, 0, false},
        {"port empty", {"n", "u", pwd, "h", "/", "", "1"}, false, 0, false},
        {"too few fields", {"n", "u", pwd, "h", "/", "21"}, false, 0, false},
        {"legacy name with separator shifts the port", {"a", "b", "u", pwd, "h", "/", "21", "1"}, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::optional<TFTPInformation> site = XFTPReg::DecodeSiteLine(LegacyLine(c.Fields));
        // ASSERT leaves the test on a mismatch, so an empty optional is not dereferenced below.
        ASSERT_EQ(site.has_value(), c.Readable);
        if (!site)
            continue;
        EXPECT_EQ(site->Name, QStringLiteral("n"));
        EXPECT_EQ(site->User, QStringLiteral("u"));
        EXPECT_EQ(site->PlainPassword(), QStringLiteral("pw"));
        EXPECT_EQ(site->Host, QStringLiteral("h"));
        EXPECT_EQ(site->RootDir, QStringLiteral("/"));
        EXPECT_EQ(site->Port, c.Port);
        EXPECT_EQ(site->Passive, c.Passive);
    }
    EXPECT_FALSE(XFTPReg::DecodeSiteLine(QStringLiteral("not a scrambled record!")).has_value());
    EXPECT_FALSE(XFTPReg::DecodeSiteLine(QString()).has_value());

    // A record written today without any "|" reads the same as an older one.
    const TFTPInformation plain = MakeSite("n", "u", "pw", "h", "/", 21, true);
    // Comparing the texts themselves works because scrambling the same input with the same key
    // gives the same line.
    EXPECT_EQ(XFTPReg::EncodeSiteLine(plain), LegacyLine({"n", "u", pwd, "h", "/", "21", "1"}));

    // An out-of-range port in memory is written clamped.
    TFTPInformation wide = plain;
    wide.Port = 100000;
    EXPECT_EQ(XFTPReg::DecodeSiteLine(XFTPReg::EncodeSiteLine(wide))->Port, 65535);
}

TEST(FTPReg, UnreadableLineIsSkippedAndKeptThroughSave)
{
    const QString pwd = Scramble("topsecret", Kivo::ScrambleKeys::kFtpPassword);
    const QString good0 = LegacyLine({"first", "u", pwd, "h1", "/", "21", "1"});
    // This line unscrambles properly and fails only at its port "x21", whereas the garbage below
    // is no scrambled record at all. The two cover different ways of being unreadable.
    const QString bad = LegacyLine({"broken", "u", pwd, "h2", "/", "x21", "1"});
    const QString good2 = LegacyLine({"third", "u", pwd, "h3", "/", "2121", "0"});
    const QString garbage = QStringLiteral("no record at all");
    WriteAll(GetFTPRegFileName(), "[Settings]\r\nHomePage=about:blank\r\n"
                                  "[FTPSiteInformation]\r\nFTP0="
                                      + good0.toLatin1() + "\r\nFTP1=" + bad.toLatin1() + "\r\nFTP2="
                                      + good2.toLatin1() + "\r\nFTP3=" + garbage.toLatin1()
                                      + "\r\n[Other]\r\nKey=Value\r\n");

    TLogCapture log;
    XFTPReg reg;
    TFTPArray sites;
    ASSERT_TRUE(reg.Load(sites));
    ASSERT_EQ(sites.size(), 2);
    EXPECT_EQ(sites[0].Name, QStringLiteral("first"));
    EXPECT_EQ(sites[1].Name, QStringLiteral("third"));
    EXPECT_EQ(sites[1].Port, 2121);
    // One message for each of the two unreadable lines.
    EXPECT_EQ(log.Lines().size(), 2);
    for (const QString& line : log.Lines()) {
        // A message may contain neither the password nor the raw record, since the record can be
        // unscrambled back to the password.
        EXPECT_FALSE(line.contains(QStringLiteral("topsecret")));
        EXPECT_FALSE(line.contains(bad));
    }

    // Edit the list and save: the two unreadable lines stay with their values
    // unchanged, after the sites; the other sections stay as they were.
    sites.append(MakeSite("fourth", "v", "pw", "h4", "/x", 22, false));
    // What remains is "third" and "fourth", which take FTP0 and FTP1. The unreadable lines follow
    // with new numbers, so the broken one moves from FTP1 to FTP2 while its value stays the same.
    sites.removeFirst();
    ASSERT_TRUE(reg.Save(sites));
    const TSettingFile file(GetFTPRegFileName());
    const QStringList lines = file.GetSectionLines(XFTPReg::kSitesSection);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[2], QStringLiteral("FTP2=") + bad);
    EXPECT_EQ(lines[3], QStringLiteral("FTP3=") + garbage);
    EXPECT_EQ(file.GetString("Settings", "HomePage", ""), QStringLiteral("about:blank"));
    EXPECT_EQ(file.GetString("Other", "Key", ""), QStringLiteral("Value"));

    TFTPArray again;
    // A new store skips the two kept lines again and sees just the edited sites.
    ASSERT_TRUE(XFTPReg().Load(again));
    EXPECT_EQ(again, sites);

    // A second save keeps them once, not twice.
    ASSERT_TRUE(reg.Save(again));
    EXPECT_EQ(TSettingFile(GetFTPRegFileName()).GetSectionLines(XFTPReg::kSitesSection), lines);
}

TEST(FTPReg, SaveRenumbersAndEmptyListDropsTheSection)
{
    XFTPReg reg;
    TFTPArray sites = SampleSites().mid(0, 3);
    ASSERT_TRUE(reg.Save(sites));
    // Removing the middle site leaves a gap: the third site must move from FTP2 to FTP1, and the
    // old FTP2 key must disappear or the site would load twice.
    sites.removeAt(1);
    ASSERT_TRUE(reg.Save(sites));
    EXPECT_EQ(TSettingFile(GetFTPRegFileName()).GetKeyNames(XFTPReg::kSitesSection),
              (QStringList{"FTP0", "FTP1"}));
    TFTPArray loaded;
    ASSERT_TRUE(reg.Load(loaded));
    EXPECT_EQ(loaded, sites);

    ASSERT_TRUE(reg.Save({}));
    const TSettingFile file(GetFTPRegFileName());
    EXPECT_FALSE(file.GetSectionNames().contains(XFTPReg::kSitesSection));
    // The list still holds two sites from the load above, so an empty result proves that Load
    // cleared it.
    ASSERT_TRUE(reg.Load(loaded));
    EXPECT_TRUE(loaded.isEmpty());
}

TEST(FTPReg, WritersUnderTheLockLoseNoUpdate)
{
    // The FTP client saves its sites while the browser changes its own section:
    // neither overwrites what the other wrote.
    constexpr int kRounds = 40;
    const QString fileName = GetFTPRegFileName();
    std::thread browser([&fileName] {
        for (int i = 0; i < kRounds; ++i)
            TSettingFileLock::Modify(fileName, [](TSettingFile& file) {
                // Reading, adding and writing happen inside one Modify call. Split over two calls,
                // a save by the other thread could fall between them.
                file.PutInteger("Settings", "Counter", file.GetInteger("Settings", "Counter", 0) + 1);
            }, 20000);
    });
    std::thread client([] {
        XFTPReg reg;
        TFTPArray sites;
        for (int i = 0; i < kRounds; ++i) {
            // The lock is not held between Load and Save. That is enough here because this thread
            // alone changes the sites; the other one touches only the Settings section.
            reg.Load(sites);
            sites.append(MakeSite(QStringLiteral("site %1").arg(i), "u", "p", "h", "/", 21, false));
            // A failed ASSERT returns from this lambda only, not from the test; the site count
            // below would then fall short as well.
            ASSERT_TRUE(reg.Save(sites));
        }
    });
    browser.join();
    client.join();

    const TSettingFile file(fileName);
    // With 40 rounds the counter must be exactly 40; a single overwritten update would leave it
    // lower.
    EXPECT_EQ(file.GetInteger("Settings", "Counter", 0), kRounds);
    TFTPArray sites;
    ASSERT_TRUE(XFTPReg().Load(sites));
    ASSERT_EQ(sites.size(), kRounds);
    EXPECT_EQ(sites.last().Name, QStringLiteral("site %1").arg(kRounds - 1));
}

TEST(FTPReg, FileStaysOwnerOnlyAndSaveTellsTheOtherProgram)
{
    int told = 0;
    XFTPReg reg;
    reg.OnSettingsSaved = [&told] { ++told; };
    ASSERT_TRUE(reg.Save(SampleSites()));
    EXPECT_EQ(told, 1);
    EXPECT_EQ(UnixMode(GetFTPRegFileName()), 0600u);
    EXPECT_EQ(UnixMode(QFileInfo(GetFTPRegFileName()).absolutePath()), 0700u);

    // Widens the mode to 0644, so the next check shows that Save restores 0600 on an existing file
    // and does not merely create new ones that way.
    QFile::setPermissions(GetFTPRegFileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                   | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    ASSERT_TRUE(reg.Save(SampleSites()));
    EXPECT_EQ(UnixMode(GetFTPRegFileName()), 0600u);
    EXPECT_EQ(told, 2);

    // A store that cannot be written reports it, keeps the caller's data and
    // tells nobody.
    const QString blocker = KivoTest::CurrentHome().Root() + QStringLiteral("/not-a-folder");
    // A regular file stands where the path needs a folder, so creating the store below it fails
    // even for a user whom permission bits would not stop.
    WriteAll(blocker, "x");
    XFTPReg broken(blocker + QStringLiteral("/KivoBrowser.ini"));
    broken.OnSettingsSaved = [&told] { ++told; };
    EXPECT_FALSE(broken.Save(SampleSites()));
    EXPECT_EQ(told, 2);
    TFTPArray kept = SampleSites();
    EXPECT_TRUE(broken.Load(kept));  // a missing file is no failure: an empty list
    EXPECT_TRUE(kept.isEmpty());
}

TEST(FTPReg, UnreadableFileLeavesTheListAlone)
{
    // Something that cannot be read where the file should be: neither Load nor
    // Save may treat it as an empty store.
    QDir().mkpath(GetFTPRegFileName());
    TFTPArray sites = SampleSites();
    XFTPReg reg;
    EXPECT_FALSE(reg.Load(sites));
    EXPECT_EQ(sites, SampleSites());
    // An empty list is the harshest case, as saving it normally removes the whole site section.
    EXPECT_FALSE(reg.Save({}));
    EXPECT_TRUE(QFileInfo(GetFTPRegFileName()).isDir());
}

// The security choice and the name encoding of a site live in sections of
// their own: the site line stays as older programs write and read it, and a
// site of an older file is "TLS when offered" with UTF-8.
TEST(FTPReg, SecurityAndEncodingBesideTheSiteLine)
{
    const QString legacy = LegacyLine({"Old", "u", "", "old.example.org", "/", "21", "1"});
    WriteAll(GetFTPRegFileName(), ("[FTPSiteInformation]\r\nFTP0=" + legacy + "\r\n").toUtf8());
    XFTPReg store;
    TFTPArray sites;
    ASSERT_TRUE(store.Load(sites));
    ASSERT_EQ(sites.size(), 1);
    EXPECT_EQ(sites[0].Security, TFTPInformation::kSecurityWhenOffered);
    EXPECT_EQ(sites[0].NameEncoding, QStringLiteral("UTF-8"));

    struct TCase {
        int Security;
        const char* Encoding;
    };
    // The "when offered" choice is left out because the older record above already covers it as
    // the default.
    const TCase cases[] = {{TFTPInformation::kSecurityPlain, "Windows-1252"},
                           {TFTPInformation::kSecurityRequired, "UTF-8"},
                           {TFTPInformation::kSecurityImplicit, "Windows-1252"}};
    sites.clear();
    for (const TCase& c : cases) {
        TFTPInformation site = MakeSite("S", "u", "p", "h", "/", 21, true);
        site.Security = c.Security;
        site.NameEncoding = QString::fromLatin1(c.Encoding);
        sites.append(site);
    }
    ASSERT_TRUE(store.Save(sites));
    TFTPArray loaded;
    ASSERT_TRUE(XFTPReg().Load(loaded));
    EXPECT_EQ(loaded, sites);
    // The site line is the one older programs know.
    const TSettingFile file(GetFTPRegFileName());
    // FTP1 was saved with kSecurityRequired, yet its line alone decodes to the default.
    // DecodeSiteLine sees no other section, so the choice is not part of the line.
    EXPECT_EQ(XFTPReg::DecodeSiteLine(file.GetString(XFTPReg::kSitesSection, "FTP1", {}))->Security,
              TFTPInformation::kSecurityWhenOffered);
    // The side sections use the same key as the site line, so renumbering sites must renumber
    // these entries too.
    EXPECT_EQ(file.GetString(XFTPReg::kSecuritySection, "FTP2", {}), QStringLiteral("3"));

    // Values a newer program may write are read as the default.
    WriteAll(GetFTPRegFileName(), ("[FTPSiteInformation]\r\nFTP0=" + legacy
                                   + "\r\n[FTPSiteSecurity]\r\nFTP0=7\r\n[FTPSiteEncoding]\r\nFTP0=EBCDIC\r\n")
                                      .toUtf8());
    ASSERT_TRUE(store.Load(loaded));
    // An unknown security value or encoding does not cost the user the site, unlike a port that is
    // no number: the site loads and only those two settings fall back.
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].Security, TFTPInformation::kSecurityWhenOffered);
    EXPECT_EQ(loaded[0].NameEncoding, QStringLiteral("UTF-8"));
}
