/*
 * Starts KivoFTP processes and keeps in touch with them over a local channel. New-client and
 * quick-connect commands, saved sites and ftp: addresses end in StartClient, which opens the
 * channel, launches the program with the browser's pid and, for an address with a user, parks the
 * login under the new pid. The client's NEW line then leads through MessageReceived to
 * NewFTPClient, which lists the connection and hands the login over. m_clients drives the
 * close-all command and the relaying of store changes; m_sites has to match the saved store,
 * because a site reaches a client as a bare index.
 */
#include "browser/shell/FTPClientControl.h"

#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/ActionRegistry.h"
#include "common/LocalChannel.h"
#include "common/ManagerForm.h"
#include "common/StartupTrace.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWidget>

#include <iterator>
#include <utility>

namespace {

// The order here is the order in the menu and on the toolbar. The constructor pairs these names
// with its icons by position, so a new command needs an icon at the same place there.
constexpr const char* kCommands[] = {"CreateNewFTPClientAction", "FTPQuickConnectAction", "CloseAllFTPClientsAction",
                                     "FTPConnectionManagerAction", "UseInternalFTPAction"};

// "ftp://host/dir", "FTP:host/dir" and "ftp.host/dir" as one ftp: URL;
// "ftps://host/dir" and "FTPS:host/dir" as one ftps: URL.
QUrl FTPUrl(const QString& address)
{
    QString text = address.trimmed();
    QString scheme = QStringLiteral("ftp");
    for (const QLatin1String prefix : {QLatin1String("ftps:"), QLatin1String("ftp:")}) {
        if (text.startsWith(prefix, Qt::CaseInsensitive)) {
            // The scheme is taken from the lower-case literal and not from the input, so
            // "FTPS:host" also yields "ftps", which LaunchForURL compares against.
            scheme = prefix.chopped(1);
            text = text.mid(prefix.size());
            while (text.startsWith(QLatin1Char('/')))
                text.remove(0, 1);
            break;
        }
    }
    return QUrl(scheme + QStringLiteral("://") + text, QUrl::TolerantMode);
}

}  // namespace

TFTPClientControl::TFTPClientControl(const TParts& parts, TXIniClass& settings, Kivo::TLogSink log,
                                     std::function<bool()> closing, QObject* parent)
    : QObject(parent)
    , Starter([](const QString& program, const QStringList& arguments, const QString& folder, qint64* pid) {
        return QProcess::startDetached(program, arguments, folder, pid);
    })
    , m_parts(parts)
    , m_settings(settings)
    , m_log(std::move(log))
    , m_closing(std::move(closing))
    , m_program(DefaultProgram())
{
    // A save made through the browser's own m_ftpReg has no sending client, so nullptr is passed
    // and no connection is left out of the announcement.
    m_ftpReg.OnSettingsSaved = [this] { AnnounceSettingsChanged(nullptr); };

    const QStyle::StandardPixmap icons[] = {QStyle::SP_DriveNetIcon, QStyle::SP_CommandLink,
                                            QStyle::SP_TitleBarCloseButton, QStyle::SP_FileDialogListView,
                                            QStyle::SP_DialogApplyButton};
    // Window and Menu may be null, and then icons or menu entries are left out. Actions is used
    // unchecked and has to be valid before this constructor runs.
    for (std::size_t i = 0; i < std::size(kCommands); ++i) {
        QAction* action = Action(kCommands[i]);
        if (m_parts.Window)
            action->setIcon(m_parts.Window->style()->standardIcon(icons[i]));
        if (m_parts.Menu)
            m_parts.Menu->addAction(action);
    }
    // The site entries that RefreshFTPActions appends later end up below this separator.
    if (m_parts.Menu)
        m_parts.Menu->addSeparator();
    // No client is listed yet, so this gives the close-all command its plain caption and disables
    // it.
    SetAllFTPClientsAction();
}

// Puts the same QAction objects on the bar as in the menu, so a later change of caption, check
// mark or enabled state shows in both places.
void TFTPClientControl::AddToolButtons(QToolBar* bar)
{
    bar->addSeparator();
    for (const char* name : kCommands)
        bar->addAction(Action(name));
}

TFTPClientControl::~TFTPClientControl() = default;

QString TFTPClientControl::DefaultProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/KivoFTP");
}

bool TFTPClientControl::ProgramPresent() const
{
    return QFileInfo(m_program).isExecutable() && QFileInfo(m_program).isFile();
}

QAction* TFTPClientControl::Action(const char* name) const
{
    return m_parts.Actions->Action(QString::fromLatin1(name));
}

// A connection destroyed elsewhere leaves a null QPointer in m_clients until the next
// SetAllFTPClientsAction; such entries are skipped, so callers get live pointers.
QList<Kivo::TLocalChannelConnection*> TFTPClientControl::FTPClients() const
{
    QList<Kivo::TLocalChannelConnection*> clients;
    for (const auto& client : m_clients)
        if (client)
            clients.append(client.data());
    return clients;
}

// ---------------------------------------------------------------- settings

void TFTPClientControl::EnsureListening()
{
    if (m_server)
        return;
    // The browser's pid in the channel name keeps several running browsers apart. A client can
    // work out the same name, as StartClient passes that pid as its first argument.
    m_server = new Kivo::TLocalChannelServer(QStringLiteral("ftp-%1").arg(QCoreApplication::applicationPid()), this);
    connect(m_server, &Kivo::TLocalChannelServer::MessageReceived, this, &TFTPClientControl::MessageReceived);
    // Covers a client that ends without sending CLOSE, for instance after a crash.
    connect(m_server, &Kivo::TLocalChannelServer::PeerDisconnected, this, [this](Kivo::TLocalChannelConnection* c) {
        Kivo::Guarded(m_log, "TMainForm.EraseFTPClient", [&] { EraseFTPClient(c); });
    });
    QString error;
    if (!m_server->Listen(&error))
        m_log(QStringLiteral("FTP: ") + error, true);
}

void TFTPClientControl::LoadSettings()
{
    Kivo::Guarded(m_log, "TMainForm.LoadSettings", [&] {
        const bool present = ProgramPresent();
        // Cleared before the check mark is set below, so that the menu shows the corrected
        // setting.
        if (!present)
            m_settings.UseInternalFTP = false;
        EnableCommands(present);
        Action("UseInternalFTPAction")->setChecked(m_settings.UseInternalFTP);
        // Before the sites have been read there is nothing to list; LoadSites builds the entries
        // itself. Afterwards a rebuild is needed because the program may have appeared or vanished
        // since.
        if (m_sitesLoaded)
            RefreshFTPActions();
    });
}

void TFTPClientControl::LoadSites()
{
    Kivo::Guarded(m_log, "TMainForm.LoadSettings", [&] {
        m_sitesLoaded = true;
        m_ftpReg.Load(m_sites);
        RefreshFTPActions();
    });
}

void TFTPClientControl::EnableCommands(bool present)
{
    for (const char* name : kCommands)
        Action(name)->setEnabled(present);
    // The loop has just enabled the close-all command too, even with no client running; this sets
    // it back according to m_clients.
    if (present)
        SetAllFTPClientsAction();
}

// ---------------------------------------------------------------- the FTP menu

void TFTPClientControl::DeleteFTPActions()
{
    Kivo::Guarded(m_log, "TMainForm.DeleteFTPActions", [&] {
        // The member list is emptied before the loop starts, so it no longer holds actions that
        // are about to be deleted.
        for (QAction* action : std::exchange(m_siteActions, {})) {
            if (m_parts.Menu)
                m_parts.Menu->removeAction(action);
            // It may be the entry whose trigger runs this rebuild.
            action->deleteLater();
        }
    });
}

// Rebuilds the site entries from m_sites. Each action stores its site's index, so this has to run
// after every change of m_sites; without the program the menu is left with no site entries.
void TFTPClientControl::RefreshFTPActions()
{
    Kivo::Guarded(m_log, "TMainForm.RefreshFTPActions", [&] {
        DeleteFTPActions();
        if (!ProgramPresent())
            return;
        for (int i = 0; i < m_sites.size(); ++i) {
            QString caption = m_sites.at(i).Name;
            // A single & in a menu text marks the shortcut letter, so it is doubled: a site "R&D"
            // gets the text "R&&D" and is displayed as "R&D". The tooltip takes the untouched
            // name.
            auto* action = new QAction(caption.replace(QLatin1Char('&'), QLatin1String("&&")), this);
            action->setToolTip(m_sites.at(i).Name);
            action->setObjectName(QStringLiteral("FTPSiteAction%1").arg(i));
            action->setProperty(TActionRegistry::CategoryProperty, kSiteCategory);
            action->setData(i);
            connect(action, &QAction::triggered, this, [this, action] { FTPActionExecute(action->data().toInt()); });
            if (m_parts.Menu)
                m_parts.Menu->addAction(action);
            m_siteActions.append(action);
        }
    });
}

void TFTPClientControl::SetAllFTPClientsAction()
{
    Kivo::Guarded(m_log, "TMainForm.SetAllFTPClientsAction", [&] {
        // Connections that were destroyed are dropped first; otherwise they would count in the
        // caption and keep the command enabled.
        m_clients.removeIf([](const QPointer<Kivo::TLocalChannelConnection>& client) { return client.isNull(); });
        QAction* action = Action("CloseAllFTPClientsAction");
        action->setEnabled(!m_clients.isEmpty());
        const QString caption = CloseAllCaption(int(m_clients.size()));
        action->setText(caption);
        action->setToolTip(caption);
    });
}

// With no clients this is text 155 alone. One client has a wording of its own, text 259; from two
// on the number is filled into text 260, and either follows in parentheses.
QString TFTPClientControl::CloseAllCaption(int clients)
{
    if (clients <= 0)
        return LangText(155);
    const QString count = clients == 1 ? LangText(259) : LanguagePack().Format(260, {QString::number(clients)});
    return LangText(155) + QStringLiteral(" (") + count + QLatin1Char(')');
}

// ---------------------------------------------------------------- starting clients

std::optional<TFTPClientControl::TLaunch> TFTPClientControl::LaunchForURL(const QString& address)
{
    if (address.trimmed().isEmpty())
        return std::nullopt;
    const QUrl url = FTPUrl(address);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    QString host = url.host(QUrl::FullyEncoded);
    // QUrl returns an IPv6 host without its brackets. They are put back so that the port stays
    // distinguishable: "::1" with port 2121 becomes "[::1]:2121".
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    // QUrl reports -1 when the address names no port; the argument then holds the host alone.
    if (url.port() > 0)
        host += QLatin1Char(':') + QString::number(url.port());
    QString folder = url.path(QUrl::FullyDecoded);
    if (folder.isEmpty())
        folder = QStringLiteral("/");
    TLaunch launch;
    launch.Arguments = {QStringLiteral("/url") + host, QStringLiteral("/root") + folder};
    if (url.scheme() == QLatin1String("ftps"))
        launch.Arguments.append(QStringLiteral("/ftps"));  // implicit TLS
    launch.User = url.userName(QUrl::FullyDecoded);
    launch.Password = url.password(QUrl::FullyDecoded);
    launch.HasLogin = !launch.User.isEmpty();
    // Tells the client that a login will come over the channel. The name and password themselves
    // stay out of the arguments, which other processes can often read.
    if (launch.HasLogin)
        launch.Arguments.append(QStringLiteral("/login"));
    return launch;
}

QString TFTPClientControl::AddressForLog(const QString& address)
{
    const QUrl url = FTPUrl(address);
    // An address that cannot be parsed is logged as "?" and not as typed, since a password in it
    // could not be cut out.
    return url.isValid() ? url.toString(QUrl::RemovePassword) : QStringLiteral("?");
}

// The common way to start a client. The channel is opened before the process, so that a fast
// client finds it when it announces itself. If the program is missing, nothing is started and
// nothing is reported here.
void TFTPClientControl::StartClient(const QStringList& parameters, const TLaunch* login)
{
    EnsureListening();
    if (ProgramPresent()) {
        const QStringList arguments = QStringList{QString::number(QCoreApplication::applicationPid())} + parameters;
        qint64 pid = 0;
        Kivo::StartupTrace::Mark("FTP client: start");
        if (!Starter(m_program, arguments, QCoreApplication::applicationDirPath(), &pid)) {
            m_log(LanguagePack().Format(581, {m_program}), true);
        } else if (login && login->HasLogin && pid > 0) {
            // The system may reuse a pid. If pid 500 was stored with serial 1 and later again with
            // serial 2, the first timer finds serial 2 and leaves the newer login alone.
            const quint64 serial = ++m_loginSerial;
            m_logins.insert(pid, {login->User, login->Password, serial});
            QTimer::singleShot(LoginKeepMs, this, [this, pid, serial] {
                const auto it = m_logins.constFind(pid);
                if (it != m_logins.cend() && it->Serial == serial)
                    m_logins.erase(it);
            });
        }
    }
    SetAllFTPClientsAction();
}

void TFTPClientControl::FTPActionExecute(int index)
{
    Kivo::Guarded(m_log, "TMainForm.FTPActionExecute", [&] {
        // The client gets the position in the site list, so the third site is started with "/c2".
        if (index >= 0 && index < m_sites.size())
            StartClient({QStringLiteral("/c%1").arg(index)});
        else if (m_log)
            m_log(QStringLiteral("TMainForm.FTPActionExecute: no FTP site %1").arg(index), true);
    });
}

void TFTPClientControl::CreateNewFTPClientActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.CreateNewFTPClientActionExecute", [&] { StartClient({}); });
}

void TFTPClientControl::FTPQuickConnectActionExecute()
{
    // Uses the same /c switch as a saved site, with 65535 in place of a list index.
    Kivo::Guarded(m_log, "TMainForm.FTPQuickConnectActionExecute",
                  [&] { StartClient({QStringLiteral("/c%1").arg(kQuickConnectIndex)}); });
}

int TFTPClientControl::FTPNameExists(const QString& name)
{
    int found = -1;
    Kivo::Guarded(m_log, "TMainForm.FTPNameExists", [&] {
        if (!m_sitesLoaded)
            LoadSites();
        const QString wanted = name.toUpper();
        // Stops at the first match, so of two sites with the same name the one with the lower
        // index is used.
        for (int i = 0; i < m_sites.size() && found < 0; ++i)
            if (m_sites.at(i).Name.toUpper() == wanted)
                found = i;
    });
    return found;
}

bool TFTPClientControl::OpenFTPperName(const QString& name)
{
    bool opened = false;
    Kivo::Guarded(m_log, "TMainForm.OpenFTPperName", [&] {
        const int index = FTPNameExists(name);
        if (index < 0)
            return;
        // Set before the start: the result says that the name is known, not that a process came
        // up.
        opened = true;
        StartClient({QStringLiteral("/c%1").arg(index)});
    });
    return opened;
}

void TFTPClientControl::OpenFTPperURL(const QString& address)
{
    Kivo::Guarded(m_log, "TMainForm.OpenFTPperURL", [&] {
        const std::optional<TLaunch> launch = LaunchForURL(address);
        if (!launch)
            return;
        m_log(QStringLiteral("FTP: ") + AddressForLog(address), false);
        // The pointer into the local launch is needed only during the call, as StartClient copies
        // user and password into m_logins.
        StartClient(launch->Arguments, &*launch);
    });
}

// ---------------------------------------------------------------- the other commands

void TFTPClientControl::CloseAllFTPClientsActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.CloseAllFTPClientsActionExecute", [&] { DeleteAllFTPClients(); });
}

void TFTPClientControl::DeleteAllFTPClients()
{
    Kivo::Guarded(m_log, "TMainForm.DeleteAllFTPClients", [&] {
        // Flushed at once: this may be the last the browser does before it ends.
        for (const auto& client : std::exchange(m_clients, {})) {
            if (!client)
                continue;
            client->Send(QStringLiteral("CLOSE"));
            client->Flush();
        }
        SetAllFTPClientsAction();
        Q_EMIT ClientsChanged();
    });
}

void TFTPClientControl::FTPConnectionManagerExecute()
{
    Kivo::Guarded(m_log, "TMainForm.FTPConnectionManagerExecute", [&] {
        // The editor works on m_sites, so the saved sites have to be in it before the dialog
        // opens.
        if (!m_sitesLoaded)
            LoadSites();
        // On OK the store is saved, which announces it to every client; the
        // menu follows at once, so that no entry starts a client on another
        // site's index.
        if (TManagerForm::EditSites(m_parts.Window, m_sites, m_ftpReg))
            RefreshFTPActions();
    });
}

void TFTPClientControl::UseInternalFTPActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.UseInternalFTPActionExecute", [&] {
        m_settings.UseInternalFTP = !m_settings.UseInternalFTP;
        Action("UseInternalFTPAction")->setChecked(m_settings.UseInternalFTP);
    });
}

// ---------------------------------------------------------------- the channel

void TFTPClientControl::MessageReceived(Kivo::TLocalChannelConnection* connection, const QString& line)
{
    Kivo::Guarded(m_log, "TMainForm.FTPClientMessage", [&] {
        // The words of a line are separated by single spaces: "NEW 4711" gives the command NEW and
        // the pid 4711. Other commands than the three below are ignored.
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        if (command == QLatin1String("NEW")) {
            bool ok = false;
            const qint64 pid = line.section(QLatin1Char(' '), 1, 1).toLongLong(&ok);
            // A missing or unreadable pid becomes 0. Such a client is still listed, but gets no
            // login.
            NewFTPClient(connection, ok ? pid : 0);
        } else if (command == QLatin1String("SETTINGS_CHANGED")) {
            SaveFTPReg(connection);
        } else if (command == QLatin1String("CLOSE")) {
            EraseFTPClient(connection);
        }
    });
}

void TFTPClientControl::NewFTPClient(Kivo::TLocalChannelConnection* connection, qint64 pid)
{
    // A client stays connected, silent, as long as it runs.
    connection->KeepOpen();
    // A repeated NEW on one connection must not count as a second client.
    if (!FTPClients().contains(connection))
        m_clients.append(connection);
    // The login goes only to the process the browser started for it, as the
    // system names the peer, whatever pid a line claims.
    const auto login = m_logins.constFind(pid);
    Kivo::StartupTrace::Mark("FTP client: announced");
    if (pid > 0 && login != m_logins.cend() && connection->PeerProcessId() == pid) {
        // Percent-encoding keeps the separating space unambiguous: user "a b" with password "x" is
        // sent as "LOGIN a%20b x". The encoded text is plain ASCII, so fromLatin1 loses nothing.
        connection->Send(QStringLiteral("LOGIN ") + QString::fromLatin1(QUrl::toPercentEncoding(login->User))
                         + QLatin1Char(' ') + QString::fromLatin1(QUrl::toPercentEncoding(login->Password)));
        // A login is handed out once; a second NEW from the same process finds no entry.
        m_logins.erase(login);
    }
    SetAllFTPClientsAction();
    Q_EMIT ClientsChanged();
}

void TFTPClientControl::EraseFTPClient(Kivo::TLocalChannelConnection* connection)
{
    const auto gone = m_clients.removeIf(
        [connection](const QPointer<Kivo::TLocalChannelConnection>& client) { return client.data() == connection; });
    // A client that sends CLOSE and then disconnects arrives here twice. The second call removes
    // nothing and must not signal a change.
    if (gone == 0)
        return;
    SetAllFTPClientsAction();
    Q_EMIT ClientsChanged();
}

// Handles a save made by one client: the browser rereads the store, rebuilds its menu on the new
// indexes and passes the news on to the other clients. While the main window is closing nothing of
// this is done.
void TFTPClientControl::SaveFTPReg(Kivo::TLocalChannelConnection* sender)
{
    if (m_closing && m_closing())
        return;
    m_sitesLoaded = true;
    m_ftpReg.Load(m_sites);
    RefreshFTPActions();
    AnnounceSettingsChanged(sender);
}

// The client named by except is skipped because it made the change itself; with nullptr every live
// client is told.
void TFTPClientControl::AnnounceSettingsChanged(Kivo::TLocalChannelConnection* except)
{
    if (m_closing && m_closing())
        return;
    for (const auto& client : std::as_const(m_clients))
        if (client && client != except)
            client->Send(QStringLiteral("SETTINGS_CHANGED"));
}
