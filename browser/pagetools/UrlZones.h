#pragma once

// A read-only model of how the engine treats addresses, in the terms of the
// old URL security zones: which zone an address falls into and what the
// engine allows there for each of the 25 URL actions shown.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <span>

class TUrlZones {
public:
    enum TZone { MyComputer = 0, Intranet = 1, Trusted = 2, Internet = 3, Restricted = 4 };
    static constexpr int kZoneCount = 5;

    struct TZoneInfo {
        TZone Zone;
        int TextNumber;  // the display name
        bool Supported;  // the engine has such a zone
    };
    static std::span<const TZoneInfo> Zones();

    // The 25 actions of the grid, in order.
    static const std::array<quint32, 25>& ZoneActions();
    static QString GetUrlActionName(quint32 action);
    static QString GetUrlPolicyName(quint32 action, quint32 policy);
    // ActiveX, Java, shell and channel actions: nothing in the engine does them.
    static bool IsActionSupported(quint32 action);

    // What decides the policies.
    struct TSettings {
        bool ScriptsAllowed = true;
        bool FramesAllowed = true;
        bool CookiesAllowed = true;
        QStringList BlockedURLs;  // the black list's patterns
    };
    static quint32 Policy(TZone zone, quint32 action, const TSettings& settings);

    // The zone of an address: file and qrc the local computer; loopback,
    // private ranges and single-label hosts the intranet; the black list
    // restricted; anything else the Internet.
    static TZone ZoneOf(const QUrl& url, const TSettings& settings);
    // The sites mapped to a zone, one per line.
    static QStringList Mappings(TZone zone, const TSettings& settings);
};
