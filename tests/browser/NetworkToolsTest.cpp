// The network commands of the main window: IP -> Host asks again after a bad
// address and answers through the dialog service; the trace window lives
// once, the message window at most once and goes when closed.

#include "ScriptedDialogs.h"

#include "browser/shell/ActionRegistry.h"
#include "browser/systools/NetSendForm.h"
#include "browser/systools/NetworkTools.h"
#include "browser/systools/TraceForm.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct NetworkToolsTest : ::testing::Test {
    QWidget Window;
    TActionRegistry Actions{&Window};
    TScriptedDialogs Dialogs;
    QStringList Log;
    TNetworkTools Tools{&Window, Actions, Dialogs, [this](const QString& line, bool) { Log.append(line); }};
};

TEST_F(NetworkToolsTest, IPToHostAsksAgainAfterABadAddress)
{
    Dialogs.Texts = {QStringLiteral("256.1.1.1"), QStringLiteral("1.2.3"), QStringLiteral("127.0.0.1")};
    Tools.BindActions();
    Actions.Action(QStringLiteral("IPToHostAction"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Dialogs.Questions.size() == 6; }, 10000))
        << Dialogs.Questions.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Dialogs.Questions.at(0), QStringLiteral("Gib eine IP ein:"));
    EXPECT_EQ(Dialogs.Questions.at(1), QStringLiteral("Fehlerhafte IP eingegeben!"));
    EXPECT_EQ(Dialogs.Questions.at(3), QStringLiteral("Fehlerhafte IP eingegeben!"));
    EXPECT_TRUE(Dialogs.Questions.at(5).startsWith(QStringLiteral("Der Host zur IP '127.0.0.1' lautet: ")))
        << Dialogs.Questions.at(5).toStdString();

    // Cancel or an empty answer ends at once.
    Dialogs.Questions.clear();
    Dialogs.Text = std::nullopt;
    Tools.IPToHostActionExecute();
    EXPECT_EQ(Dialogs.Questions.size(), 1);
    EXPECT_TRUE(Log.isEmpty());
}

TEST_F(NetworkToolsTest, OneTraceWindowAndAtMostOneMessageWindow)
{
    TTraceForm* trace = Tools.TraceRouteActionExecute();
    ASSERT_NE(trace, nullptr);
    trace->close();
    EXPECT_EQ(Tools.TraceRouteActionExecute(), trace);
    EXPECT_TRUE(trace->isVisible());

    TNetSendForm* send = Tools.NetSendActionExecute();
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(Tools.NetSendActionExecute(), send);
    send->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tools.NetSendForm() == nullptr; }, 5000));
    EXPECT_NE(Tools.NetSendActionExecute(), nullptr);
}

}  // namespace
