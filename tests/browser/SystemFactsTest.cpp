// The readers of the About box over small trees of /proc, /sys and /etc.

#include "browser/systools/SystemFacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct TTree {
    QTemporaryDir Dir;
    TTree& Put(const QString& path, const QByteArray& text)
    {
        const QString full = Dir.path() + QLatin1Char('/') + path;
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile file(full);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return *this;
    }
    QString Root() const { return Dir.path(); }
};

TEST(SystemFacts, X86MachineWithCpufreqAndDMI)
{
    TTree tree;
    tree.Put("etc/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n")
        .Put("proc/sys/kernel/osrelease", "6.1.0-18-amd64\n")
        .Put("proc/cpuinfo", "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i5\ncpu MHz\t\t: 800.000\n")
        .Put("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "3400000\n")
        .Put("proc/meminfo", "MemTotal:        8000000 kB\nMemFree:          100000 kB\nMemAvailable:    2000000 kB\n")
        .Put("proc/cmdline", "BOOT_IMAGE=/vmlinuz root=UUID=x ro quiet\n")
        .Put("sys/class/dmi/id/product_name", "VMware Virtual Platform\n")
        .Put("sys/class/dmi/id/bios_date", "11/12/2020\n");
    EXPECT_EQ(SystemFacts::OperatingSystem(tree.Root()),
              QStringLiteral("Debian GNU/Linux 12 (bookworm) (Kernel 6.1.0-18-amd64)"));
    EXPECT_EQ(SystemFacts::CPUName(tree.Root()), QStringLiteral("Intel(R) Core(TM) i5"));
    EXPECT_DOUBLE_EQ(SystemFacts::CPUSpeedMHz(tree.Root()), 3400.0);
    const auto memory = SystemFacts::Memory(tree.Root());
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->TotalKB, 8000000);
    EXPECT_EQ(memory->AvailableKB, 2000000);
    EXPECT_EQ(memory->LoadPercent, 75);
    EXPECT_EQ(SystemFacts::BootMode(tree.Root()), TBootMode::Normal);
    EXPECT_EQ(SystemFacts::DMI(tree.Root(), QStringLiteral("bios_date")), QStringLiteral("11/12/2020"));
    EXPECT_TRUE(SystemFacts::IsVMware(tree.Root()));
}

TEST(SystemFacts, ArmMachineWithoutMemAvailableOrDMI)
{
    TTree tree;
    tree.Put("usr/lib/os-release", "PRETTY_NAME='Raspbian 11'\n")
        .Put("proc/cpuinfo", "processor\t: 0\nBogoMIPS\t: 108.00\nCPU implementer\t: 0x41\nCPU part\t: 0xd08\n")
        .Put("proc/meminfo", "MemTotal:        1000 kB\nMemFree:          100 kB\nBuffers:     50 kB\nCached:   150 kB\n")
        .Put("proc/cmdline", "console=tty1 root=/dev/sda1 systemd.unit=rescue.target\n");
    EXPECT_EQ(SystemFacts::OperatingSystem(tree.Root()), QStringLiteral("Raspbian 11"));
    EXPECT_EQ(SystemFacts::CPUName(tree.Root()), QStringLiteral("ARM implementer 0x41 part 0xd08"));
    EXPECT_DOUBLE_EQ(SystemFacts::CPUSpeedMHz(tree.Root()), 0.0);
    const auto memory = SystemFacts::Memory(tree.Root());
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->AvailableKB, 300);
    EXPECT_EQ(memory->LoadPercent, 70);
    EXPECT_EQ(SystemFacts::BootMode(tree.Root()), TBootMode::Rescue);
    EXPECT_TRUE(SystemFacts::DMI(tree.Root(), QStringLiteral("bios_date")).isEmpty());
    EXPECT_TRUE(SystemFacts::DMI(tree.Root(), QStringLiteral("../../../proc/cmdline")).isEmpty());
    EXPECT_FALSE(SystemFacts::IsVMware(tree.Root()));
}

TEST(SystemFacts, EmptyTree)
{
    TTree tree;
    EXPECT_EQ(SystemFacts::OperatingSystem(tree.Root()), QStringLiteral("Linux"));
    EXPECT_TRUE(SystemFacts::CPUName(tree.Root()).isEmpty());
    EXPECT_FALSE(SystemFacts::Memory(tree.Root()));
    EXPECT_EQ(SystemFacts::BootMode(tree.Root()), TBootMode::Unknown);
}

TEST(SystemFacts, ProxyTexts)
{
    struct TCase {
        const char* Text;
        const char* Server;
        int Port;
    };
    const TCase cases[] = {
        {"proxy.local:3128", "proxy.local", 3128},
        {"proxy.local", "proxy.local", 80},
        {"http://p:abc/", "p", 80},
        {"http://user:secret@proxy.test:8080/", "proxy.test", 8080},
        {"", "", 80},
    };
    for (const TCase& c : cases) {
        const TProxyFacts facts = SystemFacts::SplitProxy(QString::fromLatin1(c.Text));
        EXPECT_EQ(facts.Server, QString::fromLatin1(c.Server)) << c.Text;
        EXPECT_EQ(facts.Port, c.Port) << c.Text;
    }
}

TEST(SystemFacts, RunTime)
{
    EXPECT_EQ(SystemFacts::RunTime(60000), QStringLiteral("1 Min -- 0 Sek"));
    EXPECT_EQ(SystemFacts::RunTime(999), QStringLiteral("0 Sek"));
    EXPECT_EQ(SystemFacts::RunTime(86400000LL + 3600000 + 5000), QStringLiteral("1 Tage -- 1 Std -- 5 Sek"));
}

TEST(SystemFacts, InterfacesListLoopback)
{
    bool loopback = false;
    for (const TInterfaceFacts& facts : SystemFacts::Interfaces())
        loopback = loopback || (facts.Loopback && facts.Address == QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(loopback);
}

}  // namespace

// The About box over a fixture tree: every row has a value, and the memory
// rows follow the file within the one-second timer.
#include "browser/systools/AboutForm.h"

#include <QTest>

namespace {

TEST(AboutForm, EveryRowFilledAndMemoryFollows)
{
    TTree tree;
    tree.Put("proc/meminfo", "MemTotal:        1000 kB\nMemAvailable:    600 kB\n")
        .Put("proc/cmdline", "quiet\n")
        .Put("proc/cpuinfo", "model name\t: Test CPU\n");
    TAboutForm::TFacts facts;
    facts.Root = tree.Root();
    facts.StartTickMs = SystemFacts::MonotonicMs() - 60000;
    facts.ProxyText = QStringLiteral("proxy.local:3128");
    facts.ProxyEnabled = true;
    facts.EngineVersion = QStringLiteral("Test 1.0");
    TAboutForm form(facts);
    form.show();
    for (int row = 945; row <= 959; ++row)
        EXPECT_FALSE(form.RowValue(row).isEmpty()) << row;
    EXPECT_FALSE(form.RowValue(962).isEmpty());
    EXPECT_TRUE(form.RowValue(961).isEmpty()) << "no BIOS row without DMI";
    EXPECT_EQ(form.RowValue(949), QStringLiteral("Test CPU"));
    EXPECT_EQ(form.RowValue(952), QStringLiteral("40 %"));
    EXPECT_EQ(form.RowValue(958), QStringLiteral("proxy.local"));
    EXPECT_EQ(form.RowValue(959), QStringLiteral("3128"));
    EXPECT_EQ(form.RowValue(957), QStringLiteral("aktiviert"));
    EXPECT_EQ(form.RowValue(956), QStringLiteral("Normal gestartet"));

    tree.Put("proc/meminfo", "MemTotal:        1000 kB\nMemAvailable:    100 kB\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.RowValue(952) == QStringLiteral("90 %"); }, 2000));
}

}  // namespace
