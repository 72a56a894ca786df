// The main of every Qt test binary: a QApplication on the offscreen platform
// (unless the caller chose another one) and a private home for each test.

#include "support/TestEnvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);

    // The application itself also runs inside a private home, so that nothing
    // it creates before the first test touches the real one.
    KivoTest::TPrivateHome applicationHome;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Larkwood"));

    KivoTest::InstallPrivateHomes();
    return RUN_ALL_TESTS();
}
