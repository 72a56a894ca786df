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

// True for an address with the "javascript:" scheme as a URL parser reads it
// (blanks and controls before it skipped, tabs and line breaks in it dropped,
// any letter case). Such addresses from outside the window (command line,
// hand-over, other programs) would run inside the open page; they are refused.
bool IsScriptAddress(const QString& text);
