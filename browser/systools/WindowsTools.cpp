/*
 * Turns a JSON table of administration commands into command lines for programs present on this
 * system. Table reads the entries, Resolve picks one command line from an entry, and FillHost puts
 * in the host. A host is to pass IsSafeHost before that, as FillHost does not check it.
 */
#include "browser/systools/WindowsTools.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <stdexcept>

QString TWindowsTools::FindExecutable(const QString& program)
{
    return QStandardPaths::findExecutable(program);
}

QList<TWindowsTool> TWindowsTools::Table(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error(path.toStdString() + ": " + error.errorString().toStdString());
    QList<TWindowsTool> tools;
    // A missing "actions" key or one that is no array gives an empty list; an exception comes from
    // an unreadable file or broken JSON.
    for (const QJsonValue& value : document.object().value(QStringLiteral("actions")).toArray()) {
        const QJsonObject entry = value.toObject();
        TWindowsTool tool;
        tool.Name = entry.value(QStringLiteral("name")).toString();
        tool.AskHost = entry.value(QStringLiteral("ask")).toString() == QStringLiteral("host");
        for (const QJsonValue& candidate : entry.value(QStringLiteral("candidates")).toArray()) {
            QStringList command;
            for (const QJsonValue& part : candidate.toArray())
                command.append(part.toString());
            // Resolve calls first() on each candidate, so an empty one must not get into the list.
            if (!command.isEmpty() && !command.first().isEmpty())
                tool.Candidates.append(command);
        }
        for (const QJsonValue& need : entry.value(QStringLiteral("needs")).toArray())
            tool.Needs.append(need.toString());
        tools.append(tool);
    }
    return tools;
}

QStringList TWindowsTools::Resolve(const TWindowsTool& tool, const TFinder& find)
{
    // One missing needed program rules out all candidates, before the first is tried.
    for (const QString& need : tool.Needs) {
        if (find(need).isEmpty())
            return {};
    }
    for (QStringList command : tool.Candidates) {
        const QString program = find(command.first());
        if (program.isEmpty())
            continue;
        command.first() = program;
        return command;
    }
    return {};
}

QStringList TWindowsTools::FillHost(QStringList command, const QString& host)
{
    for (QString& part : command) {
        // Only a part that is exactly "%host%" is replaced; "host=%host%" would stay as it is.
        if (part == QStringLiteral("%host%"))
            part = host;
    }
    return command;
}

bool TWindowsTools::IsSafeHost(const QString& host)
{
    const QString trimmed = host.trimmed();
    // A leading "-" would reach the program as an option. The blanks are trimmed for this test
    // alone; the caller's text keeps them.
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : trimmed) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}
