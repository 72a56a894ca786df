// kivo_settings_writer <file> <section> <name> <value>
// Puts one value into the setting file under the shared lock and exits.

#include "common/SettingFileLock.h"
#include "common/SettingFiles.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 5) {
        std::fputs("usage: kivo_settings_writer <file> <section> <name> <value>\n", stderr);
        return 2;
    }
    try {
        TSettingFileLock::Modify(args[1], [&args](TSettingFile& file) { file.PutString(args[2], args[3], args[4]); });
    } catch (const ESettingFileError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
