#include "common/SettingFiles.h"

#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

TSettingFile Parse(const QByteArray& data)
{
    TSettingFile file(QString{});
    file.LoadFromData(data);
    return file;
}

using KivoTest::ReadAll;
using KivoTest::UnixMode;
using KivoTest::WriteAll;

QString SettingPath(const QString& relative = QStringLiteral("Larkwood/KivoBrowser/KivoBrowser.ini"))
{
    return KivoTest::CurrentHome().ConfigHome() + u'/' + relative;
}

}  // namespace

TEST(SettingFile, LoadAndWriteBackFormat)
{
    struct Case {
        const char* What;
        QByteArray Input;
        QByteArray Written;
    };
    const Case cases[] = {
        {"only comments, blanks and lines before a header", "pre=1\r\n; c\r\n  \r\n\t;x\r\n", ""},
        {"blanks around name and '=', two after the value", "[S]\r\n  name \t=  value  \r\n",
         "[S]\r\nname=value  \r\n\r\n"},
        {"control characters count as blanks", "[S]\r\n\x01name\x1f=\x02v\x03\r\n", "[S]\r\nname=v\x03\r\n\r\n"},
        {"opaque line kept with its blanks", "[S]\r\n  just text  \r\n", "[S]\r\n  just text  \r\n\r\n"},
        {"header with a comment is no header; dropped before any section", "[A] ; c\r\nx=1\r\n", ""},
        {"header with a comment inside a section is an opaque line", "[S]\r\n[A] ; c\r\n",
         "[S]\r\n[A] ; c\r\n\r\n"},
        {"blanks inside brackets stay part of the name", "  [ S ]  \r\nk=v\r\n", "[ S ]\r\nk=v\r\n\r\n"},
        {"empty section name; '[' alone is no header", "[]\r\n[\r\nk=v\r\n", "[]\r\n[\r\nk=v\r\n\r\n"},
        {"LF, CR and CR LF line ends", "[S]\na=1\rb=2\r\nc=3", "[S]\r\na=1\r\nb=2\r\nc=3\r\n\r\n"},
        {"duplicate sections and names are all written back", "[S]\r\nk=1\r\nK=2\r\n[s]\r\nk=3\r\n",
         "[S]\r\nk=1\r\nK=2\r\n\r\n[s]\r\nk=3\r\n\r\n"},
        {"a header with no lines is written back", "[Empty]\r\n[S]\r\nk=v\r\n", "[Empty]\r\n\r\n[S]\r\nk=v\r\n\r\n"},
        {"a leading byte-order mark is dropped", "\xEF\xBB\xBF[S]\r\nk=v\r\n", "[S]\r\nk=v\r\n\r\n"},
        {"value split at the first '='", "[S]\r\nurl = a=b==c\r\n", "[S]\r\nurl=a=b==c\r\n\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.Input).ComposeData(), c.Written) << c.What;
}

TEST(SettingFile, Lookups)
{
    const TSettingFile file = Parse(
        "[Main]\r\nName=upper\r\nname=lower\r\nValue=  two blanks after  \r\n"
        "[ÄRGER]\r\nÖLSTAND=voll\r\n"
        "[ Spaced ]\r\nk=spaced\r\n"
        "[main]\r\nOther=second section\r\n"
        "[Opaque]\r\nno equals sign\r\nk=v\r\n");
    struct Case {
        const char* Section;
        const char* Name;
        const char* Expected;
    };
    const Case cases[] = {
        {"MAIN", "NAME", "<default>"},  // the later [main] section is the one found
        {"main", "other", "second section"},
        {"ärger", "ölstand", "voll"},
        {"Ärger", "ÖlStand", "voll"},
        {"Spaced", "k", "<default>"},
        {" Spaced ", "k", "spaced"},
        {"Opaque", "no equals sign", "<default>"},
        {"Opaque", "K", "v"},
        {"Missing", "k", "<default>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(file.GetString(QString::fromUtf8(c.Section), QString::fromUtf8(c.Name), QStringLiteral("<default>")),
                  QString::fromUtf8(c.Expected))
            << c.Section << "/" << c.Name;

    EXPECT_EQ(file.GetKeyNames(QStringLiteral("opaque")), QStringList({QString(), QStringLiteral("k")}));
    EXPECT_EQ(file.GetSectionNames(),
              QStringList({"Main", QStringLiteral("ÄRGER"), " Spaced ", "main", "Opaque"}));
}

TEST(SettingFile, DuplicateNamesReadAndChangeTheLastLine)
{
    TSettingFile file = Parse("[S]\r\nk=1\r\nk=2\r\n");
    EXPECT_EQ(file.GetString("S", "k", ""), "2");
    file.PutString("s", "K", "3");
    EXPECT_EQ(file.GetSectionLines("S"), QStringList({"k=1", "K=3"}));
    file.DropKey("S", "k");
    EXPECT_EQ(file.GetString("S", "k", ""), "1");
    EXPECT_EQ(file.ComposeData(), QByteArray("[S]\r\nk=1\r\n\r\n"));
}

TEST(SettingFile, PutStringAndHasSection)
{
    TSettingFile file = Parse("[Empty]\r\n");
    EXPECT_FALSE(file.HasSection("Empty"));
    EXPECT_FALSE(file.HasSection("New"));
    file.PutString("New", "lead", "  blanks");
    file.PutString("New", "multi", "one\ntwo");
    EXPECT_TRUE(file.HasSection("new"));
    EXPECT_EQ(file.GetString("New", "lead", ""), "  blanks");

    const TSettingFile reread = Parse(file.ComposeData());
    EXPECT_EQ(reread.GetString("New", "lead", ""), "blanks");
    EXPECT_EQ(reread.GetSectionLines("New"), QStringList({"lead=blanks", "multi=one", "two"}));
    EXPECT_EQ(reread.GetSectionNames(), QStringList({"Empty", "New"}));

    file.DropSection("EMPTY");
    EXPECT_EQ(file.GetSectionNames(), QStringList({"New"}));
}

TEST(SettingFile, IndexFollowsChanges)
{
    TSettingFile file(QString{});
    for (int i = 0; i < 2000; ++i)
        file.PutInteger("List", QStringLiteral("URL%1").arg(i), i);
    for (int i = 0; i < 2000; i += 2)
        file.DropKey("List", QStringLiteral("url%1").arg(i));
    file.PutInteger("List", "URL1999", -1);
    file.DropSection("List");
    file.PutString("Other", "a", "b");
    for (int i = 0; i < 10; ++i)
        file.PutInteger("List", QStringLiteral("URL%1").arg(i), i * 10);
    EXPECT_EQ(file.GetSectionNames(), QStringList({"Other", "List"}));
    EXPECT_EQ(file.GetInteger("list", "url7", -5), 70);
    EXPECT_EQ(file.GetString("OTHER", "A", ""), "b");

    TSettingFile kept(QString{});
    for (int i = 0; i < 100; ++i)
        kept.PutInteger("S", QStringLiteral("K%1").arg(i), i);
    kept.DropKey("S", "K0");
    EXPECT_EQ(kept.GetInteger("S", "K99", -1), 99);
    EXPECT_EQ(kept.GetInteger("S", "K0", -1), -1);
}

TEST(SettingFile, IntegersAndBooleans)
{
    struct Case {
        const char* Text;
        int Expected;  // with default 7
    };
    const Case cases[] = {
        {"12", 12},           {"-5", -5},
        {"+5", 5},            {"0", 0},
        {"12 ", 7},           {"1.5", 7},
        {"", 7},              {"abc", 7},
        {"0x1F", 31},         {"0X1f", 31},
        {"$1F", 31},          {"0x", 7},
        {"$", 7},             {"$FFFFFFFF", -1},
        {"$123456789", 7},    {"2147483647", 2147483647},
        {"2147483648", 7},    {"-2147483648", -2147483647 - 1},
        {"-2147483649", 7},   {"0x-1", 7},
        {"99999999999999999999", 7},
    };
    TSettingFile file(QString{});
    for (const Case& c : cases) {
        file.PutString("S", "n", QString::fromLatin1(c.Text));
        EXPECT_EQ(file.GetInteger("S", "n", 7), c.Expected) << '"' << c.Text << '"';
    }

    struct BoolCase {
        const char* Text;
        bool Default;
        bool Expected;
    };
    const BoolCase bools[] = {{"1", false, true},    {"2", false, true},  {"-1", false, true},
                              {"0", true, false},     {"true", false, false}, {"true", true, true},
                              {"", true, true}};
    for (const BoolCase& c : bools) {
        file.PutString("S", "b", QString::fromLatin1(c.Text));
        EXPECT_EQ(file.GetBool("S", "b", c.Default), c.Expected) << '"' << c.Text << '"';
    }
    file.PutInteger("S", "i", -42);
    file.PutBool("S", "t", true);
    file.PutBool("S", "f", false);
    EXPECT_EQ(file.GetSectionLines("S").mid(2), QStringList({"i=-42", "t=1", "f=0"}));
}

TEST(SettingFile, OtherTypedValuesRoundTrip)
{
    TSettingFile file(QString{});
    const QByteArray bytes("\x00\x01\xFEz", 4);
    const QDate date(2026, 12, 15);
    const QTime time(10, 35, 44, 123);
    const QDateTime dateTime(date, time);
    file.PutBinary("T", "bin", bytes);
    file.PutDate("T", "date", date);
    file.PutTime("T", "time", time);
    file.PutDateTime("T", "dt", dateTime);
    file.PutFloat("T", "f", 0.1);

    const TSettingFile reread = Parse(file.ComposeData());
    QByteArray read;
    EXPECT_EQ(reread.GetBinary("T", "bin", read), 4);
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(reread.GetDate("T", "date", {}), date);
    EXPECT_EQ(reread.GetTime("T", "time", {}), time);
    EXPECT_EQ(reread.GetDateTime("T", "dt", {}), dateTime);
    EXPECT_EQ(reread.GetFloat("T", "f", 0), 0.1);

    // Texts that do not convert give the default.
    EXPECT_EQ(reread.GetFloat("T", "date", 2.5), 2.5);
    EXPECT_EQ(reread.GetDate("T", "f", QDate(2000, 1, 1)), QDate(2000, 1, 1));
    EXPECT_EQ(reread.GetBinary("T", "missing", read), 0);
}

TEST(SettingFile, Encodings)
{
    const QString umlauts = QStringLiteral("Grüße €");
    // UTF-8 file, with and without byte-order mark.
    for (const QByteArray& prefix : {QByteArray(), QByteArray("\xEF\xBB\xBF")}) {
        const TSettingFile file = Parse(prefix + "[S]\r\nk=" + umlauts.toUtf8() + "\r\n");
        EXPECT_EQ(file.GetString("S", "k", ""), umlauts);
    }
    // A file from the other platform in Windows-1252.
    const TSettingFile ansi = Parse("[S]\r\nk=Gr\xFC\xDF" "e \x80\r\n\xC4=\x81\r\n");
    EXPECT_EQ(ansi.GetString("S", "k", ""), umlauts);
    EXPECT_EQ(ansi.GetString("S", QStringLiteral("ä"), ""), QString(QChar(0x81)));
    // Written back as UTF-8 without byte-order mark.
    EXPECT_EQ(ansi.ComposeData(), "[S]\r\nk=" + umlauts.toUtf8() + "\r\n\xC3\x84=\xC2\x81\r\n\r\n");
}

TEST(SettingFile, ParseIsStableAfterOneRoundTrip)
{
    // Whatever a file holds, what is written back reads back to the same text.
    const char pieces[][8] = {"[", "]", "=", ";", " ", "\t", "\r", "\n", "\r\n", "a", "B", "\xC3\xA4", "\xE4", "\x00"};
    QRandomGenerator random(42);
    for (int round = 0; round < 300; ++round) {
        QByteArray data;
        const int count = random.bounded(60);
        for (int i = 0; i < count; ++i) {
            const int piece = random.bounded(int(std::size(pieces)));
            data += piece == 13 ? QByteArray(1, '\0') : QByteArray(pieces[piece]);
        }
        const QByteArray once = Parse(data).ComposeData();
        ASSERT_EQ(Parse(once).ComposeData(), once) << data.toHex().constData();
    }
}

TEST(SettingFile, FilesOnDisk)
{
    const QString fileName = SettingPath();
    {
        TSettingFile missing(fileName);
        EXPECT_EQ(missing.GetString("S", "k", "d"), "d");
        missing.PutString("S", "k", "v");
        missing.WriteFile();
    }
    EXPECT_EQ(ReadAll(fileName), QByteArray("[S]\r\nk=v\r\n\r\n"));
    EXPECT_EQ(UnixMode(fileName), 0600u);
    EXPECT_EQ(UnixMode(QFileInfo(fileName).absolutePath()), 0700u);
    EXPECT_EQ(UnixMode(KivoTest::CurrentHome().ConfigHome() + "/Larkwood"), 0700u);

    // A file without write permission gets it back when opened.
    QFile::setPermissions(fileName, QFileDevice::ReadOwner);
    {
        TSettingFile readOnly(fileName);
        EXPECT_TRUE(QFileInfo(fileName).permissions() & QFileDevice::WriteOwner);
        EXPECT_EQ(readOnly.GetString("s", "K", ""), "v");
        readOnly.PutString("S", "k", "w");
        readOnly.WriteFile();
    }
    EXPECT_EQ(ReadAll(fileName), QByteArray("[S]\r\nk=w\r\n\r\n"));
    // Freeing an object never writes.
    {
        TSettingFile unsaved(fileName);
        unsaved.PutString("S", "k", "lost");
    }
    EXPECT_EQ(TSettingFile(fileName).GetString("S", "k", ""), "w");
}

TEST(SettingFile, FailedWritesLeaveTheOldFile)
{
    const QString fileName = SettingPath();
    {
        TSettingFile file(fileName);
        file.PutString("FTP", "FTP0", "site");
        file.WriteFile();
    }
    const QByteArray before = ReadAll(fileName);

    // The disk fills up in the middle of the write: the file size limit makes
    // every write beyond 64 KiB fail, as a full disk would.
    {
        TSettingFile file(fileName);
        for (int i = 0; i < 20000; ++i)
            file.PutString("Big", QStringLiteral("URL%1").arg(i), QStringLiteral("https://example.org/%1").arg(i));
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 64 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        EXPECT_THROW(file.WriteFile(), ESettingFileError);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_EQ(ReadAll(fileName), before);
    EXPECT_EQ(QDir(QFileInfo(fileName).absolutePath()).entryList(QDir::Files), QStringList({"KivoBrowser.ini"}))
        << "no temporary file may be left behind";

    // The folder of the target is a file: the write throws with the reason.
    const QString blocked = SettingPath("blocker/KivoBrowser.ini");
    WriteAll(SettingPath("blocker"), "not a folder");
    TSettingFile file(blocked);
    file.PutString("S", "k", "v");
    try {
        file.WriteFile();
        ADD_FAILURE() << "no exception";
    } catch (const ESettingFileError& error) {
        EXPECT_TRUE(error.Message().contains("blocker")) << error.what();
    }
    EXPECT_EQ(ReadAll(SettingPath("blocker")), QByteArray("not a folder"));
}

TEST(SettingFile, UnreadableFileIsNotTakenForAnEmptyOne)
{
    // A folder where the file should be cannot be read: opening throws instead of
    // handing out an empty setting that a later write would store over it.
    const QString fileName = SettingPath("Larkwood/odd.ini");
    QDir().mkpath(fileName);
    EXPECT_THROW(TSettingFile{fileName}, ESettingFileError);
}

TEST(SettingFile, OnlyRegularFilesOfThisUserAreReadOrWritten)
{
    // Anything but a regular file is refused before it is opened (a FIFO would
    // block the open for ever), and nothing is ever written in its place: also
    // when it appears between the reading and the writing.
    const QString folder = SettingPath("kinds");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto fifo = [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; };
    const struct {
        const char* Name;
        std::function<bool(const QString&)> Make;
    } kinds[] = {
        {"fifo", fifo},
        {"folder", [](const QString& path) { return QDir().mkpath(path); }},
        {"device", [](const QString& path) { return QFile::link("/dev/null", path); }},
        {"dangling link", [&](const QString& path) { return QFile::link(folder + "/nowhere", path); }},
        {"link to a fifo",
         [&](const QString& path) { return fifo(path + ".fifo") && QFile::link(path + ".fifo", path); }},
    };
    int n = 0;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.Name);
        const QString fileName = folder + QStringLiteral("/%1.ini").arg(n++);
        TSettingFile early(fileName);
        early.PutString("S", "k", "v");
        ASSERT_TRUE(kind.Make(fileName));
        QString reason;
        EXPECT_FALSE(TSettingFile::IsUsableFile(fileName, &reason));
        EXPECT_TRUE(reason.contains(fileName)) << reason.toStdString();
        EXPECT_THROW(TSettingFile{fileName}, ESettingFileError);
        EXPECT_THROW(early.WriteFile(), ESettingFileError);
        EXPECT_FALSE(QFileInfo(fileName).isFile() && !QFileInfo(fileName).isSymLink());
    }
    EXPECT_FALSE(QFileInfo::exists(folder + "/nowhere")) << "a dangling link was written through";

    // A link to this user's own file (a dotfiles folder) keeps working: read,
    // written through, and still a link afterwards.
    const QString dotfile = SettingPath("dotfiles/KivoBrowser.ini");
    QDir().mkpath(QFileInfo(dotfile).absolutePath());
    WriteAll(dotfile, "[S]\r\nk=v\r\n");
    const QString linked = folder + "/linked.ini";
    ASSERT_TRUE(QFile::link(dotfile, linked));
    {
        TSettingFile file(linked);
        EXPECT_EQ(file.GetString("S", "k", ""), "v");
        file.PutString("S", "k", "w");
        file.WriteFile();
    }
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(ReadAll(dotfile), QByteArray("[S]\r\nk=w\r\n\r\n"));
}

TEST(SettingFile, MixedEncodingsKeepEveryText)
{
    // UTF-8 text beside one Windows-1252 line: each line is read in its own
    // encoding, and a save keeps the UTF-8 bytes as they were.
    const QString fileName = SettingPath();
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    WriteAll(fileName, "[S]\r\nKeep=\xC3\xA4\xC3\xB6\xC3\x9F\r\nOdd=caf\xE9\r\n");
    {
        TSettingFile file(fileName);
        EXPECT_EQ(file.GetString("S", "Keep", ""), QStringLiteral(u"äöß"));
        EXPECT_EQ(file.GetString("S", "Odd", ""), QStringLiteral(u"café"));
        file.WriteFile();
    }
    EXPECT_EQ(ReadAll(fileName), QByteArray("[S]\r\nKeep=\xC3\xA4\xC3\xB6\xC3\x9F\r\nOdd=caf\xC3\xA9\r\n\r\n"));
}
