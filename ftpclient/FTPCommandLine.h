#pragma once

// The command line of KivoFTP, one argument per element:
//   KivoFTP [<browser pid> [/c<site index> | /c65535 | /url<host>[:<port>] /root<start folder>]]
// The browser's pid names its channel; /c65535 asks for the quick connect
// dialog.

#include <QString>
#include <QStringList>

struct TFTPCommandLine {
    static constexpr int QuickConnectIndex = 65535;

    qint64 BrowserPid = 0;      // 0: started without a browser
    int StartSiteIndex = -1;    // -1: none
    QString StartURL;           // host of a quick connection
    int StartPort = 0;          // 0: the default port
    QString StartRoot = QStringLiteral("/");
    QStringList Errors;         // status lines when the command line does not parse

    // arguments without the program name.
    static TFTPCommandLine Parse(const QStringList& arguments);
};
