/*
 * Switches Qt's application-wide proxy between a list entry, a direct connection and the state
 * found at program start. That start state is kept once per process and must be recorded before a
 * proxy is set, which is why the setting functions record it first. A change goes through the
 * refresh callback so that the engine follows, and the caller's done callback runs afterwards.
 * Proxy logins are remembered per host in the controller.
 */
#include "browser/sites/ProxyController.h"

#include "browser/pages/engine/WebView.h"
#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"
#include "browser/sites/UserAgent.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>

namespace {

// Both parts are needed, since the route comes either from a fixed proxy or from the system
// configuration.
struct TStartState {
    QNetworkProxy Proxy;
    bool UsesSystemConfiguration = false;
};

std::optional<TStartState>& StartState()
{
    // One state for the whole process, shared by all controllers and by the static functions,
    // which have no object to keep it in.
    static std::optional<TStartState> state;
    return state;
}

bool SameRoute(const QNetworkProxy& a, const QNetworkProxy& b)
{
    // User and password count too, so a new login on the same host and port is treated as a
    // change.
    return a.type() == b.type() && a.hostName() == b.hostName() && a.port() == b.port() && a.user() == b.user()
           && a.password() == b.password();
}

}  // namespace

TProxyController::TProxyController(TRefresh refresh, Kivo::TLogSink log, TShowError showError)
    : m_refresh(std::move(refresh))
    , m_log(std::move(log))
    , m_showError(std::move(showError))
{
    SaveBeginInetSetting();
}

void TProxyController::SaveBeginInetSetting()
{
    if (!StartState())
        StartState() = TStartState{QNetworkProxy::applicationProxy(), QNetworkProxyFactory::usesSystemConfiguration()};
}

std::optional<quint16> TProxyController::ParsePort(const QString& port)
{
    bool ok = false;
    // Parsed wider than a port, so that "65536" is rejected by the range test. " 8080 " gives
    // 8080; "0", "-1" and "80a" give none.
    const uint value = port.trimmed().toUInt(&ok);
    if (!ok || value < 1 || value > 65535)
        return std::nullopt;
    return static_cast<quint16>(value);
}

void TProxyController::AnswerLogin(TProxyLoginRequest& request, const TAskLogin& ask)
{
    // Refusal is the starting point: each early return below without a login leaves the request
    // unaccepted.
    request.Accepted = false;
    const auto known = m_logins.constFind(request.ProxyHost);
    if (known != m_logins.cend() && !request.Retry) {
        request.User = known->User;
        request.Password = known->Password;
        request.Accepted = true;
        return;
    }
    if (!ask)
        return;
    // After a refused login the question comes with the former user name, so only the password may
    // need retyping.
    const std::optional<TProxyLogin> answer =
        ask(request.ProxyHost, known != m_logins.cend() ? known->User : QString());
    if (!answer)
        return;
    // Replaces a refused login for this host. The iterator known must not be used after this, as
    // inserting can invalidate it.
    m_logins.insert(request.ProxyHost, *answer);
    request.User = answer->User;
    request.Password = answer->Password;
    request.Accepted = true;
}

// Takes care that done runs even without a refresh callback; otherwise a waiting caller would
// never continue.
void TProxyController::Refresh(TDone done)
{
    if (m_refresh)
        m_refresh(std::move(done));
    else if (done)
        done();
}

bool TProxyController::InetSessionToUserSetting(bool use, const QString& host, const QString& port, TDone done)
{
    bool result = false;
    Kivo::Guarded(m_log, "Proxy.InetSessionToUserSetting", [&] {
        SaveBeginInetSetting();
        QNetworkProxy proxy(QNetworkProxy::NoProxy);
        if (use) {
            const std::optional<quint16> number = ParsePort(port);
            const QString name = host.trimmed();
            // Leaves before any setting is touched. The result stays false and done is not called;
            // that is left to the caller.
            if (!number || name.isEmpty() || name.contains(QLatin1Char(' ')))
                return;
            proxy = QNetworkProxy(QNetworkProxy::HttpProxy, name, *number);
        }
        // Has to be worked out before the two calls below, which overwrite the state it compares.
        // When nothing changes, the engine needs no new lookup and done runs at once.
        const bool unchanged = !QNetworkProxyFactory::usesSystemConfiguration()
                               && SameRoute(QNetworkProxy::applicationProxy(), proxy);
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(proxy);
        result = true;
        if (unchanged) {
            if (done)
                done();
        } else {
            Refresh(std::move(done));
        }
    });
    return result;
}

bool TProxyController::RestoreBeginInetSetting(TDone done, bool refresh)
{
    bool result = false;
    Kivo::Guarded(m_log, "Proxy.RestoreBeginInetSetting", [&] {
        SaveBeginInetSetting();
        QNetworkProxy::setApplicationProxy(StartState()->Proxy);
        // Set last on purpose: in Qt an application proxy and the system configuration replace
        // each other, so the reverse order would switch the system configuration off again.
        QNetworkProxyFactory::setUseSystemConfiguration(StartState()->UsesSystemConfiguration);
        result = true;
        if (refresh)
            Refresh(std::move(done));
        else if (done)
            done();
    });
    return result;
}

bool TProxyController::SetProxy(bool useProxy, int selectedProxy, const TProxiesDataArray& proxies, TDone done)
{
    bool applied = false;
    Kivo::Guarded(m_log, "TMainForm.SetProxy", [&] {
        if (!useProxy || selectedProxy < 0 || selectedProxy >= proxies.size())
            return;
        const TProxies& entry = proxies.at(selectedProxy);
        // done is passed as a copy, because after a failure ApplyChangedSettings still has to call
        // its own.
        if (!InetSessionToUserSetting(true, entry.Host, entry.Port, done)) {
            if (m_showError)
                m_showError(LangText(256));
            return;
        }
        applied = true;
    });
    return applied;
}

void TProxyController::ApplyChangedSettings(bool useProxy, int selectedProxy, const TProxiesDataArray& proxies,
                                            TDone done)
{
    if (selectedProxy == -1) {
        if (m_applied)
            RestoreBeginInetSetting(std::move(done));
        else if (done)
            done();
        m_applied = false;
        return;
    }
    if (useProxy) {
        // Set before the outcome is known, so a later -1 or the exit restores the start state even
        // after a failed attempt.
        m_applied = true;
        if (SetProxy(useProxy, selectedProxy, proxies, done))
            return;
    }
    // Reached when the proxy is switched off or the entry was unusable. The route in force stays,
    // but the caller is still told that the work is over.
    if (done)
        done();
}

void TProxyController::RestoreAtExit()
{
    if (m_applied)
        RestoreBeginInetSetting({}, false);
    m_applied = false;
}

void TProxyController::ApplyBeforeFirstView(IWebViewFactory& factory)
{
    // Must precede the saved proxy, or that proxy would be kept as the start state.
    SaveBeginInetSetting();
    TXIniClass settings;
    QStringList searchWords;
    QStringList typedURLs;
    TProxiesDataArray proxies;
    TGroupDataArray groups;
    TLoginDataArray logins;
    settings.LoadFromRegistry(searchWords, typedURLs, proxies, groups, logins);
    // The saved index may no longer fit the list, so it is checked. An unusable host or port is
    // passed over without a message.
    if (settings.UseProxy && settings.SelectedProxy >= 0 && settings.SelectedProxy < proxies.size()) {
        const TProxies& entry = proxies.at(settings.SelectedProxy);
        const std::optional<quint16> port = ParsePort(entry.Port);
        // Before the engine's first request it follows the proxy without a lookup.
        if (port && !entry.Host.trimmed().isEmpty()) {
            QNetworkProxyFactory::setUseSystemConfiguration(false);
            QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, entry.Host.trimmed(), *port));
        }
    }
    if (settings.UseUserAgent)
        factory.SetUserAgent(UserAgentWithToken(factory.DefaultUserAgent(), UserAgentToken(TXIniClass::CurrentVersion())));
}
