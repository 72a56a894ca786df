#pragma once

// The Windows administration commands of the main window and the Linux
// programs that stand in for them. The table lies in WindowsTools.json: for
// each command a list of candidate command lines; the first whose program is
// found wins, and a command with none stays hidden.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct TWindowsTool {
    QString Name;                   // the action's name
    QList<QStringList> Candidates;  // program and arguments; "%host%" is the address asked for
    QStringList Needs;              // further programs the command needs
    bool AskHost = false;           // asks for a host first (telnet)
};

class TWindowsTools {
public:
    // The full path of a program or empty (QStandardPaths::findExecutable).
    using TFinder = std::function<QString(const QString& program)>;

    static QString FindExecutable(const QString& program);
    // The built-in table; throws std::runtime_error when it cannot be read.
    static QList<TWindowsTool> Table(const QString& path = QStringLiteral(":/systools/WindowsTools.json"));
    // The first candidate whose program (and every needed program) is found,
    // its program replaced by the full path; empty when none is.
    static QStringList Resolve(const TWindowsTool& tool, const TFinder& find);
    // The arguments with "%host%" replaced.
    static QStringList FillHost(QStringList command, const QString& host);
    // A host for telnet: not empty and no option ("-..."); surrounding blanks go.
    static bool IsSafeHost(const QString& host);
};
