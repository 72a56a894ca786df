#pragma once

// Building FTP sites for the tests of the store and the connection manager.

#include "common/FTPReg.h"

inline TFTPInformation MakeSite(const QString& name, const QString& user, const QString& password,
                                const QString& host, const QString& rootDir, int port, bool passive)
{
    TFTPInformation site;
    site.Name = name;
    site.User = user;
    site.SetPlainPassword(password);
    site.Host = host;
    site.RootDir = rootDir;
    site.Port = port;
    site.Passive = passive;
    return site;
}
