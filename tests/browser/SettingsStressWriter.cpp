// One of two programs saving the shared setting file at the same time, the way
// the browser and KivoFTP do:
//   settings_stress_writer browser|ftp <setting file> <rounds>
// "browser" saves the whole browser model with HTTrackDir = "round <n>",
// "ftp" saves the FTP store with AntiIdleTime = <n>. After each save the writer
// reads the file and checks that its own value is there and that the other
// program's value never went back. Exit code 0: no update was lost.
//   settings_stress_writer ftp-on <setting file> <rounds>
// saves the FTP store again and again for the crash loop (scripts/ftp_crash_loop.py),
// AntiIdleTime counting on from the stored value; a store without sites gets
// three. Exit code 3: the store did not read back at the start.

#include "browser/settings/XIniClass.h"
#include "common/FTPReg.h"
#include "common/SettingFiles.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

int RoundOf(const QString& value)
{
    return value.startsWith(QStringLiteral("round ")) ? value.mid(6).toInt() : 0;
}

int Fail(const char* who, int round, const QString& what)
{
    std::fprintf(stderr, "%s, round %d: %s\n", who, round, qPrintable(what));
    return 1;
}

int SaveAgainAndAgain(const QString& fileName, int rounds)
{
    XFTPReg store(fileName);
    TFTPArray sites;
    if (!store.Load(sites))
        return 3;
    if (sites.isEmpty()) {
        for (int n = 1; n <= 3; ++n) {
            TFTPInformation site{QStringLiteral("Seite %1").arg(n), QStringLiteral("nutzer%1").arg(n), {},
                                 QStringLiteral("ftp%1.test").arg(n), n % 2 == 0, 2100 + n, QStringLiteral("/")};
            site.SetPlainPassword(QStringLiteral("geheim|%1").arg(n));
            sites.append(site);
        }
    }
    for (int round = 1; round <= rounds; ++round) {
        ++store.AntiIdleTime;
        if (!store.Save(sites))
            return Fail("ftp-on", round, QStringLiteral("not saved"));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("ftp-on"))
        return SaveAgainAndAgain(args.at(2), args.at(3).toInt());
    if (args.size() != 4 || (args.at(1) != QLatin1String("browser") && args.at(1) != QLatin1String("ftp")))
        return 2;
    const bool browser = args.at(1) == QLatin1String("browser");
    const QString fileName = args.at(2);
    const int rounds = args.at(3).toInt();
    int otherSeen = 0;
    for (int round = 1; round <= rounds; ++round) {
        if (browser) {
            TXIniClass settings(fileName);
            QStringList searchWords, typedURLs;
            TProxiesDataArray proxies;
            TGroupDataArray groups;
            TLoginDataArray logins;
            settings.LoadFromRegistry(searchWords, typedURLs, proxies, groups, logins);
            settings.HTTrackDir = QStringLiteral("round %1").arg(round);
            if (!settings.SaveToINI(searchWords, typedURLs, proxies, groups, logins))
                return Fail("browser", round, QStringLiteral("not saved"));
        } else {
            XFTPReg store(fileName);
            TFTPArray sites;
            store.Load(sites);
            store.AntiIdleTime = round;
            if (!store.Save(sites))
                return Fail("ftp", round, QStringLiteral("not saved"));
        }
        const TSettingFile file(fileName);
        const int own = browser ? RoundOf(file.GetString(QStringLiteral("HTTrack"), QStringLiteral("HTTrackDir"), {}))
                                : file.GetInteger(QStringLiteral("FTPOptions"), QStringLiteral("AntiIdleTime"), 0);
        const int other = browser ? file.GetInteger(QStringLiteral("FTPOptions"), QStringLiteral("AntiIdleTime"), 0)
                                  : RoundOf(file.GetString(QStringLiteral("HTTrack"), QStringLiteral("HTTrackDir"), {}));
        // The other program may have saved after this one: its own value is
        // then at least this round's.
        if (own < round)
            return Fail(browser ? "browser" : "ftp", round, QStringLiteral("own value lost (%1)").arg(own));
        if (other < otherSeen)
            return Fail(browser ? "browser" : "ftp", round,
                        QStringLiteral("the other program's value went back from %1 to %2").arg(otherSeen).arg(other));
        otherSeen = other;
    }
    return 0;
}
