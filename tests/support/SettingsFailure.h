#pragma once

// A settings folder that cannot take a write, for the tests of a failing save:
// read-only (mode 0500) or on a full disk (a file size limit of a few KiB, as a
// full disk refuses the write of the temporary file). Works in the test process
// (while the object lives) and in a program the test starts (ApplyInChild, from
// QProcess::setChildProcessModifier).
//
// Root ignores the mode of a folder: as root the test process leaves out the
// capabilities that override file permissions while the object lives, and a
// started program never gets them. No mount, no other user needed.

#include <QFile>
#include <QString>

#include <csignal>
#include <ostream>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace KivoTest {

enum class TSaveFailure { ReadOnlyFolder, FullDisk };

inline const char* SaveFailureName(TSaveFailure failure)
{
    return failure == TSaveFailure::ReadOnlyFolder ? "ReadOnlyFolder" : "FullDisk";
}

inline void PrintTo(TSaveFailure failure, std::ostream* out)
{
    *out << SaveFailureName(failure);
}

class TSettingsFailure {
public:
    // Writes beyond this size fail while a full disk is played.
    static constexpr rlim_t kFileSizeLimit = 16 * 1024;

    TSettingsFailure(TSaveFailure failure, const QString& folder) : m_failure(failure), m_folder(QFile::encodeName(folder))
    {
        if (m_failure == TSaveFailure::ReadOnlyFolder) {
            ::chmod(m_folder.constData(), 0500);
            m_capabilitiesDropped = SetFileOverride(false);
        } else {
            ::getrlimit(RLIMIT_FSIZE, &m_oldLimit);
            m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = m_oldLimit;
            small.rlim_cur = kFileSizeLimit;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
    }
    ~TSettingsFailure()
    {
        if (m_failure == TSaveFailure::ReadOnlyFolder) {
            if (m_capabilitiesDropped)
                SetFileOverride(true);
            ::chmod(m_folder.constData(), 0700);
        } else {
            ::setrlimit(RLIMIT_FSIZE, &m_oldLimit);
            std::signal(SIGXFSZ, m_oldHandler);
        }
    }
    TSettingsFailure(const TSettingsFailure&) = delete;
    TSettingsFailure& operator=(const TSettingsFailure&) = delete;

    // In the child between fork and exec. The mode of the folder is set by the
    // test (an object of this class, or chmod); here only what the program itself
    // must carry: no override capabilities, the file size limit.
    static void ApplyInChild(TSaveFailure failure)
    {
        if (failure == TSaveFailure::ReadOnlyFolder) {
            if (::geteuid() == 0) {
                ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
                ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
            }
        } else {
            // A full disk answers a write with an error, not with a signal.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = kFileSizeLimit;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
    }

private:
    // Clears or sets the override capabilities in the effective set; true when
    // the process had them.
    static bool SetFileOverride(bool on)
    {
        if (::geteuid() != 0)
            return false;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0)
            return false;
        const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        if (on)
            data[0].effective |= mask & data[0].permitted;
        else
            data[0].effective &= ~mask;
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    TSaveFailure m_failure;
    QByteArray m_folder;
    bool m_capabilitiesDropped = false;
    rlimit m_oldLimit{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

}  // namespace KivoTest
