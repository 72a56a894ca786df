/*
 * Works through a list of addresses and reports a verdict for each by signal, with a limited
 * number of network checks open at once. Start resets the counters and StartNext walks the list:
 * an address that DecideLocally can settle is reported on the spot, the others get a TCheck with
 * its own timer and go to StartHttp or StartFtp. Replies, socket errors and time-outs meet in
 * Decide, which removes the check, emits Checked and calls StartNext to fill the free slot. A
 * check counts as long as it is in m_active, and Drop frees it.
 */
#include "browser/pagetools/LinkChecker.h"

#include "browser/settings/LanguagePack.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <cctype>

namespace {

constexpr quint16 kFtpPort = 21;
// A greeting longer than this is no FTP server's.
constexpr qsizetype kMaxGreeting = 8192;

TLinkResult Result(TLinkVerdict verdict, TLinkReason reason, int status = 0, QString detail = {})
{
    return {verdict, reason, status, std::move(detail)};
}

TLinkResult Broken(TLinkReason reason, QString detail = {})
{
    return Result(TLinkVerdict::Broken, reason, 0, std::move(detail));
}

// A status below 400 counts as reachable, so 204 and 304 pass while 404 and 503 are broken. The
// status is kept either way for ReasonText.
TLinkResult FromHttpStatus(int status)
{
    return Result(status < 400 ? TLinkVerdict::Reachable : TLinkVerdict::Broken, TLinkReason::HttpStatus, status);
}

// Text without a scheme is read again by Qt's rules for typed input, so a bare host name becomes
// an http address and an absolute path a file address. Text that strict parsing refuses stays
// invalid and gets no second try.
QUrl ParseAddress(const QString& address)
{
    QUrl url(address, QUrl::StrictMode);
    if (url.isValid() && url.scheme().isEmpty())
        url = QUrl::fromUserInput(address);
    return url;
}

}  // namespace

QString TLinkResult::ReasonText() const
{
    switch (Reason) {
    case TLinkReason::Ok:
        return LangText(322);
    case TLinkReason::HttpStatus:
        return LanguagePack().Format(664, {QString::number(HttpStatus)});
    case TLinkReason::TimeOut:
        return LangText(665);
    case TLinkReason::Refused:
        return LangText(666);
    case TLinkReason::RedirectLoop:
        return LangText(667);
    case TLinkReason::NotCheckable:
        return LangText(668);
    case TLinkReason::EmptyAddress:
        return LangText(670);
    case TLinkReason::FileMissing:
        return LangText(671);
    case TLinkReason::NetworkError:
        break;
    }
    return LanguagePack().Format(669, {Detail});
}

// The state of one network check, owned through m_active. Either Reply or Socket is set, depending
// on the scheme; as guarded pointers they turn null should Qt delete the object first.
struct TLinkChecker::TCheck {
    int Index = 0;
    QPointer<QNetworkReply> Reply;
    QPointer<QTcpSocket> Socket;
    QByteArray Greeting;
    QTimer* Timer = nullptr;
};

TLinkChecker::TLinkChecker(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    // What the check learns stays in memory; pages never see it.
    m_manager->setCookieJar(new QNetworkCookieJar(m_manager));
}

TLinkChecker::~TLinkChecker()
{
    // Unlike Stop, this emits nothing, so a receiver must not wait for Finished when the checker
    // is deleted during a run.
    const QList<TCheck*> active = std::exchange(m_active, {});
    for (TCheck* check : active)
        Drop(check);
}

void TLinkChecker::SetCookieJar(QNetworkCookieJar* jar)
{
    // The manager takes ownership of the jar, so the caller must not delete it. Null leaves the
    // present jar in place.
    if (jar)
        m_manager->setCookieJar(jar);
}

std::optional<TLinkResult> TLinkChecker::DecideLocally(const QString& address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return Broken(TLinkReason::EmptyAddress);
    const QUrl url = ParseAddress(text);
    if (!url.isValid())
        return Broken(TLinkReason::EmptyAddress);
    const QString scheme = url.scheme().toLower();
    if (scheme == u"file") {
        if (QFileInfo::exists(url.toLocalFile()))
            return Result(TLinkVerdict::Reachable, TLinkReason::Ok);
        return Broken(TLinkReason::FileMissing);
    }
    if (scheme == u"http" || scheme == u"https" || scheme == u"ftp") {
        // Without a host there is nothing to connect to, so the address is reported as unreadable
        // instead of being fetched.
        if (url.host().isEmpty())
            return Broken(TLinkReason::EmptyAddress);
        return std::nullopt;
    }
    return Result(TLinkVerdict::NotCheckable, TLinkReason::NotCheckable);
}

void TLinkChecker::Start(const QStringList& addresses)
{
    // A run still in progress ends first, and its listeners get Finished(true) before the new list
    // is in place. A list that needs no network, or an empty one, is finished before Start
    // returns, so the signals must be connected beforehand.
    Stop();
    m_addresses = addresses;
    m_next = 0;
    m_decided = 0;
    m_running = true;
    StartNext();
}

void TLinkChecker::Stop()
{
    if (!m_running)
        return;
    m_running = false;
    const QList<TCheck*> active = std::exchange(m_active, {});
    for (TCheck* check : active)
        Drop(check);
    m_next = int(m_addresses.size());
    Q_EMIT Finished(true);
}

void TLinkChecker::StartNext()
{
    // m_running is tested on each pass because a Checked handler may call Stop. With 20 web
    // addresses and a limit of 8, indexes 0 to 7 start here and index 8 follows once one of them
    // is decided; locally settled addresses take no slot.
    while (m_running && m_active.size() < m_parallel && m_next < m_addresses.size()) {
        const int index = m_next++;
        const QString& address = m_addresses.at(index);
        if (const std::optional<TLinkResult> local = DecideLocally(address)) {
            ++m_decided;
            Q_EMIT Checked(index, *local);
            continue;
        }
        auto* check = new TCheck;
        check->Index = index;
        check->Timer = new QTimer(this);
        check->Timer->setSingleShot(true);
        // One time-out covers the whole check, redirects included, since the timer is not
        // restarted on progress.
        connect(check->Timer, &QTimer::timeout, this, [this, check] { Decide(check, Broken(TLinkReason::TimeOut)); });
        // Listed before the request starts, because Decide ignores a check that is not in
        // m_active.
        m_active.append(check);
        check->Timer->start(m_timeoutMs);
        const QUrl url = ParseAddress(address.trimmed());
        if (url.scheme().compare(u"ftp", Qt::CaseInsensitive) == 0)
            StartFtp(check, url);
        else
            StartHttp(check, url);
    }
    // m_running is cleared before the signal, so a Finished handler sees the run as over and may
    // call Start again at once.
    if (m_running && m_active.isEmpty() && m_next >= m_addresses.size()) {
        m_running = false;
        Q_EMIT Finished(false);
    }
}

void TLinkChecker::StartHttp(TCheck* check, const QUrl& url)
{
    QNetworkRequest request(url);
    // Redirects are followed except from https down to http; such a one ends the reply with an
    // error.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    if (!m_userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    // A GET: many servers answer HEAD with 404 or 405.
    QNetworkReply* reply = m_manager->get(request);
    check->Reply = reply;
    // The final status decides; the body is never read.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, check, reply] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // No HTTP status is known yet; the finished handler decides if none ever comes.
        if (status == 0)
            return;
        if (status >= 300 && status < 400 && reply->hasRawHeader("Location"))
            return;  // followed, or failed as a loop
        Decide(check, FromHttpStatus(status));
    });
    connect(reply, &QNetworkReply::finished, this, [this, check, reply] {
        // Runs when the headers brought no verdict, as after a failed connection or a redirect
        // that was not followed. Once a verdict exists, Drop has cut this connection.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        switch (reply->error()) {
        case QNetworkReply::NoError:
            Decide(check, status ? FromHttpStatus(status) : Result(TLinkVerdict::Reachable, TLinkReason::Ok));
            return;
        case QNetworkReply::TooManyRedirectsError:
            Decide(check, Broken(TLinkReason::RedirectLoop));
            return;
        case QNetworkReply::ConnectionRefusedError:
            Decide(check, Broken(TLinkReason::Refused));
            return;
        default:
            break;
        }
        // For other errors a status of 400 or more is the clearer reason. A lower one, such as 302
        // on a refused redirect, says nothing about the target, so the error text is reported.
        if (status >= 400)
            Decide(check, FromHttpStatus(status));
        else
            Decide(check, Broken(TLinkReason::NetworkError, reply->errorString()));
    });
}

void TLinkChecker::StartFtp(TCheck* check, const QUrl& url)
{
    auto* socket = new QTcpSocket(this);
    check->Socket = socket;
    connect(socket, &QTcpSocket::readyRead, this, [this, check, socket] {
        check->Greeting += socket->read(kMaxGreeting);
        if (check->Greeting.size() >= kMaxGreeting) {
            Decide(check, Broken(TLinkReason::NetworkError, QString::fromLatin1(check->Greeting.left(80))));
            return;
        }
        // A reply ends with the line "NNN text"; "NNN-" lines continue it.
        const QList<QByteArray> lines = check->Greeting.split('\n');
        // The piece after the last newline may be incomplete and waits for more data. With
        // "220-Hello" and "220 Ready" as full lines, the dash passes over the first and the second
        // decides as reachable; "421 Busy" gives Broken with that text.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            if (line.size() < 3 || !std::isdigit(uchar(line[0])) || !std::isdigit(uchar(line[1]))
                || !std::isdigit(uchar(line[2])))
                continue;
            if (line.size() > 3 && line[3] == '-')
                continue;
            if (line[0] == '2') {
                socket->write("QUIT\r\n");
                Decide(check, Result(TLinkVerdict::Reachable, TLinkReason::Ok));
            } else {
                Decide(check, Broken(TLinkReason::NetworkError, QString::fromLatin1(line.left(200))));
            }
            return;
        }
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, check, socket](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::ConnectionRefusedError)
            Decide(check, Broken(TLinkReason::Refused));
        else
            Decide(check, Broken(TLinkReason::NetworkError, socket->errorString()));
    });
    socket->connectToHost(url.host(), quint16(url.port(kFtpPort)));
}

void TLinkChecker::Decide(TCheck* check, const TLinkResult& result)
{
    // The first verdict wins: a check already removed is left alone, and its pointer is compared
    // but not followed.
    if (!m_active.removeOne(check))
        return;
    // Copied because Drop deletes the check. The counter goes up before the signal, so
    // DecidedCount already includes this address inside a Checked handler.
    const int index = check->Index;
    Drop(check);
    ++m_decided;
    Q_EMIT Checked(index, result);
    StartNext();
}

void TLinkChecker::Drop(TCheck* check)
{
    // Drop may run inside the timer's or the reply's own signal.
    check->Timer->stop();
    check->Timer->deleteLater();
    if (QNetworkReply* reply = check->Reply) {
        // Aborted from the event loop: this may run inside one of the reply's signals.
        reply->disconnect(this);
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        reply->deleteLater();
    }
    if (QTcpSocket* socket = check->Socket) {
        // The lambdas hold the raw check pointer, so they are cut off before the socket closes; a
        // signal arriving after the delete below would reach freed memory.
        socket->disconnect(this);
        socket->disconnectFromHost();
        socket->deleteLater();
    }
    delete check;
}
