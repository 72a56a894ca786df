#pragma once

// The probes of the trace route: one datagram with a given time-to-live
// towards the target, and the answer that belongs to it. Two ways work for an
// ordinary user without raw sockets:
//  - ICMP echo on a datagram ICMP socket, where the user's group lies in
//    net.ipv4.ping_group_range;
//  - UDP datagrams to ports from 33434 on, with the kernel's error queue
//    (IP_RECVERR) telling which router sent time exceeded or unreachable.
// Both read the reply's time-to-live (IP_RECVTTL) and the answering address.

#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

struct TProbeAnswer {
    enum class TKind {
        Reached,       // echo reply, or port unreachable from the target
        TimeExceeded,  // a router on the way
        Unreachable,   // any other destination unreachable
        OtherIcmp,     // any other ICMP message
    };
    TKind Kind = TKind::OtherIcmp;
    int Sequence = 0;  // of the probe it answers (from the quoted header or port)
    QHostAddress From;
    int Ttl = 0;  // of the reply packet
};

class ITraceProber {
public:
    virtual ~ITraceProber() = default;
    // Opens the socket towards target; false with the reason.
    virtual bool Open(const QHostAddress& target, QString* why) = 0;
    // Sends probe number `sequence` with time-to-live ttl; false with the reason.
    virtual bool Send(int ttl, int sequence, QString* why) = 0;
    // Reads everything that arrived: the answers to our probes. What belongs
    // to no probe of ours is dropped here; the caller drops stale ones.
    virtual QList<TProbeAnswer> Receive() = 0;
    // Called whenever something may be readable.
    std::function<void()> Ready;
    // How the probes travel: "ICMP" or "UDP".
    QString Mechanism;
};

// The prober on a real socket.
class TSocketProber : public ITraceProber {
public:
    enum class TMechanism { IcmpEcho, Udp };
    static constexpr int kFirstPort = 33434;
    static constexpr int kPorts = 30000;  // the ports the probes use, one per probe

    explicit TSocketProber(TMechanism mechanism);
    ~TSocketProber() override;

    bool Open(const QHostAddress& target, QString* why) override;
    bool Send(int ttl, int sequence, QString* why) override;
    QList<TProbeAnswer> Receive() override;

    // The first mechanism that opens: ICMP echo, else UDP. Null with the
    // reasons of both when neither does.
    static std::unique_ptr<TSocketProber> OpenBest(const QHostAddress& target, QString* why);

private:
    std::optional<TProbeAnswer> ReadOne(bool errorQueue, bool* more);

    TMechanism m_mechanism;
    int m_fd = -1;
    quint32 m_target = 0;  // host order
    std::unique_ptr<QSocketNotifier> m_notifier;
};
