#include "browser/shell/SingleInstance.h"

#include "common/LocalChannel.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kChannelName = QStringLiteral("instance");
const QString kOpenCommand = QStringLiteral("OPEN ");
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

bool TSingleInstance::CheckSingleInstance()
{
    const QString path = Kivo::LocalChannelPath(QStringLiteral("instance.lock"));
    if (path.isEmpty()) {
        qWarning("Kivo-Browser: no private folder for the instance lock; this start runs on its own");
        return true;
    }
    m_lock = std::make_unique<QLockFile>(path);
    // Staleness is judged below: by the holder, never by the age of a live lock.
    m_lock->setStaleLockTime(0);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (m_lock->tryLock(0)) {
            g_heldHere = true;
            return true;
        }
        if (m_lock->error() != QLockFile::LockFailedError) {
            qWarning("Kivo-Browser: cannot take the instance lock %s; this start runs on its own", qPrintable(path));
            m_lock.reset();
            return true;
        }
        const THolder holder = HolderOf(*m_lock, path);
        if (holder == THolder::Live) {
            m_lock.reset();
            return false;
        }
        if (clock.elapsed() >= kLockDeadlineMs) {
            qWarning("Kivo-Browser: the instance lock %s cannot be taken over; this start runs on its own",
                     qPrintable(path));
            m_lock.reset();
            return true;
        }
        if (holder == THolder::Stale) {
            // One remover at a time, and only what is still stale under its lock.
            QLockFile removal(path + QStringLiteral(".rmlock"));
            if (removal.tryLock(0) && HolderOf(*m_lock, path) == THolder::Stale) {
                qWarning("Kivo-Browser: taking over the stale instance lock %s", qPrintable(path));
                m_lock->removeStaleLockFile();
                continue;
            }
        }
        ::usleep(kLockPollMs * 1000);
    }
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
        Finish(true);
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
    // Always from the event loop, so that a caller may start it before exec().
    QTimer::singleShot(0, this, [this, delivered] { Q_EMIT Finished(delivered); });
}
