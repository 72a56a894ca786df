#pragma once

// Requests that the browser makes outside its pages (the link checker, the
// picture grabber) carry what a page would send: the engine's cookies, copied
// into a jar that lives in memory only, and the profile's user agent.

#include <QNetworkCookieJar>
#include <QString>

class IEngineProfile;
class QNetworkAccessManager;
class QNetworkRequest;

class TCookieBridge {
public:
    // A jar with a copy of the profile's cookies as they are now (empty
    // without a profile), owned by parent.
    static QNetworkCookieJar* MakeJar(IEngineProfile* profile, QObject* parent);
    // Gives the manager that jar.
    static void Attach(QNetworkAccessManager& manager, IEngineProfile* profile);
    // The profile's user agent, or empty when it has none to tell.
    static QString UserAgent(IEngineProfile* profile);
};
