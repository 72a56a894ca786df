/*
 * Answers from constant tables and the caller's settings which zone an address belongs to and
 * which policy an action has there. ZoneOf tests the block patterns, then the scheme, then the
 * host, and the first match wins. Policy turns a zone and an action into a number, and
 * GetUrlPolicyName turns that number into a name, for which it needs the action as well. Nothing
 * here changes a setting; the lists built on first use stay constant afterwards.
 */
#include "browser/pagetools/UrlZones.h"

#include "browser/pages/BlockPatternList.h"

#include <QHostAddress>

namespace {

// The plain permissions that Policy returns; kGeneral holds their names under the same numbers.
constexpr quint32 ALLOW = 0;
constexpr quint32 QUERY = 1;
constexpr quint32 DISALLOW = 3;

// The order of the rows in kActions is also the order in which ZoneActions lists the actions.
struct TActionName {
    quint32 Action;
    const char* Name;
    bool Supported;
};

// clang-format off
constexpr TActionName kActions[] = {
    {0x1001, "URLACTION_DOWNLOAD_SIGNED_ACTIVEX",         false},
    {0x1004, "URLACTION_DOWNLOAD_UNSIGNED_ACTIVEX",       false},
    {0x1200, "URLACTION_ACTIVEX_RUN",                     false},
    {0x1201, "URLACTION_ACTIVEX_OVERRIDE_OBJECT_SAFETY",  false},
    {0x1400, "URLACTION_SCRIPT_RUN",                      true},
    {0x1402, "URLACTION_SCRIPT_JAVA_USE",                 false},
    {0x1405, "URLACTION_SCRIPT_SAFE_ACTIVEX",             false},
    {0x1406, "URLACTION_CROSS_DOMAIN_DATA",               true},
    {0x1407, "URLACTION_SCRIPT_PASTE",                    true},
    {0x1601, "URLACTION_HTML_SUBMIT_FORMS",               true},
    {0x1604, "URLACTION_HTML_FONT_DOWNLOAD",              true},
    {0x1605, "URLACTION_HTML_JAVA_RUN",                   false},
    {0x1606, "URLACTION_HTML_USERDATA_SAVE",              true},
    {0x1607, "URLACTION_HTML_SUBFRAME_NAVIGATE",          true},
    {0x1800, "URLACTION_SHELL_INSTALL_DTITEMS",           false},
    {0x1802, "URLACTION_SHELL_MOVE_OR_COPY",              false},
    {0x1803, "URLACTION_SHELL_FILE_DOWNLOAD",             false},
    {0x1804, "URLACTION_SHELL_VERB",                      false},
    {0x1805, "URLACTION_SHELL_WEBVIEW_VERB",              false},
    {0x1A00, "URLACTION_CREDENTIALS_USE",                 true},
    {0x1A02, "URLACTION_COOKIES",                         true},
    {0x1A03, "URLACTION_COOKIES_SESSION",                 true},
    {0x1A04, "URLACTION_CLIENT_CERT_PROMPT",              true},
    {0x1C00, "URLACTION_JAVA_PERMISSIONS",                false},
    {0x1E05, "URLACTION_CHANNEL_SOFTDIST_PERMISSIONS",    false},
};

// The rows stand in the order of the TZone values. The form pairs its tree rows with this table by
// position, so both have to keep one order.
constexpr TUrlZones::TZoneInfo kZones[] = {
    {TUrlZones::MyComputer, 807, true},
    {TUrlZones::Intranet,   808, true},
    {TUrlZones::Trusted,    810, false},
    {TUrlZones::Internet,   809, true},
    {TUrlZones::Restricted, 811, true},
};
// clang-format on

struct TPolicyName {
    quint32 Policy;
    const char* Name;
};

// These values are looked up as whole numbers and not taken apart into bits.
constexpr TPolicyName kGeneral[] = {
    {0, "URLPOLICY_ALLOW"},
    {1, "URLPOLICY_QUERY"},
    {3, "URLPOLICY_DISALLOW"},
    {0x0F, "URLPOLICY_MASK_PERMISSIONS"},
    {0x10, "URLPOLICY_NOTIFY_ON_ALLOW"},
    {0x20, "URLPOLICY_NOTIFY_ON_DISALLOW"},
    {0x40, "URLPOLICY_LOG_ON_ALLOW"},
    {0x80, "URLPOLICY_LOG_ON_DISALLOW"},
    {0x10000, "URLPOLICY_ACTIVEX_CHECK_LIST"},
};
// The high values mean something different for each kind of action: 0x10000 is a prompt here, but
// high safety for Java and a check list in kGeneral. That is why each kind has its own table.
constexpr TPolicyName kCredentials[] = {
    {0, "URLPOLICY_CREDENTIALS_SILENT_LOGON_OK"},
    {0x10000, "URLPOLICY_CREDENTIALS_MUST_PROMPT_USER"},
    {0x20000, "URLPOLICY_CREDENTIALS_CONDITIONAL_PROMPT"},
    {0x30000, "URLPOLICY_CREDENTIALS_ANONYMOUS_ONLY"},
};
// There is no entry for 0, so a channel policy of 0 gets its name from kGeneral.
constexpr TPolicyName kChannel[] = {
    {0x10000, "URLPOLICY_CHANNEL_SOFTDIST_PROHIBIT"},
    {0x20000, "URLPOLICY_CHANNEL_SOFTDIST_PRECACHE"},
    {0x30000, "URLPOLICY_CHANNEL_SOFTDIST_AUTOINSTALL"},
};
constexpr TPolicyName kJava[] = {
    {0, "URLPOLICY_JAVA_PROHIBIT"},
    {0x10000, "URLPOLICY_JAVA_HIGH"},
    {0x20000, "URLPOLICY_JAVA_MEDIUM"},
    {0x30000, "URLPOLICY_JAVA_LOW"},
    {0x800000, "URLPOLICY_JAVA_CUSTOM"},
};

// Finds exact values only and gives null otherwise. A combination such as 0x11 matches neither
// 0x10 nor 0x01, so GetUrlPolicyName shows it as "0x11".
const char* Find(std::span<const TPolicyName> names, quint32 policy)
{
    for (const TPolicyName& name : names) {
        if (name.Policy == policy)
            return name.Name;
    }
    return nullptr;
}

bool IsPrivate(const QHostAddress& address)
{
    static const QPair<QHostAddress, int> ranges[] = {
        QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
        QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("169.254.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("fc00::/7")),
        QHostAddress::parseSubnet(QStringLiteral("fe80::/10")),
    };
    // Loopback needs its own test because none of the ranges contains it.
    if (address.isLoopback())
        return true;
    for (const auto& range : ranges) {
        if (address.isInSubnet(range))
            return true;
    }
    return false;
}

}  // namespace

std::span<const TUrlZones::TZoneInfo> TUrlZones::Zones()
{
    return kZones;
}

const std::array<quint32, 25>& TUrlZones::ZoneActions()
{
    static const std::array<quint32, 25> actions = [] {
        std::array<quint32, 25> list{};
        // The loop runs to the size of the list and not of kActions. The 25 in the type and the
        // number of rows must therefore change together, or the index would leave the table or
        // miss rows.
        for (std::size_t i = 0; i < list.size(); ++i)
            list[i] = kActions[i].Action;
        return list;
    }();
    return actions;
}

QString TUrlZones::GetUrlActionName(quint32 action)
{
    for (const TActionName& entry : kActions) {
        if (entry.Action == action)
            return QString::fromLatin1(entry.Name);
    }
    // An unknown action shows as hex padded to four digits, for example 0x12 as "0x0012".
    return QStringLiteral("0x%1").arg(action, 4, 16, QLatin1Char('0'));
}

// The action's own table goes first and kGeneral is the fallback. With the order reversed, 0x10000
// for action 0x1A00 would get the ActiveX name instead of the prompt for a login.
QString TUrlZones::GetUrlPolicyName(quint32 action, quint32 policy)
{
    const char* name = nullptr;
    if (action == 0x1A00)
        name = Find(kCredentials, policy);
    else if (action == 0x1E05)
        name = Find(kChannel, policy);
    else if (action == 0x1C00)
        name = Find(kJava, policy);
    if (!name)
        name = Find(kGeneral, policy);
    // A value no name covers shows as a number.
    return name ? QString::fromLatin1(name) : QStringLiteral("0x%1").arg(policy, 0, 16);
}

bool TUrlZones::IsActionSupported(quint32 action)
{
    for (const TActionName& entry : kActions) {
        if (entry.Action == action)
            return entry.Supported;
    }
    return false;
}

// Gives a number that GetUrlPolicyName can name for the same action. Restricted is decided before
// any setting is looked at, so allowed scripts do not count there.
quint32 TUrlZones::Policy(TZone zone, quint32 action, const TSettings& settings)
{
    // A blocked page never loads: nothing of it may run.
    if (zone == Restricted)
        return action == 0x1A00 ? 0x30000 : DISALLOW;
    // From here on the zone plays no part: the local computer, the intranet and the Internet get
    // the same answers, which depend on the action and the settings.
    switch (action) {
    case 0x1400:
        return settings.ScriptsAllowed ? ALLOW : DISALLOW;
    case 0x1607:
        return settings.FramesAllowed ? ALLOW : DISALLOW;
    case 0x1A02:
    case 0x1A03:
        return settings.CookiesAllowed ? ALLOW : DISALLOW;
    case 0x1406:  // only with the other site's consent (CORS)
    case 0x1407:  // scripts cannot read the clipboard
        return DISALLOW;
    case 0x1A00:  // the user is asked for a login
        return 0x10000;
    case 0x1A04:
        return QUERY;
    // Actions the engine does not support also end up here, so a caller has to ask
    // IsActionSupported before showing this answer as meaningful.
    default:
        return ALLOW;
    }
}

// The block patterns come before the scheme and host tests, so a file address that matches a
// pattern is Restricted and not MyComputer.
TUrlZones::TZone TUrlZones::ZoneOf(const QUrl& url, const TSettings& settings)
{
    const QString address = url.toString();
    if (!settings.BlockedURLs.isEmpty()) {
        TBlockPatternList blocked;
        blocked.SetPatterns(settings.BlockedURLs);
        if (blocked.Matches(address))
            return Restricted;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file") || scheme == QLatin1String("qrc"))
        return MyComputer;
    const QString host = url.host();
    QHostAddress ip;
    // Succeeds only when the host is written as an IP address; no name is looked up. It has to
    // come before the test for a dot, since an IPv6 address normally has none and a public one
    // would count as Intranet.
    if (ip.setAddress(host))
        return IsPrivate(ip) ? Intranet : Internet;
    // A host of one label, such as "localhost", is local. An address without a host fails the
    // first condition and falls through to Internet.
    if (!host.isEmpty() && !host.contains(QLatin1Char('.')))
        return Intranet;
    return Internet;
}

// The Intranet list is text for display and spells out what IsPrivate tests, so a range added
// there must be added here too. Trusted and Internet have no fixed sites and give an empty list.
QStringList TUrlZones::Mappings(TZone zone, const TSettings& settings)
{
    switch (zone) {
    case MyComputer:
        return {QStringLiteral("file:"), QStringLiteral("qrc:")};
    case Intranet:
        return {QStringLiteral("127.0.0.0/8"), QStringLiteral("::1"), QStringLiteral("10.0.0.0/8"),
                QStringLiteral("172.16.0.0/12"), QStringLiteral("192.168.0.0/16"), QStringLiteral("169.254.0.0/16"),
                QStringLiteral("fc00::/7"), QStringLiteral("fe80::/10"), QStringLiteral("localhost")};
    case Restricted:
        return settings.BlockedURLs;
    default:
        return {};
    }
}
