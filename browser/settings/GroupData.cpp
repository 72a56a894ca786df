/*
 * Converts a group to one line and back; both directions must keep the same field order.
 */
#include "browser/settings/GroupData.h"

#include "browser/settings/RecordLine.h"

QString TGroupData::ToLine() const
{
    TRecordLine line;
    line.Add(Name).Add(CloseAll ? QStringLiteral("1") : QStringLiteral("0"));
    for (const TGroupURLList& page : URLs)
        line.Add(page.Title).Add(page.URL);
    return line.Text();
}

TGroupData TGroupData::FromLine(const QString& line)
{
    TRecordLine::TReader reader(line);
    TGroupData group;
    group.Name = reader.Next();
    group.CloseAll = reader.Next() == u"1";
    // Pages are read in pairs while a separator remains, so the line needs no page count.
    while (reader.HasSeparator()) {
        TGroupURLList page;
        page.Title = reader.Next();
        page.URL = reader.Next();
        group.URLs.append(page);
    }
    return group;
}
