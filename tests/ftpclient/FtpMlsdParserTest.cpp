// The reader of MLSD lines, a table of facts lines.

#include "ftpclient/protocol/FtpMlsdParser.h"

#include <gtest/gtest.h>

namespace {

using TKind = TFtpListEntry::TKind;

QString Local(const char* utc)
{
    return TFtpMlsdParser::ParseTime(QString::fromLatin1(utc)).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

TEST(FtpMlsdParser, FactsLines)
{
    struct TCase {
        const char* Line;
        bool IsEntry;
        TKind Kind;
        const char* Name;
        qint64 Size;
        const char* Permissions;
        const char* ModifyUtc;  // nullptr: no date
    };
    const TCase cases[] = {
        {"type=file;size=1234;modify=20240102030405;UNIX.mode=0644; a.txt", true, TKind::File, "a.txt", 1234,
         "-rw-r--r--", "20240102030405"},
        // Fact names and type values in any case.
        {"Type=DIR;Modify=20240102030405;unix.MODE=755; pub", true, TKind::Dir, "pub", 0, "drwxr-xr-x",
         "20240102030405"},
        {"TYPE=File;SIZE=7; Big", true, TKind::File, "Big", 7, "", nullptr},
        // The folder itself and its parent are no entries.
        {"type=cdir;modify=20240102030405; /pub", false, TKind::File, "", 0, "", nullptr},
        {"type=pdir;modify=20240102030405; ..", false, TKind::File, "", 0, "", nullptr},
        {"type=CDir; .", false, TKind::File, "", 0, "", nullptr},
        // Missing facts: a file of size 0 without date or mode.
        {"type=file; bare", true, TKind::File, "bare", 0, "", nullptr},
        {"size=5; notype", true, TKind::File, "notype", 5, "", nullptr},
        // The name is everything after the first blank.
        {"type=file;size=1; name with  blanks; and;semicolons=x ", true, TKind::File,
         "name with  blanks; and;semicolons=x ", 1, "", nullptr},
        // Beyond 4 GiB and beyond 2^53.
        {"type=file;size=5000000000; huge.iso", true, TKind::File, "huge.iso", 5000000000LL, "", nullptr},
        {"type=file;size=9223372036854775807; max", true, TKind::File, "max", 9223372036854775807LL, "", nullptr},
        {"type=file;size=-5; negative", true, TKind::File, "negative", 0, "", nullptr},
        {"type=file;size=12x; garbage", true, TKind::File, "garbage", 0, "", nullptr},
        // Fractions of a second, and a date that is none.
        {"type=file;modify=20240102030405.123; frac", true, TKind::File, "frac", 0, "", "20240102030405.123"},
        {"type=file;modify=20241302030405; badmonth", true, TKind::File, "badmonth", 0, "", nullptr},
        {"type=file;modify=2024; short", true, TKind::File, "short", 0, "", nullptr},
        // Links of Unix servers.
        {"type=OS.unix=slink:/etc/passwd;size=11; link", true, TKind::Link, "link", 11, "", nullptr},
        {"type=OS.unix=symlink; link2", true, TKind::Link, "link2", 0, "", nullptr},
        // A directory's size is not a byte count.
        {"type=dir;size=4096; d", true, TKind::Dir, "d", 0, "", nullptr},
        // No name, or no facts part.
        {"type=file;size=1;", false, TKind::File, "", 0, "", nullptr},
        {"", false, TKind::File, "", 0, "", nullptr},
        {" lonely", true, TKind::File, "lonely", 0, "", nullptr},
        {"type=file;UNIX.mode=9999; badmode", true, TKind::File, "badmode", 0, "", nullptr},
        // A LIST line is no MLSD line.
        {"-rw-r--r-- 1 u g 5 Jan 01 12:00 listed", false, TKind::File, "", 0, "", nullptr},
        {"garbage;; name", false, TKind::File, "", 0, "", nullptr},
        {"type=file;size=3; crlf\r", true, TKind::File, "crlf", 3, "", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        TFtpListEntry entry;
        const bool ok = TFtpMlsdParser::ParseLine(QString::fromLatin1(c.Line), entry);
        ASSERT_EQ(ok, c.IsEntry);
        if (!ok)
            continue;
        EXPECT_EQ(entry.Kind, c.Kind);
        EXPECT_EQ(entry.Name, QString::fromLatin1(c.Name));
        EXPECT_EQ(entry.Size, c.Size);
        EXPECT_EQ(entry.Permissions, QString::fromLatin1(c.Permissions));
        EXPECT_EQ(entry.Date, c.ModifyUtc ? Local(c.ModifyUtc) : QString());
    }
}

// The folder itself and its parent are told apart from entries, and the
// "unique" fact is read for all three.
TEST(FtpMlsdParser, FolderRolesAndUniqueFacts)
{
    using TLine = TFtpMlsdParser::TLine;
    struct TCase {
        const char* Line;
        TLine Role;
        const char* Unique;
    };
    const TCase cases[] = {
        {"type=dir;unique=801U1e; sub", TLine::Entry, "801U1e"},
        {"type=cdir;unique=fe00g1; /pub", TLine::CurrentFolder, "fe00g1"},
        {"type=pdir;UNIQUE=fe00g0; ..", TLine::ParentFolder, "fe00g0"},
        {"type=dir;unique=7; .", TLine::CurrentFolder, "7"},
        {"type=dir;unique=6; ..", TLine::ParentFolder, "6"},
        {"type=file;size=1; nounique", TLine::Entry, ""},
        {"type=OS.unix=slink:/x;unique=9; l", TLine::Entry, "9"},
        {"no facts", TLine::None, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        TFtpListEntry entry;
        EXPECT_EQ(TFtpMlsdParser::Read(QString::fromLatin1(c.Line), entry), c.Role);
        if (c.Role != TLine::None) {
            EXPECT_EQ(entry.Unique, QString::fromLatin1(c.Unique));
        }
    }
}

TEST(FtpMlsdParser, TimesAndOwners)
{
    const QDateTime t = TFtpMlsdParser::ParseTime(QStringLiteral("20240102030405.5"));
    EXPECT_EQ(t, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 500), Qt::UTC));
    EXPECT_FALSE(TFtpMlsdParser::ParseTime(QStringLiteral("20240102030405.")).isValid());
    EXPECT_FALSE(TFtpMlsdParser::ParseTime(QStringLiteral("2024010203040x")).isValid());

    TFtpListEntry entry;
    ASSERT_TRUE(TFtpMlsdParser::ParseLine(QStringLiteral("type=file;UNIX.uid=1000;UNIX.gid=100; f"), entry));
    EXPECT_EQ(entry.Owner, QStringLiteral("1000"));
    EXPECT_EQ(entry.Group, QStringLiteral("100"));
    ASSERT_TRUE(TFtpMlsdParser::ParseLine(
        QStringLiteral("type=file;UNIX.uid=1000;UNIX.owner=anna;UNIX.group=staff;UNIX.gid=100; f"), entry));
    EXPECT_EQ(entry.Owner, QStringLiteral("anna"));
    EXPECT_EQ(entry.Group, QStringLiteral("staff"));
}

}  // namespace
