// Listing lines and control-connection replies as the servers send them.

#include "ftpclient/protocol/FtpListParser.h"
#include "ftpclient/protocol/FtpReply.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using TKind = TFtpListEntry::TKind;

// One line and the entry expected from it. Name, Size and Target are compared for each accepted
// line, so their defaults are real expectations. An empty Owner or Date means "not checked", and
// Group is checked only together with Owner.
struct TListCase {
    const char* Line;
    std::optional<TKind> Kind;  // nullopt: no entry
    const char* Name = "";
    qint64 Size = 0;
    const char* Target = "";
    const char* Owner = "";
    const char* Group = "";
    const char* Date = "";
};

TEST(FtpListParser, ReadsUnixAndDosLinesOfEveryKind)
{
    // Besides the kinds of line, the rows fix how blanks are treated: runs inside the date shrink
    // to one ("Jan 01  2004" becomes "Jan 01 2004"), blanks inside a name stay as they are, and
    // blanks in front of a name are dropped. A size that does not fit into 64 bits makes the whole
    // line no entry; it is not cut to a smaller number.
    const TListCase cases[] = {
        {"total 12", std::nullopt},
        {"", std::nullopt},
        {"drwxr-xr-x 2 user group 4096 Jan 01 12:00 .", std::nullopt},
        {"drwxr-xr-x 2 user group 4096 Jan 01 12:00 ..", std::nullopt},
        {"drwxr-xr-x 2 user group 4096 Jan 01 12:00 pub", TKind::Dir, "pub", 4096, "", "user", "group",
         "Jan 01 12:00"},
        {"lrwxrwxrwx 1 u g 7 Jan 01 2004 www -> htdocs", TKind::Link, "www", 7, "htdocs", "u", "g", "Jan 01 2004"},
        {"lrwxrwxrwx 1 u g 7 Jan 01  2004 up -> ../..", TKind::Link, "up", 7, "../..", "u", "g", "Jan 01 2004"},
        {"-rw-r--r-- 1 ftp ftp 123 Mar 9 08:05 file with  spaces.txt", TKind::File, "file with  spaces.txt", 123,
         "", "ftp", "ftp", "Mar 9 08:05"},
        {"-rw-r--r-- 1 ftp ftp 1 Mar 9 08:05 a -> b", TKind::File, "a -> b", 1},  // only links have targets
        // ACL and extended-attribute marks.
        {"drwxr-xr-x+ 3 root root 60 Feb 29 2024 acl", TKind::Dir, "acl", 60, "", "root", "root"},
        {"-rw-r--r--@ 1 mac staff 10 Dec 24 23:59 attr", TKind::File, "attr", 10, "", "mac", "staff"},
        // Sizes beyond 32 bits, and one beyond 64 bits.
        {"-rw-r--r-- 1 u g 5000000000 Jan 01 12:00 big.iso", TKind::File, "big.iso", 5000000000LL},
        {"-rw-r--r-- 1 u g 9223372036854775807 Jan 01 12:00 max", TKind::File, "max", 9223372036854775807LL},
        {"-rw-r--r-- 1 u g 99999999999999999999 Jan 01 12:00 over", std::nullopt},
        // Devices carry "major, minor" instead of a size.
        {"crw-rw-rw- 1 root tty 5, 0 Jan 01 12:00 tty", TKind::File, "tty", 0, "", "root", "tty"},
        {"brw-rw---- 1 root disk 8,1 Jan 01 12:00 sda1", TKind::File, "sda1", 0, "", "root", "disk"},
        // Servers that list no group; numeric owners.
        {"-rw-r--r-- 1 ftp 77 Jan 01 12:00 nogroup", TKind::File, "nogroup", 77, "", "ftp", ""},
        {"-rw-r--r-- 1 1000 1000 55 Jan 01 12:00 numeric", TKind::File, "numeric", 55, "", "1000", "1000"},
        // A short owner, a group of two digits and a size that looks like a
        // year do not make an early date.
        {"-rw-r--r-- 1 www 33 12345 Jan 01 12:00 numgroup", TKind::File, "numgroup", 12345, "", "www", "33",
         "Jan 01 12:00"},
        {"drwxr-xr-x 2 ftp 50 2004 Jan 01 2004 pub", TKind::Dir, "pub", 2004, "", "ftp", "50", "Jan 01 2004"},
        // Tabs, long fields, letters beyond ASCII, a group that only looks like
        // a device number.
        {"drwxr-xr-x\t2\tu\tg\t4096\tJan\t01\t12:00\ttabs", TKind::Dir, "tabs", 4096, "", "u", "g"},
        {"-rw-r--r--    1 averyveryverylongowner averyveryverylonggroupname 123456789012 Jan 01  2020 long name",
         TKind::File, "long name", 123456789012LL, "", "averyveryverylongowner", "averyveryverylonggroupname",
         "Jan 01 2020"},
        {"-rw-r--r-- 1 u g 5 M\xC3\xA4r 03 12:00 german", TKind::File, "german", 5, "", "u", "g", "M\xC3\xA4r 03 12:00"},
        {"-rw-r--r-- 1 u g, 5 Jan 01 12:00 comma", TKind::File, "comma", 5, "", "u", "g,"},
        {"lrwxrwxrwx 1 u g 9 Jan 01 2004   my link -> my target", TKind::Link, "my link", 9, "my target"},
        {"-rw-r--r-- 1 u g 5 Jan 01 12:00", std::nullopt},  // no name
        {"-rw-r--r-- 1 u g 5 Jan 001 12:00 x", std::nullopt},
        // Hostile names come through as listed; users of the parser check them.
        {"-rw-r--r-- 1 u g 1 Jan 01 12:00 ../../evil", TKind::File, "../../evil", 1},
        {"drwxr-xr-x 2 u g 1 Jan 01 12:00 a/b", TKind::Dir, "a/b", 1},
        // DOS/IIS.
        {"01-02-04  10:15AM       <DIR>          pub", TKind::Dir, "pub", 0, "", "", "", "01-02-04 10:15AM"},
        {"12-31-2023  11:59PM           6000000000 huge file.bin", TKind::File, "huge file.bin", 6000000000LL},
        {"07-04-21  17:30                   12 plain.txt", TKind::File, "plain.txt", 12},
        // Garbage.
        {"garbage line", std::nullopt},
        {"drwxr-xr-x", std::nullopt},
        {"-rw-r--r-- 1 u g abc Jan 01 12:00 nosize", std::nullopt},
        {"550 No such file", std::nullopt},
        {"01-02-04  xx:15AM  <DIR>  bad", std::nullopt},
    };
    for (const TListCase& c : cases) {
        SCOPED_TRACE(c.Line);
        // A new parser for each row, because a parser remembers the kind of the line before and
        // the rows must not depend on their order.
        TFtpListParser parser;
        TFtpListEntry entry;
        const bool ok = parser.ParseLine(QString::fromUtf8(c.Line), entry);
        // This has to be an ASSERT: the code below reads *c.Kind, which holds a value only if the
        // row expects an entry.
        ASSERT_EQ(ok, c.Kind.has_value());
        if (!ok)
            continue;
        EXPECT_EQ(entry.Kind, *c.Kind);
        EXPECT_EQ(entry.Name, QString::fromUtf8(c.Name));
        EXPECT_EQ(entry.Size, c.Size);
        EXPECT_EQ(entry.LinkTarget, QString::fromUtf8(c.Target));
        // Tests the first character, so the row without a group is still checked: its owner is
        // set, and its group must then be empty.
        if (*c.Owner) {
            EXPECT_EQ(entry.Owner, QString::fromUtf8(c.Owner));
            EXPECT_EQ(entry.Group, QString::fromUtf8(c.Group));
        }
        if (*c.Date) {
            EXPECT_EQ(entry.Date, QString::fromUtf8(c.Date));
        }
    }
}

// Compares the eight fields that these listing lines are checked for. Unique, a fact of MLSD
// lines, is left out.
bool SameEntry(const TFtpListEntry& a, const TFtpListEntry& b)
{
    return a.Kind == b.Kind && a.Name == b.Name && a.LinkTarget == b.LinkTarget && a.Permissions == b.Permissions
        && a.Size == b.Size && a.Date == b.Date && a.Owner == b.Owner && a.Group == b.Group;
}

TEST(FtpListParser, OneEntryReusedLineAfterLineReadsLikeFreshOnes)
{
    // The order matters, because each line could leave something behind for the next: a long name
    // before a short one, a link target before a plain file, owner and permissions before a DOS
    // line that has none, and a group before a line without one. The garbage line checks that a
    // refused line does not spoil the one after it.
    const char* lines[] = {
        "drwxr-xr-x 2 user group 4096 Jan 01 12:00 pub",
        "-rw-r--r-- 1 user group 123 Mar 9 08:05 a much longer name than the one before.txt",
        "lrwxrwxrwx 1 user group 7 Jan 01 2004 www -> htdocs",
        "-rw-r--r-- 1 user group 5 Jan 01 12:00 x",
        "garbage",
        "12-31-2023  11:59PM           6000000000 huge file.bin",
        "crw-rw-rw- 1 root tty 5, 0 Jan 01 12:00 tty",
        "-rw-r--r-- 1 ftp 77 Jan 01 12:00 nogroup",
    };
    // This pair lives through all lines, while the loop makes a new pair for each line as the
    // yardstick. Each accepted line states its own kind, so the memory of the parser cannot cause
    // a difference here.
    TFtpListParser reusingParser;
    TFtpListEntry reused;
    std::vector<TFtpListEntry> kept;  // copies share the entry's strings until it changes them
    std::vector<TFtpListEntry> fresh;
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        TFtpListParser parser;
        TFtpListEntry entry;
        const bool ok = parser.ParseLine(QString::fromUtf8(line), entry);
        ASSERT_EQ(reusingParser.ParseLine(QString::fromUtf8(line), reused), ok);
        if (!ok)
            continue;
        EXPECT_TRUE(SameEntry(reused, entry));
        // Copied at once, before the next line overwrites the reused entry.
        kept.push_back(reused);
        fresh.push_back(entry);
    }
    // Checked only after all lines have been read: a parser that wrote into string data still
    // shared with a copy would have changed the earlier entries by now.
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_TRUE(SameEntry(kept[i], fresh[i])) << i;
}

TEST(FtpListParser, LineWithoutPermissionsTakesTheKindOfTheLineBefore)
{
    TFtpListParser parser;
    TFtpListEntry entry;
    ASSERT_TRUE(parser.ParseLine(u" 1 u g 5 Jan 01 12:00 first", entry));
    EXPECT_EQ(entry.Kind, TKind::File);  // nothing before: a file
    ASSERT_TRUE(parser.ParseLine(u"drwxr-xr-x 2 u g 4096 Jan 01 12:00 dir", entry));
    // The permissions are missing, so the line itself does not tell the kind; it is taken from the
    // folder line just before.
    ASSERT_TRUE(parser.ParseLine(u"  2 u g 4096 Jan 01 12:00 second", entry));
    EXPECT_EQ(entry.Kind, TKind::Dir);
    // Only the kind is carried over. The permissions stay empty and do not repeat those of the
    // line before.
    EXPECT_TRUE(entry.Permissions.isEmpty());
    // Reset() forgets the remembered kind, so the next line without permissions counts as a file
    // again although a folder came before. A parser used for several listings needs this between
    // them.
    parser.Reset();
    ASSERT_TRUE(parser.ParseLine(u" 1 u g 5 Jan 01 12:00 third", entry));
    EXPECT_EQ(entry.Kind, TKind::File);
}

// In the longer names the refused character stands at index 0, 7, 8, 9 or 15, so a check that
// works in blocks of eight or sixteen characters is tried at the edges and in the remainder.
TEST(FtpListParser, SafeNames)
{
    // Short and long names, the refused character at every kind of place.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "/abs", "a\rb", "a\nb", "abcdefgh/", "abcdefghijklmno\\",
                            "abcdefghi\rjklmnopq", "/abcdefghijklmnop", "abcdefg\nh"})
        EXPECT_FALSE(Kivo::IsSafeFtpName(QString::fromUtf8(bad))) << bad;
    // The NUL cannot be in the table above, because fromUtf8 on a plain char pointer stops at the
    // first NUL and would test an empty name.
    EXPECT_FALSE(Kivo::IsSafeFtpName(QString(QString(QChar(0)) + QStringLiteral("x"))));
    // Only the exact names "." and ".." are refused; further dots, a leading dot, blanks and an
    // arrow are allowed.
    for (const char* good : {"a", "...", "a b", ".hidden", "a -> b", "ümlaut", "abcdefgh", "a long name of many chars.txt"})
        EXPECT_TRUE(Kivo::IsSafeFtpName(QString::fromUtf8(good))) << good;
}

TEST(FtpReplyParser, CutsSingleAndMultiLineRepliesFromAnySplitOfTheStream)
{
    // The 230 reply ends only at a line that starts with the same code and a blank, so the
    // indented line and the one with the hyphen both belong to it. Some lines end in a bare LF,
    // one stands outside any reply and must be skipped, and the last reply has a code without
    // text.
    const QByteArray stream =
        "220 ready\r\n"
        "230-Welcome\r\n"
        " 230 this line is not the end\n"
        "230-nor this one\r\n"
        "230 logged in\r\n"
        "noise outside a reply\r\n"
        "257 \"/pub\" is current\n"
        "200\r\n";
    // Every split of the byte stream in two gives the same replies.
    for (int cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        TFtpReplyParser parser;
        // Both parts are fed before a reply is taken, so the parser has to queue several finished
        // replies. The first and the last cut leave one part empty, which must do no harm.
        parser.Feed(stream.left(cut));
        parser.Feed(stream.mid(cut));
        std::vector<TFtpReply> replies;
        while (parser.HasReply())
            replies.push_back(parser.TakeReply());
        ASSERT_EQ(replies.size(), 4u);
        EXPECT_EQ(replies[0].Code, 220);
        EXPECT_EQ(replies[0].Text(), QStringLiteral("ready"));
        EXPECT_EQ(replies[1].Code, 230);
        // All four lines of the reply are kept, while Text() gives only the last one without its
        // code.
        EXPECT_EQ(replies[1].Lines.size(), 4);
        EXPECT_EQ(replies[1].Text(), QStringLiteral("logged in"));
        EXPECT_EQ(replies[2].Code, 257);
        EXPECT_EQ(Kivo::ParsePwdReply(replies[2].Text()), QStringLiteral("/pub"));
        EXPECT_EQ(replies[3].Code, 200);
        EXPECT_FALSE(parser.HasError());
    }
}

TEST(FtpReplyParser, RefusesAnEndlessLine)
{
    TFtpReplyParser parser;
    // No line end ever comes here. The parser has to give up past the limit, since otherwise a
    // server could make the buffer grow without end.
    parser.Feed(QByteArray(TFtpReplyParser::MaxLineLength + 10, 'x'));
    EXPECT_TRUE(parser.HasError());
    EXPECT_FALSE(parser.HasReply());
}

TEST(FtpReplyParser, PathAndPortReplies)
{
    // Inside the quoted path a doubled quote stands for one quote, so the path ends at the first
    // single quote and the text behind it is ignored.
    EXPECT_EQ(Kivo::ParsePwdReply(QStringLiteral("\"/a \"\"q\"\" b\" is current")), QStringLiteral("/a \"q\" b"));
    EXPECT_EQ(Kivo::ParsePwdReply(QStringLiteral("no quotes")), QString());
    // Without a closing quote there is no telling whether the path is complete, so the result is
    // empty and not the part read so far.
    EXPECT_EQ(Kivo::ParsePwdReply(QStringLiteral("\"unterminated")), QString());

    // The separator is whatever character the server uses, here | and then !. It has to come three
    // times before the port, which is why (||1|) gives 0.
    EXPECT_EQ(Kivo::ParseEpsvReply(QStringLiteral("Entering extended passive mode (|||40123|)")), 40123);
    EXPECT_EQ(Kivo::ParseEpsvReply(QStringLiteral("ok (!!!21!)")), 21);
    // 99999 is above 65535, the highest port. It gives 0, the value for "no port", and is not cut
    // to 16 bits.
    EXPECT_EQ(Kivo::ParseEpsvReply(QStringLiteral("bad (|||99999|)")), 0);
    EXPECT_EQ(Kivo::ParseEpsvReply(QStringLiteral("bad (||1|)")), 0);

    // The port is the fifth number times 256 plus the sixth: 156 and 64 give 40000, and 4 and 1 in
    // the next line give 1025. Parentheses around the numbers are not required.
    EXPECT_EQ(Kivo::ParsePasvReply(QStringLiteral("Entering Passive Mode (10,0,0,1,156,64).")), 156 * 256 + 64);
    EXPECT_EQ(Kivo::ParsePasvReply(QStringLiteral("=127,0,0,1,4,1")), 1025);
    // 300 does not fit into a byte, so the reply is refused; calculating on would give 300 * 256 +
    // 1 = 76801, which is no port.
    EXPECT_EQ(Kivo::ParsePasvReply(QStringLiteral("(1,2,3,4,300,1)")), 0);
    EXPECT_EQ(Kivo::ParsePasvReply(QStringLiteral("nothing")), 0);
}

}  // namespace
