/*
 * Drives one FTP session for a window: it connects, lists folders, and copies, deletes, renames
 * and moves files and whole trees through a TFtpClient. The operations are coroutines that report
 * exceptions as Display lines, while the inner steps throw to end a run. TAction marks the longer
 * ones as running, and RefuseDuringAction turns other requests away meanwhile, because names are
 * sent relative to the server's current directory. Listings pass through ListInto and ParseList
 * into member lists that the next listing overwrites. The window may destroy the engine during a
 * wait, so a QPointer is checked before members are used again.
 */
#include "ftpclient/MainFTP.h"

#include "common/TextCodec.h"
#include "ftpclient/protocol/FtpMlsdParser.h"
#include "ftpclient/protocol/FtpTrustStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QSslCertificate>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include <sys/stat.h>

namespace Kivo {

// Applying it twice changes nothing: "/a" and "/a/" both give "/a/". An empty text becomes the
// character alone, so an empty path turns into "/".
QString AddLastChar(const QString& text, QChar c)
{
    return text.endsWith(c) ? text : text + c;
}

}  // namespace Kivo

namespace {

QString CollapseSlashes(QString path)
{
    // One pass is not enough, since it turns "////" into "//"; the loop runs until no pair is
    // left.
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    return path;
}

// A missing file or a folder gives 0, which InitProgressBar treats as an unknown size.
qint64 GetLocalFileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

// a + b for counts that are never negative, held at the largest value.
qint64 AddClamped(qint64 a, qint64 b)
{
    // The test compares with the maximum less b, because forming the sum first could overflow,
    // which is undefined for signed integers. With b = 10, an a within 10 of the maximum gives the
    // maximum.
    return a > std::numeric_limits<qint64>::max() - b ? std::numeric_limits<qint64>::max() : a + b;
}

// "/a//b" -> "/a/b/"; empty unless the path is absolute and free of "." and "..".
QString AbsoluteServerDir(const QString& dir)
{
    // A relative path cannot be resolved here. The empty result means "folder not known", and the
    // users of m_serverDir and m_listedDir test for it.
    if (!dir.startsWith(QLatin1Char('/')))
        return {};
    const QString path = Kivo::AddLastChar(CollapseSlashes(dir), QLatin1Char('/'));
    // The slash was appended before this test, so a path that ends in ".." is caught as well:
    // "/a/.." has become "/a/../".
    if (path.contains(QLatin1String("/./")) || path.contains(QLatin1String("/../")))
        return {};
    return path;
}

// "/a/b/" -> "/a/", "/a" -> "/"
QString ServerParentOf(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    // For "/a/b/" the text is now "/a/b" with its last slash at index 2, so left(3) gives "/a/". A
    // slash at index 0, or none, means the parent is the root.
    return slash <= 0 ? QStringLiteral("/") : p.left(slash + 1);
}

// An error already reported by an inner step; the operation ends without a
// second line.
class EReported : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace

// One multi-step action: the start and end events on every path, and Busy
// for the actions that set it.
class TMainKivoFTP::TAction {
public:
    TAction(TMainKivoFTP* engine, bool busy) : m_engine(engine), m_busy(busy)
    {
        // RefuseDuringAction and DoNoop test this depth. It is raised before the signal goes out,
        // so a slot that calls back into the engine already finds the action running.
        ++m_engine->m_actionDepth;
        if (m_busy)
            m_engine->m_busy = true;
        Q_EMIT m_engine->StartFTPAction();
    }
    ~TAction()
    {
        if (!m_engine)
            return;  // the engine went away while the action waited for its window
        // The end signal goes out while depth and Busy are still set, so a slot reacting to it
        // still counts as inside the action.
        Q_EMIT m_engine->EndFTPAction();
        if (m_busy)
            m_engine->m_busy = false;
        --m_engine->m_actionDepth;
    }
    // A copy would count the same action down twice.
    TAction(const TAction&) = delete;
    TAction& operator=(const TAction&) = delete;

private:
    // Turns null by itself when the engine is destroyed, which is what the destructor relies on.
    QPointer<TMainKivoFTP> m_engine;
    bool m_busy;
};

TMainKivoFTP::TMainKivoFTP(IFTPWindowServices* window, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_client(new TFtpClient(this))
{
    try {
        m_client->SetPassive(true);
        connect(m_client, &TFtpClient::Display, this, &TMainKivoFTP::Display);
        connect(m_client, &TFtpClient::SessionClosed, this, &TMainKivoFTP::SessionClosed);
        connect(m_client, &TFtpClient::SessionConnected, this, &TMainKivoFTP::SessionConnected);
        // A request that ended with an error plays no sound here; 0 is the connect sound and 1 the
        // disconnect sound.
        connect(m_client, &TFtpClient::RequestDone, this, [this](TFtpClient::TRequest request, int error) {
            if (error != 0)
                return;
            if (request == TFtpClient::TRequest::Connect)
                m_window->PlaySoundEvent(0);
            else if (request == TFtpClient::TRequest::Quit)
                m_window->PlaySoundEvent(1);
        });
        m_client->OnProgress = [this](qint64 count, bool& abort) { FTPProgress(count, abort); };
        m_trustFileName = TFtpTrustStore::DefaultFileName();
        // Answers true when a fingerprint is kept for this host and port and equals the one
        // presented. A missing entry and a different fingerprint both answer false.
        m_client->IsTrusted = [this](const TFtpCertificateProblem& problem) {
            const auto trusted = TFtpTrustStore(m_trustFileName).Fingerprint(problem.Host, problem.Port);
            return trusted && *trusted == problem.Fingerprint;
        };
        // The problem is moved into the coroutine's own parameter, so it stays alive while the
        // window waits for an answer.
        m_client->OnCertificateProblem = [this](TFtpCertificateProblem problem) {
            return AskCertificate(std::move(problem));
        };
    } catch (const std::exception& e) {
        Report(QStringLiteral("MainKivoFTP.Create: "), QString::fromUtf8(e.what()));
    }
}

TMainKivoFTP::~TMainKivoFTP()
{
    try {
        // Nothing is reported to a window that is going away.
        m_client->disconnect(this);
        // This callback is not a signal, so the disconnect above does not cover it. It is cleared
        // before Abort so that a last progress call cannot reach the window.
        m_client->OnProgress = nullptr;
        m_client->Abort();
    } catch (const std::exception& e) {
        Report(QStringLiteral("MainKivoFTP.Destroy: "), QString::fromUtf8(e.what()));
    }
}

// --- helpers --------------------------------------------------------------

qint64 TMainKivoFTP::TickCount()
{
    // One clock for the whole process, started by the first call. The values are milliseconds
    // since then, useful for differences and not as a time of day.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

void TMainKivoFTP::Report(const QString& prefix, const QString& message)
{
    Q_EMIT Display(prefix + message);
}

// True means the request was refused and already reported, so the caller just returns. The ban is
// lifted while RefreshWindow waits, because the window's refresh has to come back to the engine to
// change the folder and list it.
bool TMainKivoFTP::RefuseDuringAction(const QString& prefix)
{
    if (m_actionDepth == 0 || m_windowRequestsAllowed)
        return false;
    // A keep-alive or a folder change in the middle of an action would move
    // the server's current directory under the running action.
    Report(prefix, QStringLiteral("Eine Aktion läuft noch - Anfrage abgelehnt"));
    return true;
}

// Turns a lost connection into an exception. Loops call it after each command, so they end at the
// first loss instead of counting the remaining entries as refused one by one. The client's own
// error text is preferred when there is one.
void TMainKivoFTP::CheckSession() const
{
    if (!m_client->Connected()) {
        const QString error = m_client->ErrorText();
        throw std::runtime_error((error.isEmpty() ? QStringLiteral("Verbindung verloren") : error).toStdString());
    }
}

QCoro::Task<void> TMainKivoFTP::RefreshWindow()
{
    const QPointer<TMainKivoFTP> self(this);
    // Opens the engine to the window's own requests for the length of this wait. The flag has to
    // be cleared on the normal path and on the exception path, or later requests would get through
    // in the middle of an action.
    m_windowRequestsAllowed = true;
    try {
        co_await m_window->RefreshFTPTreeList();
    } catch (...) {
        if (self)
            m_windowRequestsAllowed = false;
        throw;
    }
    if (self)
        m_windowRequestsAllowed = false;
}

// The directory is taken by value because a coroutine may resume after the caller's string is
// gone. m_serverDir follows confirmed changes: a refused one leaves the old path, and a relative
// one sets it empty because the absolute path is then unknown.
QCoro::Task<bool> TMainKivoFTP::ChangeDir(QString dir)
{
    const QPointer<TMainKivoFTP> self(this);
    const bool ok = co_await m_client->Cwd(dir);
    if (ok && self)
        m_serverDir = AbsoluteServerDir(dir);
    co_return ok;
}

// Separates two kinds of failure: false means the server refused the folder and the run may go on
// with others, while a lost session leaves as an exception from CheckSession.
QCoro::Task<bool> TMainKivoFTP::EnterDir(QString dir)
{
    ResetFTPProperties();
    const bool ok = co_await ChangeDir(dir);
    CheckSession();
    co_return ok;
}

// Compares with the names on display and sends nothing to the server, so the answer is as current
// as the last refresh.
bool TMainKivoFTP::ServerListHas(const QString& name) const
{
    return m_window->ServerListCaptions().contains(name, Qt::CaseSensitive);
}

// Turns a name from the server into a local path, or into an empty string when it must not be
// written to. The name has to pass IsSafeFtpName, the target must not be a symbolic link, and its
// parent has to be the given folder itself. Callers must test for the empty result.
QString TMainKivoFTP::LocalTarget(const QString& folder, const QString& name) const
{
    if (!Kivo::IsSafeFtpName(name))
        return {};
    const QDir dir(folder);
    const QString path = dir.filePath(name);
    const QFileInfo info(path);
    if (info.isSymLink())
        return {};  // never written through
    // Both sides are cleaned before the comparison, so a folder given as "/home/x/" or "/home/./x"
    // still matches the parent of "/home/x/a.txt".
    if (QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(dir.absolutePath()))
        return {};
    return path;
}

// --- session --------------------------------------------------------------

QCoro::Task<bool> TMainKivoFTP::Connect(QString host, QString port, int siteIndex, bool passive, QString startDir,
                                        QString password, QString user, TFtpSecurity security,
                                        TFtpNameEncoding encoding)
{
    // Not marked as busy, so if AbortAndQuit finds m_busy set below, it comes from another action
    // whose transfer has to be aborted.
    TAction action(this, false);
    try {
        m_startDir = startDir;
        if (IsConnected())
            co_await AbortAndQuit();
        ResetFTPProperties();
        bool ok = false;
        const uint portNumber = port.trimmed().toUInt(&ok);
        // Text that is no number leaves ok false. The range test leaves 1 to 65535, which the cast
        // to quint16 below keeps unchanged; 65536 would become 0.
        if (!ok || portNumber == 0 || portNumber > 65535)
            throw std::runtime_error(QString(QStringLiteral("Ungültiger Port: ") + port).toStdString());
        m_client->SetHostName(host);
        m_client->SetPort(static_cast<quint16>(portNumber));
        m_client->SetUserName(user);
        m_client->SetPassWord(password);
        m_client->SetPassive(passive);
        m_client->SetTag(siteIndex);
        m_client->SetSecurity(security);
        m_client->SetNameEncoding(encoding);
        // What was learned about the previous session ends here: whether MLSD was refused, which
        // folder is current or listed, and the "unique" facts, which mean nothing on another
        // server.
        m_mlsdRefused = false;
        m_serverDir.clear();
        m_listedDir.clear();
        m_folderUnique.clear();
        co_await m_client->Connect();
        // The result of the folder change is not tested: a start folder the server refuses still
        // leaves a working connection, and Connect returns true.
        if (startDir != QLatin1String("/")) {
            ResetFTPProperties();
            co_await ChangeDir(startDir);
        }
        co_return true;
    } catch (const std::exception& e) {
        Report(QStringLiteral("Connect: "), QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<bool> TMainKivoFTP::AbortAndQuit()
{
    try {
        if (m_busy)
            m_client->Abort();
        const bool ok = co_await m_client->Quit();
        co_return ok;
    } catch (const std::exception& e) {
        Report(QStringLiteral("AbortAndQuit: "), QString::fromUtf8(e.what()));
    }
    co_return false;
}

QString TMainKivoFTP::CertificateQuestion(const TFtpCertificateProblem& problem, bool changed)
{
    const QSslCertificate& c = problem.Certificate;
    QStringList reasons;
    for (const QSslError& error : problem.Errors) {
        QString reason;
        switch (error.error()) {
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
            reason = QStringLiteral("selbst signiert");
            break;
        case QSslError::CertificateExpired:
            reason = QStringLiteral("abgelaufen");
            break;
        case QSslError::CertificateNotYetValid:
            reason = QStringLiteral("noch nicht gültig");
            break;
        case QSslError::HostNameMismatch:
            reason = QStringLiteral("für einen anderen Namen ausgestellt");
            break;
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
            reason = QStringLiteral("Aussteller nicht vertrauenswürdig");
            break;
        case QSslError::CertificateRevoked:
            reason = QStringLiteral("widerrufen");
            break;
        default:
            reason = error.errorString();
            break;
        }
        // Several errors can lead to the same words, such as SelfSignedCertificate and
        // SelfSignedCertificateInChain, so a reason is listed once.
        if (!reasons.contains(reason))
            reasons << reason;
    }
    // The quotes keep UTC as literal text in the format; the dates are converted to UTC before
    // they are printed with it.
    const QString format = QStringLiteral("dd.MM.yyyy HH:mm 'UTC'");
    QString text = changed
        ? QStringLiteral("ACHTUNG: Das Zertifikat des Servers %1:%2 hat sich geändert, seit Sie ihm vertraut haben!")
        : QStringLiteral("Das Zertifikat des Servers %1:%2 ist nicht vertrauenswürdig.");
    text = text.arg(problem.Host).arg(problem.Port);
    text += QStringLiteral("\n\nInhaber: ") + c.subjectDisplayName();
    text += QStringLiteral("\nAussteller: ") + c.issuerDisplayName();
    text += QStringLiteral("\nGültig: %1 bis %2")
                .arg(c.effectiveDate().toUTC().toString(format), c.expiryDate().toUTC().toString(format));
    // Written as pairs separated by colons, so the bytes 0x0a 0xff read 0A:FF and can be compared
    // with a fingerprint obtained elsewhere.
    text += QStringLiteral("\nSHA-256: ") + QString::fromLatin1(problem.Fingerprint.toHex(':').toUpper());
    text += QStringLiteral("\nGrund: ") + reasons.join(QStringLiteral(", "));
    text += QStringLiteral("\n\nTrotzdem verbinden?");
    return text;
}

QCoro::Task<bool> TMainKivoFTP::AskCertificate(TFtpCertificateProblem problem)
{
    const QPointer<TMainKivoFTP> self(this);
    TFtpTrustStore store(m_trustFileName);
    // A fingerprint already kept for this host and port selects the warning about a changed
    // certificate; without one, the plain question is asked.
    const bool changed = store.Fingerprint(problem.Host, problem.Port).has_value();
    const TCertificateAnswer answer = co_await m_window->AskCertificate(CertificateQuestion(problem, changed));
    // With the engine gone there is nobody left to connect for, so the certificate counts as
    // refused.
    if (!self)
        co_return false;
    // If the store cannot be written, the user is told but the answer stands: this connection goes
    // ahead, and the certificate is not remembered.
    if (answer == TCertificateAnswer::TrustAlways && !store.Trust(problem.Host, problem.Port, problem.Fingerprint))
        Status(QStringLiteral("Konnte das Zertifikat nicht in ") + m_trustFileName + QStringLiteral(" speichern"));
    co_return answer != TCertificateAnswer::Reject;
}

bool TMainKivoFTP::IsConnected() const
{
    return m_client->Connected();
}

int TMainKivoFTP::GetSiteIndex() const
{
    return m_client->Tag();
}

QString TMainKivoFTP::GetHostName() const
{
    return m_client->HostName();
}

void TMainKivoFTP::ResetFTPProperties()
{
    // An expected size of 0 puts the bar at position 0 of 100 and restarts the time measurement
    // for the next command.
    InitProgressBar(0);
}

QCoro::Task<void> TMainKivoFTP::SetFTPBinary(bool binary)
{
    try {
        co_await m_client->TypeSet(binary);
    } catch (const std::exception& e) {
        Report(QStringLiteral("SetFTPBinary: "), QString::fromUtf8(e.what()));
    }
}

// --- listings -------------------------------------------------------------

QCoro::Task<bool> TMainKivoFTP::ListInto(bool viewMode)
{
    if (!IsConnected()) {
        // Silent reconnect with the data of the last Connect.
        m_serverDir.clear();
        // The login puts the session into the server's start folder, so the path known so far no
        // longer holds. It stays empty until ChangeDir confirms a new one.
        co_await m_client->Connect();
    }
    ResetFTPProperties();
    // In binary type the bytes of the listing reach the codec without a line-end conversion on the
    // way.
    co_await m_client->TypeSet(true);
    m_fillView = viewMode;
    m_listText.clear();
    m_fileList.clear();
    m_dirList.clear();
    m_linkList.clear();
    QByteArray listing;
    // MLSD where the server offers it; its facts are read alone, never
    // mixed with a LIST reading of the same folder.
    bool machine = !m_mlsdRefused && m_client->HasFeature(QStringLiteral("MLST"));
    bool ok = co_await m_client->Dir(&listing, machine);
    // Reply codes from 500 up are permanent refusals in FTP, so LIST takes over. After a temporary
    // 4xx failure or a lost session, MLSD stays in use for the next listing.
    if (!ok && machine && IsConnected() && m_client->LastReply().Code >= 500) {
        // The LIST reader is the fallback for the rest of the session.
        m_mlsdRefused = true;
        machine = false;
        ok = co_await m_client->Dir(&listing, false);
    }
    if (!ok)
        co_return false;
    // Fixes the folder this text belongs to; ReadMachineListing builds the paths of subfolders and
    // parents from it.
    m_listedDir = m_serverDir;
    ParseListingBytes(listing, viewMode, machine);
    co_return true;
}

void TMainKivoFTP::ParseListingBytes(const QByteArray& listing, bool viewMode, bool machine)
{
    // With viewMode the entries go out as signals for the display; without it they are gathered in
    // m_fileList, m_dirList and m_linkList for a tree run. ParseList takes both modes from the
    // members set here.
    m_fillView = viewMode;
    m_machineListing = machine;
    m_client->Codec().Decode(QByteArrayView(listing), m_listText);
    ParseList();
}

QCoro::Task<void> TMainKivoFTP::GetFTPList(bool viewMode)
{
    if (RefuseDuringAction(QStringLiteral("GetFTPList: ")))
        co_return;
    try {
        const bool ok = co_await ListInto(viewMode);
        // A listing the server refuses opens an error box, while an exception such as a lost
        // connection goes to the log line below.
        if (!ok)
            m_window->ShowError(QStringLiteral("Konnte die Verzeichnisliste nicht vom Server empfangen!"));
    } catch (const std::exception& e) {
        Report(QStringLiteral("GetFTPList: "), QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> TMainKivoFTP::ListForRecursion()
{
    // Collects into the member lists and leaves the display alone. A failed listing has to throw:
    // its empty lists would look like an empty folder, and a copy would count as complete.
    const bool ok = co_await ListInto(false);
    CheckSession();
    if (!ok)
        throw std::runtime_error("Konnte die Verzeichnisliste nicht vom Server empfangen!");
}

void TMainKivoFTP::RememberUnique(const QString& folder, const QString& unique)
{
    // Only a guard against a session that walks millions of folders.
    constexpr qsizetype MaxRememberedFolders = 100000;
    // Clearing loses no correctness: a folder without a remembered fact is identified in
    // EnterTreeDir by the path the server reports. A folder already in the table is updated
    // without a clear.
    if (m_folderUnique.size() >= MaxRememberedFolders && !m_folderUnique.contains(folder))
        m_folderUnique.clear();
    m_folderUnique.insert(folder, unique);
}

void TMainKivoFTP::ParseList()
{
    try {
        m_fileList.clear();
        m_dirList.clear();
        m_linkList.clear();
        Q_EMIT StartParsingList();
        auto show = [this](const TFtpListEntry& entry) {
            switch (entry.Kind) {
            case TFtpListEntry::TKind::File:
                Q_EMIT AddFTPFile(entry.Name, entry.Permissions, entry.Size, entry.Date, entry.Owner, entry.Group);
                break;
            case TFtpListEntry::TKind::Dir:
                Q_EMIT AddFTPDir(entry.Name);
                break;
            case TFtpListEntry::TKind::Link:
                Q_EMIT AddFTPLink(entry.Name);
                break;
            }
        };
        auto collect = [this](TFtpListEntry::TKind kind, QStringView fieldName, qint64 size) {
            // Names that are no single entry of this folder never become a
            // path here or on the server.
            if (!Kivo::IsSafeFtpName(fieldName)) {
                Status(QStringLiteral("ParseList: ungültiger Name übergangen: ") + fieldName);
                return;
            }
            QString name = fieldName.toString();
            switch (kind) {
            case TFtpListEntry::TKind::File:
                m_fileList.append(TFileList{std::move(name), size});
                break;
            case TFtpListEntry::TKind::Dir:
                m_dirList.append(std::move(name));
                break;
            case TFtpListEntry::TKind::Link:
                m_linkList.append(std::move(name));
                break;
            }
        };
        const QStringView text(m_listText);
        if (m_machineListing) {
            for (const TFtpListEntry& entry : ReadMachineListing())
                m_fillView ? show(entry) : collect(entry.Kind, entry.Name, entry.Size);
        } else {
            TFtpListParser parser;
            TFtpListEntry entry;
            TFtpListFields fields;
            qsizetype start = 0;
            while (start < text.size()) {
                // The line is a view into m_listText, which must therefore stay unchanged during
                // the loop. Moving to end + 1 steps over the line break, so an empty line still
                // advances.
                const qsizetype end = Kivo::LineEnd(text, start);
                const QStringView line = text.mid(start, end - start);
                start = end + 1;
                // The display needs the whole entry with rights, date and owner; a tree run gets
                // by with kind, name and size.
                if (m_fillView) {
                    if (parser.ParseLine(line, entry))
                        show(entry);
                } else if (parser.ParseFields(line, fields)) {
                    collect(fields.Kind, fields.Name, fields.Size);
                }
            }
        }
        Q_EMIT EndParsingList();
    } catch (const std::exception& e) {
        // The end signal is sent on failure too, so that a receiver which began collecting at
        // StartParsingList can finish with the entries it has.
        Q_EMIT EndParsingList();
        Report(QStringLiteral("ParseList: "), QString::fromUtf8(e.what()));
    }
}

// The entries of the last listing, read as MLSD. A folder whose "unique"
// fact is that of the listed folder itself or of a folder above it is
// reached through a link and becomes one; the other folders' facts are
// kept for the listings of their own.
QList<TFtpListEntry> TMainKivoFTP::ReadMachineListing()
{
    // Gathers the facts already known for the listed folder and those above it. For "/a/b/" the
    // loop visits "/a/b/", "/a/" and "/" and then stops; with the listed folder unknown it does
    // not run.
    QSet<QString> above;
    for (QString folder = m_listedDir; !folder.isEmpty();
         folder = folder == QLatin1String("/") ? QString() : ServerParentOf(folder)) {
        const QString unique = m_folderUnique.value(folder);
        if (!unique.isEmpty())
            above.insert(unique);
    }
    QList<TFtpListEntry> entries;
    TFtpListEntry entry;
    const QStringView text(m_listText);
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = Kivo::LineEnd(text, start);
        const QStringView line = text.mid(start, end - start);
        start = end + 1;
        switch (TFtpMlsdParser::Read(line, entry)) {
        case TFtpMlsdParser::TLine::Entry:
            entries.append(std::move(entry));
            break;
        case TFtpMlsdParser::TLine::CurrentFolder:
            if (!entry.Unique.isEmpty()) {
                // The listed folder's own fact joins the set, so an entry pointing back to this
                // folder is recognised even on the first visit. It is remembered under the path
                // when the path is known.
                above.insert(entry.Unique);
                if (!m_listedDir.isEmpty())
                    RememberUnique(m_listedDir, entry.Unique);
            }
            break;
        case TFtpMlsdParser::TLine::ParentFolder:
            if (!entry.Unique.isEmpty())
                above.insert(entry.Unique);
            break;
        case TFtpMlsdParser::TLine::None:
            break;
        }
    }
    // Judged after the whole text is read, because the lines for the current and the parent folder
    // may come after the entries they matter for.
    for (TFtpListEntry& e : entries) {
        if (e.Kind != TFtpListEntry::TKind::Dir || e.Unique.isEmpty())
            continue;
        // Descending into such a folder would lead back up and round again. If "/a/" has the fact
        // X and "/a/b/" lists a folder "up" with X, "up" becomes a link and tree runs do not
        // follow it.
        if (above.contains(e.Unique))
            e.Kind = TFtpListEntry::TKind::Link;
        else if (!m_listedDir.isEmpty() && Kivo::IsSafeFtpName(e.Name))
            RememberUnique(m_listedDir + e.Name + QLatin1Char('/'), e.Unique);
    }
    return entries;
}

QStringList TMainKivoFTP::ListLines() const
{
    return m_listText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Finds what a path is by listing its parent, since changing into the path would follow a link and
// hide it. No value means the parent could not be entered or does not list the name. The call
// leaves the session in the parent folder and overwrites the member lists.
QCoro::Task<std::optional<TFtpListEntry::TKind>> TMainKivoFTP::KindOnServer(QString path)
{
    QString name = path;
    while (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    name = ExtractName(QLatin1Char('/'), name);
    const bool entered = co_await EnterDir(ServerParentOf(path));
    if (!entered || name.isEmpty())
        co_return std::nullopt;
    co_await ListForRecursion();
    if (m_linkList.contains(name))
        co_return TFtpListEntry::TKind::Link;
    if (m_dirList.contains(name))
        co_return TFtpListEntry::TKind::Dir;
    for (const TFileList& f : std::as_const(m_fileList))
        if (f.Name == name)
            co_return TFtpListEntry::TKind::File;
    co_return std::nullopt;
}

QCoro::Task<bool> TMainKivoFTP::ChangeFTPDir(QString dir)
{
    // The window's refresh passes this check because RefreshWindow lifts the ban meanwhile; a
    // folder change at another moment of an action is refused.
    if (RefuseDuringAction(QStringLiteral("ChangeFTPDir: ")))
        co_return false;
    try {
        ResetFTPProperties();
        const bool ok = co_await ChangeDir(dir);
        co_return ok;
    } catch (const std::exception& e) {
        Report(QStringLiteral("ChangeFTPDir: "), QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<QString> TMainKivoFTP::RetrieveCurrentDir()
{
    try {
        const bool ok = co_await m_client->Pwd();
        if (ok)
            co_return m_client->DirResult();
    } catch (const std::exception& e) {
        Report(QStringLiteral("RetrieveCurrentDir: "), QString::fromUtf8(e.what()));
    }
    // An empty string stands for a refused request as well as for an exception.
    co_return QString();
}

// --- single files ---------------------------------------------------------

QCoro::Task<bool> TMainKivoFTP::UploadOne(QString fullPath, QString name)
{
    // Sends one file under a bare name, so it lands in the server's current directory, which the
    // caller must have set. False means the server did not confirm the file; a lost session
    // throws.
    co_await m_client->TypeSet(true);
    ResetFTPProperties();
    InitProgressBar(GetLocalFileSize(fullPath));
    const bool ok = co_await m_client->Put(fullPath, name);
    CheckSession();
    co_return ok;
}

QCoro::Task<bool> TMainKivoFTP::DownloadOne(QString name, qint64 size, QString target)
{
    co_await m_client->TypeSet(true);
    ResetFTPProperties();
    // The size comes from the listing, as the local file does not exist yet; 0 makes the bar fall
    // back to a range of 100.
    InitProgressBar(size);
    const bool ok = co_await m_client->Get(name, target);
    CheckSession();
    co_return ok;
}

QCoro::Task<std::optional<bool>> TMainKivoFTP::AskExistingFile(TExistingFileState& state, QString text)
{
    // Returns true to overwrite, false to leave this file out, and no value to end the run. The
    // state carries the decision along: after "overwrite" for all files Ask is false, and later
    // calls return true without a question.
    if (state.Ask) {
        const TExistingFileReply reply = co_await m_window->AskExistingFile(text);
        // "Aus&lassen" for all files ends the run as "A&bbrechen" does.
        if (reply.Answer == TExistingFileAnswer::Cancel || (reply.Answer == TExistingFileAnswer::Skip && reply.ForAll))
            co_return std::nullopt;
        state.Overwrite = reply.Answer == TExistingFileAnswer::Overwrite;
        state.Ask = !reply.ForAll;
    }
    co_return state.Overwrite;
}

QCoro::Task<bool> TMainKivoFTP::CopyFilesToServer(TFileListArray files, QString localFolder)
{
    // Taken before the first wait. The window can be closed while one of its questions is open and
    // destroy the engine, after which no member may be used.
    const QPointer<TMainKivoFTP> self(this);
    // This check has to come before the TAction below, which raises the depth and would make the
    // operation refuse itself.
    if (RefuseDuringAction(QStringLiteral("CopyFilesToServer: ")))
        co_return false;
    TAction action(this, true);
    try {
        TExistingFileState existing;
        int copied = 0;
        int missing = 0;
        bool stopped = false;
        for (const TFileList& file : std::as_const(files)) {
            if (m_window->Cancelled()) {
                stopped = true;
                break;
            }
            const QString full = QDir(localFolder).filePath(file.Name);
            const QFileInfo info(full);
            // The selection may be older than the disk, so the file is looked at again just before
            // it is sent.
            if (!info.isFile() || !Kivo::IsSafeFtpName(file.Name)) {
                // Gone, or not a regular file (a device or pipe is never read).
                ++missing;
                Status(QStringLiteral("Kann Datei ") + file.Name + QStringLiteral(" nicht finden!"));
                continue;
            }
            Q_EMIT SetStatusBar(QStringLiteral("Kopiere ") + file.Name + QStringLiteral(" auf den Server"));
            bool send = true;
            if (ServerListHas(file.Name)) {
                const std::optional<bool> answer = co_await AskExistingFile(
                    existing, QStringLiteral("'") + file.Name + QStringLiteral("' existiert schon auf dem Server! Was tun?"));
                if (!self)
                    co_return false;  // the window closed and took the engine with it
                if (!answer) {
                    stopped = true;
                    break;
                }
                send = *answer;
            }
            // Cancel may have been pressed while the question was open, so it is tested again
            // before the transfer starts.
            if (!send || m_window->Cancelled())
                continue;
            try {
                const bool ok = co_await UploadOne(full, file.Name);
                // Only what the server confirmed counts as copied.
                if (ok)
                    ++copied;
                else
                    ++missing;
            } catch (const std::exception& e) {
                Report(QStringLiteral("CopyFilesToServer->CopyThis: "), QString::fromUtf8(e.what()));
                // Already reported with the prefix of the file step; the other type carries it
                // past the general handler, which would show the same error again.
                throw EReported(e.what());
            }
        }
        // Also runs after a cancel, because some files may have arrived by then, and the list on
        // display should show them.
        co_await RefreshWindow();
        if (!self)
            co_return false;  // the window closed and took the engine with it
        if (!stopped) {
            if (missing == 0)
                Status(QString::number(copied) + QStringLiteral(" Dateien wurden auf den Server kopiert!"));
            else
                Status(QString::number(missing) + QStringLiteral(" Dateien konnten NICHT erfolgreich, ")
                       + QString::number(copied) + QStringLiteral(" erfolgreich kopiert werden!"));
        }
        // True says that the run came to its end, even if it was stopped or some files failed;
        // those are told in the status line.
        co_return true;
    } catch (const EReported&) {
    } catch (const std::exception& e) {
        Report(QStringLiteral("CopyFilesToServer: "), QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<bool> TMainKivoFTP::CopyFileFromServer(TFileListArray files, QString localFolder)
{
    const QPointer<TMainKivoFTP> self(this);
    if (RefuseDuringAction(QStringLiteral("CopyFileFromServer: ")))
        co_return false;
    TAction action(this, true);
    try {
        TExistingFileState existing;
        int copied = 0;
        bool stopped = false;
        co_await m_client->TypeSet(true);
        for (const TFileList& file : std::as_const(files)) {
            if (m_window->Cancelled()) {
                stopped = true;
                break;
            }
            // The name comes from the server's listing, so it passes LocalTarget before it touches
            // the disk. A rejected name is reported and the next file follows.
            const QString full = LocalTarget(localFolder, file.Name);
            if (full.isEmpty()) {
                Status(QStringLiteral("CopyFilesFromServer->CopyThis: ungültiges Ziel übergangen: ") + file.Name);
                continue;
            }
            bool fetch = true;
            // The disk itself is asked here, while the upload compares with the names in the
            // displayed server list.
            if (QFileInfo::exists(full)) {
                const std::optional<bool> answer = co_await AskExistingFile(
                    existing, QStringLiteral("'") + file.Name + QStringLiteral("' existiert schon auf dem lokalen Rechner! Was tun?"));
                if (!self)
                    co_return false;  // the window closed and took the engine with it
                if (!answer) {
                    stopped = true;
                    break;
                }
                fetch = *answer;
            }
            if (!fetch || m_window->Cancelled())
                continue;
            try {
                const bool ok = co_await DownloadOne(file.Name, file.Size, full);
                // A file the server refuses is left out of the count and the run goes on; a lost
                // session comes as an exception and ends it.
                if (ok)
                    ++copied;
            } catch (const std::exception& e) {
                Report(QStringLiteral("CopyFilesFromServer->CopyThis: "), QString::fromUtf8(e.what()));
                throw EReported(e.what());
            }
            // Refreshed after each transfer as well, so finished files appear while the rest are
            // still running.
            m_window->RefreshLocalList();
        }
        m_window->RefreshLocalList();
        if (!stopped && copied > 0)
            Status(QString::number(copied) + QStringLiteral(" Dateien wurden erfolgreich auf den lokalen Rechner kopiert!"));
        ResetFTPProperties();
        co_return true;
    } catch (const EReported&) {
    } catch (const std::exception& e) {
        Report(QStringLiteral("CopyFileFromServer: "), QString::fromUtf8(e.what()));
    }
    co_return false;
}

// --- folders --------------------------------------------------------------

QCoro::Task<bool> TMainKivoFTP::MakeFolderOnServer(QString name)
{
    const QPointer<TMainKivoFTP> self(this);
    if (RefuseDuringAction(QStringLiteral("MakeFolderOnServer: ")))
        co_return false;
    try {
        ResetFTPProperties();
        // GetSelectedFTPDir ends in "/", so the name can be appended directly. The reply to the
        // command is not tested; the refresh that follows shows whether the folder is there.
        co_await m_client->Mkd(m_window->GetSelectedFTPDir() + name);
        co_await RefreshWindow();
        if (!self)
            co_return false;  // the window closed and took the engine with it
        co_return true;
    } catch (const std::exception& e) {
        Report(QStringLiteral("MakeFolderOnServer: "), QString::fromUtf8(e.what()));
    }
    co_return false;
}

// --- recursive runs -------------------------------------------------------

TMainKivoFTP::TRun::TRun(TMainKivoFTP* engine)
    : Engine(engine)
    , Window(engine->m_window)
    , EntryLimit(engine->m_runEntryLimit)
    , ByteLimit(engine->m_runByteLimit)
{
}

void TMainKivoFTP::SetRunLimits(qint64 entries, qint64 bytes)
{
    // At least 1, because WithinBounds raises a limit by doubling it, and 0 doubled stays 0, so
    // its loop would not end. A TRun copies the limits when it is built, so a run in progress
    // keeps its own.
    m_runEntryLimit = std::max<qint64>(entries, 1);
    m_runByteLimit = std::max<qint64>(bytes, 1);
}

bool TMainKivoFTP::Halted(const TTreeState& state)
{
    // Nothing of the engine is touched once it has gone.
    return state.Run.Stopped || !state.Run.Engine || state.Run.Window->Cancelled();
}

QString TMainKivoFTP::ExpectedChild(const QString& reported, const QString& name)
{
    // A child's path can be predicted when the server reported an absolute path for the parent:
    // "/pub" and "a" give "/pub/a/". The empty result switches the comparison in EnterTreeDir off.
    if (!reported.startsWith(QLatin1Char('/')))
        return {};
    return Kivo::AddLastChar(reported, QLatin1Char('/')) + name + QLatin1Char('/');
}

// A server folder of a tree is entered once in a run, whatever the listing
// called it. It is known by the server's "unique" fact from the listing of
// its parent where the server gives one, else by the path the server
// reports inside it: a folder reached through a link reports another path
// than the one expected from its parent's, or one already entered.
QCoro::Task<TMainKivoFTP::TTreeDir> TMainKivoFTP::EnterTreeDir(QString dir, QString expected, TTreeState& state)
{
    // Three outcomes are possible: Entered after a confirmed change, Again for a folder already
    // visited or reached through a link, and neither flag when the server refuses the change.
    TTreeDir result;
    const QString unique = m_folderUnique.value(dir);
    // The prefixes "unique:" and "path:" keep the two kinds of identity apart in one set, so a
    // fact that looks like a path cannot match one.
    const QString byUnique = QStringLiteral("unique:") + unique;
    if (!unique.isEmpty() && state.Entered.contains(byUnique)) {
        // Returns without a change of directory, so the session is still in the folder visited
        // before. The path test further down answers after the change, so callers must name the
        // link by its full path.
        result.Again = true;
        co_return result;
    }
    if (!co_await EnterDir(dir))
        co_return result;
    QString identity;
    if (!unique.isEmpty()) {
        identity = byUnique;
    } else {
        const bool reported = co_await m_client->Pwd();
        CheckSession();
        if (reported && !m_client->DirResult().isEmpty()) {
            result.Reported = m_client->DirResult();
            if (result.Reported.startsWith(QLatin1Char('/')))
                result.Reported = Kivo::AddLastChar(CollapseSlashes(result.Reported), QLatin1Char('/'));
            identity = QStringLiteral("path:") + result.Reported;
            // If "/pub/a/" was expected and the server reports "/data/a/", the folder was reached
            // through a link. An empty expectation, as for the top folder of a run, leaves just
            // the test for a folder already entered.
            if ((!expected.isEmpty() && result.Reported != expected) || state.Entered.contains(identity)) {
                result.Again = true;
                co_return result;
            }
        }
    }
    // A server that gives neither a fact nor a path leaves nothing to recognise a folder by; then
    // the depth limit and the bounds of the run end a loop.
    if (!identity.isEmpty())
        state.Entered.insert(identity);
    result.Entered = true;
    co_return result;
}

QString TMainKivoFTP::BoundQuestion(const TRun& run)
{
    const QLocale locale;
    return QStringLiteral("Der Vorgang umfasst schon %1 Einträge und %2 (vorgesehen: höchstens %3 Einträge und %4).\n"
                          "Eine Verknüpfung auf dem Server kann Ordner immer wieder einschließen.\n\n"
                          "Weitermachen?")
        .arg(locale.toString(run.Entries), locale.formattedDataSize(run.Bytes), locale.toString(run.EntryLimit),
             locale.formattedDataSize(run.ByteLimit));
}

// Counts what a folder of the run holds; past a bound the user decides
// whether the run goes on (the bound passed then doubles until it is above
// the count). False: the run ends.
QCoro::Task<bool> TMainKivoFTP::WithinBounds(TTreeState& state, qint64 entries, qint64 bytes)
{
    TRun& run = state.Run;
    if (Halted(state))
        co_return false;
    // A folder's contents are added as a whole before its entries are handled, so the question
    // comes before the work on that folder. The totals belong to the run and go on over all its
    // folders.
    run.Entries = AddClamped(run.Entries, entries);
    run.Bytes = AddClamped(run.Bytes, bytes);
    if (run.Entries <= run.EntryLimit && run.Bytes <= run.ByteLimit)
        co_return true;
    const QPointer<TMainKivoFTP> self(this);
    const bool goOn = co_await m_window->Confirm(BoundQuestion(run));
    if (!self || !goOn) {
        // Set even when the engine is gone: the levels above ask Halted, which sees this flag
        // first and ends them without touching the engine.
        run.Stopped = true;
        if (self)
            Status(QStringLiteral("Vorgang beendet nach ") + QString::number(run.Entries) + QStringLiteral(" Einträgen"));
        co_return false;
    }
    // A limit of 1000 with a count of 3500 goes to 2000 and then 4000, so the next question comes
    // past 4000. Above half the largest value the limit jumps to the maximum, since doubling would
    // overflow.
    auto raise = [](qint64& limit, qint64 count) {
        while (limit < count)
            limit = limit > std::numeric_limits<qint64>::max() / 2 ? std::numeric_limits<qint64>::max() : limit * 2;
    };
    raise(run.EntryLimit, run.Entries);
    raise(run.ByteLimit, run.Bytes);
    co_return true;
}

QCoro::Task<bool> TMainKivoFTP::DeleteFromServer(QStringList files, QStringList folders)
{
    const QPointer<TMainKivoFTP> self(this);
    if (RefuseDuringAction(QStringLiteral("DeleteFromServer: ")))
        co_return false;
    TAction action(this, true);
    try {
        int deletedFiles = 0;
        int deletedFolders = 0;
        for (const QString& name : std::as_const(files)) {
            if (m_window->Cancelled())
                co_return false;
            Q_EMIT SetStatusBar(QStringLiteral("Lösche ") + name + QStringLiteral(" vom Server"));
            ResetFTPProperties();
            // The name is sent as given, so a bare one refers to the server's current directory.
            // The files are therefore handled before the folders, whose walk changes that
            // directory.
            const bool ok = co_await m_client->Dele(name);
            CheckSession();
            if (ok)
                ++deletedFiles;
        }
        // One run for the whole selection, so the bounds count its folders together, while
        // failures are judged per folder through a TTreeState of its own.
        TRun run(this);
        for (const QString& folder : std::as_const(folders)) {
            TTreeState state(run);
            const bool ok = co_await DeleteTree(folder, QString(), 0, state);
            if (!self)
                co_return false;  // the window closed and took the engine with it
            if (ok && state.Failures == 0)
                ++deletedFolders;
            if (run.Stopped)
                break;
        }
        // The walk may have left the server inside another folder or in one just deleted; the
        // refresh changes back to the folder on display.
        co_await RefreshWindow();
        if (!self)
            co_return false;  // the window closed and took the engine with it
        // Counted are the entries really gone.
        Status(QString::number(deletedFiles) + QStringLiteral(" Dateien und ") + QString::number(deletedFolders)
               + QStringLiteral(" Verzeichnisse wurden erfolgreich vom Server gelöscht!"));
        co_return true;
    } catch (const std::exception& e) {
        Report(QStringLiteral("DeleteFromServer: "), QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<bool> TMainKivoFTP::DelRecursive(QString dir)
{
    if (RefuseDuringAction(QStringLiteral("DeleteDirFromServerActionExecute->DelRecursive: ")))
        co_return false;
    try {
        // One tree with a run of its own, without the action signals, the refresh and the summary
        // that DeleteFromServer adds around the same walk.
        TRun run(this);
        TTreeState state(run);
        const bool ok = co_await DeleteTree(dir, QString(), 0, state);
        co_return ok;
    } catch (const std::exception& e) {
        Report(QStringLiteral("DeleteDirFromServerActionExecute->DelRecursive: "), QString::fromUtf8(e.what()));
    }
    co_return false;
}

// Removes files and links first, then the subfolders, then the folder itself, because FTP servers
// commonly refuse to remove a folder that is not empty. A cancelled walk returns true and one
// stopped at a bound returns false; other false results are also counted in state.Failures.
QCoro::Task<bool> TMainKivoFTP::DeleteTree(QString path, QString expected, int depth, TTreeState& state)
{
    if (Halted(state))
        co_return true;
    if (depth == 0) {
        // The entry named may be a link: it goes as a link, by DELE, and what
        // it points to stays.
        const auto kind = co_await KindOnServer(path);
        // A path of unknown kind goes on as a folder, and the change of directory below then
        // decides.
        if (kind && *kind != TFtpListEntry::TKind::Dir) {
            const bool ok = co_await DeleteLink(path, state);
            co_return ok;
        }
    }
    const QString dir = Kivo::AddLastChar(path, QLatin1Char('/'));
    if (depth > MaxFolderDepth) {
        Status(QStringLiteral("Verzeichnis ") + dir + QStringLiteral(" übergangen (zu tief)"));
        ++state.Failures;
        co_return false;
    }
    const TTreeDir entered = co_await EnterTreeDir(dir, expected, state);
    if (entered.Again) {
        // Reached through a link: the link goes, what it leads to stays.
        const bool ok = co_await DeleteLink(path, state);
        co_return ok;
    }
    if (!entered.Entered) {
        // Without the change of directory every name below would hit the wrong folder.
        Status(QStringLiteral("Verzeichnis ") + dir + QStringLiteral(" kann nicht geöffnet werden - nichts gelöscht"));
        ++state.Failures;
        co_return false;
    }
    Status(QStringLiteral("Lösche Verzeichnis ") + dir);
    Q_EMIT SetStatusBar(QStringLiteral("Lösche Verzeichnis ") + dir);
    co_await ListForRecursion();
    co_await m_client->TypeSet(true);
    // Copies are needed: the recursion lists other folders into the same member lists while this
    // level is still working through its names.
    const TFileListArray files = m_fileList;
    const QStringList links = m_linkList;
    const QStringList dirs = m_dirList;
    if (!co_await WithinBounds(state, files.size() + links.size() + dirs.size(), 0))
        co_return false;
    for (const TFileList& file : files) {
        if (Halted(state))
            co_return true;
        ResetFTPProperties();
        // A bare name works here because the session is still in this folder. That is why files
        // and links come before the subfolders, whose walk moves the current directory.
        const bool ok = co_await m_client->Dele(file.Name);
        CheckSession();
        if (!ok)
            ++state.Failures;
    }
    for (const QString& link : links) {
        if (Halted(state))
            co_return true;
        ResetFTPProperties();
        const bool ok = co_await m_client->Dele(link);
        CheckSession();
        if (!ok)
            ++state.Failures;
    }
    for (const QString& name : dirs) {
        // The full path is used, since the previous subfolder left the session somewhere below.
        // The result is not needed: failures are added up in the shared state.
        co_await DeleteTree(dir + name, ExpectedChild(entered.Reported, name), depth + 1, state);
        if (Halted(state))
            co_return !state.Run.Stopped;
    }
    ResetFTPProperties();
    // Also by full path, for the same reason. If an entry inside could not be deleted, the server
    // will usually refuse this too, and the folder counts as a further failure.
    const bool removed = co_await m_client->Rmd(dir);
    CheckSession();
    if (removed)
        Status(QStringLiteral("Verzeichnis ") + dir + QStringLiteral(" gelöscht!"));
    else
        ++state.Failures;
    co_return removed;
}

QCoro::Task<bool> TMainKivoFTP::DeleteLink(QString path, TTreeState& state)
{
    // With a trailing slash the path could mean the folder behind the link, so "/pub/x/" becomes
    // "/pub/x". A lone "/" is left as it is.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    ResetFTPProperties();
    const bool ok = co_await m_client->Dele(path);
    CheckSession();
    if (!ok)
        ++state.Failures;
    co_return ok;
}

QString TMainKivoFTP::FolderQuestion(const QStringList& folders, const QString& lastLine)
{
    QString question = QStringLiteral("Diese(n) Ordner \n");
    for (const QString& folder : folders)
        question += folder + QLatin1Char('\n');
    return question + lastLine;
}

QCoro::Task<TReplaceFolderAnswer> TMainKivoFTP::AskReplaceFolder(bool& ask, QString name, QString where,
                                                                  bool offerYesToAll)
{
    // Once "yes to all" was given, ask is false in the caller, and later folders are replaced
    // without a question.
    if (!ask)
        co_return TReplaceFolderAnswer::Yes;
    const TReplaceFolderAnswer answer = co_await m_window->AskReplaceFolder(
        QStringLiteral("Dieses Verzeichnis (") + name + QStringLiteral(") existiert schon ") + where
            + QStringLiteral("!\nSoll es gelöscht und dann der Kopiervorgang gestartet werden?"),
        offerYesToAll);
    if (answer == TReplaceFolderAnswer::YesToAll)
        ask = false;
    co_return answer;
}

void TMainKivoFTP::ReportFolderCopy(const QString& folder, const QString& where, int failures)
{
    if (failures == 0)
        Status(folder + QStringLiteral(" wurde erfolgreich ") + where + QStringLiteral(" kopiert!"));
    else
        Status(folder + QStringLiteral(" wurde NICHT vollständig kopiert: ") + QString::number(failures)
               + QStringLiteral(" Fehler"));
}

QCoro::Task<bool> TMainKivoFTP::CopyDirToServer(QStringList localFolders, QString serverParent)
{
    const QPointer<TMainKivoFTP> self(this);
    if (localFolders.isEmpty() || RefuseDuringAction(QStringLiteral("CopyDirToServer: ")))
        co_return true;
    try {
        const bool yes = co_await m_window->Confirm(FolderQuestion(localFolders, QStringLiteral("auf den Server kopieren?")));
        if (!self)
            co_return false;  // the window closed and took the engine with it
        if (!yes)
            co_return true;
        // Starts after the confirmation, so an open question does not count as a running action,
        // and a declined copy sends no start signal.
        TAction action(this, true);
        bool ask = true;
        TRun run(this);
        serverParent = Kivo::AddLastChar(serverParent, QLatin1Char('/'));
        for (const QString& folder : std::as_const(localFolders)) {
            if (m_window->Cancelled() || run.Stopped)
                break;
            const QString name = ExtractName(QLatin1Char('/'), folder);
            bool copy = true;
            if (ServerListHas(name)) {
                const TReplaceFolderAnswer answer =
                    co_await AskReplaceFolder(ask, name, QStringLiteral("auf dem Server"), localFolders.size() > 1);
                if (!self)
                    co_return false;  // the window closed and took the engine with it
                if (answer == TReplaceFolderAnswer::Cancel)
                    break;
                if (answer == TReplaceFolderAnswer::No)
                    continue;
                // The deletion gets a state of its own, so its failures decide about this folder
                // and do not appear in the report on the copy. Its entries still count against the
                // bounds of the run.
                TTreeState deletion(run);
                const bool deleted = co_await DeleteTree(serverParent + name, QString(), 0, deletion);
                if (!self)
                    co_return false;  // the window closed and took the engine with it
                // An existing folder is replaced, not merged. If part of the old one is still
                // there, this folder is left out so that old and new files do not mix.
                if (!deleted || deletion.Failures > 0 || run.Stopped) {
                    Status(QStringLiteral("Beim Löschen ist ein Fehler aufgetreten! Kopiervorgang abgebrochen ... (")
                           + name + QStringLiteral(")"));
                    copy = false;
                }
            }
            if (!copy)
                continue;
            TTreeState state(run);
            try {
                co_await UploadTree(serverParent, folder, 0, state);
            } catch (const std::exception& e) {
                Report(QStringLiteral("CopyDirToServer->CopyDirRecursive: "), QString::fromUtf8(e.what()));
                throw EReported(e.what());
            }
            if (!self)
                co_return false;  // the window closed and took the engine with it
            co_await RefreshWindow();
            if (!self)
                co_return false;  // the window closed and took the engine with it
            // A run ended at its bounds adds one failure, so the folder is not reported as
            // complete when no single command failed.
            ReportFolderCopy(QStringLiteral("Das Verzeichnis (") + name + QStringLiteral(")"),
                             QStringLiteral("auf den Server"), state.Failures + (run.Stopped ? 1 : 0));
        }
        co_return true;
    } catch (const EReported&) {
    } catch (const std::exception& e) {
        Report(QStringLiteral("CopyDirToServer: "), QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<void> TMainKivoFTP::UploadTree(QString serverParent, QString localFolder, int depth, TTreeState& state)
{
    if (Halted(state))
        co_return;
    serverParent = Kivo::AddLastChar(serverParent, QLatin1Char('/'));
    const QString name = ExtractName(QLatin1Char('/'), localFolder);
    const QFileInfo folderInfo(localFolder);
    // The local name becomes part of a server path, so it has to pass the name check. A symbolic
    // link is refused even at the top of the selection.
    if (!Kivo::IsSafeFtpName(name) || folderInfo.isSymLink() || !folderInfo.isDir() || depth > MaxFolderDepth) {
        Status(QStringLiteral("Verzeichnis ") + localFolder + QStringLiteral(" übergangen"));
        ++state.Failures;
        co_return;
    }
    // A local folder is copied once in a run, however it is reached again
    // (a bind mount, a folder swapped for a link while the run goes on).
    struct stat info {};
    // lstat looks at the path itself without following a link, and looks again at this moment.
    // encodeName turns the Qt string into the bytes the file system uses.
    if (::lstat(QFile::encodeName(localFolder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        Status(QStringLiteral("Verzeichnis ") + localFolder + QStringLiteral(" übergangen"));
        ++state.Failures;
        co_return;
    }
    // Device and inode identify a folder whatever path led to it, where two path strings could
    // differ for the same folder.
    const QString identity = QStringLiteral("local:%1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino));
    if (state.Entered.contains(identity)) {
        Status(QStringLiteral("Verzeichnis ") + localFolder + QStringLiteral(" übergangen (schon kopiert)"));
        co_return;
    }
    // Entered before the contents are read, so the folder is also recognised when it turns up
    // again somewhere below itself.
    state.Entered.insert(identity);
    const QString target = serverParent + name;
    ResetFTPProperties();
    co_await m_client->Mkd(target);  // may exist already
    CheckSession();
    // The reply to MKD says little, since an existing folder is refused as well; whether the
    // folder can be entered is the real test. It also sets the directory into which the files
    // below are sent.
    const bool entered = co_await EnterDir(target);
    if (!entered) {
        Status(QStringLiteral("Verzeichnis ") + target + QStringLiteral(" kann nicht geöffnet werden"));
        ++state.Failures;
        co_return;
    }
    Q_EMIT SetStatusBar(QStringLiteral("Kopiere Verzeichnis ") + target + QStringLiteral(" ..."));
    // Hidden takes in dot files. System takes in special entries such as pipes and broken links,
    // so that they are reported as skipped below rather than missing without a word.
    const QFileInfoList entries = QDir(localFolder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // Counts the files of this level; each subfolder adds its own when the walk reaches it. Links
    // are left out, as they are not copied.
    qint64 bytes = 0;
    for (const QFileInfo& entry : entries)
        if (entry.isFile() && !entry.isSymLink())
            bytes = AddClamped(bytes, entry.size());
    if (!co_await WithinBounds(state, entries.size(), bytes))
        co_return;
    QStringList folders;
    for (const QFileInfo& entry : entries) {
        if (Halted(state))
            co_return;
        // Must come before the isDir test, because isDir follows a link and would take a linked
        // folder for a real one.
        if (entry.isSymLink()) {
            Status(QStringLiteral("Verknüpfung wird nicht verfolgt: ") + entry.filePath());
            continue;
        }
        if (entry.isDir()) {
            // Subfolders wait until the files are sent: UploadOne uses bare names in the current
            // directory, which the walk into a subfolder would move.
            folders.append(entry.filePath());
            continue;
        }
        if (!entry.isFile() || !Kivo::IsSafeFtpName(entry.fileName())) {
            Status(QStringLiteral("Keine gewöhnliche Datei, übergangen: ") + entry.filePath());
            continue;
        }
        const bool ok = co_await UploadOne(entry.filePath(), entry.fileName());
        if (!ok)
            ++state.Failures;
    }
    for (const QString& folder : std::as_const(folders)) {
        if (Halted(state))
            co_return;
        co_await UploadTree(target + QLatin1Char('/'), folder, depth + 1, state);
    }
}

QCoro::Task<bool> TMainKivoFTP::CopyDirFromServer(QStringList serverFolders, QString localParent)
{
    const QPointer<TMainKivoFTP> self(this);
    if (serverFolders.isEmpty() || RefuseDuringAction(QStringLiteral("CopyDirFormServer: ")))
        co_return true;
    try {
        const bool yes = co_await m_window->Confirm(FolderQuestion(serverFolders, QStringLiteral("auf den lokalen Rechner kopieren?")));
        if (!self)
            co_return false;  // the window closed and took the engine with it
        if (!yes)
            co_return true;
        TAction action(this, true);
        bool ask = true;
        TRun run(this);
        for (const QString& folder : std::as_const(serverFolders)) {
            if (m_window->Cancelled() || run.Stopped)
                break;
            QString trimmed = folder;
            // The trailing slash is removed so that the path names the entry itself: "/pub/a/"
            // becomes "/pub/a", and a lone "/" stays.
            while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
                trimmed.chop(1);
            const QString name = ExtractName(QLatin1Char('/'), trimmed);
            const QString target = LocalTarget(localParent, name);
            if (target.isEmpty()) {
                Status(QStringLiteral("Ungültiges Ziel übergangen: ") + folder);
                continue;
            }
            // Asked before the local side is touched, so a link on the server does not cost the
            // user an existing local folder. An unknown kind goes on, and DownloadTree finds out
            // whether the folder opens.
            const auto kind = co_await KindOnServer(trimmed);
            if (kind && *kind != TFtpListEntry::TKind::Dir) {
                Status(QStringLiteral("Verknüpfung wird nicht verfolgt: ") + folder);
                continue;
            }
            if (QFileInfo::exists(target)) {
                const TReplaceFolderAnswer answer = co_await AskReplaceFolder(
                    ask, name, QStringLiteral("auf dem lokalen Rechner"), serverFolders.size() > 1);
                if (!self)
                    co_return false;  // the window closed and took the engine with it
                if (answer == TReplaceFolderAnswer::Cancel)
                    break;
                if (answer == TReplaceFolderAnswer::No)
                    continue;
                if (!DeleteLocalDirRecursive(target)) {
                    Status(QStringLiteral("Beim Löschen ist ein Fehler aufgetreten! Kopiervorgang abgebrochen ... (")
                           + folder + QStringLiteral(")"));
                    continue;
                }
            }
            TTreeState state(run);
            try {
                // The expected path is empty for the top folder, because nothing has yet been
                // reported by the server to derive it from.
                co_await DownloadTree(trimmed, QString(), target, 0, state);
            } catch (const std::exception& e) {
                Report(QStringLiteral("CopyDirFromServer->CopyDirRecursive: "), QString::fromUtf8(e.what()));
                throw EReported(e.what());
            }
            // The walk left the server in the copied folder: back to the one
            // shown, where the names of the next action are meant.
            co_await RefreshWindow();
            if (!self)
                co_return false;  // the window closed and took the engine with it
            m_window->RefreshLocalList();
            ReportFolderCopy(QStringLiteral("Das Verzeichnis ") + folder, QStringLiteral("auf den lokalen Rechner"),
                             state.Failures + (run.Stopped ? 1 : 0));
        }
        co_return true;
    } catch (const EReported&) {
    } catch (const std::exception& e) {
        Report(QStringLiteral("CopyDirFormServer: "), QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<void> TMainKivoFTP::DownloadTree(QString serverFolder, QString expected, QString localFolder, int depth,
                                             TTreeState& state)
{
    if (Halted(state))
        co_return;
    const QFileInfo folderInfo(localFolder);
    // Accepts a local folder that is missing or is a real folder; a link or a file of that name is
    // not written through or replaced. The depth test ends a walk that would otherwise go on
    // without end.
    if (folderInfo.isSymLink() || (folderInfo.exists() && !folderInfo.isDir()) || depth > MaxFolderDepth) {
        Status(QStringLiteral("Verzeichnis ") + localFolder + QStringLiteral(" übergangen"));
        ++state.Failures;
        co_return;
    }
    Q_EMIT SetStatusBar(QStringLiteral("Kopiere Verzeichnis ") + serverFolder + QStringLiteral(" ..."));
    serverFolder = Kivo::AddLastChar(serverFolder, QLatin1Char('/'));
    const TTreeDir entered = co_await EnterTreeDir(serverFolder, expected, state);
    if (entered.Again) {
        Status(QStringLiteral("Verknüpfung wird nicht verfolgt: ") + serverFolder);
        co_return;
    }
    if (!entered.Entered) {
        Status(QStringLiteral("Verzeichnis ") + serverFolder + QStringLiteral(" kann nicht geöffnet werden"));
        ++state.Failures;
        co_return;
    }
    // Created after the server folder was entered, so a refused folder leaves no empty one behind.
    // mkdir makes a single level, which is enough because the level above has already made the
    // parent.
    if (!folderInfo.exists() && !QDir().mkdir(localFolder)) {
        Status(QStringLiteral("Verzeichnis ") + localFolder + QStringLiteral(" kann nicht angelegt werden"));
        ++state.Failures;
        co_return;
    }
    co_await ListForRecursion();
    // Copied for the same reason as in DeleteTree: the next listing further down overwrites the
    // member lists.
    const TFileListArray files = m_fileList;
    const QStringList links = m_linkList;
    const QStringList dirs = m_dirList;
    qint64 bytes = 0;
    for (const TFileList& file : files)
        bytes = AddClamped(bytes, file.Size);
    // The byte count rests on the sizes in the listing, so a question about the bounds comes
    // before the files of this folder are fetched.
    if (!co_await WithinBounds(state, files.size() + links.size() + dirs.size(), bytes))
        co_return;
    for (const TFileList& file : files) {
        if (Halted(state))
            co_return;
        // Each name is checked against the disk right before its transfer, since a link could have
        // taken its place in the meantime.
        const QString target = LocalTarget(localFolder, file.Name);
        if (target.isEmpty()) {
            Status(QStringLiteral("Ungültiges Ziel übergangen: ") + file.Name);
            ++state.Failures;
            continue;
        }
        // Fetched by bare name while the session is still in this folder; the subfolders follow
        // afterwards.
        const bool ok = co_await DownloadOne(file.Name, file.Size, target);
        if (!ok)
            ++state.Failures;
    }
    // Links are named to the user but do not count as failures, so a folder that holds some can
    // still be reported as copied.
    for (const QString& link : links)
        Status(QStringLiteral("Verknüpfung wird nicht verfolgt: ") + serverFolder + link);
    for (const QString& name : dirs) {
        if (Halted(state))
            co_return;
        const QString target = LocalTarget(localFolder, name);
        if (target.isEmpty()) {
            ++state.Failures;
            continue;
        }
        // Passes the full server path, because the session may be in another subfolder by now, and
        // the path this child should report if it is no link.
        co_await DownloadTree(serverFolder + name, ExpectedChild(entered.Reported, name), target, depth + 1, state);
    }
}

bool TMainKivoFTP::DeleteLocalDirRecursive(const QString& folder)
{
    try {
        const QFileInfo info(folder);
        if (info.isSymLink() || !info.isDir())
            return QFile::remove(folder);  // the link itself, never what it points to
        bool result = true;
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        QStringList folders;
        for (const QFileInfo& entry : entries) {
            // isDir follows links, so the second test keeps a linked folder out of the recursion;
            // the link is removed as an entry, and what it points to stays.
            if (entry.isDir() && !entry.isSymLink())
                folders.append(entry.filePath());
            else
                QFile::remove(entry.filePath());
        }
        for (const QString& sub : std::as_const(folders))
            result = DeleteLocalDirRecursive(sub);
        QDir().rmdir(folder);
        return result;
    } catch (const std::exception&) {
        return false;
    }
}

// --- rename and move ------------------------------------------------------

QCoro::Task<void> TMainKivoFTP::RenameFile(QString oldName, QString newName)
{
    if (m_window->Cancelled() || RefuseDuringAction(QStringLiteral("RenameFile: ")))
        co_return;
    try {
        ResetFTPProperties();
        co_await m_client->Rename(oldName, newName);
    } catch (const std::exception& e) {
        Report(QStringLiteral("RenameFile: "), QString::fromUtf8(e.what()));
    }
}

QCoro::Task<bool> TMainKivoFTP::MoveFilesOnServer(TFileListArray files, QString target)
{
    const QPointer<TMainKivoFTP> self(this);
    if (RefuseDuringAction(QStringLiteral("MoveFilesOnServer: ")))
        co_return false;
    TAction action(this, false);
    try {
        for (const TFileList& file : std::as_const(files)) {
            if (m_window->Cancelled())
                break;
            ResetFTPProperties();
            // The last part of the old name is kept: "/old/a.txt" moved to "/new" becomes
            // "/new/a.txt". The reply is not tested; the refresh shows what moved, and a lost
            // session throws at the next line.
            co_await m_client->Rename(file.Name, Kivo::AddLastChar(target, QLatin1Char('/'))
                                                     + ExtractName(QLatin1Char('/'), file.Name));
            CheckSession();
        }
        co_await RefreshWindow();
        if (!self)
            co_return false;  // the window closed and took the engine with it
        co_return true;
    } catch (const std::exception& e) {
        Report(QStringLiteral("MoveFilesOnServer: "), QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<void> TMainKivoFTP::MoveDirsOnServer(QStringList folders, QString target)
{
    const QPointer<TMainKivoFTP> self(this);
    if (RefuseDuringAction(QStringLiteral("MoveDirsOnServer: ")))
        co_return;
    try {
        const bool yes = co_await m_window->Confirm(QStringLiteral("Markierte Objekte wirklich verschieben?"));
        if (!self)
            co_return;  // the window closed and took the engine with it
        if (!yes)
            co_return;
        TAction action(this, false);
        TRun run(this);
        for (const QString& folder : std::as_const(folders)) {
            if (m_window->Cancelled() || run.Stopped)
                break;
            // A target that already ends in a slash would give a double one: "/x/" and "/a/b" make
            // "/x//b", which is collapsed to "/x/b".
            const QString newPath = CollapseSlashes(target + QLatin1Char('/') + ExtractName(QLatin1Char('/'), folder));
            const QString from = Kivo::AddLastChar(CollapseSlashes(folder), QLatin1Char('/'));
            // The slash at both ends makes this compare whole path parts. Moving "/a" to "/a/b/a"
            // is refused because the new path starts with "/a/", while "/ab/a" does not and is
            // allowed. Moving a folder to where it already is gets refused too.
            if (Kivo::AddLastChar(newPath, QLatin1Char('/')).startsWith(from)) {
                Status(QStringLiteral("MoveDirsOnServer: ") + folder
                       + QStringLiteral(" kann nicht in sich selbst verschoben werden"));
                continue;
            }
            QString source = folder;
            while (source.size() > 1 && source.endsWith(QLatin1Char('/')))
                source.chop(1);
            // A rename moves a link without opening it, so the kind is settled first; a folder is
            // walked by MoveTree instead.
            const auto kind = co_await KindOnServer(source);
            if (kind && *kind != TFtpListEntry::TKind::Dir) {
                // A link moves as itself.
                ResetFTPProperties();
                co_await m_client->Rename(source, newPath);
                CheckSession();
                continue;
            }
            TTreeState state(run);
            co_await MoveTree(folder, QString(), newPath, 0, state);
            if (!self)
                co_return;  // the window closed and took the engine with it
        }
        co_await RefreshWindow();
        if (!self)
            co_return;  // the window closed and took the engine with it
    } catch (const std::exception& e) {
        Report(QStringLiteral("MoveDirsOnServer: "), QString::fromUtf8(e.what()));
    }
}

QCoro::Task<bool> TMainKivoFTP::MoveDirRecursive(QString source, QString target)
{
    if (RefuseDuringAction(QStringLiteral("DeleteDirFromServerActionExecute->DelRecursive: ")))
        co_return false;
    try {
        const QString from = Kivo::AddLastChar(CollapseSlashes(source), QLatin1Char('/'));
        // Here the target is the complete new path, not the folder to move into, so it is compared
        // as it stands. The exception is reported by the handler below.
        if (Kivo::AddLastChar(CollapseSlashes(target), QLatin1Char('/')).startsWith(from))
            throw std::runtime_error("Ein Verzeichnis kann nicht in sich selbst verschoben werden");
        TRun run(this);
        TTreeState state(run);
        const bool ok = co_await MoveTree(source, QString(), target, 0, state);
        co_return ok;
    } catch (const std::exception& e) {
        Report(QStringLiteral("DeleteDirFromServerActionExecute->DelRecursive: "), QString::fromUtf8(e.what()));
    }
    co_return false;
}

// Moves a folder by making it anew at the target, renaming its entries across one by one, handling
// the subfolders the same way and then removing the emptied source. A cancelled walk returns true,
// and one stopped at a bound returns false.
QCoro::Task<bool> TMainKivoFTP::MoveTree(QString source, QString expected, QString target, int depth,
                                         TTreeState& state)
{
    if (Halted(state))
        co_return true;
    source = Kivo::AddLastChar(source, QLatin1Char('/'));
    target = Kivo::AddLastChar(target, QLatin1Char('/'));
    if (depth > MaxFolderDepth) {
        Status(QStringLiteral("Verzeichnis ") + source + QStringLiteral(" übergangen (zu tief)"));
        co_return false;
    }
    const TTreeDir entered = co_await EnterTreeDir(source, expected, state);
    if (entered.Again) {
        // Reached through a link: the link moves as itself.
        source.chop(1);
        // Both paths were given a slash above. Without it the rename names the link itself rather
        // than the folder behind it.
        target.chop(1);
        ResetFTPProperties();
        const bool ok = co_await m_client->Rename(source, target);
        CheckSession();
        co_return ok;
    }
    if (!entered.Entered) {
        Status(QStringLiteral("Verzeichnis ") + source + QStringLiteral(" kann nicht geöffnet werden"));
        co_return false;
    }
    ResetFTPProperties();
    co_await m_client->Mkd(target);  // may exist already
    CheckSession();
    co_await ListForRecursion();
    const TFileListArray files = m_fileList;
    QStringList entries = m_linkList;  // links move as they are
    for (const TFileList& file : files)
        entries.append(file.Name);
    const QStringList dirs = m_dirList;
    if (!co_await WithinBounds(state, entries.size() + dirs.size(), 0))
        co_return false;
    for (const QString& name : std::as_const(entries)) {
        if (Halted(state))
            co_return true;
        ResetFTPProperties();
        // Full paths on both sides, so the current directory does not matter. An entry that stays
        // behind keeps the source from being empty, which shows when the server refuses the
        // removal below.
        co_await m_client->Rename(source + name, target + name);
        CheckSession();
    }
    for (const QString& name : dirs) {
        co_await MoveTree(source + name, ExpectedChild(entered.Reported, name), target + name, depth + 1, state);
        // Leaves before the removal, so a halted walk does not try to remove a source that still
        // holds entries.
        if (Halted(state))
            co_return !state.Run.Stopped;
    }
    ResetFTPProperties();
    const bool removed = co_await m_client->Rmd(source);
    CheckSession();
    co_return removed;
}

// --- raw commands ---------------------------------------------------------

QCoro::Task<void> TMainKivoFTP::DoNoop()
{
    // Tests the depth itself and not RefuseDuringAction, so it gives no message and also holds
    // back while the window's refresh has its requests allowed.
    if (m_actionDepth > 0 || m_client->IsBusy())
        co_return;  // no keep-alive in the middle of an action
    try {
        ResetFTPProperties();
        co_await m_client->Quote(QStringLiteral("NOOP"));
    } catch (const std::exception& e) {
        Report(QStringLiteral("DoNoop: "), QString::fromUtf8(e.what()));
    }
}

QCoro::Task<bool> TMainKivoFTP::DoQuote(QString line)
{
    if (RefuseDuringAction(QStringLiteral("DoQuote: ")))
        co_return false;
    try {
        ResetFTPProperties();
        m_serverDir.clear();  // the command may change the folder
        co_await m_client->Quote(line);
        // True means the exchange went through without an exception; it does not say that the
        // server accepted the command.
        co_return true;
    } catch (const std::exception& e) {
        Report(QStringLiteral("DoQuote: "), QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<bool> TMainKivoFTP::ChangeMode(QString name, int mode)
{
    // 0777 is octal for 511. The limit keeps the number to three octal digits, as written below.
    if (mode < 0 || mode > 0777) {
        Report(QStringLiteral("DoQuote: "), QStringLiteral("Ungültige Rechte: ") + QString::number(mode, 8));
        co_return false;
    }
    // Written in base 8 with at least three places: 420 gives "644", and 7 gives "007".
    const bool ok = co_await DoQuote(QStringLiteral("SITE CHMOD %1 %2").arg(mode, 3, 8, QLatin1Char('0')).arg(name));
    co_return ok;
}

// --- small operations -----------------------------------------------------

QString TMainKivoFTP::ExtractName(QChar separator, const QString& path)
{
    QString p = path;
    // One trailing separator is ignored, so "/a/b/" and "/a/b" both give "b". A name without a
    // separator comes back whole, and "/" gives an empty string, which callers must expect.
    if (p.endsWith(separator))
        p.chop(1);
    const qsizetype at = p.lastIndexOf(separator);
    return at >= 0 ? p.mid(at + 1) : p;
}

void TMainKivoFTP::InitProgressBar(qint64 expected)
{
    try {
        m_window->ClearTransferPanel();
        // An unknown size of 0 gets the range 100, so the bar has a valid span and a count can be
        // placed in it.
        m_progressMax = expected > 0 ? expected : 100;
        m_window->SetProgressRange(m_progressMax);
        m_window->SetProgressPosition(0);
        // The start of the measurement, handed to OnProgress with each count so that the receiver
        // can work out the time passed.
        m_startTick = TickCount();
    } catch (const std::exception& e) {
        Report(QStringLiteral("InitProgressBar: "), QString::fromUtf8(e.what()));
    }
}

void TMainKivoFTP::SetProgressBar(qint64 count)
{
    try {
        // A negative count is ignored, and one past the end is held there: with a maximum of 500,
        // a count of 700 shows 500. This happens when a file is larger than its listing said.
        if (count >= 0 && count < m_progressMax)
            m_window->SetProgressPosition(count);
        else if (count >= m_progressMax)
            m_window->SetProgressPosition(m_progressMax);
    } catch (const std::exception& e) {
        Report(QStringLiteral("SetProgressBar: "), QString::fromUtf8(e.what()));
    }
}

void TMainKivoFTP::FTPProgress(qint64 count, bool& abort)
{
    try {
        if (OnProgress) {
            // The handler decides through abort whether the transfer ends, and then the bar is
            // left where it was. An exception is caught here, so it does not travel into the
            // client's transfer code.
            OnProgress(count, abort, m_startTick);
            if (!abort)
                SetProgressBar(count);
        }
    } catch (const std::exception& e) {
        Report(QStringLiteral("FTPProgress: "), QString::fromUtf8(e.what()));
    }
}
