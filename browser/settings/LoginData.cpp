/*
 * Packs a login record into one scrambled line and takes it apart again, with the fields in the
 * same order both ways. The form values come last, because the reader takes the whole remainder
 * for them.
 */
#include "browser/settings/LoginData.h"

#include "browser/settings/RecordLine.h"
#include "common/Scramble.h"
#include "common/TextCodec.h"

QString TLoginData::ToSettingValue() const
{
    TRecordLine line;
    line.Add(Name).Add(URL).Add(QString::number(Reserved)).AddLast(TRecordLine::SingleLine(LoginData));
    return Scramble(line.Text().toUtf8(), Kivo::ScrambleKeys::kAutoLoginLine);
}

std::optional<TLoginData> TLoginData::FromSettingValue(const QString& value)
{
    TRecordLine::TReader reader(Kivo::DecodeText(Unscramble(value, Kivo::ScrambleKeys::kAutoLoginLine)));
    TLoginData record;
    // The separator is checked before each field is taken, so too few fields give no record.
    for (QString* field : {&record.Name, &record.URL}) {
        if (!reader.HasSeparator())
            return std::nullopt;
        *field = reader.Next();
    }
    if (!reader.HasSeparator())
        return std::nullopt;
    bool ok = false;
    record.Reserved = reader.Next().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    record.LoginData = reader.Rest();
    return record;
}
