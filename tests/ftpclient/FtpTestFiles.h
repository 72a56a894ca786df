#pragma once

// File helpers of the FTP tests, on top of the shared ones.

#include "support/TestFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>

namespace KivoTest {

// Writes the file, making its folder first when missing.
inline void PutFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    WriteAll(path, data);
}

// The same bytes for the same seed.
inline QByteArray RandomBytes(qsizetype size, quint32 seed = 42)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = static_cast<char>(gen.bounded(256));
    return data;
}

}  // namespace KivoTest
