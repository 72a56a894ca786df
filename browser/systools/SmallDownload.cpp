/*
 * Starts one asynchronous GET and collects its body in a state block shared by three handlers. The
 * time-out and data handlers note a reason and abort; both paths lead to the finished handler,
 * which alone builds the result and calls the callback.
 */
#include "browser/systools/SmallDownload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

void FetchSmallFile(QNetworkAccessManager& manager, const QUrl& url, qint64 maxBytes, int timeoutMs, QObject* context,
                    std::function<void(const TDownloadResult&)> done)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https")) {
        TDownloadResult result;
        result.Error = QStringLiteral("not an http or https address: ") + url.toString();
        // The refusal also arrives through the event loop, so the callback does not run inside
        // this call.
        QTimer::singleShot(0, context, [done, result] { done(result); });
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply* reply = manager.get(request);
    // As a child of the context the reply is deleted with it, and the timer, a child of the reply,
    // goes too.
    reply->setParent(context);
    struct TState {
        QByteArray Data;
        QString Error;
        bool Ended = false;
    };
    auto state = std::make_shared<TState>();
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, state] {
        // Set the reason before abort(), which emits finished at once; the handler there would
        // otherwise report only the reply's own error text.
        state->Error = QStringLiteral("time-out");
        reply->abort();
    });
    timer->start(timeoutMs);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, maxBytes] {
        state->Data += reply->readAll();
        // Exactly maxBytes still passes; one byte more aborts without waiting for the rest.
        if (state->Data.size() > maxBytes) {
            state->Error = QStringLiteral("larger than %1 bytes").arg(maxBytes);
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, state, done, maxBytes] {
        if (std::exchange(state->Ended, true))
            return;
        reply->deleteLater();
        TDownloadResult result;
        result.HttpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (state->Error.isEmpty() && reply->error() == QNetworkReply::NoError && result.HttpStatus < 400) {
            // Picks up bytes not yet read, so the size is checked once more.
            state->Data += reply->readAll();
            result.Ok = state->Data.size() <= maxBytes;
            if (result.Ok)
                result.Data = std::move(state->Data);
            else
                result.Error = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        } else {
            result.Error = state->Error.isEmpty() ? reply->errorString() : state->Error;
        }
        done(result);
    });
}
