/*
 * Turns a proposed name into a single path component and tests whether a path stays below a
 * folder. A name is first cleaned, then limited in bytes, then judged; if it fails, the fallback
 * takes the same route, and a fixed word stands in when that fails too.
 */
#include "common/SafeFileName.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace Kivo {

QString CutToUtf8Bytes(const QString& text, int maxBytes)
{
    if (maxBytes <= 0)
        return {};
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const char32_t c = text.at(end).unicode();
        // A surrogate pair is two UTF-16 units but one four-byte character, so both units are
        // taken or neither. With "a€" and a limit of 3, "a" uses 1 byte and "€" would need 3 more,
        // so "a" remains.
        const bool pair = QChar::isHighSurrogate(c) && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        const int size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

namespace {

QString Cleaned(const QString& text)
{
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Format)
            continue;
        const bool bad = c == u'/' || c == u'\\' || category == QChar::Other_Control
                         || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        clean += bad ? QChar(u'_') : c;
    }
    clean = clean.trimmed();
    // Dots are counted after trimming, so blanks cannot shield them: " ../x" has become ".._x" and
    // ends as "_x". The second trim removes blanks that stood behind the dots.
    qsizetype dots = 0;
    while (dots < clean.size() && clean.at(dots) == u'.')
        ++dots;
    return clean.mid(dots).trimmed();
}

QString Limited(const QString& name, int maxBytes)
{
    if (name.toUtf8().size() <= maxBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    QString extension = dot > 0 ? name.mid(dot) : QString();
    // A long tail after the last dot is treated as part of the name. For 300 letters plus ".pdf"
    // and a limit of 255, the extension's 4 bytes are set aside and the base is cut to 251.
    if (extension.toUtf8().size() > 16 || extension.toUtf8().size() >= maxBytes / 2)
        extension.clear();
    const QString base = extension.isEmpty() ? name : name.left(dot);
    return CutToUtf8Bytes(base, maxBytes - int(extension.toUtf8().size())).trimmed() + extension;
}

bool Meaningful(const QString& name)
{
    return std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.isLetterOrNumber(); });
}

}  // namespace

QString SafeFileName(const QString& proposed, const QString& fallback, int maxBytes)
{
    maxBytes = std::clamp(maxBytes, 1, MaxFileNameBytes);
    QString name = Limited(Cleaned(proposed), maxBytes);
    if (Meaningful(name) && !name.startsWith(u'.'))
        return name;
    name = Limited(Cleaned(fallback), maxBytes);
    // Unlike the proposed name, the fallback needs no letter or digit.
    if (!name.isEmpty() && !name.startsWith(u'.'))
        return name;
    return QStringLiteral("download");
}

bool IsInsideFolder(const QString& folder, const QString& path)
{
    const auto resolved = [](const QString& p) {
        const QFileInfo info(QDir::cleanPath(QDir::current().absoluteFilePath(p)));
        const QString canonical = info.canonicalFilePath();
        if (!canonical.isEmpty())
            return canonical;
        // Not there yet: its folder resolved, the name added.
        const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
        return parent.isEmpty() ? info.absoluteFilePath() : parent + u'/' + info.fileName();
    };
    const QString base = resolved(folder);
    const QString target = resolved(path);
    // The added slash makes the match end at a component boundary: "/a/bc" is not inside "/a/b".
    // The root already ends with one.
    return !base.isEmpty() && target.startsWith(base.endsWith(u'/') ? base : base + u'/');
}

}  // namespace Kivo
