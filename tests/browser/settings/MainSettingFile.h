#pragma once

// The main setting file inside the running test's private home.

#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace KivoTest {

inline QString MainSettingFile()
{
    return CurrentHome().ConfigHome() + QStringLiteral("/Larkwood/KivoBrowser/KivoBrowser.ini");
}

inline void WriteMainSettingFile(const QByteArray& text)
{
    QDir().mkpath(QFileInfo(MainSettingFile()).absolutePath());
    QFile file(MainSettingFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

}  // namespace KivoTest
