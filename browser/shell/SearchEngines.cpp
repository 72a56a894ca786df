/*
 * Builds a search address by percent-encoding the words and putting them in place of the
 * template's single placeholder.
 */
#include "browser/shell/SearchEngines.h"

#include <QUrl>

namespace {

const QString kPlaceholder = QStringLiteral("%s");

}  // namespace

QString EncodeSearchWords(const QString& words)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(words));
}

TSearchUrl BuildSearchUrl(const QString& urlTemplate, const QString& words)
{
    const qsizetype placeholders = urlTemplate.count(kPlaceholder);
    // Both values go into one arg() call, so a "%20" inside the template is not taken for a
    // further place marker.
    if (placeholders != 1)
        return {{}, QStringLiteral("Die Suchadresse \"%1\" enthält %2-mal \"%s\" statt genau einmal")
                        .arg(urlTemplate, QString::number(placeholders))};
    const QString encoded = EncodeSearchWords(words).trimmed();
    if (encoded.isEmpty())
        return {};
    // The limit counts encoded characters: "ü" becomes "%C3%BC", so 1365 of them (8190) pass and
    // 1366 (8196) do not.
    if (encoded.size() > kMaxEncodedSearchLength)
        return {{}, QStringLiteral("Der Suchbegriff ist verschlüsselt %1 Zeichen lang (höchstens %2)")
                        .arg(QString::number(encoded.size()), QString::number(kMaxEncodedSearchLength))};
    QString url = urlTemplate;
    url.replace(url.indexOf(kPlaceholder), kPlaceholder.size(), encoded);
    return {url, {}};
}
