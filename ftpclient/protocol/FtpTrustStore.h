#pragma once

// Server certificates the user chose to trust always: host, port and the
// SHA-256 fingerprint of the certificate, one a line, in a file only its
// owner may read or write. A host and port have at most one trusted
// certificate; trusting another replaces it.

#include <QByteArray>
#include <QString>

#include <optional>

class TFtpTrustStore {
public:
    explicit TFtpTrustStore(QString fileName) : m_fileName(std::move(fileName)) {}

    // The default file: beside the shared setting file.
    static QString DefaultFileName();

    const QString& FileName() const { return m_fileName; }
    // The fingerprint trusted for host and port, if any (read anew each time).
    std::optional<QByteArray> Fingerprint(const QString& host, quint16 port) const;
    // Stores the fingerprint for host and port; false when the file cannot be written.
    bool Trust(const QString& host, quint16 port, const QByteArray& fingerprint);

private:
    QString m_fileName;
};
