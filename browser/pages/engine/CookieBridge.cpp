/*
 * Copies an engine profile's cookies into a fresh jar for a QNetworkAccessManager; cookies the
 * profile gains later do not reach that jar.
 */
#include "browser/pages/engine/CookieBridge.h"

#include "browser/pages/engine/EngineProfile.h"

#include <QNetworkAccessManager>

namespace {

// setAllCookies is protected in QNetworkCookieJar; the using-declaration makes it public so that
// MakeJar can call it.
class TMemoryCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    using QNetworkCookieJar::setAllCookies;
};

}  // namespace

QNetworkCookieJar* TCookieBridge::MakeJar(IEngineProfile* profile, QObject* parent)
{
    auto* jar = new TMemoryCookieJar(parent);
    if (profile)
        jar->setAllCookies(profile->Cookies());
    return jar;
}

void TCookieBridge::Attach(QNetworkAccessManager& manager, IEngineProfile* profile)
{
    // The manager takes the jar over.
    manager.setCookieJar(MakeJar(profile, &manager));
}

QString TCookieBridge::UserAgent(IEngineProfile* profile)
{
    return profile ? profile->HttpUserAgent() : QString();
}
