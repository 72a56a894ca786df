/*
 * Builds record lines field by field and takes them apart again from the front. The cleaning is
 * done while writing, so the reader can split at plain separators.
 */
#include "browser/settings/RecordLine.h"

TRecordLine& TRecordLine::Add(const QString& field)
{
    m_text += CleanField(field);
    m_text += kSeparator;
    return *this;
}

TRecordLine& TRecordLine::AddLast(const QString& field)
{
    m_text += field;
    return *this;
}

QString TRecordLine::SingleLine(const QString& text)
{
    QString result = text;
    for (QChar& ch : result) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            ch = u' ';
    }
    return result;
}

QString TRecordLine::CleanField(const QString& field)
{
    QString result = SingleLine(field);
    // Without this, "a|" plus the separator gives "a||||": the reader cuts after "a" and the next
    // field starts with "|".
    if (result.contains(kSeparator) || result.endsWith(u'|'))
        result.replace(u'|', QChar(0x00A6));
    return result;
}

QString TRecordLine::TReader::Next()
{
    const qsizetype at = m_rest.indexOf(kSeparator);
    if (at < 0) {
        QString field = m_rest;
        m_rest.clear();
        return field;
    }
    QString field = m_rest.left(at);
    m_rest.remove(0, at + kSeparator.size());
    return field;
}
