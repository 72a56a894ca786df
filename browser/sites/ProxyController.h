#pragma once

// The proxy of the browser's own pages: one entry of the proxy list, or the
// state the program started with. The proxy is Qt's application proxy, which
// the web engine follows; after a change at run time the engine is made to look
// it up once, so that the very next page request takes the new route.

#include "browser/settings/Proxies.h"
#include "browser/shell/ExceptionReport.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

class IWebViewFactory;
struct TProxyLoginRequest;

// A login for a proxy, as the user gave it; kept in memory for the run only.
struct TProxyLogin {
    QString User;
    QString Password;
};

class TProxyController {
public:
    using TDone = std::function<void()>;
    // Makes a change hold for the engine; calls done once it does.
    using TRefresh = std::function<void(TDone done)>;
    using TShowError = std::function<void(const QString& text)>;
    // Asks the user for a login for the proxy, the name given prefilled; none
    // when cancelled.
    using TAskLogin = std::function<std::optional<TProxyLogin>(const QString& proxyHost, const QString& user)>;

    TProxyController(TRefresh refresh, Kivo::TLogSink log, TShowError showError);

    // Keeps the proxy state of the program's start; only the first call of the
    // run keeps anything, so that a proxy applied since is never taken for it.
    static void SaveBeginInetSetting();
    // Sets the application proxy (use) or a direct connection. False when host or
    // port are unusable; nothing is applied then.
    bool InetSessionToUserSetting(bool use, const QString& host, const QString& port, TDone done = {});
    // Sets the kept start state again; without refresh the engine is not asked
    // to follow (at exit).
    bool RestoreBeginInetSetting(TDone done = {}, bool refresh = true);
    // Applies the selected entry when "UseProxy" is set and the index is in the
    // list; a failure shows text 256. True when an entry was applied.
    bool SetProxy(bool useProxy, int selectedProxy, const TProxiesDataArray& proxies, TDone done = {});
    // After the options dialog: -1 restores the start state (when a proxy had been
    // applied); an entry with "UseProxy" is applied; otherwise nothing changes.
    void ApplyChangedSettings(bool useProxy, int selectedProxy, const TProxiesDataArray& proxies, TDone done = {});
    // At exit: the start state again when a proxy was applied.
    void RestoreAtExit();

    bool ProxyApplied() const { return m_applied; }

    // A proxy asks a page for a login: the login given for this proxy earlier in
    // the run answers, unless the page asks again after it (refused); then, or
    // without one, the user is asked. Logins are never stored or logged.
    void AnswerLogin(TProxyLoginRequest& request, const TAskLogin& ask);

    // The port as typed, trimmed: 1 to 65535, else none.
    static std::optional<quint16> ParsePort(const QString& port);
    // Applies the saved proxy and user agent of the setting file before the
    // first page's request, when nothing is set up yet.
    static void ApplyBeforeFirstView(IWebViewFactory& factory);

private:
    void Refresh(TDone done);

    TRefresh m_refresh;
    Kivo::TLogSink m_log;
    TShowError m_showError;
    bool m_applied = false;
    QHash<QString, TProxyLogin> m_logins;
};
