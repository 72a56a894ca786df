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
};

class TFtpListParser {
public:
    // Reads one line of a listing. False for lines that are no entry: totals,
    // garbage, and the entries "." and "..". A Unix line that begins with a
    // blank has no permissions and takes the kind of the entry before it.
    bool ParseLine(QStringView line, TFtpListEntry& entry);
    // Starts a new listing.
    void Reset() { m_previousKind = TFtpListEntry::TKind::File; }

private:
    bool ParseUnix(QStringView line, TFtpListEntry& entry);
    bool ParseDos(QStringView line, TFtpListEntry& entry);

    TFtpListEntry::TKind m_previousKind = TFtpListEntry::TKind::File;
};

namespace Kivo {

// True when a name from a server can stand for one entry of one folder, here
// and on the server: not empty, not "." or "..", and free of "/", "\", NUL,
// CR and LF.
bool IsSafeFtpName(const QString& name);

}  // namespace Kivo
