/*
 * Splits alias lines into name and address, joins them again, and finds addresses by comparing
 * typed text with each name.
 */
#include "browser/sites/AliasList.h"

TAlias SplitAlias(const QString& line)
{
    const qsizetype separator = line.indexOf(QLatin1Char('='));
    if (separator < 0)
        return {line, {}};
    // "a=b=c" gives the name "a" and the address "b=c".
    return {line.left(separator), line.mid(separator + 1)};
}

QString AliasLine(const TAlias& alias)
{
    return alias.Name + QLatin1Char('=') + alias.Address;
}

QStringList AliasTargets(const QStringList& aliases, const QString& text)
{
    QStringList targets;
    for (const QString& line : aliases) {
        const TAlias alias = SplitAlias(line);
        if (alias.Name == text)
            targets.append(alias.Address);
    }
    return targets;
}

bool IsValidAliasName(const QString& name)
{
    return !name.trimmed().isEmpty() && !name.contains(QLatin1Char('='));
}
