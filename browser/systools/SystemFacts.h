#pragma once

// The facts the About box shows about this computer. The readers take the root
// folder of the file system ("/" on a running system) so that tests hand them
// small trees of /proc, /sys and /etc files.

#include <QString>
#include <QStringList>

#include <optional>

struct TMemoryFacts {
    qint64 TotalKB = 0;
    qint64 AvailableKB = 0;  // MemAvailable, or free + buffers + cached on old kernels
    int LoadPercent = 0;     // used share of the total
};

struct TProxyFacts {
    QString Server;  // empty: none
    int Port = 80;
    bool Enabled = false;
};

struct TInterfaceFacts {
    QString Address;
    QString Mask;
    QString Broadcast;
    QString Name;
    bool Up = false;
    bool CanBroadcast = false;
    bool Loopback = false;
};

enum class TBootMode { Normal, Rescue, Unknown };

namespace SystemFacts {

// PRETTY_NAME of etc/os-release (else usr/lib/os-release) and the kernel
// release: "Debian GNU/Linux 12 (bookworm) (Kernel 6.1.0-18-amd64)".
QString OperatingSystem(const QString& root);
// "model name" of proc/cpuinfo; on ARM "Hardware", "Model" or the implementer
// and part numbers. Empty when unknown.
QString CPUName(const QString& root);
// The highest clock of cpu0 from cpufreq, else "cpu MHz" of cpuinfo; 0 when unknown.
double CPUSpeedMHz(const QString& root);
// From proc/meminfo; none when unreadable.
std::optional<TMemoryFacts> Memory(const QString& root);
// From proc/cmdline: single, rescue or emergency mode is Rescue.
TBootMode BootMode(const QString& root);
// A file of sys/class/dmi/id ("product_name", "bios_date", "sys_vendor"); empty when missing.
QString DMI(const QString& root, const QString& name);
// The DMI vendor or product names VMware.
bool IsVMware(const QString& root);
// "host:port", "host", "http://host:port/" -> server and port (80 when missing or not a number).
TProxyFacts SplitProxy(const QString& text);
// "1 Min -- 0 Sek" (days, hours, minutes only when not zero; units from the language pack).
QString RunTime(qint64 elapsedMs);
// Every IPv4 address of every interface (getifaddrs).
QList<TInterfaceFacts> Interfaces();
// The hardware address of the first interface that has one and is no loopback; empty when none.
QString MACAddress();

// The first IPv4 address of an interface that is up and no loopback, else
// 127.0.0.1 (the host name resolves to 127.0.1.1 on Debian, so it is not asked).
QString ComputerIP();
// Milliseconds of a clock that never jumps (for run times).
qint64 MonotonicMs();

}  // namespace SystemFacts
