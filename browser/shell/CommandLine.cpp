#include "browser/shell/CommandLine.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

TStartOptions ParseCommandLine(const QStringList& arguments, const QString& currentFolder)
{
    TStartOptions options;
    bool found = false;
    for (const QString& argument : arguments) {
        const QString upper = argument.toUpper();
        if (upper.contains(QStringLiteral("/NOSPLASH"))) {
            options.NoSplash = true;
            continue;
        }
        if (found || upper.contains(QStringLiteral("/NOALPHA")))
            continue;
        found = true;
        const QString text = argument.trimmed();
        if (text.isEmpty())
            continue;
        const QFileInfo file(QDir(currentFolder), text);
        options.Address = file.exists() ? QUrl::fromLocalFile(file.absoluteFilePath()).toString() : text;
    }
    return options;
}
