#include "common/SettingFileLock.h"

#include "common/PrivateFolder.h"
#include "common/SettingFiles.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace {

// A lock whose holder crashed is taken over after this time; QLockFile also
// recognises a dead holder on this host at once.
constexpr int kStaleLockMs = 30000;
constexpr unsigned long kRetryMs = 5;

}  // namespace

TSettingFileLock::TSettingFileLock(const QString& settingFileName, int timeoutMs)
    : m_lock(settingFileName + QStringLiteral(".lock"))
{
    Kivo::EnsurePrivateFolder(QFileInfo(settingFileName).absolutePath());
    m_lock.setStaleLockTime(kStaleLockMs);
    // Tried again in short steps, not with QLockFile's doubling pauses: a
    // program that saves again and again would otherwise take the lock back in
    // every pause and the other program's save would fail.
    const QDeadlineTimer deadline(std::max(0, timeoutMs));
    m_locked = m_lock.tryLock(0);
    while (!m_locked && m_lock.error() == QLockFile::LockFailedError && !deadline.hasExpired()) {
        QThread::msleep(kRetryMs);
        m_locked = m_lock.tryLock(0);
    }
}

TSettingFileLock::~TSettingFileLock()
{
    if (m_locked)
        m_lock.unlock();
}

QString TSettingFileLock::ErrorString() const
{
    switch (m_lock.error()) {
    case QLockFile::NoError:
        return {};
    case QLockFile::LockFailedError:
        return QStringLiteral("the setting file is locked by another program");
    case QLockFile::PermissionError:
        return QStringLiteral("no permission to create the lock file");
    case QLockFile::UnknownError:
        break;
    }
    return QStringLiteral("the lock file could not be created");
}

void TSettingFileLock::Modify(const QString& settingFileName, const std::function<void(TSettingFile&)>& change,
                              int timeoutMs)
{
    TSettingFileLock lock(settingFileName, timeoutMs);
    if (!lock.IsLocked())
        throw ESettingFileError(QStringLiteral("%1: %2").arg(settingFileName, lock.ErrorString()));
    TSettingFile file(settingFileName);
    change(file);
    file.WriteFile();
}

bool TSettingFileLock::TryModify(const QString& settingFileName, const std::function<void(TSettingFile&)>& change)
{
    TSettingFileLock lock(settingFileName, 0);
    if (!lock.IsLocked()) {
        if (lock.m_lock.error() == QLockFile::LockFailedError)
            return false;
        throw ESettingFileError(QStringLiteral("%1: %2").arg(settingFileName, lock.ErrorString()));
    }
    TSettingFile file(settingFileName);
    change(file);
    file.WriteFile();
    return true;
}
