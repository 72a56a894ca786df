/*
 * Reads the start parameters and recognises script addresses by their scheme.
 */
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
        // Tested before found, so the switch also counts behind the address.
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

bool IsScriptAddress(const QString& text)
{
    static const QString scheme = QStringLiteral("javascript:");
    QString compact;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // " Java<tab>Script:x" is gathered as "JavaScript:" and matches. A blank inside is kept,
        // so "java script:" does not.
        if ((c <= 0x20 && compact.isEmpty()) || c == u'\t' || c == u'\n' || c == u'\r')
            continue;
        compact += ch;
        if (compact.size() == scheme.size())
            break;
    }
    return compact.compare(scheme, Qt::CaseInsensitive) == 0;
}
