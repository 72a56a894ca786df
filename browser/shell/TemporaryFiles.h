#pragma once

// Temporary files of one run, in a private folder of their own (never in the
// program folder, which may be shared or read-only). The folder goes with it.

#include <QString>
#include <QTemporaryDir>

class TTemporaryFiles {
public:
    TTemporaryFiles();
    // A new empty file; empty when none can be made.
    QString GetTemporaryFileName();
    void DeleteAllTempFiles();
    QString Folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};
