#pragma once

// What the page tools may see of the engine's profile: where its disk cache
// lies, its cookies, and the clearing of the cache. The profile itself stays
// behind this interface.

#include <QList>
#include <QNetworkCookie>
#include <QString>

#include <functional>

class IEngineProfile {
public:
    virtual ~IEngineProfile() = default;
    // The folder of the cache's entry files; empty when the profile keeps no disk cache.
    virtual QString CacheDataFolder() = 0;
    // Starts clearing the HTTP cache; the engine gives no word when it is done.
    virtual void ClearHttpCache() = 0;
    // The cookies the profile holds (those it loaded and those set since).
    virtual QList<QNetworkCookie> Cookies() = 0;
    // Deletes every cookie of the profile; `done` runs once the store has
    // removed them (or after a time-out), from the event loop.
    virtual void DeleteAllCookies(std::function<void()> done)
    {
        if (done)
            done();
    }
    // Forgets which links were visited.
    virtual void ClearVisitedLinks() {}
    // The user agent the pages send now; empty when unknown.
    virtual QString HttpUserAgent() { return {}; }
};
