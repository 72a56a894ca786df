#include "browser/shell/SingleInstance.h"

#include "common/LocalChannel.h"

#include <QDateTime>
#include <QTimer>

namespace {
const QString kChannelName = QStringLiteral("instance");
const QString kOpenCommand = QStringLiteral("OPEN ");
}  // namespace

TSingleInstance::TSingleInstance(QObject* parent)
    : QObject(parent)
{
}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::CheckSingleInstance()
{
    m_lock = std::make_unique<QLockFile>(Kivo::LocalChannelPath(QStringLiteral("instance.lock")));
    // A lock left by a crashed browser is taken over (QLockFile checks its process).
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    return true;
}

bool TSingleInstance::Listen()
{
    if (!m_lock || m_server)
        return false;
    m_server = new Kivo::TLocalChannelServer(kChannelName, this);
    connect(m_server, &Kivo::TLocalChannelServer::MessageReceived, this,
            [this](Kivo::TLocalChannelConnection*, const QString& line) {
                if (!line.startsWith(kOpenCommand))
                    return;
                const QString text = line.mid(kOpenCommand.size()).trimmed();
                if (!text.isEmpty())
                    Q_EMIT OpenRequested(text);
            });
    QString error;
    if (m_server->Listen(&error))
        return true;
    qWarning("Kivo-Browser: cannot serve the instance channel: %s", qPrintable(error));
    return false;
}

TInstanceHandOver::TInstanceHandOver(QString text, int timeoutMs, QObject* parent)
    : QObject(parent)
    , m_text(std::move(text).trimmed())
    , m_timeoutMs(timeoutMs)
{
}

void TInstanceHandOver::Start()
{
    if (m_text.isEmpty()) {
        QTimer::singleShot(0, this, [this] { Finish(true); });
        return;
    }
    m_deadline = QDateTime::currentMSecsSinceEpoch() + m_timeoutMs;
    TryConnect();
}

void TInstanceHandOver::TryConnect()
{
    if (m_connection)
        m_connection->deleteLater();
    m_connection = new Kivo::TLocalChannelConnection(this);
    connect(m_connection, &Kivo::TLocalChannelConnection::Connected, this, [this] {
        if (!m_connection->Send(kOpenCommand + m_text))
            Finish(false);
    });
    connect(m_connection, &Kivo::TLocalChannelConnection::AllWritten, this, [this] {
        m_connection->Close();
        Finish(true);
    });
    connect(m_connection, &Kivo::TLocalChannelConnection::ConnectFailed, this, [this] {
        // The first instance may still be starting: try again until the deadline.
        if (QDateTime::currentMSecsSinceEpoch() >= m_deadline)
            Finish(false);
        else
            QTimer::singleShot(50, this, &TInstanceHandOver::TryConnect);
    });
    m_connection->ConnectTo(kChannelName);
}

void TInstanceHandOver::Finish(bool delivered)
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT Finished(delivered);
}
