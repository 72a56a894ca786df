/*
 * Downloads a list of pictures to files, several at a time, and reports a result for each row as
 * it ends. Start takes the jobs and StartNext fills the free slots; the reply and timer handlers
 * of a running job all end in Complete, directly or through Fail, which frees the job, reports it
 * and calls StartNext again. A job is live exactly as long as it stands in m_active, so whoever
 * takes it out must also pass it to Drop. m_running and m_next decide whether the run goes on, and
 * Finished closes it.
 */
#include "browser/pagetools/PictureDownloader.h"

#include "browser/settings/LanguagePack.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

// One download in progress, made by StartNext and freed by Drop once it is under way. Reply is a
// QPointer because the network manager owns the reply and it may vanish first; File has no parent
// and must be deleted by hand.
struct TPictureDownloader::TRunning {
    int Row = 0;
    QPointer<QNetworkReply> Reply;
    QSaveFile* File = nullptr;
    QTimer* Timer = nullptr;
    qint64 Received = 0;
};

namespace {

// The limit is shown in units of 1024 * 1024 bytes with up to four significant digits: 52428800
// gives "50", 1572864 gives "1.5".
QString TooLarge(qint64 maxBytes)
{
    return LanguagePack().Format(672, {QString::number(double(maxBytes) / (1024.0 * 1024.0), 'g', 4)});
}

}  // namespace

TPictureDownloader::TPictureDownloader(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    m_manager->setCookieJar(new QNetworkCookieJar(m_manager));
}

TPictureDownloader::~TPictureDownloader()
{
    // The list is emptied before the jobs are dropped, and Drop emits nothing, so destruction
    // reports neither JobDone nor Finished.
    const QList<TRunning*> active = std::exchange(m_active, {});
    for (TRunning* job : active)
        Drop(job);
}

// The manager takes ownership of the jar it is given. Null leaves the present jar in place.
void TPictureDownloader::SetCookieJar(QNetworkCookieJar* jar)
{
    if (jar)
        m_manager->setCookieJar(jar);
}

// An address without a scheme, such as a relative one, is refused too.
bool TPictureDownloader::IsAllowedScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"data";
}

void TPictureDownloader::Start(const QList<TJob>& jobs)
{
    // A run still going ends first, so its Finished(true) comes before the new jobs are stored.
    // With an empty list, Finished(false) is emitted before Start returns.
    Stop();
    m_jobs = jobs;
    m_next = 0;
    m_running = true;
    StartNext();
}

void TPictureDownloader::Stop()
{
    if (!m_running)
        return;
    // Cleared before anything is dropped, so that a StartNext reached from a handler starts
    // nothing more.
    m_running = false;
    const QList<TRunning*> active = std::exchange(m_active, {});
    for (TRunning* job : active)
        Drop(job);
    m_next = int(m_jobs.size());
    Q_EMIT Finished(true);
}

// Fills free slots until m_parallel jobs run or the list is used up. Jobs refused before they
// start are reported here and take no slot; the loop tests m_running anew each time because a
// JobDone handler may call Stop.
void TPictureDownloader::StartNext()
{
    while (m_running && m_active.size() < m_parallel && m_next < m_jobs.size()) {
        const TJob job = m_jobs.at(m_next++);
        const QUrl url(job.Address);
        if (!url.isValid() || !IsAllowedScheme(url)) {
            Q_EMIT JobDone(job.Row, LangText(654));
            continue;
        }
        // A link planted under the target's name is never written through.
        if (QFileInfo(job.Target).isSymLink() || QFileInfo(job.Target).isDir()) {
            Q_EMIT JobDone(job.Row, LangText(654));
            continue;
        }
        auto* running = new TRunning;
        running->Row = job.Row;
        // QSaveFile writes to a temporary file, so an existing target keeps its content until
        // commit.
        running->File = new QSaveFile(job.Target);
        if (!running->File->open(QIODevice::WriteOnly)) {
            const QString error = LanguagePack().Format(669, {running->File->errorString()});
            delete running->File;
            delete running;
            Q_EMIT JobDone(job.Row, error);
            continue;
        }
        running->Timer = new QTimer(this);
        running->Timer->setSingleShot(true);
        // The timer runs once from the start of the job and incoming data does not restart it: it
        // limits the whole download, not the pauses.
        connect(running->Timer, &QTimer::timeout, this, [this, running] { Fail(running, LangText(665)); });
        m_active.append(running);
        running->Timer->start(m_timeoutMs);

        QNetworkRequest request(url);
        // Redirects from https back to http are refused.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(20);
        if (!m_userAgent.isEmpty())
            request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
        if (m_referer.isValid() && !m_referer.isLocalFile())
            request.setRawHeader("Referer", m_referer.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment));
        QNetworkReply* reply = m_manager->get(request);
        running->Reply = reply;
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, running, reply] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // A redirect's own headers also arrive here; the manager follows it, so the job waits
            // for the final answer.
            if (status >= 300 && status < 400 && reply->hasRawHeader("Location"))
                return;
            if (status >= 400) {
                Fail(running, LanguagePack().Format(664, {QString::number(status)}));
                return;
            }
            // An announced length over the limit ends the job before the body is loaded. Without
            // that header, the count in readyRead sets the limit.
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > m_maxBytes)
                Fail(running, TooLarge(m_maxBytes));
        });
        connect(reply, &QNetworkReply::readyRead, this, [this, running, reply] {
            const QByteArray data = reply->readAll();
            running->Received += data.size();
            if (running->Received > m_maxBytes) {
                // Fail deletes the job, so each handler must return right after it and not touch
                // running again.
                Fail(running, TooLarge(m_maxBytes));
                return;
            }
            if (running->File->write(data) != data.size())
                Fail(running, LanguagePack().Format(669, {running->File->errorString()}));
        });
        connect(reply, &QNetworkReply::finished, this, [this, running, reply] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (reply->error() != QNetworkReply::NoError) {
                if (status >= 400)
                    Fail(running, LanguagePack().Format(664, {QString::number(status)}));
                else if (reply->error() == QNetworkReply::ConnectionRefusedError)
                    Fail(running, LangText(666));
                else if (reply->error() == QNetworkReply::TooManyRedirectsError)
                    Fail(running, LangText(667));
                else
                    Fail(running, LanguagePack().Format(669, {reply->errorString()}));
                return;
            }
            // Data may still be waiting that no readyRead has delivered; it is counted and written
            // under the same limit before the file is committed.
            const QByteArray rest = reply->readAll();
            running->Received += rest.size();
            if (running->Received > m_maxBytes) {
                Fail(running, TooLarge(m_maxBytes));
                return;
            }
            if (running->File->write(rest) != rest.size()) {
                Fail(running, LanguagePack().Format(669, {running->File->errorString()}));
                return;
            }
            // A link may have been planted meanwhile: QSaveFile would follow it.
            if (QFileInfo(running->File->fileName()).isSymLink()) {
                Fail(running, LangText(654));
                return;
            }
            if (!running->File->commit()) {
                Fail(running, LanguagePack().Format(669, {running->File->errorString()}));
                return;
            }
            Complete(running, QString());
        });
    }
    if (m_running && m_active.isEmpty() && m_next >= m_jobs.size()) {
        // Cleared before the signal, so Finished(false) comes once per run and its handler can
        // call Start for the next one.
        m_running = false;
        Q_EMIT Finished(false);
    }
}

void TPictureDownloader::Fail(TRunning* job, const QString& error)
{
    if (job->File)
        job->File->cancelWriting();
    Complete(job, error);
}

// The common end of a job; an empty error means it was saved. The row is copied because Drop frees
// the job, and the next job starts only after JobDone, so a handler that calls Stop prevents it.
void TPictureDownloader::Complete(TRunning* job, const QString& error)
{
    if (!m_active.removeOne(job))
        return;
    const int row = job->Row;
    Drop(job);
    Q_EMIT JobDone(row, error);
    StartNext();
}

void TPictureDownloader::Drop(TRunning* job)
{
    // The handlers hold the bare job pointer, so the timer is stopped and the reply disconnected
    // before the job is deleted. The timer is deleted later because its own timeout may have led
    // here.
    job->Timer->stop();
    job->Timer->deleteLater();
    if (QNetworkReply* reply = job->Reply) {
        // Aborted from the event loop: this may run inside one of the reply's signals.
        reply->disconnect(this);
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        reply->deleteLater();
    }
    // Without a commit the temporary file goes.
    delete job->File;
    delete job;
}
