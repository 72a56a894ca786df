#pragma once

// Every test runs with its own empty home and XDG folders, so that no test
// reads or writes the real user's files and no two tests see each other's.

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace KivoTest {

class TPrivateHome {
public:
    // Creates the folders and points HOME and the XDG variables at them.
    TPrivateHome();
    // Removes the folders and restores the previous variables.
    ~TPrivateHome();
    TPrivateHome(const TPrivateHome&) = delete;
    TPrivateHome& operator=(const TPrivateHome&) = delete;

    QString Root() const { return m_dir.path(); }
    QString Home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString ConfigHome() const { return m_dir.path() + QStringLiteral("/config"); }
    QString DataHome() const { return m_dir.path() + QStringLiteral("/data"); }
    QString CacheHome() const { return m_dir.path() + QStringLiteral("/cache"); }
    QString RuntimeDir() const { return m_dir.path() + QStringLiteral("/runtime"); }

private:
    QTemporaryDir m_dir;
    struct TSaved;
    std::unique_ptr<TSaved> m_saved;
};

// The private home of the running test (set by the test main).
const TPrivateHome& CurrentHome();

// Installs the listener that gives each test its own TPrivateHome.
void InstallPrivateHomes();

}  // namespace KivoTest
