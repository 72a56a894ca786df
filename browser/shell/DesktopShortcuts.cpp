#include "browser/shell/DesktopShortcuts.h"

#include "common/DesktopServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <memory>

namespace {

// An argument of Exec: in double quotes, with ", `, $ and \ escaped; then the
// value itself escapes each backslash once more.
QString QuotedExecArgument(const QString& argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        // A line end would start a new key; a percent sign would be a field code.
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            continue;
        quoted += c;
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
    }
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

TDesktopShortcuts::TDesktopShortcuts(QString program, QObject* parent)
    : QObject(parent)
    , m_program(std::move(program))
{
}

QString TDesktopShortcuts::FileOf(TPlace place) const
{
    QString folder;
    switch (place) {
    case TPlace::StartMenu:
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
        break;
    case TPlace::Autostart:
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
        break;
    case TPlace::Desktop:
        folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        break;
    }
    return folder + QLatin1Char('/') + QString::fromLatin1(EntryName);
}

bool TDesktopShortcuts::Exists(TPlace place) const
{
    return QFileInfo::exists(FileOf(place));
}

QString TDesktopShortcuts::EntryText() const
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Kivo-Browser\n"
                          "GenericName=Web Browser\n"
                          "Exec=%1 %u\n"
                          "Icon=web-browser\n"
                          "Terminal=false\n"
                          "Categories=Network;WebBrowser;\n"
                          "MimeType=text/html;application/xhtml+xml;x-scheme-handler/http;x-scheme-handler/https;\n")
        .arg(QuotedExecArgument(m_program));
}

bool TDesktopShortcuts::Set(TPlace place, bool present)
{
    const QString fileName = FileOf(place);
    if (!present) {
        QFile::remove(fileName);
        return !Exists(place);
    }
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        return false;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(EntryText().toUtf8());
    if (!file.commit())
        return false;
    // Desktops start only entries that may be executed.
    QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                        | QFile::ReadOther);
    return true;
}

void TDesktopShortcuts::RegisterAsStandardBrowser(IDesktopServices& desktop, std::function<void(bool)> done)
{
    if (!Set(TPlace::StartMenu, true)) {
        done(false);
        return;
    }
    desktop.StartProgram(QStringLiteral("xdg-settings"),
                         {QStringLiteral("set"), QStringLiteral("default-web-browser"), QString::fromLatin1(EntryName)},
                         std::move(done));
}
