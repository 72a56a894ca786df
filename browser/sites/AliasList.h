#pragma once

// Aliases: lines of a short name, "=", and an address. The name is the text
// before the first "="; it matches typed text exactly (letter case counts).

#include <QString>
#include <QStringList>

struct TAlias {
    QString Name;
    QString Address;
};

// Name and address of one line, split at its first "=" (a line without one is
// all name).
TAlias SplitAlias(const QString& line);
QString AliasLine(const TAlias& alias);

// The addresses of every line whose name equals the text, in list order.
QStringList AliasTargets(const QStringList& aliases, const QString& text);

// A name survives a save and the next load only when it is not empty and holds
// no "=".
bool IsValidAliasName(const QString& name);
