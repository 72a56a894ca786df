/*
 * Turns the picture list a page script returns into checked entries and builds the file names for
 * them. FromScript drops repeated and unusable entries, while SafeName reduces a name to one path
 * component and holds back some bytes so that Numbered and Unique can still lengthen it. With the
 * default reserve of 24, "_0007" and " (2)" take 9 of them. Only Unique keeps state: the names
 * given so far by its object.
 */
#include "browser/pagetools/PictureNames.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

// The limit counts UTF-8 bytes while characters are chopped from the end: "ää" with a limit of 3
// becomes "ä", which takes 2.
QString CutToBytes(QString text, int maxBytes)
{
    while (!text.isEmpty() && text.toUtf8().size() > maxBytes) {
        text.chop(1);
        // Never split a surrogate pair.
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

// The base and the extension (with its "."), split at the last "."; a name
// that starts with its only "." has no extension.
std::pair<QString, QString> SplitExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

}  // namespace

TPagePictures TPictureNames::FromScript(const QJsonValue& value)
{
    TPagePictures result;
    const QJsonObject object = value.toObject();
    result.Frames = object.value(u"frames").toInt();
    result.CrossOriginFrames = object.value(u"crossOriginFrames").toInt();
    result.Truncated = object.value(u"truncated").toBool();
    result.Title = object.value(u"title").toString();
    QSet<QString> seen;
    for (const QJsonValue& entry : object.value(u"pictures").toArray()) {
        // Tested before the entry is looked at, so one entry beyond a full list sets Truncated
        // even if it would have been skipped.
        if (result.Pictures.size() >= MaxPictures) {
            result.Truncated = true;
            break;
        }
        const QJsonObject picture = entry.toObject();
        TPagePicture item;
        item.Name = picture.value(u"name").toString();
        item.Width = picture.value(u"width").toInt();
        item.Height = picture.value(u"height").toInt();
        item.Alt = picture.value(u"alt").toString();
        item.Address = picture.value(u"src").toString();
        // A missing, non-numeric or negative size becomes -1, unknown.
        const double bytes = picture.value(u"bytes").toDouble(-1);
        item.Bytes = bytes >= 0 ? qint64(bytes) : -1;
        if (item.Address.isEmpty())
            continue;
        // The line feed in front keeps addresses apart from names, since a trimmed name cannot
        // start with one.
        const QString key = item.Name.trimmed().isEmpty() ? u'\n' + item.Address : item.Name.trimmed().toUpper();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.Pictures.append(std::move(item));
    }
    return result;
}

QString TPictureNames::NumberText(int n)
{
    return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

QString TPictureNames::Numbered(const QString& name, int n, bool atEnd)
{
    const QString number = NumberText(n);
    if (!atEnd)
        return number + u'_' + name;
    // Only the last "." counts: "a.tar.gz" with 7 gives "a.tar_0007.gz".
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return name + u'_' + number;
    return name.left(dot) + u'_' + number + name.mid(dot);
}

QString TPictureNames::ExtensionFor(const QString& name, const QString& address)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    if (address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        // The media type ends at the first ";" or ",": "data:image/png;base64,..." gives
        // "image/png" and so "png".
        const QString type = address.mid(5).section(u';', 0, 0).section(u',', 0, 0).toLower();
        if (type == u"image/jpeg" || type == u"image/jpg")
            return QStringLiteral("jpg");
        if (type == u"image/svg+xml")
            return QStringLiteral("svg");
        const QString sub = type.startsWith(QLatin1String("image/")) ? type.mid(6) : QString();
        if (plain.match(sub).hasMatch())
            return sub;
    }
    // The name is asked before the address, and only the address's path is used, so a query cannot
    // supply the extension.
    for (const QString& candidate : {name, QUrl(address).path()}) {
        const QString suffix = SplitExtension(candidate.section(u'/', -1)).second.mid(1);
        if (plain.match(suffix).hasMatch())
            return suffix.toLower();
    }
    return QStringLiteral("img");
}

QString TPictureNames::SafeName(const QString& name, const QString& address, int index, int reserve)
{
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name)
        clean += (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F) ? QChar(u'_') : c;
    clean = clean.trimmed();
    while (clean.startsWith(u'.'))
        clean.remove(0, 1);
    clean = clean.trimmed();
    // With a reserve of 24, 231 bytes remain. A name of 300 letters "a" and ".jpeg" keeps its 5
    // byte extension and 226 letters; an extension over 16 bytes is dropped instead.
    const int maxBytes = MaxNameBytes - qMax(0, reserve);
    if (clean.toUtf8().size() > maxBytes) {
        auto [base, extension] = SplitExtension(clean);
        if (extension.toUtf8().size() > 16)
            extension.clear();
        clean = CutToBytes(base, maxBytes - int(extension.toUtf8().size())).trimmed() + extension;
    }
    const bool meaningful = std::any_of(clean.cbegin(), clean.cend(), [](QChar c) { return c.isLetterOrNumber(); });
    // Trimming can bring a new "." to the front: ". .a.gif" becomes ".a.gif" and, with index 3,
    // ends as "bild_3.gif".
    if (!meaningful || clean.startsWith(u'.'))
        clean = QStringLiteral("bild_%1.%2").arg(index).arg(ExtensionFor(name, address));
    return clean;
}

// Counts up from 2 until a name is free, so a third "a.gif" becomes "a (3).gif". The result is
// remembered as well, and later calls avoid it.
QString TPictureNames::Unique(const QString& name)
{
    QString result = name;
    const auto [base, extension] = SplitExtension(name);
    for (int n = 2; m_given.contains(result); ++n)
        result = base + QStringLiteral(" (%1)").arg(n) + extension;
    m_given.insert(result);
    return result;
}
