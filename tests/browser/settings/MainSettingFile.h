#pragma once

// The main setting file inside the running test's private home.

#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

namespace KivoTest {

inline QString MainSettingFile()
{
    return CurrentHome().ConfigHome() + QStringLiteral("/Larkwood/KivoBrowser/KivoBrowser.ini");
}

inline void WriteMainSettingFile(const QByteArray& text)
{
    QDir().mkpath(QFileInfo(MainSettingFile()).absolutePath());
    WriteAll(MainSettingFile(), text);
}

}  // namespace KivoTest
