#pragma once

// Fetches pictures into files: only http, https and data: addresses, a few at
// once, each bounded in size and time, each written whole through QSaveFile
// (a failed or stopped download leaves no file behind), never through a
// symbolic link.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkCookieJar;

class TPictureDownloader : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultParallel = 4;
    static constexpr qint64 DefaultMaxBytes = 50LL * 1024 * 1024;
    static constexpr int DefaultTimeoutMs = 60000;

    struct TJob {
        int Row = 0;
        QString Address;
        QString Target;  // the file to write
    };

    explicit TPictureDownloader(QObject* parent = nullptr);
    ~TPictureDownloader() override;

    void SetParallel(int downloads) { m_parallel = qMax(1, downloads); }
    void SetMaxBytes(qint64 bytes) { m_maxBytes = qMax<qint64>(1, bytes); }
    qint64 MaxBytes() const { return m_maxBytes; }
    void SetTimeout(int ms) { m_timeoutMs = qMax(1, ms); }
    void SetUserAgent(const QString& agent) { m_userAgent = agent; }
    // The page the pictures belong to; sent as Referer.
    void SetReferer(const QUrl& page) { m_referer = page; }
    void SetCookieJar(QNetworkCookieJar* jar);

    static bool IsAllowedScheme(const QUrl& url);

    void Start(const QList<TJob>& jobs);
    // Aborts what runs; nothing more is reported but Finished(true).
    void Stop();
    bool IsRunning() const { return m_running; }

Q_SIGNALS:
    // error is empty when the file was saved, else the reason in the language in use.
    void JobDone(int row, const QString& error);
    void Finished(bool stopped);

private:
    struct TRunning;
    void StartNext();
    void Fail(TRunning* job, const QString& error);
    void Complete(TRunning* job, const QString& error);
    void Drop(TRunning* job);

    QNetworkAccessManager* m_manager = nullptr;
    QList<TJob> m_jobs;
    int m_next = 0;
    int m_parallel = DefaultParallel;
    qint64 m_maxBytes = DefaultMaxBytes;
    int m_timeoutMs = DefaultTimeoutMs;
    QString m_userAgent;
    QUrl m_referer;
    bool m_running = false;
    QList<TRunning*> m_active;
};
