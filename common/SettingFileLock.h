#pragma once

// Serialises read-modify-write cycles on a setting file between KivoBrowser and
// KivoFTP (and between two objects of one program). The lock lives beside the
// file as "<file>.lock". Waiting is bounded; the lock is taken for one cycle only
// and never held while a dialog is open.

#include <QLockFile>
#include <QString>

#include <functional>

class TSettingFile;

class TSettingFileLock {
public:
    static constexpr int kDefaultTimeoutMs = 3000;

    explicit TSettingFileLock(const QString& settingFileName, int timeoutMs = kDefaultTimeoutMs);
    ~TSettingFileLock();
    TSettingFileLock(const TSettingFileLock&) = delete;
    TSettingFileLock& operator=(const TSettingFileLock&) = delete;

    bool IsLocked() const { return m_locked; }
    // Why the lock could not be taken, for the log.
    QString ErrorString() const;

    // Opens the file under the lock, lets `change` alter it and writes it back.
    // Throws ESettingFileError when the lock cannot be had in time or the file
    // cannot be read or written; the file is then left as it was.
    static void Modify(const QString& settingFileName, const std::function<void(TSettingFile&)>& change,
                       int timeoutMs = kDefaultTimeoutMs);

    // The same without waiting: false, with the file untouched, when another
    // process (or object) holds the lock right now. Throws as Modify for any
    // other failure.
    static bool TryModify(const QString& settingFileName, const std::function<void(TSettingFile&)>& change);

private:
    QLockFile m_lock;
    bool m_locked = false;
};
