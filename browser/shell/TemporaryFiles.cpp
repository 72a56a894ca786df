/*
 * Makes empty files with unique names in a private temporary folder and can empty that folder
 * during the run.
 */
#include "browser/shell/TemporaryFiles.h"

#include <QDir>
#include <QTemporaryFile>

TTemporaryFiles::TTemporaryFiles()
    : m_folder(QDir::tempPath() + QStringLiteral("/kivobrowser-XXXXXX"))
{
}

QString TTemporaryFiles::GetTemporaryFileName()
{
    if (!m_folder.isValid())
        return {};
    QTemporaryFile file(m_folder.path() + QStringLiteral("/tmpXXXXXX.tmp"));
    // The file must outlive this local object, whose destructor would otherwise delete it before
    // the caller gets the name.
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    return file.fileName();
}

void TTemporaryFiles::DeleteAllTempFiles()
{
    // Without a valid folder there is nothing to clear.
    if (!m_folder.isValid())
        return;
    QDir folder(m_folder.path());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
        folder.remove(name);
}
