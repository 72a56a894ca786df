// The message window against the real smbclient and a WinPopup listener on
// loopback (tests/support/winpopup_server.py) that records what arrives.

#include "browser/systools/NetSendForm.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Sends messages from the message window through the real smbclient to a Python child process on
// loopback and compares what that process recorded with what was typed. The fixture counts the
// form's Sent signal, and waiting for a finished send means waiting for that count. The listener's
// port has to reach the form's sender before the message goes out. The other tests use a port that
// nobody listens on, or only look at whether sending is enabled and what the status text says.
class TWinPopupListener {
public:
    TWinPopupListener()
    {
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments({QStringLiteral(KIVO_WINPOPUP_SERVER)});
        m_process.start();
        // The server's first output line is its port number. If none comes within 10 seconds, Port
        // stays 0 and the test stops at its check.
        if (QTest::qWaitFor([&] { return m_process.canReadLine(); }, 10000))
            Port = m_process.readLine().trimmed().toInt();
    }
    ~TWinPopupListener()
    {
        // The server does not end by itself, so it is killed and waited for before m_process is
        // destroyed.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // The messages received so far.
    QList<QJsonObject> Messages()
    {
        // One line is one JSON object. The loop takes whole lines only, so a message still being
        // written waits for the next call; m_received keeps the earlier ones.
        while (m_process.canReadLine())
            m_received.append(QJsonDocument::fromJson(m_process.readLine()).object());
        return m_received;
    }

    int Port = 0;

private:
    QProcess m_process;
    QList<QJsonObject> m_received;
};

struct NetSendFormTest : ::testing::Test {
    QTemporaryDir Dir;
    TNetSendForm Form;
    int Sent = 0;

    void SetUp() override
    {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("smbclient")).isEmpty())
            << "smbclient is missing (scripts/install-deps.sh installs it)";
        m_oldFolder = QDir::currentPath();
        // If a shell expanded the message text, its touch commands would create X and Y here,
        // where the test looks for them.
        QDir::setCurrent(Dir.path());
        QObject::connect(&Form, &TNetSendForm::Sent, [this] { ++Sent; });
    }
    // Dir is deleted with the fixture, so later tests must not be left standing in it.
    void TearDown() override { QDir::setCurrent(m_oldFolder); }
    QString m_oldFolder;
    void SendAndWait()
    {
        ASSERT_TRUE(Form.SendEnabled());
        Form.SendBtnClick();
        // Sent is not set back to 0, so this waits properly for only one send per test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Sent > 0; }, 30000));
    }
};

TEST_F(NetSendFormTest, MessageArrivesUnchanged)
{
    TWinPopupListener listener;
    ASSERT_GT(listener.Port, 0);
    Form.Sender().Port = listener.Port;
    const QString text = QStringLiteral("Grüße \"zitiert\" 'auch'\nzweite Zeile $(touch X) `touch Y`; rm -rf ~");
    Form.SetMessage(QStringLiteral("127.0.0.1"), QStringLiteral("10.0.0.2"), text);
    SendAndWait();
    EXPECT_EQ(Form.StatusText(), QStringLiteral("Die Nachricht wurde erfolgreich versendet!"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listener.Messages().isEmpty(); }, 5000));
    const QJsonObject message = listener.Messages().first();
    EXPECT_EQ(message.value(QStringLiteral("sender")).toString(), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(message.value(QStringLiteral("recipient")).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(message.value(QStringLiteral("text")).toString(), text);
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("X"))));
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("Y"))));
}

TEST_F(NetSendFormTest, NoListenerSaysTheServiceIsNotStarted)
{
    int closedPort = 0;
    {
        // The system picks a free port, and the server closes at the end of the block, so a
        // connection to that number is refused.
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        closedPort = server.serverPort();
    }
    Form.Sender().Port = closedPort;
    Form.SetMessage(QStringLiteral("127.0.0.1"), QStringLiteral("10.0.0.2"), QStringLiteral("Hallo"));
    SendAndWait();
    EXPECT_EQ(Form.StatusText(), QStringLiteral("Der Nachrichtendienst ist nicht gestartet!"));
}

TEST_F(NetSendFormTest, SendingNeedsAddressesAFittingTextAndSmbclient)
{
    struct TCase {
        const char* To;
        const char* From;
        int Bytes;
        bool Enabled;
    };
    const TCase cases[] = {
        {"192.168.0.1", "10.0.0.255", 10, true}, {"192.168.000.1", "10.0.0.2", 10, false},
        {"10.0.0.1", "host.test", 10, false},    {"10.0.0.1", "10.0.0.2", 0, true},
        {"10.0.0.1", "10.0.0.2", 1600, true},    {"10.0.0.1", "10.0.0.2", 1601, false},
    };
    // An empty text may be sent, and 1600 bytes is the last length that fits; 1601 switches
    // sending off.
    for (const TCase& c : cases) {
        Form.SetMessage(QString::fromLatin1(c.To), QString::fromLatin1(c.From), QString(c.Bytes, QLatin1Char('a')));
        EXPECT_EQ(Form.SendEnabled(), c.Enabled) << c.To << " " << c.From << " " << c.Bytes;
    }
    Form.SetProgram(QString());
    EXPECT_FALSE(Form.SendEnabled());
    EXPECT_EQ(Form.StatusText(),
              QStringLiteral("smbclient ist nicht installiert: Nachrichten können nicht versendet werden."));
}

}  // namespace
