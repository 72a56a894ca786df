/*
 * Installs itself as the profile's interceptor for as long as it lives and appends to a public
 * list that tests read directly or through Saw(). Requests are only noted, neither blocked nor
 * changed.
 */
#pragma once

// Records the URL and method of every request of the browser's profile, as the
// engine sends them.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

namespace KivoTest {

class TRequestRecorder : public QWebEngineUrlRequestInterceptor {
public:
    explicit TRequestRecorder(QWebEngineProfile* profile)
        : QWebEngineUrlRequestInterceptor(profile)
        , m_profile(profile)
    {
        m_profile->setUrlRequestInterceptor(this);
    }
    // Keeps the profile from calling a destroyed interceptor.
    ~TRequestRecorder() override { m_profile->setUrlRequestInterceptor(nullptr); }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        Requests.append({info.requestUrl(), info.requestMethod()});
    }

    bool Saw(const QUrl& url) const
    {
        // Compares whole URLs, query included, whatever the method.
        for (const auto& [seen, method] : Requests)
            if (seen == url)
                return true;
        return false;
    }

    QList<QPair<QUrl, QByteArray>> Requests;

private:
    QWebEngineProfile* m_profile;
};

}  // namespace KivoTest
