#pragma once

// Copying a site with HTTrack: the argument list for the chosen action and
// options, the project folder (one safe name inside the base folder, made from
// the page title), and the overview page index.html of the base folder that
// links every project.

#include <QString>
#include <QStringList>

#include <optional>

struct THTTrackOptions {
    QString Address;
    int Action = 0;  // 0 copy, 1 copy with questions, 2 files only, 3 continue, 4 follow every link
    int ParallelDownloads = 8;
    int Retries = 1;
    bool NoRelativeLinks = false;
    bool ErrorPage = true;
    bool Cookies = true;
    bool MetaTags = true;
    bool StayOnAddress = false;
    bool Verbose = true;
};

class THTTrack {
public:
    // httrack's arguments; none when the address is no http, https or ftp address.
    static std::optional<QStringList> Arguments(const THTTrackOptions& options);
    // The title as one folder name: no separators, no control characters, no
    // leading dots or blanks, at most 100 characters; "Projekt" when nothing is left.
    static QString ProjectFolderName(const QString& title);
    // baseDir/name when that stays inside baseDir; empty otherwise.
    static QString ProjectFolder(const QString& baseDir, const QString& name);
    // The overview page of baseDir: the current project always, the other
    // sub-folders when they hold an index.html. Written whole or not at all.
    static bool WriteIndex(const QString& baseDir, const QString& currentProject, const QString& title,
                           QString* error = nullptr);
    // The sub-folders of baseDir, by name.
    static QStringList Projects(const QString& baseDir);
};
