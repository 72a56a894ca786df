/*
 * Joins a proxy's host and port into one setting line and splits such a line at its first
 * separator.
 */
#include "browser/settings/Proxies.h"

#include "browser/settings/RecordLine.h"

QString TProxies::ToLine() const
{
    return TRecordLine().Add(Host).AddLast(TRecordLine::SingleLine(Port)).Text();
}

TProxies TProxies::FromLine(const QString& line)
{
    TRecordLine::TReader reader(line);
    TProxies proxy;
    proxy.Host = reader.Next();
    proxy.Port = reader.Rest();
    return proxy;
}
