#pragma once

// The proxy list of the main window and its line form in the section "Proxies".

#include <QList>
#include <QString>

struct TProxies {
    QString Host;
    QString Port;  // as typed

    // Host "|||" Port.
    QString ToLine() const;
    static TProxies FromLine(const QString& line);

    friend bool operator==(const TProxies&, const TProxies&) = default;
};

using TProxiesDataArray = QList<TProxies>;
