#pragma once

// Directory listings of FTP servers (the reply of LIST): Unix long format
// ("drwxr-xr-x 2 user group 4096 Jan 01 12:00 pub") and the DOS/IIS format
// ("01-02-04  10:15AM  <DIR>  pub").

#include <QString>
#include <QStringView>

struct TFtpListEntry {
    enum class TKind { File, Dir, Link };
    TKind Kind = TKind::File;
    QString Name;          // for a link the name only, without " -> target"
    QString LinkTarget;    // for a link the text after " -> ", if any
    QString Permissions;   // "drwxr-xr-x", empty for DOS listings
    qint64 Size = 0;       // bytes; 0 for folders of DOS listings and for devices
    QString Date;          // as listed: "Jan 01 12:00", "Jan 01 2004", "01-02-04 10:15AM"
    QString Owner;
    QString Group;
    QString Unique;        // MLSD's "unique" fact: the server's identity of the entry; empty when not given
};

// The fields of one line as views into it (no copies), for callers that
// need only some of them.
struct TFtpListFields {
    TFtpListEntry::TKind Kind = TFtpListEntry::TKind::File;
    QStringView Name;
    QStringView LinkTarget;
    QStringView Permissions;
    QStringView Owner;
    QStringView Group;
    QStringView DateParts[3];  // "Jan" "01" "12:00", or "01-02-04" "10:15AM"
    qint64 Size = 0;
};

class TFtpListParser {
public:
    // Reads one line of a listing. False for lines that are no entry: totals,
    // garbage, and the entries "." and "..". A Unix line that begins with a
    // blank has no permissions and takes the kind of the entry before it.
    bool ParseLine(QStringView line, TFtpListEntry& entry);
    // The same, with the fields left as views into the line.
    bool ParseFields(QStringView line, TFtpListFields& fields);
    // Starts a new listing.
    void Reset() { m_previousKind = TFtpListEntry::TKind::File; }

private:
    bool ParseUnix(QStringView line, TFtpListFields& entry);
    bool ReadAnyUnixLine(QStringView line, TFtpListFields& entry) const;
    bool ParseDos(QStringView line, TFtpListFields& entry);

    TFtpListEntry::TKind m_previousKind = TFtpListEntry::TKind::File;
};

namespace Kivo {

// The end of the line that starts at `from`: the position of its line feed,
// or the size of the text.
qsizetype LineEnd(QStringView text, qsizetype from);

// True when a name from a server can stand for one entry of one folder, here
// and on the server: not empty, not "." or "..", and free of "/", "\", NUL,
// CR and LF.
bool IsSafeFtpName(QStringView name);

}  // namespace Kivo
