// libFuzzer target for the setting-file reader: any bytes must load without a
// fault, and what is written back must read back to the same text.

#include "common/SettingFiles.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    TSettingFile file{QString()};
    file.LoadFromData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const QString& section : file.GetSectionNames()) {
        for (const QString& name : file.GetKeyNames(section)) {
            (void)file.GetInteger(section, name, 0);
            (void)file.GetBool(section, name, false);
        }
    }
    const QByteArray once = file.ComposeData();
    TSettingFile again{QString()};
    again.LoadFromData(once);
    if (again.ComposeData() != once)
        std::abort();
    return 0;
}
