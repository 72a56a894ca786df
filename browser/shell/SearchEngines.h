#pragma once

// Search addresses: an engine's template with one "%s" filled with the search
// words, every reserved character percent-encoded (UTF-8).

#include <QString>

// The encoded words may be at most this long; a longer search is not started.
constexpr qsizetype kMaxEncodedSearchLength = 8 * 1024;

struct TSearchUrl {
    QString Url;    // empty when refused
    QString Error;  // why it was refused; empty for blank words, which are no error
    bool Ok() const { return !Url.isEmpty(); }
};

// The words encoded as a query value or path segment: everything but letters,
// digits and "-._~" becomes %XX of its UTF-8 bytes.
QString EncodeSearchWords(const QString& words);

// Replaces the one literal "%s" of the template by the encoded words. A template
// with no or several "%s", and encoded words over the limit, are refused.
TSearchUrl BuildSearchUrl(const QString& urlTemplate, const QString& words);
