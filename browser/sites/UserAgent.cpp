/*
 * Makes the browser's token and places it before the first closing parenthesis of a user agent.
 */
#include "browser/sites/UserAgent.h"

QString UserAgentToken(const QString& version)
{
    return QStringLiteral("Kivo-Browser ") + version;
}

QString UserAgentWithToken(const QString& agent, const QString& token)
{
    const qsizetype open = agent.indexOf(QLatin1Char('('));
    const qsizetype close = open < 0 ? -1 : agent.indexOf(QLatin1Char(')'), open);
    if (close < 0)
        return (agent.isEmpty() ? QString() : agent + QLatin1Char(' ')) + QLatin1Char('(') + token + QLatin1Char(')');
    // "A (X11)" becomes "A (X11; token)", while the blank pair in "A ()" gives "A (token)" without
    // a separator.
    const bool empty = agent.mid(open + 1, close - open - 1).trimmed().isEmpty();
    return agent.left(close) + (empty ? QString() : QStringLiteral("; ")) + token + agent.mid(close);
}
