/*
 * Parses small text files below a given root into facts, and asks the running system itself for
 * network addresses and the clock. Most file readers go through helpers that turn an unreadable
 * file into empty text, so a missing fact ends as a fallback, an empty string, zero or no value
 * instead of an error. Nothing is cached: each call reads again.
 */
#include "browser/systools/SystemFacts.h"

#include "browser/settings/LanguagePack.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QUrl>

#include <chrono>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {

constexpr int kDaysText = 975;
constexpr int kHoursText = 976;
constexpr int kMinutesText = 977;
constexpr int kSecondsText = 978;

// The first line of a small file, trimmed; empty when unreadable.
QString ReadSmallFile(const QString& path, qint64 limit = 64 * 1024)
{
    // Returns up to `limit` bytes uncut; FirstLine does the cutting and trimming. Files in /proc
    // report size 0, so the limit bounds the read, not the file size.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(limit));
}

QString FirstLine(const QString& path)
{
    return ReadSmallFile(path, 4096).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// "key : value" lines of /proc files; the first match.
QString Field(const QString& text, const QString& key)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Only the first colon splits, so a value may contain more of them. The key must match
        // whole: "cpu" does not find "cpu MHz".
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0 && line.left(colon).trimmed() == key)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// Takes the number before the unit: "MemTotal: 16316412 kB" gives 16316412. A missing or
// unreadable number gives -1, which keeps it apart from a real 0.
qint64 KBField(const QString& text, const QString& key)
{
    bool ok = false;
    const qint64 value = Field(text, key).section(QLatin1Char(' '), 0, 0).toLongLong(&ok);
    return ok ? value : -1;
}

}  // namespace

namespace SystemFacts {

QString OperatingSystem(const QString& root)
{
    QString text = ReadSmallFile(root + QStringLiteral("/etc/os-release"));
    if (text.isEmpty())
        text = ReadSmallFile(root + QStringLiteral("/usr/lib/os-release"));
    QString name;
    // The loop runs to the end, so the last PRETTY_NAME line wins.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("PRETTY_NAME="))) {
            name = line.mid(12).trimmed();
            // Strips quotes only as a matching pair; the size check keeps a lone quote from
            // counting as both ends.
            if (name.size() >= 2 && (name.startsWith(QLatin1Char('"')) || name.startsWith(QLatin1Char('\''))) &&
                name.endsWith(name.front()))
                name = name.mid(1, name.size() - 2);
        }
    }
    if (name.isEmpty())
        name = QStringLiteral("Linux");
    const QString kernel = FirstLine(root + QStringLiteral("/proc/sys/kernel/osrelease"));
    return kernel.isEmpty() ? name : name + QStringLiteral(" (Kernel ") + kernel + QLatin1Char(')');
}

QString CPUName(const QString& root)
{
    const QString text = ReadSmallFile(root + QStringLiteral("/proc/cpuinfo"), 256 * 1024);
    // The order is the preference. A key with an empty value counts as missing, and the next one
    // is tried.
    for (const char* key : {"model name", "Hardware", "Model", "cpu model", "cpu"}) {
        const QString value = Field(text, QString::fromLatin1(key));
        if (!value.isEmpty())
            return value;
    }
    const QString implementer = Field(text, QStringLiteral("CPU implementer"));
    const QString part = Field(text, QStringLiteral("CPU part"));
    if (!implementer.isEmpty())
        return QStringLiteral("ARM implementer %1 part %2").arg(implementer, part);
    return {};
}

double CPUSpeedMHz(const QString& root)
{
    // The cpufreq files hold kHz, so 3600000 becomes 3600.0 MHz. The limits come before the
    // current clock, which changes with the load.
    for (const char* name : {"cpuinfo_max_freq", "scaling_max_freq", "scaling_cur_freq"}) {
        bool ok = false;
        const qint64 kHz =
            FirstLine(root + QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/") + QString::fromLatin1(name))
                .toLongLong(&ok);
        if (ok && kHz > 0)
            return kHz / 1000.0;
    }
    bool ok = false;
    const double mhz =
        Field(ReadSmallFile(root + QStringLiteral("/proc/cpuinfo"), 256 * 1024), QStringLiteral("cpu MHz")).toDouble(&ok);
    return ok ? mhz : 0.0;
}

std::optional<TMemoryFacts> Memory(const QString& root)
{
    const QString text = ReadSmallFile(root + QStringLiteral("/proc/meminfo"));
    TMemoryFacts facts;
    facts.TotalKB = KBField(text, QStringLiteral("MemTotal"));
    // Covers both a missing field (-1) and 0, which would be a division by zero below.
    if (facts.TotalKB <= 0)
        return std::nullopt;
    facts.AvailableKB = KBField(text, QStringLiteral("MemAvailable"));
    if (facts.AvailableKB < 0) {
        facts.AvailableKB = 0;
        // Each missing field returns -1 and must count as 0, or it would lower the sum.
        for (const char* key : {"MemFree", "Buffers", "Cached"})
            facts.AvailableKB += std::max<qint64>(0, KBField(text, QString::fromLatin1(key)));
    }
    // The cap keeps the load within 0 to 100. With 8000 KB in total and 2000 available it is 6000
    // * 100 / 8000 = 75.
    facts.AvailableKB = std::min(facts.AvailableKB, facts.TotalKB);
    facts.LoadPercent = int((facts.TotalKB - facts.AvailableKB) * 100 / facts.TotalKB);
    return facts;
}

TBootMode BootMode(const QString& root)
{
    // Opened here and not through ReadSmallFile, since an unreadable file means Unknown while an
    // empty one means Normal.
    QFile file(root + QStringLiteral("/proc/cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return TBootMode::Unknown;
    // simplified() also removes the line end, so the last word can match. Whole words are
    // compared: "1" counts, "quiet=1" does not.
    const QStringList words = QString::fromUtf8(file.read(8192)).simplified().split(QLatin1Char(' '));
    for (const QString& word : words) {
        if (word == QStringLiteral("single") || word == QStringLiteral("S") || word == QStringLiteral("1") ||
            word == QStringLiteral("emergency") || word == QStringLiteral("systemd.unit=rescue.target") ||
            word == QStringLiteral("systemd.unit=emergency.target"))
            return TBootMode::Rescue;
    }
    return TBootMode::Normal;
}

QString DMI(const QString& root, const QString& name)
{
    // A slash could lead to a file outside the DMI folder.
    if (name.contains(QLatin1Char('/')))
        return {};
    return FirstLine(root + QStringLiteral("/sys/class/dmi/id/") + name);
}

bool IsVMware(const QString& root)
{
    for (const char* name : {"sys_vendor", "product_name"}) {
        if (DMI(root, QString::fromLatin1(name)).contains(QStringLiteral("VMware"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

TProxyFacts SplitProxy(const QString& text)
{
    TProxyFacts facts;
    QString rest = text.trimmed();
    const qsizetype scheme = rest.indexOf(QStringLiteral("://"));
    if (scheme >= 0)
        rest = rest.mid(scheme + 3);
    rest = rest.section(QLatin1Char('/'), 0, 0);
    // The last @ is taken, so one inside the password is cut off with the login.
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));  // a login is never shown
    if (at >= 0)
        rest = rest.mid(at + 1);
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    facts.Server = colon < 0 ? rest : rest.left(colon);
    if (colon >= 0) {
        bool ok = false;
        const int port = rest.mid(colon + 1).toInt(&ok);
        // A port out of range, such as 70000, leaves the default 80.
        if (ok && port > 0 && port < 65536)
            facts.Port = port;
    }
    facts.Enabled = !facts.Server.isEmpty();
    return facts;
}

// Splits by remainders: 90061000 ms is 1 day, 1 hour, 1 minute and 1 second. Zero parts are left
// out even in the middle, so 3605000 ms shows 1 hour and 5 seconds. The seconds are shown even
// when 0, so the text is not empty; negative input counts as 0.
QString RunTime(qint64 elapsedMs)
{
    elapsedMs = std::max<qint64>(0, elapsedMs);
    const qint64 days = elapsedMs / 86400000;
    const qint64 t = elapsedMs % 86400000;
    const qint64 hours = t / 3600000;
    const qint64 minutes = (t % 3600000) / 60000;
    const qint64 seconds = (t % 60000) / 1000;
    QString text;
    if (days > 0)
        text += QString::number(days) + QLatin1Char(' ') + LangText(kDaysText) + QStringLiteral(" -- ");
    if (hours > 0)
        text += QString::number(hours) + QLatin1Char(' ') + LangText(kHoursText) + QStringLiteral(" -- ");
    if (minutes > 0)
        text += QString::number(minutes) + QLatin1Char(' ') + LangText(kMinutesText) + QStringLiteral(" -- ");
    return text + QString::number(seconds) + QLatin1Char(' ') + LangText(kSecondsText);
}

QList<TInterfaceFacts> Interfaces()
{
    QList<TInterfaceFacts> list;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0)
        return list;
    // getifaddrs lists one entry per address, so an interface with two IPv4 addresses appears
    // twice.
    for (ifaddrs* entry = all; entry; entry = entry->ifa_next) {
        // ifa_addr may be null for an interface without an address; test it before reading the
        // family.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        TInterfaceFacts facts;
        facts.Address = QHostAddress(entry->ifa_addr).toString();
        if (entry->ifa_netmask)
            facts.Mask = QHostAddress(entry->ifa_netmask).toString();
        // On Linux this field shares its storage with the peer address of a point-to-point link;
        // the flag tells which one it holds.
        if ((entry->ifa_flags & IFF_BROADCAST) && entry->ifa_broadaddr)
            facts.Broadcast = QHostAddress(entry->ifa_broadaddr).toString();
        facts.Name = QString::fromLocal8Bit(entry->ifa_name);
        facts.Up = entry->ifa_flags & IFF_UP;
        facts.CanBroadcast = entry->ifa_flags & IFF_BROADCAST;
        facts.Loopback = entry->ifa_flags & IFF_LOOPBACK;
        list.append(facts);
    }
    // The list is ours to free, and only now: the entries above copied what they need into
    // QStrings.
    freeifaddrs(all);
    return list;
}

QString MACAddress()
{
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (iface.flags() & QNetworkInterface::IsLoopBack)
            continue;
        const QString address = iface.hardwareAddress();
        // An address of all zeros counts as none. The result is written like "00-1A-2B-3C-4D-5E".
        if (!address.isEmpty() && address != QStringLiteral("00:00:00:00:00:00"))
            return address.toUpper().replace(QLatin1Char(':'), QLatin1Char('-'));
    }
    return {};
}

QString ComputerIP()
{
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback())
                return entry.ip().toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}

qint64 MonotonicMs()
{
    // The clock's starting point is arbitrary, so only differences between two values mean
    // anything, such as the time handed to RunTime.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace SystemFacts
