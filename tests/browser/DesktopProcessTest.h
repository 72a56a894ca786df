#pragma once

// The real programs on their own X server (Xvfb): started, looked for and
// driven with xdotool as a person would. Everything started ends with the test,
// in reverse order.

#include "support/EventWait.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace KivoTest {

class TDesktopProcessTest : public ::testing::Test {
protected:
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    std::vector<std::unique_ptr<QProcess>> Started;  // ended in reverse order

    ~TDesktopProcessTest() override
    {
        for (auto it = Started.rbegin(); it != Started.rend(); ++it) {
            QProcess& process = **it;
            if (process.state() == QProcess::NotRunning)
                continue;
            process.terminate();
            if (!process.waitForFinished(10000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }

    QProcess& Start(const QString& program, const QStringList& arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(Env);
        process->setProgram(program);
        process->setArguments(arguments);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start();
        EXPECT_TRUE(process->waitForStarted(10000)) << program.toStdString();
        Started.push_back(std::move(process));
        return *Started.back();
    }

    // A short tool on the test display; its standard output.
    QString Run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(Env);
        process.start(program, arguments);
        if (!process.waitForFinished(10000))
            ADD_FAILURE() << program.toStdString() << " did not end";
        return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    }

    QStringList Visible(const QString& option, const QString& pattern)
    {
        const QString out =
            Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), option, pattern});
        return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
    }
    QStringList Visible(const QString& namePattern) { return Visible(QStringLiteral("--name"), namePattern); }

    bool MainWindowVisible() { return !Visible(QStringLiteral("^Kivo-Browser -- ")).isEmpty(); }

    // Keys to the window: activated first, as a click on it would.
    void Keys(const QString& window, const QStringList& keys)
    {
        Run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        for (const QString& key : keys)
            Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), key});
    }

    // Xvfb on a free display number, which it names itself; it keeps its
    // keyboard map when the last client leaves (-noreset).
    void StartDisplay()
    {
        QProcess& xvfb = Start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                        QStringLiteral("-screen"), QStringLiteral("0"),
                                                        QStringLiteral("1280x800x24"), QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                                                        QStringLiteral("tcp")});
        xvfb.setProcessChannelMode(QProcess::SeparateChannels);
        ASSERT_TRUE(KivoTest::WaitUntil([&] { return xvfb.canReadLine(); }, 15000)) << "Xvfb named no display";
        const QByteArray number = xvfb.readLine().trimmed();
        Env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(number));
    }
};

}  // namespace KivoTest
