#pragma once

// What the command line asks for: the first parameter that is neither
// "/NOSPLASH" nor "/NOALPHA" is the address; a file that exists becomes an
// absolute file:// address from the folder the program was started in.

#include <QString>
#include <QStringList>

struct TStartOptions {
    QString Address;   // empty: none
    bool NoSplash = false;
};

TStartOptions ParseCommandLine(const QStringList& arguments, const QString& currentFolder);
