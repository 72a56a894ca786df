#pragma once

// A stand-in for an outside program: an executable script that writes its
// working folder and its arguments, one a line, to <program>.args.

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

inline QString WriteRecordingProgram(const QString& dir, const QString& name)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$0.args.tmp\"\n"
               "mv \"$0.args.tmp\" \"$0.args\"\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// What the program recorded; "<never ran>" when it did not run within 5 s.
inline QStringList WaitForArguments(const QString& program)
{
    QFile file(program + QStringLiteral(".args"));
    if (!QTest::qWaitFor([&] { return file.exists(); }, 5000))
        return {QStringLiteral("<never ran>")};
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
