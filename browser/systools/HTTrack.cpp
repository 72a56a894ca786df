/*
 * Prepares everything a site copy needs except starting it: the command line, the project folder's
 * name and path, and the page that links the projects. The functions keep no state and share only
 * the folder layout, one sub-folder of the base folder for each project. ProjectFolder accepts
 * just those names that ProjectFolderName would leave unchanged, so a typed name or title has to
 * pass through the latter first. WriteIndex lists folders found on disk, so the current project's
 * folder must exist before it is called.
 */
#include "browser/systools/HTTrack.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace {

constexpr int kMaxFolderName = 100;
// Indexed by THTTrackOptions::Action; a new entry also needs the upper bound 4 in Arguments
// raised.
const char* const kActions[] = {"-w", "-W", "-g", "-i", "-Y"};

}  // namespace

std::optional<QStringList> THTTrack::Arguments(const THTTrackOptions& options)
{
    const QUrl url(options.Address.trimmed());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QStringLiteral("http") && scheme != QStringLiteral("https") && scheme != QStringLiteral("ftp")))
        return std::nullopt;
    // Numbers out of range are moved to the nearest limit instead of refused: an action of -1, as
    // from a combo box without a selection, becomes "-w", and 0 downloads become "-c1".
    QStringList arguments{url.toString(QUrl::FullyEncoded),
                          QString::fromLatin1(kActions[qBound(0, options.Action, 4)]),
                          QStringLiteral("-c") + QString::number(qBound(1, options.ParallelDownloads, 64)),
                          QStringLiteral("-R") + QString::number(qBound(1, options.Retries, 64))};
    if (options.NoRelativeLinks)
        arguments << QStringLiteral("-K");
    if (options.ErrorPage)
        arguments << QStringLiteral("-o");
    arguments << (options.Cookies ? QStringLiteral("-b1") : QStringLiteral("-b0"));
    arguments << (options.MetaTags ? QStringLiteral("-s2") : QStringLiteral("-s0"));
    if (options.StayOnAddress)
        arguments << QStringLiteral("-a");
    if (options.Verbose)
        arguments << QStringLiteral("-z") << QStringLiteral("-v");
    return arguments;
}

QString THTTrack::ProjectFolderName(const QString& title)
{
    QString name;
    for (const QChar c : title) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            name += QLatin1Char('_');
        else if (c.isPrint())
            name += c;
    }
    // Runs after the replacement, so "../a/b" has become ".._a_b" and ends as "_a_b".
    while (!name.isEmpty() && (name.front() == QLatin1Char('.') || name.front().isSpace()))
        name.remove(0, 1);
    name = name.left(kMaxFolderName).trimmed();
    return name.isEmpty() ? QStringLiteral("Projekt") : name;
}

QString THTTrack::ProjectFolder(const QString& baseDir, const QString& name)
{
    // Refuses names instead of repairing them: ".." would turn into "Projekt", differs from it,
    // and yields an empty path.
    if (name.isEmpty() || name != ProjectFolderName(name))
        return {};
    const QString base = QDir::cleanPath(QDir(baseDir).absolutePath());
    const QString folder = QDir::cleanPath(base + QLatin1Char('/') + name);
    return QFileInfo(folder).absolutePath() == base ? folder : QString();
}

QStringList THTTrack::Projects(const QString& baseDir)
{
    return QDir(baseDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
}

bool THTTrack::WriteIndex(const QString& baseDir, const QString& currentProject, const QString& title,
                          QString* error)
{
    const QDir base(baseDir);
    QSaveFile file(base.filePath(QStringLiteral("index.html")));
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QString heading = title.toHtmlEscaped();
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"><title>") + heading +
                   QStringLiteral("</title></head><body>\n<center><font face=\"Verdana, Arial, Tahoma\" size=\"2\">"
                                  "<br><h3>") +
                   heading + QStringLiteral("</h3><br><br>\n");
    for (const QString& folder : Projects(baseDir)) {
        const QString page = base.filePath(folder + QStringLiteral("/index.html"));
        // The current project is linked even without its page, because the copy has only just been
        // started and may not have written it yet.
        if (folder != currentProject && !QFileInfo::exists(page))
            continue;
        // Encoded twice, first as a URL and then for the HTML attribute: a folder "A & B" is
        // linked as "A%20&amp;%20B".
        html += QStringLiteral("<a href=\"") +
                QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded).toHtmlEscaped() + QStringLiteral("\">") +
                folder.toHtmlEscaped() + QStringLiteral("</a><br>\n");
    }
    html += QStringLiteral("</font></center></body></html>\n");
    file.write(html.toUtf8());
    // QSaveFile remembers a failed write, so this one check covers the write above too; an
    // existing index.html is replaced only here.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
