#pragma once

// One browser per user: the first start holds "instance.lock" and serves the
// local channel "instance"; a later start hands its address over as one line
// "OPEN <text>" and ends, before any web engine object exists.

#include <QLockFile>
#include <QObject>
#include <QString>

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
    // First instance: serve the channel (needs the application object).
    bool Listen();

Q_SIGNALS:
    // An address handed over by a later start (trimmed, never empty).
    void OpenRequested(const QString& text);

private:
    std::unique_ptr<QLockFile> m_lock;
    Kivo::TLocalChannelServer* m_server = nullptr;
};

// The second start's side: sends "OPEN <text>" (nothing for an empty text) and
// then calls done; retries for a while when the first instance is still
// starting. Runs on the application's own event loop.
class TInstanceHandOver : public QObject {
    Q_OBJECT
public:
    TInstanceHandOver(QString text, int timeoutMs, QObject* parent = nullptr);
    void Start();

Q_SIGNALS:
    void Finished(bool delivered);

private:
    void TryConnect();
    void Finish(bool delivered);

    QString m_text;
    int m_timeoutMs;
    qint64 m_deadline = 0;
    Kivo::TLocalChannelConnection* m_connection = nullptr;
    bool m_finished = false;
};
