/*
 * Traces the way to a host one hop at a time in the coroutine Run, without blocking the event
 * loop. Run suspends while it waits; the timer, the prober and the address lookup call Wake, which
 * resumes it through Resume. Each Start and Cancel raises the generation, by which a resumed run
 * or a late name lookup can tell that it is outdated. Results go into m_lines and are announced by
 * signals, and End closes each run.
 */
#include "browser/systools/TraceRoute.h"

#include "browser/systools/NetworkFunctions.h"

#include <QHostInfo>
#include <QTime>

#include <utility>

namespace {

const QString kNoAddress = QStringLiteral("0.0.0.0");

QString Now()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace

TTraceRoute::TTraceRoute(QObject* parent) : QObject(parent)
{
    Factory = [](const QHostAddress& target, QString* why) -> std::unique_ptr<ITraceProber> {
        return TSocketProber::OpenBest(target, why);
    };
    // Once it has fired, a single-shot timer is inactive, and Run takes that as the time-out.
    m_timeOut.setSingleShot(true);
    connect(&m_timeOut, &QTimer::timeout, this, &TTraceRoute::Wake);
}

TTraceRoute::~TTraceRoute()
{
    // A suspended run ends here, before its owner goes.
    m_closing = true;
    Resume();
}

QString TTraceRoute::Line(const QString& name, const QString& address, qint64 ms, int ttl, const QString& status)
{
    return QStringList{Now(), name, address, QString::number(ms), QString::number(ttl), status}.join(QLatin1Char(';'));
}

void TTraceRoute::Start(const QString& address)
{
    if (m_running)
        return;
    ++m_generation;
    m_lines.clear();
    m_mechanism.clear();
    m_failure.clear();
    m_unresolved = false;
    Hop = 0;
    // Set before Run, which may reach End within this call; set afterwards, it would leave a
    // finished run marked as running.
    m_running = true;
    Run(address.trimmed(), m_generation);
}

void TTraceRoute::Cancel()
{
    if (!m_running)
        return;
    // The generation goes up before Resume, so the woken run finds itself gone and returns without
    // calling End. Finished is then emitted once, from here.
    ++m_generation;
    m_timeOut.stop();
    Resume();
    End();
}

void TTraceRoute::Wake()
{
    // Resumed from the event loop, never from inside a notifier's signal.
    QMetaObject::invokeMethod(this, &TTraceRoute::Resume, Qt::QueuedConnection);
}

void TTraceRoute::Resume()
{
    // Cleared before resuming, because the run may wait again at once and store a new handle. With
    // nobody waiting, a surplus wake does nothing.
    if (const std::coroutine_handle<> h = std::exchange(m_waiter, {}))
        h.resume();
}

void TTraceRoute::End()
{
    // Cleared first, so that a slot on Finished can already start the next run.
    m_running = false;
    Q_EMIT Finished();
}

void TTraceRoute::Add(const QString& line)
{
    m_lines.append(line);
    Q_EMIT LineAdded(int(m_lines.size() - 1));
}

void TTraceRoute::LookUpName(int index, const QHostAddress& address)
{
    if (!LookUpNames || address.isNull())
        return;
    ++m_pendingNames;
    const quint64 generation = m_generation;
    QHostInfo::lookupHost(address.toString(), this, [this, index, address, generation](const QHostInfo& info) {
        --m_pendingNames;
        const QString name = info.hostName();
        // Names may still arrive after Finished and are taken, but not after a Cancel or a new
        // Start. A name equal to the address tells nothing new.
        if (generation != m_generation || index >= m_lines.size() || info.error() != QHostInfo::NoError ||
            name.isEmpty() || name == address.toString())
            return;
        QStringList fields = m_lines.at(index).split(QLatin1Char(';'));
        fields[1] = name;
        m_lines[index] = fields.join(QLatin1Char(';'));
        Q_EMIT LineChanged(index);
    });
}

// The address is taken by value, since the coroutine can outlive the caller's string.
QCoro::Task<> TTraceRoute::Run(QString address, quint64 generation)
{
    QHostAddress target;
    if (NetworkFunctions::IsIPAddress(address)) {
        target = QHostAddress(address);
    } else {
        // The first IPv4 address of the name.
        auto found = std::make_shared<std::optional<QHostInfo>>();
        const int lookup = QHostInfo::lookupHost(address, this, [this, found](const QHostInfo& info) {
            *found = info;
            Wake();
        });
        // A loop, because a wake queued earlier can arrive before the result does.
        while (!found->has_value()) {
            co_await TWake{this};
            if (Gone(generation)) {
                QHostInfo::abortHostLookup(lookup);
                co_return;
            }
        }
        for (const QHostAddress& candidate : (*found)->addresses()) {
            if (candidate.protocol() == QAbstractSocket::IPv4Protocol) {
                target = candidate;
                break;
            }
        }
        if (target.isNull()) {
            m_failure = address;
            m_unresolved = true;
            Add(Line(QStringLiteral("-"), kNoAddress, 0, 0, QStringLiteral("ERROR")));
            End();
            co_return;
        }
    }

    QString why;
    const std::unique_ptr<ITraceProber> prober = Factory(target, &why);
    if (!prober) {
        m_failure = why;
        Add(Line(QStringLiteral("-"), kNoAddress, 0, 0, QStringLiteral("ERROR")));
        End();
        co_return;
    }
    m_mechanism = prober->Mechanism;
    Q_EMIT MechanismChosen();
    prober->Ready = [this] { Wake(); };

    for (Hop = 1; Hop <= MaxHops; ++Hop) {
        // Hop 3 is sent with time-to-live 3 and sequence 3, so a second answer to probe 2 is
        // passed over below.
        const int sequence = Hop;
        QElapsedTimer clock;
        clock.start();
        if (!prober->Send(Hop, sequence, &why)) {
            m_failure = why;
            Add(Line(QStringLiteral("-"), kNoAddress, 0, 0, QStringLiteral("ERROR")));
            break;
        }
        m_timeOut.start(TimeOut);
        std::optional<TProbeAnswer> answer;
        qint64 ms = 0;
        // Reads before looking at the timer, so an answer that arrives together with the time-out
        // still counts.
        while (!answer) {
            for (const TProbeAnswer& candidate : prober->Receive()) {
                if (candidate.Sequence == sequence && !answer) {
                    answer = candidate;
                    ms = clock.elapsed();
                }
            }
            if (answer || !m_timeOut.isActive())
                break;
            co_await TWake{this};
            if (Gone(generation))
                co_return;
        }
        m_timeOut.stop();
        // One silent hop ends the whole trace.
        if (!answer) {
            Add(Line(QStringLiteral("-"), kNoAddress, clock.elapsed(), 0, QStringLiteral("TimeOut")));
            break;
        }
        QString status = QStringLiteral("OK");
        bool next = false;
        // Only time exceeded leads on to the next hop; the other answers end the trace.
        switch (answer->Kind) {
        case TProbeAnswer::TKind::Reached: break;
        case TProbeAnswer::TKind::TimeExceeded: next = true; break;
        case TProbeAnswer::TKind::Unreachable: status = QStringLiteral("Unreachable"); break;
        case TProbeAnswer::TKind::OtherIcmp: status = QStringLiteral("Error"); break;
        }
        const QString from = answer->From.isNull() ? kNoAddress : answer->From.toString();
        Add(Line(QStringLiteral("-"), from, ms, answer->Ttl, status));
        LookUpName(int(m_lines.size() - 1), answer->From);
        if (!next)
            break;
        // With MaxHops 30, a router answering at hop 30 gives its own line and then this one.
        if (Hop == MaxHops) {
            Add(Line(QStringLiteral("-"), kNoAddress, 0, 0, QStringLiteral("MAX HOPS EXCEEDED")));
            break;
        }
    }
    End();
}
