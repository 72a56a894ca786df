#pragma once

// Machine-readable folder listings (the reply of MLSD): one entry a line,
// "fact=value;fact=value; name". Fact names and the values of "type" are
// read without regard to case; the name is everything after the first blank
// and may itself hold blanks and semicolons.

#include "ftpclient/protocol/FtpListParser.h"

#include <QDateTime>
#include <QStringView>

class TFtpMlsdParser {
public:
    // What a line stands for.
    enum class TLine {
        Entry,          // an entry of the folder
        CurrentFolder,  // the folder itself ("cdir", or the name ".")
        ParentFolder,   // its parent ("pdir", or the name "..")
        None,           // no MLSD line
    };
    // Reads one line; for the folder itself and its parent the entry is
    // filled too, so that their "unique" fact can be read.
    static TLine Read(QStringView line, TFtpListEntry& entry);
    // Reads one line into the same entry the LIST reader fills. False for
    // lines that are no entry of the folder: the folder itself ("cdir"), its
    // parent ("pdir"), "." and "..", lines without a name, lines whose
    // part before the name holds no "fact=value".
    // Size: the "size" fact (0 when missing); Date: "modify" in local time
    // ("yyyy-MM-dd HH:mm"); Permissions: "UNIX.mode" written like a LIST line
    // ("drwxr-xr-x"), empty when not given; Owner/Group: "UNIX.owner" /
    // "UNIX.group", else "UNIX.uid" / "UNIX.gid"; Unique: the "unique" fact.
    static bool ParseLine(QStringView line, TFtpListEntry& entry) { return Read(line, entry) == TLine::Entry; }

    // "YYYYMMDDHHMMSS" with an optional fraction ".sss", in UTC; invalid when
    // the text is not of this form.
    static QDateTime ParseTime(QStringView text);
    // An octal mode ("0755", "644") as "rwxr-xr-x" after the kind letter; empty when not octal.
    static QString ModeText(TFtpListEntry::TKind kind, QStringView octal);
};
