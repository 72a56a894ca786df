// Messages over smbclient: the rules of the addresses, the size limit and what
// smbclient's answers mean, with a recording stand-in for smbclient.

#include "browser/systools/NetSend.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Checks the sender without a network: first the address rule by a table, then the sending itself
// with a shell script in the place of smbclient. Install writes the script and points
// Sender.Program at it, Send passes one message and waits for the result, and Recorded reads what
// the script noted. The notes lie beside the script under its own path, so Install has to come
// before Send, and Recorded works only while Sender.Program still holds that path.
TEST(NetSend, InvalidIPAddress)
{
    struct TCase {
        const char* Text;
        bool Invalid;
    };
    const TCase cases[] = {
        {"192.168.0.1", false}, {"10.0.0.255", false},  {"0.1.2.3", true},    {"192.168.000.1", true},
        {"01.2.3.4", true},     {"1.2.3", true},        {"1.2.3.4.5", true},  {"256.1.1.1", true},
        {"1.2.3.256", true},    {"host.test", true},    {"1..2.3", true},     {"", true},
        {"1.2.3.4 ", true},     {"-1.2.3.4", true},     {"1.2.3.0", false},   {"1.2.3.1000", true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TNetSend::InvalidIPAddress(QString::fromLatin1(c.Text)), c.Invalid) << c.Text;
}

struct TFakeSmbclient : ::testing::Test {
    QTemporaryDir Dir;
    TNetSend Sender;

    // A stand-in that records its arguments and its input, then prints output
    // and exits with code.
    void Install(const QByteArray& output, int code)
    {
        const QString path = Dir.filePath(QStringLiteral("smbclient"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The script writes one argument per line to the .args file and copies its input to the
        // .in file; cat returns only when the sender closes the input. The output stands between
        // single quotes in the script, so it must not contain one itself.
        file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\ncat > \"$0.in\"\nprintf '%s\\n' '" +
                   output + "'\nexit " + QByteArray::number(code) + "\n");
        // Closing writes out the buffer, and Linux refuses to execute a file that is still open
        // for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Sender.Program = path;
    }

    TNetSendResult Send(const QString& text)
    {
        // Empty until the callback has run, so it does not matter whether the answer comes during
        // Sender.Send or later from the event loop. On a time-out the test fails and a default
        // result is returned.
        std::optional<TNetSendResult> result;
        Sender.Send(QStringLiteral("127.0.0.1"), QStringLiteral("10.0.0.2"), text,
                    [&](TNetSendResult r) { result = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        return result.value_or(TNetSendResult{});
    }

    QByteArray Recorded(const char* suffix)
    {
        QFile file(Sender.Program + QString::fromLatin1(suffix));
        // Tells a file that was never written from one that is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

TEST_F(TFakeSmbclient, TextArrivesUnchangedOnInput)
{
    Install("", 0);
    Sender.Port = 1139;
    const QString text = QStringLiteral("Grüße \"zitiert\" 'auch'\nzweite Zeile $(touch X) `touch Y`");
    const TNetSendResult result = Send(text);
    EXPECT_EQ(result.Kind, TNetSendResult::TKind::Sent);
    EXPECT_EQ(TNetSend::StatusText(result), QStringLiteral("Die Nachricht wurde erfolgreich versendet!"));
    EXPECT_EQ(QString::fromUtf8(Recorded(".in")), text);
    // The text is not among the arguments, it travels on the input only. The recipient appears
    // twice, after -M and after -I, and the sender address is passed as the user.
    EXPECT_EQ(QString::fromUtf8(Recorded(".args")),
              QStringLiteral("-M\n127.0.0.1\n-I\n127.0.0.1\n--user=10.0.0.2\n-N\n-t\n10\n-p\n1139\n"));
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("X"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("X")));
}

TEST_F(TFakeSmbclient, AnswersMapToStatusTexts)
{
    struct TCase {
        const char* Output;
        int Code;
        TNetSendResult::TKind Kind;
        const char* Status;
    };
    // An answer that matches no known error is quoted in the status text, without the line break
    // that the script prints after it.
    const TCase cases[] = {
        {"Connection to 127.0.0.1 failed (Error NT_STATUS_CONNECTION_REFUSED)", 1, TNetSendResult::TKind::NotStarted,
         "Der Nachrichtendienst ist nicht gestartet!"},
        {"session setup failed: NT_STATUS_ACCESS_DENIED", 1, TNetSendResult::TKind::AccessDenied,
         "Der Benutzer hat keinen Zugriff auf erforderliche Informationen."},
        {"message start: ERRSRV - ERRmsgoff", 1, TNetSendResult::TKind::Unknown,
         "Oh! Da ist irgendein unbekannter Fehler aufgetreten: message start: ERRSRV - ERRmsgoff"},
    };
    for (const TCase& c : cases) {
        Install(c.Output, c.Code);
        const TNetSendResult result = Send(QStringLiteral("Hallo"));
        EXPECT_EQ(result.Kind, c.Kind) << c.Output;
        EXPECT_EQ(TNetSend::StatusText(result), QString::fromUtf8(c.Status)) << c.Output;
    }
}

TEST_F(TFakeSmbclient, TooLongOrNoProgramStartsNothing)
{
    Install("", 0);
    const TNetSendResult tooLong = Send(QString(TNetSend::kMaxMessageBytes + 1, QLatin1Char('a')));
    EXPECT_EQ(tooLong.Kind, TNetSendResult::TKind::TooLong);
    EXPECT_TRUE(TNetSend::StatusText(tooLong).contains(QStringLiteral("1601")));
    // The script creates this file even for an empty text, so its absence shows that nothing was
    // started. This has to be checked before the next line, which sends 1600 bytes and does start
    // the script.
    EXPECT_EQ(Recorded(".in"), QByteArray("<missing>"));
    EXPECT_EQ(Send(QString(TNetSend::kMaxMessageBytes, QLatin1Char('a'))).Kind, TNetSendResult::TKind::Sent);

    Sender.Program.clear();
    EXPECT_EQ(Send(QStringLiteral("Hallo")).Kind, TNetSendResult::TKind::NoProgram);
}

}  // namespace
