/*
 * Sends trace route probes over an unprivileged ICMP or UDP socket and matches the answers to
 * them. Open must succeed before Send and Receive are used, and OpenBest does this for the first
 * mechanism that works. Routers' ICMP errors arrive on the socket's error queue, echo replies on
 * the normal one, and Receive empties both. The probe number travels in the echo header or in the
 * UDP destination port, and ReadOne gets it back from there.
 */
#include "browser/systools/TraceProber.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString SystemError(const char* what, int error)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

// Sequence 1 gives port 33434 and 30000 gives 63433; 30001 starts again at 33434. ReadOne reverses
// this, so both must change together.
quint16 PortOf(int sequence)
{
    return quint16(TSocketProber::kFirstPort + (sequence - 1) % TSocketProber::kPorts);
}

}  // namespace

TSocketProber::TSocketProber(TMechanism mechanism) : m_mechanism(mechanism)
{
    // TTraceForm compares this string to choose its status text.
    Mechanism = mechanism == TMechanism::IcmpEcho ? QStringLiteral("ICMP") : QStringLiteral("UDP");
}

TSocketProber::~TSocketProber()
{
    // The notifier watches the descriptor, so it goes before the descriptor is closed.
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TSocketProber::Open(const QHostAddress& target, QString* why)
{
    bool isIPv4 = false;
    m_target = target.toIPv4Address(&isIPv4);
    if (!isIPv4) {
        *why = QStringLiteral("no IPv4 address");
        return false;
    }
    const int protocol = m_mechanism == TMechanism::IcmpEcho ? IPPROTO_ICMP : IPPROTO_UDP;
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (m_fd < 0) {
        // Kept at once, because later calls may overwrite errno.
        const int error = errno;
        *why = m_mechanism == TMechanism::IcmpEcho && (error == EACCES || error == EPERM)
                   ? QStringLiteral("ICMP: net.ipv4.ping_group_range excludes this user")
                   : SystemError(m_mechanism == TMechanism::IcmpEcho ? "ICMP socket" : "UDP socket", error);
        return false;
    }
    const int on = 1;
    // ReadOne needs both: IP_RECVERR queues the ICMP errors, and IP_RECVTTL attaches the reply's
    // time-to-live as a control message.
    if (::setsockopt(m_fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0 ||
        ::setsockopt(m_fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on) != 0) {
        *why = SystemError("setsockopt", errno);
        ::close(m_fd);
        // Keeps the destructor from closing the descriptor a second time.
        m_fd = -1;
        return false;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    // The notifier is also the context object, as this class is no QObject; the connection ends
    // with it.
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
        if (Ready)
            Ready();
    });
    return true;
}

bool TSocketProber::Send(int ttl, int sequence, QString* why)
{
    // The time-to-live belongs to the socket, not to the datagram, so it is set before each
    // sendto.
    if (::setsockopt(m_fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) {
        *why = SystemError("IP_TTL", errno);
        return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(m_target);
    unsigned char packet[16] = {};
    if (m_mechanism == TMechanism::IcmpEcho) {
        // The kernel fills in the identifier and the checksum.
        packet[0] = ICMP_ECHO;
        // The echo header has the type in byte 0 and the sequence in bytes 6 and 7, in network
        // order: probe 3 is sent as 00 03. Only 16 bits fit.
        const quint16 seq = htons(quint16(sequence));
        std::memcpy(packet + 6, &seq, sizeof seq);
    } else {
        to.sin_port = htons(PortOf(sequence));
        const quint32 seq = htonl(quint32(sequence));
        std::memcpy(packet, &seq, sizeof seq);
    }
    if (::sendto(m_fd, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
        *why = SystemError("sendto", errno);
        return false;
    }
    return true;
}

// ReadOne can return nothing and still leave more true: that packet was dropped, and reading goes
// on until the queue is empty.
QList<TProbeAnswer> TSocketProber::Receive()
{
    QList<TProbeAnswer> answers;
    for (const bool errorQueue : {true, false}) {
        bool more = true;
        while (more) {
            if (std::optional<TProbeAnswer> answer = ReadOne(errorQueue, &more))
                answers.append(*answer);
        }
    }
    return answers;
}

std::optional<TProbeAnswer> TSocketProber::ReadOne(bool errorQueue, bool* more)
{
    unsigned char data[1500];
    alignas(cmsghdr) unsigned char control[512];
    sockaddr_in name{};
    iovec io{data, sizeof data};
    msghdr message{};
    message.msg_name = &name;
    message.msg_namelen = sizeof name;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t size = ::recvmsg(m_fd, &message, MSG_DONTWAIT | (errorQueue ? MSG_ERRQUEUE : 0));
    // Any failed read counts as an empty queue and ends the loop in Receive.
    if (size < 0) {
        *more = false;
        return std::nullopt;
    }
    *more = true;
    int ttl = 0;
    const sock_extended_err* error = nullptr;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != IPPROTO_IP)
            continue;
        // The length checks come before the data is touched. The error message must also have room
        // for the address behind the structure, which is read below as the offender.
        if (c->cmsg_type == IP_TTL && c->cmsg_len >= CMSG_LEN(sizeof ttl))
            std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
        else if (c->cmsg_type == IP_RECVERR && c->cmsg_len >= CMSG_LEN(sizeof(sock_extended_err) + sizeof(sockaddr_in)))
            error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
    }
    TProbeAnswer answer;
    answer.Ttl = ttl;
    if (!errorQueue) {
        // Only an echo reply to this very probe; UDP data from the target is no answer.
        quint16 seq = 0;
        // The data starts at the ICMP header, without an IP header, and 8 bytes are needed to
        // reach the sequence.
        if (m_mechanism != TMechanism::IcmpEcho || size < 8 || data[0] != ICMP_ECHOREPLY)
            return std::nullopt;
        std::memcpy(&seq, data + 6, sizeof seq);
        answer.Sequence = ntohs(seq);
        answer.Kind = TProbeAnswer::TKind::Reached;
        answer.From = QHostAddress(ntohl(name.sin_addr.s_addr));
        return answer;
    }
    // Errors raised by the local machine come through the same queue and are dropped.
    if (!error || error->ee_origin != SO_EE_ORIGIN_ICMP)
        return std::nullopt;
    // The error queue hands back the probe it refers to: the echo header, or
    // the destination of the UDP datagram.
    if (m_mechanism == TMechanism::IcmpEcho) {
        quint16 seq = 0;
        if (size < 8 || data[0] != ICMP_ECHO)
            return std::nullopt;
        std::memcpy(&seq, data + 6, sizeof seq);
        answer.Sequence = ntohs(seq);
    } else {
        // On the error queue, name is where the probe was sent, not who answered. Port 33436 gives
        // sequence 3.
        const int port = ntohs(name.sin_port);
        if (ntohl(name.sin_addr.s_addr) != m_target || port < kFirstPort || port >= kFirstPort + kPorts)
            return std::nullopt;
        answer.Sequence = port - kFirstPort + 1;
    }
    // The offender is the host that sent the ICMP error. If the kernel gives no IPv4 address for
    // it, From stays null.
    const auto* offender = reinterpret_cast<const sockaddr_in*>(SO_EE_OFFENDER(error));
    answer.From = offender->sin_family == AF_INET ? QHostAddress(ntohl(offender->sin_addr.s_addr)) : QHostAddress();
    // For UDP, port unreachable from the target itself means that the probe arrived and found
    // nobody listening. The same code from another host, or for an echo probe, counts as
    // unreachable.
    if (error->ee_type == ICMP_TIME_EXCEEDED)
        answer.Kind = TProbeAnswer::TKind::TimeExceeded;
    else if (error->ee_type == ICMP_DEST_UNREACH)
        answer.Kind = error->ee_code == ICMP_PORT_UNREACH && m_mechanism == TMechanism::Udp &&
                              answer.From == QHostAddress(m_target)
                          ? TProbeAnswer::TKind::Reached
                          : TProbeAnswer::TKind::Unreachable;
    else
        answer.Kind = TProbeAnswer::TKind::OtherIcmp;
    return answer;
}

std::unique_ptr<TSocketProber> TSocketProber::OpenBest(const QHostAddress& target, QString* why)
{
    QString reasons;
    // A prober that fails to open is destroyed before the next is tried. The reasons are joined
    // with "; " and reach the caller only if both fail.
    for (const TMechanism mechanism : {TMechanism::IcmpEcho, TMechanism::Udp}) {
        auto prober = std::make_unique<TSocketProber>(mechanism);
        QString reason;
        if (prober->Open(target, &reason))
            return prober;
        reasons += (reasons.isEmpty() ? QString() : QStringLiteral("; ")) + reason;
    }
    *why = reasons;
    return nullptr;
}
