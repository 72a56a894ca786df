#pragma once

// Values put into the main setting file of the test's private home before the
// main window loads it at its first showing.

#include "browser/settings/SettingsPaths.h"
#include "browser/settings/XIniClass.h"
#include "common/SettingFiles.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <tuple>

namespace KivoTest {

using TSettingValue = std::tuple<const char*, const char*, QString>;  // section, key, value

inline void PrepareSettings(std::initializer_list<TSettingValue> values)
{
    TSettingFile file(TSettingsPaths::GetSettingsFile());
    for (const auto& [section, key, value] : values)
        file.PutString(QLatin1String(section), QLatin1String(key), value);
    file.WriteFile();
}

inline QString Flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// The settings model as the main setting file holds it now.
inline std::unique_ptr<TXIniClass> StoredSettings()
{
    auto stored = std::make_unique<TXIniClass>();
    QStringList words, urls;
    TProxiesDataArray proxies;
    TGroupDataArray groups;
    TLoginDataArray logins;
    stored->LoadFromRegistry(words, urls, proxies, groups, logins);
    return stored;
}

}  // namespace KivoTest
