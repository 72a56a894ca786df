#pragma once

// The browser's side of its FTP clients. KivoFTP runs as a process of its own
// for every FTP window; the browser starts it, learns of it on the channel
// "ftp-<browser pid>" when it announces itself, relays saves of the shared FTP
// site store between the clients, puts the saved sites into its FTP menu and
// closes every client when asked or when it ends.
//
// A client is its channel connection: the pid in its lines is only a claim.
// Logins from ftp: addresses never go on a command line; the browser keeps them
// under the pid it started and hands them over the channel to the connection
// whose peer really is that process.

#include "browser/shell/ExceptionReport.h"
#include "common/FTPReg.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QToolBar;
class QWidget;
class TActionRegistry;
class TXIniClass;
namespace Kivo {
class TLocalChannelConnection;
class TLocalChannelServer;
}  // namespace Kivo

class TFTPClientControl : public QObject {
    Q_OBJECT
public:
    struct TParts {
        QWidget* Window;  // parent of the connection manager
        TActionRegistry* Actions;
        QMenu* Menu;  // the FTP menu: the fixed commands, then one entry per site
    };

    // What an ftp: address asks for: the arguments after the browser's pid and,
    // with a user in the address, the login that goes over the channel.
    struct TLaunch {
        QStringList Arguments;
        bool HasLogin = false;
        QString User;
        QString Password;
    };

    // Starts a program detached in folder; false when it could not start.
    using TStarter = std::function<bool(const QString& program, const QStringList& arguments, const QString& folder,
                                        qint64* pid)>;

    static constexpr int kQuickConnectIndex = 65535;
    // A login not claimed by its client within this time is forgotten.
    static constexpr int kLoginKeepMs = 30000;
    inline static const QString kSiteCategory = QStringLiteral("FTPSite");

    // closing tells whether the main window is closing.
    TFTPClientControl(const TParts& parts, TXIniClass& settings, Kivo::TLogSink log, std::function<bool()> closing,
                      QObject* parent = nullptr);
    ~TFTPClientControl() override;

    // applicationDirPath() + "/KivoFTP".
    static QString DefaultProgram();
    // Tests point the control at another file.
    void SetProgram(const QString& program) { m_program = program; }
    const QString& Program() const { return m_program; }
    // Tested afresh on every call.
    bool ProgramPresent() const;
    // Default: QProcess::startDetached. Tests record the start here.
    TStarter Starter;

    // The five commands as buttons at the end of the bar.
    void AddToolButtons(QToolBar* bar);
    // Serves the channel (once). Done before the first start at the latest.
    void EnsureListening();
    // The settings load: the program check, the commands' states and the check
    // mark of UseInternalFTPAction. A missing program disables the commands
    // and clears UseInternalFTP.
    void LoadSettings();
    // The saved sites and the menu (after the first page, or on first need).
    void LoadSites();

    // --- operations ---------------------------------------------------------
    void RefreshFTPActions();
    void DeleteFTPActions();
    void FTPActionExecute(int index);
    void CreateNewFTPClientActionExecute();
    void FTPQuickConnectActionExecute();
    void CloseAllFTPClientsActionExecute();
    void FTPConnectionManagerExecute();
    void UseInternalFTPActionExecute();
    // True when a site of that name exists (also when the program is missing).
    bool OpenFTPperName(const QString& name);
    // The index of the first site of that name, letter case aside; -1 for none.
    int FTPNameExists(const QString& name);
    void OpenFTPperURL(const QString& address);
    void DeleteAllFTPClients();
    void SetAllFTPClientsAction();

    // The caption of the close-all command for that many clients.
    static QString CloseAllCaption(int clients);
    // Nothing for an empty address.
    static std::optional<TLaunch> LaunchForURL(const QString& address);
    // An address as the log shows it: without its password.
    static QString AddressForLog(const QString& address);

    XFTPReg& FTPReg() { return m_ftpReg; }
    const TFTPArray& Sites() const { return m_sites; }
    QList<Kivo::TLocalChannelConnection*> FTPClients() const;
    const QList<QAction*>& SiteActions() const { return m_siteActions; }

Q_SIGNALS:
    // The list of clients changed (announced, gone, closed).
    void ClientsChanged();

private:
    struct TLogin {
        QString User;
        QString Password;
        quint64 Serial = 0;
    };

    void StartClient(const QStringList& parameters, const TLaunch* login = nullptr);
    void MessageReceived(Kivo::TLocalChannelConnection* connection, const QString& line);
    void NewFTPClient(Kivo::TLocalChannelConnection* connection, qint64 pid);
    void EraseFTPClient(Kivo::TLocalChannelConnection* connection);
    void SaveFTPReg(Kivo::TLocalChannelConnection* sender);
    void AnnounceSettingsChanged(Kivo::TLocalChannelConnection* except);
    void EnableCommands(bool present);
    QAction* Action(const char* name) const;

    TParts m_parts;
    TXIniClass& m_settings;
    Kivo::TLogSink m_log;
    std::function<bool()> m_closing;
    QString m_program;
    XFTPReg m_ftpReg;
    TFTPArray m_sites;
    bool m_sitesLoaded = false;
    QList<QPointer<Kivo::TLocalChannelConnection>> m_clients;
    QList<QAction*> m_siteActions;
    Kivo::TLocalChannelServer* m_server = nullptr;
    QHash<qint64, TLogin> m_logins;
    quint64 m_loginSerial = 0;
};
