/*
 * Turns the raw bytes of a feed into a list of items in one forward pass. An outer loop walks the
 * elements and counts the open ones until it meets an item, then an inner loop reads that item up
 * to its end tag. Both loops advance the same reader, so each has to consume exactly the end tags
 * that belong to its own count. A parse error ends both loops and turns the whole result into a
 * failure.
 */
#include "browser/systools/FeedParser.h"

#include <QXmlStreamReader>

namespace {

bool Named(QStringView qualifiedName, const char* name)
{
    return qualifiedName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// An Atom link names its target in "href"; the alternate link is the page.
QString AtomLink(const QXmlStreamAttributes& attributes)
{
    return attributes.value(QStringLiteral("href")).toString().trimmed();
}

}  // namespace

TFeedResult TFeedParser::Parse(const QByteArray& data)
{
    TFeedResult result;
    if (data.size() > MaxFeedBytes) {
        result.Error = QStringLiteral("the feed is larger than %1 bytes").arg(MaxFeedBytes);
        return result;
    }
    QXmlStreamReader reader(data);
    reader.setEntityExpansionLimit(MaxEntityExpansions);
    // Starts at the document element: instructions and comments before it are no content.
    if (!reader.readNextStartElement()) {
        result.Error = reader.hasError() ? reader.errorString() : QStringLiteral("no document element");
        return result;
    }
    // Counts the open elements, the document element being the first. With rss and channel open it
    // is 2; an item leaves it alone because the inner loop consumes the item's end tag; the two
    // closing tags then bring it to 0.
    int depth = 1;
    while (depth > 0 && !reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.qualifiedName();
        if (!Named(name, "item") && !Named(name, "entry")) {
            ++depth;
            continue;
        }
        // One item: its direct children only.
        TFeedItem item;
        bool haveAtomAlternate = false;
        int itemDepth = 0;
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType inner = reader.readNext();
            if (inner == QXmlStreamReader::EndElement) {
                // At 0 this end tag is the item's own. Title, link and text children never reach
                // this count, since readElementText consumes their end tags.
                if (itemDepth-- == 0)
                    break;
                continue;
            }
            if (inner != QXmlStreamReader::StartElement)
                continue;
            if (itemDepth > 0) {
                ++itemDepth;
                continue;
            }
            const QStringView child = reader.qualifiedName();
            if (Named(child, "title")) {
                item.Title = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            } else if (Named(child, "link")) {
                const QXmlStreamAttributes attributes = reader.attributes();
                const QString rel = attributes.value(QStringLiteral("rel")).toString();
                QString link = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                // RSS carries the address as the element's text, Atom in an attribute, so the
                // attribute counts only when the text is empty. After an alternate link a "self"
                // link is skipped, while an alternate link replaces an earlier "self".
                if (link.isEmpty() && attributes.hasAttribute(QStringLiteral("href"))) {
                    // Atom: the alternate link wins over the others.
                    const bool alternate = rel.isEmpty() || rel == u"alternate";
                    if (haveAtomAlternate && !alternate)
                        continue;
                    haveAtomAlternate = haveAtomAlternate || alternate;
                    link = AtomLink(attributes);
                }
                item.Link = link;
            } else if (Named(child, "description") || Named(child, "summary") || Named(child, "content")) {
                const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                // Atom: a summary is kept over a content.
                if (!(Named(child, "content") && !item.Description.isEmpty()))
                    item.Description = text;
            } else {
                ++itemDepth;
            }
        }
        if (result.Items.size() < MaxItems)
            result.Items.append(std::move(item));
    }
    // A feed cut off in its middle also ends here, so items already read are dropped rather than
    // returned as a complete list.
    if (reader.hasError()) {
        result.Items.clear();
        result.Error = reader.errorString();
        return result;
    }
    result.Ok = true;
    return result;
}
