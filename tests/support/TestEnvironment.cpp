/*
 * Points environment variables at folders inside a temporary directory and puts the old values
 * back on destruction. A test listener creates one such home before each test and drops it
 * afterwards, while g_current follows the innermost one. Homes must therefore be destroyed in
 * reverse order of creation.
 */
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <stdexcept>

namespace KivoTest {

namespace {

// Same order as the folders array in the constructor, since one index serves both.
constexpr std::array kVariables = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};

TPrivateHome* g_current = nullptr;

class TPrivateHomeListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { m_home = std::make_unique<TPrivateHome>(); }
    // Must happen before the next start: assigning a new home there would build it first, and the
    // old one would then restore its variables over it.
    void OnTestEnd(const ::testing::TestInfo&) override { m_home.reset(); }

private:
    std::unique_ptr<TPrivateHome> m_home;
};

}  // namespace

struct TPrivateHome::TSaved {
    // No value means the variable was unset, which is not the same as set but empty.
    std::array<std::optional<QByteArray>, kVariables.size()> Values;
    TPrivateHome* Previous = nullptr;
};

TPrivateHome::TPrivateHome()
    : m_saved(std::make_unique<TSaved>())
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder for the test");
    const std::array<QString, kVariables.size()> folders = {Home(), ConfigHome(), DataHome(), CacheHome(),
                                                            RuntimeDir()};
    for (size_t i = 0; i < kVariables.size(); ++i) {
        if (qEnvironmentVariableIsSet(kVariables[i]))
            m_saved->Values[i] = qgetenv(kVariables[i]);
        QDir().mkpath(folders[i]);
        qputenv(kVariables[i], QFile::encodeName(folders[i]));
    }
    // The XDG rules want mode 0700 here, whatever the umask left after mkpath.
    QFile::setPermissions(RuntimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_saved->Previous = g_current;
    g_current = this;
}

TPrivateHome::~TPrivateHome()
{
    for (size_t i = 0; i < kVariables.size(); ++i) {
        if (m_saved->Values[i])
            qputenv(kVariables[i], *m_saved->Values[i]);
        else
            qunsetenv(kVariables[i]);
    }
    g_current = m_saved->Previous;
}

const TPrivateHome& CurrentHome()
{
    if (!g_current)
        throw std::logic_error("no private home: the test main was not used");
    return *g_current;
}

// GoogleTest takes ownership of the appended listener and deletes it.
void InstallPrivateHomes()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new TPrivateHomeListener);
}

}  // namespace KivoTest
