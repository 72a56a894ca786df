#pragma once

// Reads the items of a news feed: RSS 2.0 ("item" inside "channel"), RDF
// ("item" under the document element) and Atom ("entry"). Items are looked for
// at any depth below the document element, but not inside an item; the names
// "item", "entry", "title", "link" and "description" compare in any letter
// case and with their prefix, so "dc:title" is no title. A later child of the
// same name wins. Nothing outside the document element counts.

#include <QByteArray>
#include <QList>
#include <QString>

struct TFeedItem {
    QString Title;
    QString Link;
    QString Description;
};

struct TFeedResult {
    bool Ok = false;
    QList<TFeedItem> Items;
    QString Error;
};

class TFeedParser {
public:
    // Larger feeds are refused whole.
    static constexpr qsizetype MaxFeedBytes = 5 * 1024 * 1024;
    // Items after this many are left out.
    static constexpr int MaxItems = 2000;
    // Entity expansions allowed in one feed.
    static constexpr int MaxEntityExpansions = 1024;

    // Ok with the items, or not ok with a reason (not well-formed, too large).
    static TFeedResult Parse(const QByteArray& data);
};
