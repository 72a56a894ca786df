#pragma once

// The command line of KivoFTP, one argument per element:
//   KivoFTP [<browser pid> [/c<site index> | /c65535 | /url<host>[:<port>] /root<start folder> [/ftps]] [/login]]
//   KivoFTP ftp://[user[:password]@]host[:port][/folder]
//   KivoFTP ftps://... (the same over implicit TLS, port 990 unless given)
// The browser's pid names its channel; /c65535 asks for the quick connect
// dialog; /ftps: the address was an ftps: one (implicit TLS); /login: the
// browser sends the login of the address over the channel (never on the
// command line). An address alone comes from the desktop (the
// program handles ftp: links); a password in it is not taken, the quick
// connect dialog asks for it.

#include <QString>
#include <QStringList>

struct TFTPCommandLine {
    static constexpr int QuickConnectIndex = 65535;

    qint64 BrowserPid = 0;      // 0: started without a browser
    int StartSiteIndex = -1;    // -1: none
    QString StartURL;           // host of a quick connection
    int StartPort = 0;          // 0: the default port
    QString StartRoot = QStringLiteral("/");
    QString StartUser;          // user of an address given alone
    bool WaitForLogin = false;  // /login
    bool ImplicitTls = false;   // an ftps: address, or /ftps
    QStringList Errors;         // status lines when the command line does not parse

    // arguments without the program name.
    static TFTPCommandLine Parse(const QStringList& arguments);
};

// The host field of a quick connection: "host", "host:port", "[v6]:port",
// each optionally after "user@" or "user:password@". A port that is not a
// number stays part of the host; port 0 means none was given.
struct TFTPHostField {
    QString Host;
    int Port = 0;
    bool HasUser = false;
    QString User;
    bool HasPassword = false;
    QString Password;

    static TFTPHostField Parse(const QString& text);
};
