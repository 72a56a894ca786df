#pragma once

// The trace route: probes with time-to-live 1, 2, ... towards one IPv4 address
// (or the first IPv4 address of a name) until the target answers, a hop stays
// silent, something else answers, or the maximum depth is reached. One line per
// answer, built as soon as it arrives:
//   time;name;address;milliseconds;reply TTL;status
// The name follows later, when the reverse lookup answers ("-" when none).
// Runs as a coroutine on the GUI thread; Cancel ends it at once.

#include "browser/systools/TraceProber.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>

class TTraceRoute : public QObject {
    Q_OBJECT
public:
    // The prober for a target; null with the reason when none opens.
    using TProberFactory = std::function<std::unique_ptr<ITraceProber>(const QHostAddress& target, QString* why)>;

    explicit TTraceRoute(QObject* parent = nullptr);
    ~TTraceRoute() override;

    int TimeOut = 5000;  // ms per probe
    int MaxHops = 40;
    int Hop = 0;         // time-to-live of the probe on its way
    // Default: TSocketProber::OpenBest. Tests hand in fakes.
    TProberFactory Factory;
    // Reverse lookups: default QHostInfo; tests may switch them off.
    bool LookUpNames = true;

    const QStringList& Lines() const { return m_lines; }
    bool Running() const { return m_running; }
    // Reverse lookups still on their way.
    int PendingNames() const { return m_pendingNames; }
    // How the probes travel ("ICMP", "UDP"), or empty.
    const QString& Mechanism() const { return m_mechanism; }
    // Why no probe could be sent, or empty.
    const QString& Failure() const { return m_failure; }
    // The name had no IPv4 address (Failure names it).
    bool Unresolved() const { return m_unresolved; }

    // Starts a trace (a running one goes on unless cancelled first).
    void Start(const QString& address);
    // Ends a running trace at once; no further line is added.
    void Cancel();

    // The six fields joined by ";".
    static QString Line(const QString& name, const QString& address, qint64 ms, int ttl, const QString& status);

Q_SIGNALS:
    void LineAdded(int index);
    void LineChanged(int index);  // its name arrived
    void MechanismChosen();
    void Finished();

private:
    struct TWake {
        TTraceRoute* Owner;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) noexcept { Owner->m_waiter = h; }
        void await_resume() const noexcept {}
    };

    QCoro::Task<> Run(QString address, quint64 generation);
    void Wake();
    void Resume();
    void End();
    void Add(const QString& line);
    void LookUpName(int index, const QHostAddress& address);
    bool Gone(quint64 generation) const { return m_closing || generation != m_generation; }

    QStringList m_lines;
    QString m_mechanism;
    QString m_failure;
    std::coroutine_handle<> m_waiter;
    QTimer m_timeOut;
    quint64 m_generation = 0;
    int m_pendingNames = 0;
    bool m_unresolved = false;
    bool m_running = false;
    bool m_closing = false;
};
