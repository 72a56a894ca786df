#pragma once

// One autologin record as the main window holds it, and its stored form in the
// section "AutoLogin" of the setting file.

#include <QList>
#include <QString>

#include <optional>

struct TLoginData {
    QString Name;       // display name, the page title at capture time
    QString URL;        // address of the login page
    qint32 Reserved = 0;  // stored and read back, otherwise unused
    QString LoginData;  // the form values, scrambled with the login data key

    // Name "|||" URL "|||" Reserved "|||" LoginData, scrambled as a whole with
    // the autologin line key.
    QString ToSettingValue() const;
    // The record of a stored value; nothing when the value does not unscramble
    // to a record (missing fields, Reserved not a decimal number).
    static std::optional<TLoginData> FromSettingValue(const QString& value);

    friend bool operator==(const TLoginData&, const TLoginData&) = default;
};

using TLoginDataArray = QList<TLoginData>;
