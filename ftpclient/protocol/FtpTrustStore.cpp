/*
 * Keeps certificate fingerprints in a text file, one line of host, port and hex digits each.
 * Fingerprint and Trust build the same line prefix with KeyOf, so what one writes the other finds.
 * Nothing is cached: both open the file on every lookup or change.
 */
#include "ftpclient/protocol/FtpTrustStore.h"

#include "common/FTPReg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// "host port hex"; a host never holds a blank.
QByteArray KeyOf(const QString& host, quint16 port)
{
    // Lower case makes the lookup independent of how the host was typed.
    return host.toLower().toUtf8() + ' ' + QByteArray::number(port);
}

}  // namespace

QString TFtpTrustStore::DefaultFileName()
{
    return QFileInfo(GetFTPRegFileName()).absoluteDir().filePath(QStringLiteral("KivoFTPTrust.txt"));
}

std::optional<QByteArray> TFtpTrustStore::Fingerprint(const QString& host, quint16 port) const
{
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The closing blank keeps port 21 from matching a line for port 2121.
    const QByteArray key = KeyOf(host, port) + ' ';
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(4096).trimmed();
        if (line.startsWith(key)) {
            const QByteArray fingerprint = QByteArray::fromHex(line.mid(key.size()));
            // A SHA-256 value has 32 bytes; a matching line with another length is passed over and
            // the search goes on.
            if (fingerprint.size() == 32)
                return fingerprint;
        }
    }
    return std::nullopt;
}

bool TFtpTrustStore::Trust(const QString& host, quint16 port, const QByteArray& fingerprint)
{
    // A blank or line feed in the host would break the line format.
    if (host.isEmpty() || host.contains(QLatin1Char(' ')) || host.contains(QLatin1Char('\n')))
        return false;
    const QByteArray key = KeyOf(host, port) + ' ';
    QByteArray kept;
    QFile old(m_fileName);
    if (old.open(QIODevice::ReadOnly)) {
        while (!old.atEnd()) {
            const QByteArray line = old.readLine(4096);
            if (!line.trimmed().isEmpty() && !line.startsWith(key))
                kept += line.endsWith('\n') ? line : line + '\n';
        }
        old.close();
    }
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    // QSaveFile replaces the old file only on commit, which also fails after an earlier write
    // error.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(OwnerOnly);
    file.write(kept);
    file.write(key + fingerprint.toHex() + '\n');
    if (!file.commit())
        return false;
    return QFile::setPermissions(m_fileName, OwnerOnly);
}
