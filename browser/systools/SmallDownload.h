#pragma once

// A small file fetched into memory without blocking the window: it ends
// exactly once, with the bytes or failed (no answer, an error status, too
// large, too slow). Only http and https addresses are fetched.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QObject;

struct TDownloadResult {
    bool Ok = false;
    QByteArray Data;
    int HttpStatus = 0;
    QString Error;
};

// `done` runs only while `context` lives; the transfer ends with it.
void FetchSmallFile(QNetworkAccessManager& manager, const QUrl& url, qint64 maxBytes, int timeoutMs, QObject* context,
                    std::function<void(const TDownloadResult&)> done);
