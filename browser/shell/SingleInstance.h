#pragma once

// One browser per user: the first start holds "instance.lock" and serves the
// local channel "instance"; a later start hands its address over, before any
// web engine object exists, and ends. The start sends "OPEN <text>", the
// browser answers "OK", the start says "GO" and ends: the browser opens the
// address only then, so that a start that gave up waiting (and has said so)
// never has its address opened later.

#include <QDeadlineTimer>
#include <QHash>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace Kivo {
class TLocalChannelConnection;
class TLocalChannelServer;
}  // namespace Kivo

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True for the first instance: it now holds the lock. Needs no application
    // object, so that a second start can decide before making one.
    bool CheckSingleInstance();
    // A later start, after the running browser has ended: one attempt to take
    // the lock, never beside a running browser. True when it is held now.
    bool TakeOverFromEndedBrowser();
    // First instance: serve the channel (needs the application object).
    bool Listen();
    // The browser is ending: it takes no address any more. A start that waits
    // sees its connection end, tries again, and takes this browser's place
    // once it has ended.
    void StopListening();

Q_SIGNALS:
    // An address handed over by a later start (trimmed, never empty).
    void OpenRequested(const QString& text);

private:
    enum class TAttempt { Taken, HeldByBrowser, TryAgain, Impossible };
    TAttempt AttemptLock(const QString& path);

    std::unique_ptr<QLockFile> m_lock;
    Kivo::TLocalChannelServer* m_server = nullptr;
    // Addresses confirmed to their start, opened on its go-ahead.
    QHash<Kivo::TLocalChannelConnection*, QString> m_offered;
};

// The second start's side: sends "OPEN <text>", waits until the running
// browser confirms it with "OK" and gives the go-ahead. An attempt that is
// refused, dropped or not taken is made again until the deadline. Runs on the
// application's own event loop.
class TInstanceHandOver : public QObject {
    Q_OBJECT
public:
    enum class TEnd {
        Delivered,  // the running browser has the address (or there was none)
        TakenOver,  // the running browser ended meanwhile; this start holds the lock now
        Failed,     // not delivered within the deadline (FailureReason says why)
    };
    Q_ENUM(TEnd)
    // How long a later start tries, from its own start: the running browser
    // may be starting itself, or busy with many starts at once.
    static constexpr int DeadlineMs = 30000;

    TInstanceHandOver(QString text, int timeoutMs, QObject* parent = nullptr);
    // Asked after each failed attempt: true when this start has taken the
    // place of a browser that has ended.
    void SetTakeOver(std::function<bool()> takeOver) { m_takeOver = std::move(takeOver); }
    void Start();
    const QString& FailureReason() const { return m_reason; }

Q_SIGNALS:
    // Once, always from the event loop, at the latest at the deadline.
    void Finished(TInstanceHandOver::TEnd end);

private:
    void TryConnect();
    void AttemptFailed(const QString& reason);
    void Finish(TEnd end);

    QString m_text;
    int m_timeoutMs;
    QDeadlineTimer m_deadline;
    QTimer m_deadlineTimer;
    QTimer m_retryTimer;
    int m_attempts = 0;
    std::function<bool()> m_takeOver;
    QString m_reason;
    Kivo::TLocalChannelConnection* m_connection = nullptr;
    bool m_finished = false;
};
