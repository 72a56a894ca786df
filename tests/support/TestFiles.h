#pragma once

// Small file helpers shared by the tests.

#include <QByteArray>
#include <QString>

namespace KivoTest {

// The whole file, or nothing when it cannot be read.
QByteArray ReadAll(const QString& fileName);

// Replaces the file's contents; a failure to open fails the running test.
void WriteAll(const QString& fileName, const QByteArray& data);

// The permission bits (rwx for owner, group, others) of a file or folder, 0 when missing.
unsigned UnixMode(const QString& path);

}  // namespace KivoTest
