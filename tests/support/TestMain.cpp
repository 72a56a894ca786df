// The main of every Qt test binary: a QApplication on the offscreen platform
// (unless the caller chose another one) and a private home for each test.

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

int main(int argc, char** argv)
{
    // The same environment as ./test.sh sets, so that a test binary or ctest
    // started by hand behaves alike.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-first-run --disable-background-networking "
                                              "--disable-component-update --disable-sync "
                                              "--host-resolver-rules=\"MAP *.example ~NOTFOUND\"");
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");  // Chromium's sandbox refuses to run as root
    ::testing::InitGoogleTest(&argc, argv);

    // Temporary files of this test binary go into a folder of its own. The
    // shared temporary folder changes all the time while other tests run, and
    // the local file model of the FTP window watches its parents: a model
    // busy with hundreds of strangers' folders was seen mixing up entries.
    QTemporaryDir processTemp(QDir::tempPath() + QStringLiteral("/kivo-test-XXXXXX"));
    if (processTemp.isValid())
        qputenv("TMPDIR", QFile::encodeName(processTemp.path()));

    // The application itself also runs inside a private home, so that nothing
    // it creates before the first test touches the real one.
    KivoTest::TPrivateHome applicationHome;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Larkwood"));

    KivoTest::InstallPrivateHomes();
    return RUN_ALL_TESTS();
}
