#pragma once

// Captions, addresses and lists of the data-built menus as pure functions of
// their data, so that they can be checked without a window.

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace MenuCaptions {

// A window list entry from the text of an open-pages node: a leading "(...)"
// counter goes, the rest is trimmed; 43 characters or more become 38 and "...".
QString WinsCaption(const QString& nodeText);

// "[n] title (address)"; titles over 30 and addresses over 42 characters are cut.
QString LastPageCaption(int n, const QString& title, const QString& address);

// "* " before a translation whose name contains the default (any case), three
// blanks before the others; no prefix when the default is blank.
QString BabelCaption(const QString& name, const QString& translationDefault);

// The translation address: the template with its one "%s" replaced literally by
// the percent-encoded page address; nullopt when the template has no "%s".
std::optional<QString> BabelAddress(const QString& addressTemplate, const QUrl& page);

struct TDrive {
    QString Caption;
    QString Path;  // the mount point
    bool operator==(const TDrive&) const = default;
};

// The mounted file systems of a /proc/self/mountinfo text that hold files of
// the user (block devices and network shares, no kernel pseudo file systems),
// in mount order, each mount point once. labels maps a device ("/dev/sda1")
// to its volume label.
QList<TDrive> Drives(const QString& mountInfo, const QHash<QString, QString>& labels);
// The labels of /dev/disk/by-label (device path -> label).
QHash<QString, QString> DiskLabels(const QString& byLabelFolder = QStringLiteral("/dev/disk/by-label"));

// The parent address of "Eine Verzeichnisebene nach oben": query and fragment
// dropped, a trailing "/" and then the last segment removed; empty when there
// is nothing above (no "://", a bare host).
QString UpADirectory(const QString& address);

// The file name for a saved site icon: ".ico" appended unless it ends in it.
QString IconFileName(const QString& chosen);

}  // namespace MenuCaptions
