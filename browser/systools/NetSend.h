#pragma once

// Messages to other computers over the messenger protocol (WinPopup over SMB),
// sent by smbclient. The text goes on smbclient's standard input and every
// other value is one argument, so nothing of it reaches a shell.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

#include <QProcess>

struct TNetSendResult {
    enum class TKind { Sent, AccessDenied, NotStarted, TooLong, NoProgram, Unknown };
    TKind Kind = TKind::Unknown;
    QString Detail;  // smbclient's last line for Unknown
};

class TNetSend : public QObject {
    Q_OBJECT
public:
    // A WinPopup message carries at most this many bytes; smbclient cuts the rest silently.
    static constexpr int kMaxMessageBytes = 1600;

    explicit TNetSend(QObject* parent = nullptr);
    ~TNetSend() override;

    // True when text is no strict dotted IPv4 address ("192.168.0.1"; no
    // leading zeros, every part below 256).
    static bool InvalidIPAddress(const QString& text);
    // The bytes the text takes in the message.
    static int MessageBytes(const QString& text);
    // The smbclient arguments; port 0 keeps smbclient's own.
    static QStringList Arguments(const QString& to, const QString& from, int port = 0);
    // What smbclient's exit code and output mean.
    static TNetSendResult Classify(int exitCode, const QString& output);
    // The status line for a result (language pack).
    static QString StatusText(const TNetSendResult& result);

    // smbclient on PATH; empty when missing. Tests set another program.
    QString Program;
    // Tests send to a listener on another port.
    int Port = 0;

    bool Busy() const { return m_process != nullptr; }
    // Sends and calls done once with the outcome; a text over
    // kMaxMessageBytes is refused without starting anything.
    void Send(const QString& to, const QString& from, const QString& text, std::function<void(TNetSendResult)> done);

private:
    QPointer<QProcess> m_process;
};
