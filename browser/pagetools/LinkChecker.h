#pragma once

// Checks addresses the way a navigation would decide them, without a page:
// http and https by a GET whose reply is dropped as soon as the final status
// is known (redirects followed), ftp by the server's greeting, file by the
// file's existence. Other schemes cannot be checked. Several checks run at
// once, each bounded by a time-out; nothing here waits in a nested loop.

#include <QHash>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QNetworkAccessManager;
class QNetworkCookieJar;

enum class TLinkVerdict { Reachable, Broken, NotCheckable };

enum class TLinkReason {
    Ok,            // reachable without an HTTP status (ftp, file)
    HttpStatus,    // the final HTTP status (reachable below 400)
    TimeOut,
    Refused,
    RedirectLoop,
    NotCheckable,
    EmptyAddress,  // empty or unreadable
    FileMissing,
    NetworkError,  // Detail holds the message
};

struct TLinkResult {
    TLinkVerdict Verdict = TLinkVerdict::Broken;
    TLinkReason Reason = TLinkReason::NetworkError;
    int HttpStatus = 0;
    QString Detail;

    bool IsBroken() const { return Verdict == TLinkVerdict::Broken; }
    // "HTTP 404", "Zeitüberschreitung", ... in the language in use.
    QString ReasonText() const;
};

class TLinkChecker : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultParallel = 8;
    static constexpr int DefaultTimeoutMs = 30000;
    static constexpr int MaxRedirects = 20;

    explicit TLinkChecker(QObject* parent = nullptr);
    ~TLinkChecker() override;

    void SetParallel(int checks) { m_parallel = qMax(1, checks); }
    void SetTimeout(int ms) { m_timeoutMs = qMax(1, ms); }
    // What the requests send besides the address; set before Start.
    void SetUserAgent(const QString& agent) { m_userAgent = agent; }
    void SetCookieJar(QNetworkCookieJar* jar);

    // Checks every address; Checked reports each as it is decided (in any
    // order), Finished once all are or Stop was called.
    void Start(const QStringList& addresses);
    // Aborts the running checks; the undecided addresses are not reported.
    void Stop();
    bool IsRunning() const { return m_running; }
    int DecidedCount() const { return m_decided; }

    // The verdict of an address that needs no network (empty, file, other
    // schemes), or none when it must be fetched.
    static std::optional<TLinkResult> DecideLocally(const QString& address);

Q_SIGNALS:
    void Checked(int index, const TLinkResult& result);
    void Finished(bool stopped);

private:
    struct TCheck;
    void StartNext();
    void StartHttp(TCheck* check, const QUrl& url);
    void StartFtp(TCheck* check, const QUrl& url);
    void Decide(TCheck* check, const TLinkResult& result);
    void Drop(TCheck* check);

    QNetworkAccessManager* m_manager = nullptr;
    QStringList m_addresses;
    int m_next = 0;
    int m_decided = 0;
    int m_parallel = DefaultParallel;
    int m_timeoutMs = DefaultTimeoutMs;
    QString m_userAgent;
    bool m_running = false;
    QList<TCheck*> m_active;
};
