#pragma once

// Records of several fields on one setting line, each field followed by "|||"
// (autologin records, site groups, proxies). There is no quoting: a field must
// neither hold the separator nor end in "|", or the fields after it would shift.

#include <QString>
#include <QStringView>

class TRecordLine {
public:
    static constexpr QStringView kSeparator = u"|||";

    // Appends the field, made safe with CleanField, and the separator.
    TRecordLine& Add(const QString& field);
    // Appends the field as it stands, without a separator (the last field of a
    // record that has no closing separator).
    TRecordLine& AddLast(const QString& field);
    const QString& Text() const { return m_text; }

    // Text that fits on one setting line: every control character (line breaks,
    // tabs, NUL) becomes a blank.
    static QString SingleLine(const QString& text);
    // A single-line field that cannot shift the fields after it: when it holds
    // "|||" or ends in "|", each "|" becomes the broken bar U+00A6.
    static QString CleanField(const QString& field);

    // Reads the fields of a record line from the front.
    class TReader {
    public:
        explicit TReader(QString text) : m_rest(std::move(text)) {}
        // True while the rest still holds a separator.
        bool HasSeparator() const { return m_rest.contains(kSeparator); }
        // The text up to the next separator (all of the rest when there is
        // none); the field and its separator are consumed.
        QString Next();
        const QString& Rest() const { return m_rest; }

    private:
        QString m_rest;
    };

private:
    QString m_text;
};
