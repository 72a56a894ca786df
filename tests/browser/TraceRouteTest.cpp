// The trace route's rules over a scripted prober (what each answer means, the
// depth, silence, stale answers, cancel), the address test, the window, and a
// real trace of 127.0.0.1.

#include "ScriptedDialogs.h"

#include "browser/systools/NetworkFunctions.h"
#include "browser/systools/TraceForm.h"
#include "browser/systools/TraceRoute.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

using TKind = TProbeAnswer::TKind;

// What the network does with the probe of one time-to-live.
struct TStep {
    std::optional<TKind> Kind;  // none: silence
    // Text form of the address the answer claims to come from.
    const char* From = "10.0.0.1";
    int DelayMs = 0;
    // Send then returns before it looks at Kind, so no answer follows.
    bool SendFails = false;
    bool StaleFirst = false;  // an answer to the previous probe arrives first
    int Ttl = 64;
};

// Plays back one step per time-to-live. The list of sent probes belongs to the test, so it can be
// read after the engine has dropped the prober.
class TFakeProber : public ITraceProber {
public:
    explicit TFakeProber(QList<TStep> steps, QList<int>* sent) : m_steps(std::move(steps)), m_sent(sent)
    {
        Mechanism = QStringLiteral("UDP");
    }
    bool Open(const QHostAddress&, QString*) override { return true; }
    bool Send(int ttl, int sequence, QString* why) override
    {
        // Recorded before the step is looked at, so a failed send counts as sent too.
        m_sent->append(ttl);
        // TTL 1 takes step 0. A TTL beyond the script gets a default step, which is silence.
        const TStep step = m_steps.value(ttl - 1);
        if (step.SendFails) {
            *why = QStringLiteral("sendto: Network is unreachable");
            return false;
        }
        // Carries the number of the previous probe and comes without delay, so with a slower real
        // answer it arrives first.
        if (step.StaleFirst)
            Deliver({TKind::Reached, sequence - 1, QHostAddress(QStringLiteral("9.9.9.9")), 1}, 0);
        if (step.Kind)
            Deliver({*step.Kind, sequence, QHostAddress(QString::fromLatin1(step.From)), step.Ttl}, step.DelayMs);
        return true;
    }
    // Hands the answers over and empties the list, so none is delivered twice.
    QList<TProbeAnswer> Receive() override { return std::exchange(m_pending, {}); }

private:
    // Answers arrive through the event loop even with a delay of 0, so Ready is not called from
    // inside Send. The timer hangs on m_context and dies with the prober, which keeps a late
    // answer from reaching a deleted object.
    void Deliver(TProbeAnswer answer, int delayMs)
    {
        QTimer::singleShot(delayMs, &m_context, [this, answer] {
            m_pending.append(answer);
            Ready();
        });
    }
    QObject m_context;
    QList<TStep> m_steps;
    QList<int>* m_sent;
    QList<TProbeAnswer> m_pending;
};

struct TTraceFixture : ::testing::Test {
    TTraceRoute Engine;
    QList<int> Sent;

    // Each run gets a new prober with its own copy of the steps. With name lookups off, the lines
    // do not depend on the machine's resolver.
    void Script(QList<TStep> steps)
    {
        Engine.LookUpNames = false;
        Engine.Factory = [this, steps](const QHostAddress&, QString*) -> std::unique_ptr<ITraceProber> {
            return std::make_unique<TFakeProber>(steps, &Sent);
        };
    }
    QStringList Run(int maxHops, int timeOut = 5000)
    {
        Engine.MaxHops = maxHops;
        Engine.TimeOut = timeOut;
        Engine.Start(QStringLiteral("10.0.0.9"));
        // The 10 seconds guard against a trace that does not end. An ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Engine.Running(); }, 10000));
        return Statuses();
    }
    // Picks one column of every line: 0 time, 1 name, 2 address, 3 milliseconds, 4 TTL, 5 status.
    QStringList Field(int field) const
    {
        QStringList values;
        for (const QString& line : Engine.Lines())
            values.append(line.split(QLatin1Char(';')).value(field));
        return values;
    }
    QStringList Statuses() const { return Field(5); }
};

TEST_F(TTraceFixture, AnswersDecideTheLines)
{
    const TStep router{TKind::TimeExceeded, "10.0.0.1"};
    const TStep router2{TKind::TimeExceeded, "10.0.0.2"};
    const TStep target{TKind::Reached, "10.0.0.9"};
    struct TCase {
        const char* Name;
        int MaxHops;
        QList<TStep> Steps;
        QStringList Statuses;
        QList<int> Sent;
    };
    // The depth line comes without a probe of its own: depth 1 gives two lines but sends just TTL
    // 1. A target found at the last allowed hop gives no depth line. A stale answer taken for real
    // would end its case at hop 2 with two lines.
    const TCase cases[] = {
        {"depth 1 probes once", 1, {router}, {"OK", "MAX HOPS EXCEEDED"}, {1}},
        {"depth 2 over 3 hops", 2, {router, router2, target}, {"OK", "OK", "MAX HOPS EXCEEDED"}, {1, 2}},
        {"target at hop 3", 40, {router, router2, target}, {"OK", "OK", "OK"}, {1, 2, 3}},
        {"target at the last allowed hop", 3, {router, router2, target}, {"OK", "OK", "OK"}, {1, 2, 3}},
        {"unreachable", 40, {router, {TKind::Unreachable, "10.0.0.2"}}, {"OK", "Unreachable"}, {1, 2}},
        {"other ICMP", 40, {{TKind::OtherIcmp}}, {"Error"}, {1}},
        {"send failure", 40, {router, {std::nullopt, "10.0.0.2", 0, true}}, {"OK", "ERROR"}, {1, 2}},
        {"stale answer dropped", 40,
         {router, {TKind::TimeExceeded, "10.0.0.2", 20, false, true}, target},
         {"OK", "OK", "OK"}, {1, 2, 3}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share one fixture, so the probes of the case before must go.
        Sent.clear();
        Script(c.Steps);
        EXPECT_EQ(Run(c.MaxHops), c.Statuses);
        EXPECT_EQ(Sent, c.Sent);
    }
    // The stale answer (from 9.9.9.9) left no trace.
    EXPECT_EQ(Field(2), (QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.9"}));
    // The stale answer had a TTL of 1, which would show up here in the middle.
    EXPECT_EQ(Field(4), (QStringList{"64", "64", "64"}));
}

TEST_F(TTraceFixture, SilenceEndsWithTimeOutAfterTheTimeOut)
{
    // The empty second step is silence: hop 1 answers at once and hop 2 has to run into the
    // time-out.
    Script({{TKind::TimeExceeded}, {}});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Run(40, 150), (QStringList{"OK", "TimeOut"}));
    // The lower limit shows that the engine waited the full 150 ms before it gave up.
    EXPECT_GE(clock.elapsed(), 150);
    EXPECT_EQ(Sent, (QList<int>{1, 2}));
}

TEST_F(TTraceFixture, PingTimeRunsFromSendToAnswer)
{
    Script({{TKind::Reached, "10.0.0.9", 80}});
    Run(40);
    const qint64 ms = Field(3).value(0).toLongLong();
    // The answer comes after 80 ms. The lower limit leaves 10 ms for timer accuracy, the upper one
    // leaves room for a busy machine.
    EXPECT_GE(ms, 70);
    EXPECT_LT(ms, 2000);
}

TEST_F(TTraceFixture, CancelStopsAtOnce)
{
    Script({{TKind::TimeExceeded}, {TKind::Reached, "10.0.0.9", 60000}});
    // Neither the answer after 60 seconds nor this time-out can come within the test, so Cancel is
    // what ends the run.
    Engine.TimeOut = 50000000;
    Engine.Start(QStringLiteral("10.0.0.9"));
    // Waits until hop 1 is answered and the second probe is on its way, so that Cancel meets an
    // open probe.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Engine.Lines().size() == 1 && Sent.size() == 2; }, 5000));
    int finished = 0;
    QObject::connect(&Engine, &TTraceRoute::Finished, [&] { ++finished; });
    Engine.Cancel();
    EXPECT_FALSE(Engine.Running());
    // Finished has been sent by the time Cancel returns, and just once.
    EXPECT_EQ(finished, 1);
    // Lets pending events run, to show that the cancelled probe adds no line afterwards.
    QTest::qWait(50);
    EXPECT_EQ(Statuses(), (QStringList{"OK"}));
    // A new run after the cancel works as usual.
    Script({{TKind::Reached, "10.0.0.9"}});
    EXPECT_EQ(Run(40), (QStringList{"OK"}));
}

TEST_F(TTraceFixture, NoProberGivesOneErrorLine)
{
    Engine.Factory = [](const QHostAddress&, QString* why) -> std::unique_ptr<ITraceProber> {
        *why = QStringLiteral("ICMP: no; UDP socket: Operation not permitted");
        return nullptr;
    };
    EXPECT_EQ(Run(40), (QStringList{"ERROR"}));
    // No probe was sent, so the line has the empty address; the reason itself is kept in Failure.
    EXPECT_EQ(Field(2), (QStringList{"0.0.0.0"}));
    EXPECT_EQ(Engine.Failure(), QStringLiteral("ICMP: no; UDP socket: Operation not permitted"));
}

TEST(TraceRoute, IsIPAddress)
{
    struct TCase {
        const char* Text;
        bool Valid;
    };
    // Valid means four parts of one to three digits, each up to 255, with nothing around them.
    // Leading zeros pass, so "000" is fine, while "1234" is too long and "256" too large.
    const TCase cases[] = {
        {"1.2.3.4", true},    {"255.255.255.255", true}, {"0.0.0.0", true},   {"192.168.000.1", true},
        {"256.1.1.1", false}, {"1.2.3", false},          {"1.2.3.4.5", false}, {"1..2.3", false},
        {"", false},          {" 1.2.3.4", false},       {"1.2.3.4a", false}, {"1234.1.1.1", false},
        {"a.b.c.d", false},   {"1.2.3.-4", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(NetworkFunctions::IsIPAddress(QString::fromLatin1(c.Text)), c.Valid) << c.Text;
}

TEST(TraceRoute, ComputerIPFallsBackFromLoopback)
{
    EXPECT_EQ(NetworkFunctions::ComputerIPFrom(QStringLiteral("10.1.2.3")), QStringLiteral("10.1.2.3"));
    // The fallback depends on the machine, so the test asks just that it differs from the loopback
    // address given and can be parsed.
    const QString fallback = NetworkFunctions::ComputerIPFrom(QStringLiteral("127.0.1.1"));
    EXPECT_NE(fallback, QStringLiteral("127.0.1.1"));
    EXPECT_FALSE(QHostAddress(fallback).isNull());
    // An empty address takes the same way as a loopback one.
    EXPECT_EQ(NetworkFunctions::ComputerIPFrom(QString()), fallback);
}

TEST(TraceForm, StartNeedsAnAddressAndShowsLinesAndMechanism)
{
    TScriptedDialogs dialogs;
    TTraceForm form(dialogs);
    QList<int> sent;
    form.Engine().LookUpNames = false;
    form.Engine().Factory = [&](const QHostAddress&, QString*) -> std::unique_ptr<ITraceProber> {
        return std::make_unique<TFakeProber>(QList<TStep>{{TKind::TimeExceeded}, {TKind::Reached, "10.0.0.9"}}, &sent);
    };
    // The address field is still empty, so this click leads to the message and to no probe.
    form.StartBtnClick();
    EXPECT_EQ(dialogs.Questions, (QStringList{"Du hast keine IP-Adresse angegeben!"}));
    EXPECT_TRUE(sent.isEmpty());

    form.findChild<QLineEdit*>(QStringLiteral("IPEdit"))->setText(QStringLiteral("10.0.0.9"));
    // With depth 1 the scripted answer of the target is not reached, and the second row is the
    // depth line.
    form.findChild<QSpinBox*>(QStringLiteral("HopsSpinEdit"))->setValue(1);
    form.StartBtnClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Engine().Running(); }, 5000));
    ASSERT_EQ(form.Rows().size(), 2);
    // Every field but the time and the milliseconds.
    const auto fixed = [](QStringList cells) {
        // The milliseconds go first, while index 3 still counts the time; mid(1) then drops the
        // time.
        cells.removeAt(3);
        return cells.mid(1);
    };
    EXPECT_EQ(fixed(form.Rows().at(0)), (QStringList{"-", "10.0.0.1", "64", "OK"}));
    EXPECT_EQ(fixed(form.Rows().at(1)), (QStringList{"-", "0.0.0.0", "0", "MAX HOPS EXCEEDED"}));
    EXPECT_TRUE(form.findChild<QPushButton*>(QStringLiteral("StartBtn"))->isEnabled());
    EXPECT_FALSE(form.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->isEnabled());
    // "UDP" is the mechanism the fake prober sets in its constructor.
    EXPECT_TRUE(form.StatusText().contains(QStringLiteral("UDP"))) << form.StatusText().toStdString();
}

// The real probers on loopback: one answer from the target itself.
TEST(TraceRoute, LoopbackAnswersOnceWithTtl64)
{
    for (const auto mechanism : {TSocketProber::TMechanism::Udp, TSocketProber::TMechanism::IcmpEcho}) {
        TTraceRoute engine;
        QString openFailure;
        // Fixes the mechanism for this round instead of leaving the choice to the engine, and
        // keeps the reason when the socket cannot be opened.
        engine.Factory = [&](const QHostAddress& target, QString* why) -> std::unique_ptr<ITraceProber> {
            auto prober = std::make_unique<TSocketProber>(mechanism);
            if (!prober->Open(target, why)) {
                openFailure = *why;
                return nullptr;
            }
            return prober;
        };
        engine.Start(QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.Running(); }, 10000));
        // Just the echo prober may fail to open. If the UDP one does, the checks below fail.
        if (mechanism == TSocketProber::TMechanism::IcmpEcho && !openFailure.isEmpty()) {
            // Not allowed here (net.ipv4.ping_group_range); the namespace test covers it.
            std::cout << "ICMP echo not allowed here: " << openFailure.toStdString() << '\n';
            continue;
        }
        ASSERT_EQ(engine.Lines().size(), 1) << engine.Lines().join(QLatin1Char('\n')).toStdString();
        const QStringList fields = engine.Lines().first().split(QLatin1Char(';'));
        // The milliseconds vary, so that field is compared with itself. The TTL is still 64
        // because no router lies between.
        EXPECT_EQ(fields.mid(2), (QStringList{"127.0.0.1", fields.value(3), "64", "OK"}));
        EXPECT_EQ(engine.Mechanism(), mechanism == TSocketProber::TMechanism::Udp ? "UDP" : "ICMP");
        // Name lookups are left on in this test, so it also checks that they come to an end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine.PendingNames() == 0; }, 10000));
    }
}

TEST(TraceRoute, NameTargetUsesItsFirstIPv4Address)
{
    TTraceRoute engine;
    engine.LookUpNames = false;
    // localhost may also stand for an IPv6 address; the trace has to take the IPv4 one.
    engine.Start(QStringLiteral("localhost"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.Running(); }, 10000));
    ASSERT_EQ(engine.Lines().size(), 1);
    EXPECT_EQ(engine.Lines().first().split(QLatin1Char(';')).value(2), QStringLiteral("127.0.0.1"));
}

}  // namespace
