#include "browser/shell/SingleInstance.h"

#include "common/LocalChannel.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kChannelName = QStringLiteral("instance");
const QString kOpenCommand = QStringLiteral("OPEN ");
const QString kConfirmation = QStringLiteral("OK");
const QString kGoCommand = QStringLiteral("GO");
}  // namespace

namespace {

// How long a lock file without a readable holder may be young: a start that
// has just made it is still writing its process number.
constexpr int kUnreadableGraceMs = 1000;
// After this long the start gives up on the lock and runs on its own.
constexpr int kLockDeadlineMs = 3000;
constexpr int kLockPollMs = 50;

// True while this process holds the instance lock.
bool g_heldHere = false;

QString ExecutableName(const QByteArray& link)
{
    char buffer[4096];
    const ssize_t size = ::readlink(link.constData(), buffer, sizeof(buffer) - 1);
    if (size <= 0)
        return {};
    QString path = QFile::decodeName(QByteArray(buffer, size));
    if (path.endsWith(QLatin1String(" (deleted)")))  // replaced by a newer build while running
        path.chop(10);
    return QFileInfo(path).fileName();
}

// A running KivoBrowser of this user: the process exists, belongs to us and
// runs the same program as this one.
bool IsLiveBrowser(qint64 pid)
{
    if (pid <= 0)
        return false;
    if (pid == ::getpid())
        return g_heldHere;
    const QByteArray proc = "/proc/" + QByteArray::number(pid);
    struct stat status {};
    if (::stat(proc.constData(), &status) != 0 || status.st_uid != ::getuid())
        return false;
    const QString name = ExecutableName(proc + "/exe");
    return !name.isEmpty() && name == ExecutableName("/proc/self/exe");
}

qint64 AgeMs(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    const qint64 modified = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    return std::abs(QDateTime::currentMSecsSinceEpoch() - modified);
}

enum class THolder { Live, Stale, Young };

THolder HolderOf(const QLockFile& lock, const QString& path)
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock.getLockInfo(&pid, &host, &application))
        return IsLiveBrowser(pid) ? THolder::Live : THolder::Stale;
    // Empty, garbage or unreadable: stale once it is no longer young.
    return AgeMs(path) >= kUnreadableGraceMs ? THolder::Stale : THolder::Young;
}

}  // namespace

TSingleInstance::TSingleInstance(QObject* parent)
    : QObject(parent)
{
}

TSingleInstance::~TSingleInstance()
{
    if (m_lock)
        g_heldHere = false;
}

TSingleInstance::TAttempt TSingleInstance::AttemptLock(const QString& path)
{
    if (m_lock->tryLock(0)) {
        g_heldHere = true;
        return TAttempt::Taken;
    }
    if (m_lock->error() != QLockFile::LockFailedError)
        return TAttempt::Impossible;
    const THolder holder = HolderOf(*m_lock, path);
    if (holder == THolder::Live)
        return TAttempt::HeldByBrowser;
    if (holder == THolder::Stale) {
        // One remover at a time, and only what is still stale under its lock.
        QLockFile removal(path + QStringLiteral(".rmlock"));
        if (removal.tryLock(0) && HolderOf(*m_lock, path) == THolder::Stale) {
            qWarning("Kivo-Browser: taking over the stale instance lock %s", qPrintable(path));
            m_lock->removeStaleLockFile();
            if (m_lock->tryLock(0)) {
                g_heldHere = true;
                return TAttempt::Taken;
            }
        }
    }
    return TAttempt::TryAgain;
}

bool TSingleInstance::CheckSingleInstance()
{
    const QString path = Kivo::LocalChannelPath(QStringLiteral("instance.lock"));
    if (path.isEmpty()) {
        qWarning("Kivo-Browser: no private folder for the instance lock; this start runs on its own");
        return true;
    }
    m_lock = std::make_unique<QLockFile>(path);
    // Staleness is judged by the holder, never by the age of a live lock.
    m_lock->setStaleLockTime(0);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        switch (AttemptLock(path)) {
        case TAttempt::Taken:
            return true;
        case TAttempt::HeldByBrowser:
            m_lock.reset();
            return false;
        case TAttempt::Impossible:
            qWarning("Kivo-Browser: cannot take the instance lock %s; this start runs on its own", qPrintable(path));
            m_lock.reset();
            return true;
        case TAttempt::TryAgain:
            break;
        }
        if (clock.elapsed() >= kLockDeadlineMs) {
            qWarning("Kivo-Browser: the instance lock %s cannot be taken over; this start runs on its own",
                     qPrintable(path));
            m_lock.reset();
            return true;
        }
        ::usleep(kLockPollMs * 1000);
    }
}

bool TSingleInstance::TakeOverFromEndedBrowser()
{
    if (m_lock)
        return true;
    const QString path = Kivo::LocalChannelPath(QStringLiteral("instance.lock"));
    if (path.isEmpty())
        return false;
    m_lock = std::make_unique<QLockFile>(path);
    m_lock->setStaleLockTime(0);
    if (AttemptLock(path) == TAttempt::Taken)
        return true;
    m_lock.reset();
    return false;
}

bool TSingleInstance::Listen()
{
    if (!m_lock || m_server)
        return false;
    m_server = new Kivo::TLocalChannelServer(kChannelName, this);
    connect(m_server, &Kivo::TLocalChannelServer::MessageReceived, this,
            [this](Kivo::TLocalChannelConnection* connection, const QString& line) {
                if (line.startsWith(kOpenCommand)) {
                    m_offered.insert(connection, line.mid(kOpenCommand.size()).trimmed());
                    connection->Send(kConfirmation);
                    connection->Flush();
                } else if (line == kGoCommand) {
                    // Only once the start knows that it was taken: a start that
                    // stopped waiting has told its user it was not opened.
                    const QString text = m_offered.take(connection);
                    if (!text.isEmpty())
                        Q_EMIT OpenRequested(text);
                }
            });
    connect(m_server, &Kivo::TLocalChannelServer::PeerDisconnected, this,
            [this](Kivo::TLocalChannelConnection* connection) { m_offered.remove(connection); });
    QString error;
    if (m_server->Listen(&error))
        return true;
    qWarning("Kivo-Browser: cannot serve the instance channel: %s", qPrintable(error));
    return false;
}

void TSingleInstance::StopListening()
{
    if (m_server)
        m_server->Close();
}

TInstanceHandOver::TInstanceHandOver(QString text, int timeoutMs, QObject* parent)
    : QObject(parent)
    , m_text(std::move(text).trimmed())
    , m_timeoutMs(timeoutMs)
{
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, [this] {
        Finish(TEnd::Failed);
    });
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &TInstanceHandOver::TryConnect);
}

void TInstanceHandOver::Start()
{
    if (m_text.isEmpty()) {
        Finish(TEnd::Delivered);
        return;
    }
    // One deadline for everything: connecting, sending and the confirmation.
    m_deadline.setRemainingTime(m_timeoutMs);
    m_deadlineTimer.start(std::max(0, m_timeoutMs));
    m_reason = QStringLiteral("the running browser did not confirm the address within %1 ms").arg(m_timeoutMs);
    TryConnect();
}

void TInstanceHandOver::TryConnect()
{
    if (m_finished)
        return;
    ++m_attempts;
    if (m_connection)
        m_connection->deleteLater();
    auto* connection = new Kivo::TLocalChannelConnection(this);
    m_connection = connection;
    const auto current = [this, connection] { return !m_finished && m_connection == connection; };
    connect(connection, &Kivo::TLocalChannelConnection::Connected, this, [this, connection, current] {
        if (current() && !connection->Send(kOpenCommand + m_text)) {
            m_reason = QStringLiteral("the address cannot be sent (too long, or a line break in it)");
            Finish(TEnd::Failed);
        }
    });
    connect(connection, &Kivo::TLocalChannelConnection::MessageReceived, this,
            [this, connection, current](const QString& line) {
                if (!current() || line != kConfirmation)
                    return;
                // The browser opens it on this word; it is written before
                // anything else can end the start.
                connection->Send(kGoCommand);
                connection->Flush();
                Finish(TEnd::Delivered);
            });
    connect(connection, &Kivo::TLocalChannelConnection::ConnectFailed, this,
            [this, current](const QString& reason) {
                if (current())
                    AttemptFailed(reason);
            });
    connect(connection, &Kivo::TLocalChannelConnection::Disconnected, this, [this, current] {
        // Not confirmed: the browser had not read the line (it refused the
        // connection, or was ending) and has not opened it.
        if (current())
            AttemptFailed(QStringLiteral("the running browser closed the connection without confirming"));
    });
    connection->ConnectTo(kChannelName);
}

void TInstanceHandOver::AttemptFailed(const QString& reason)
{
    m_reason = reason;
    if (m_connection) {
        m_connection->deleteLater();
        m_connection = nullptr;
    }
    if (m_takeOver && m_takeOver()) {
        Finish(TEnd::TakenOver);
        return;
    }
    // The browser may still be starting, or busy with many starts at once:
    // again soon, then less often.
    const int pause = std::min(50 << std::min(m_attempts, 4), 500);
    if (m_deadline.remainingTime() <= pause) {
        Finish(TEnd::Failed);
        return;
    }
    m_retryTimer.start(pause);
}

void TInstanceHandOver::Finish(TEnd end)
{
    if (std::exchange(m_finished, true))
        return;
    m_deadlineTimer.stop();
    m_retryTimer.stop();
    if (m_connection) {
        // Closed at once: without the go-ahead a browser that answers late
        // opens nothing.
        m_connection->Close();
        m_connection->deleteLater();
        m_connection = nullptr;
    }
    // Always from the event loop, so that a caller may start it before exec().
    QTimer::singleShot(0, this, [this, end] { Q_EMIT Finished(end); });
}
