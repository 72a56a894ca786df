#pragma once

// TMainKivoFTP: the FTP session engine of KivoFTP. It turns each user action
// of the FTP client window into a sequence of FTP requests (log in, list,
// upload and download files and folder trees, delete, rename, move, make
// folders, raw commands) and talks to the window only through
// IFTPWindowServices. Every operation is a coroutine; every operation catches
// its own errors and reports them as one status line "<Operation>: <message>".

#include "ftpclient/FTPWindowServices.h"
#include "ftpclient/protocol/FtpClient.h"
#include "ftpclient/protocol/FtpListParser.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

struct TFileList {
    QString Name;
    qint64 Size = 0;
};
using TFileListArray = QList<TFileList>;

namespace Kivo {

// Appends c unless the text already ends with it.
QString AddLastChar(const QString& text, QChar c);

}  // namespace Kivo

class TMainKivoFTP : public QObject {
    Q_OBJECT
public:
    // Deepest folder level the recursive operations go down to.
    static constexpr int MaxFolderDepth = 64;
    // A recursive operation (copy up or down, delete, move) that meets more
    // entries or bytes than these asks the user whether to go on; each yes
    // doubles the bound passed.
    static constexpr qint64 DefaultRunEntryLimit = 20000;
    static constexpr qint64 DefaultRunByteLimit = qint64(20) << 30;  // 20 GiB

    explicit TMainKivoFTP(IFTPWindowServices* window, QObject* parent = nullptr);
    ~TMainKivoFTP() override;

    // Logs in (after closing an open session) and changes to startDir unless
    // it is "/". A refused login is not reported here: IsConnected() tells.
    // A certificate that fails the checks is asked about through the window.
    QCoro::Task<bool> Connect(QString host, QString port, int siteIndex, bool passive, QString startDir,
                              QString password, QString user, TFtpSecurity security = TFtpSecurity::WhenOffered,
                              TFtpNameEncoding encoding = TFtpNameEncoding::Utf8);
    // The file of the certificates trusted always (default: beside the setting file).
    void SetTrustFileName(const QString& fileName) { m_trustFileName = fileName; }
    QString TrustFileName() const { return m_trustFileName; }
    // The question text about a certificate; changed: another one was trusted before.
    static QString CertificateQuestion(const TFtpCertificateProblem& problem, bool changed);
    QCoro::Task<bool> AbortAndQuit();
    bool IsConnected() const;
    int GetSiteIndex() const;
    QString GetHostName() const;

    void ResetFTPProperties();
    QCoro::Task<void> SetFTPBinary(bool binary);
    // Lists the current server directory: in view mode through the add
    // events, else into FileList/DirList/LinkList.
    QCoro::Task<void> GetFTPList(bool viewMode);
    void ParseList();
    // Takes the bytes of a LIST (or, machine set, an MLSD) reply as the last
    // listing and parses it; names are decoded with the session's encoding.
    void ParseListingBytes(const QByteArray& listing, bool viewMode, bool machine = false);
    // The last listing came from MLSD.
    bool MachineListing() const { return m_machineListing; }
    // True when the server changed to the folder.
    QCoro::Task<bool> ChangeFTPDir(QString dir);
    QCoro::Task<QString> RetrieveCurrentDir();

    QCoro::Task<bool> CopyFilesToServer(TFileListArray files, QString localFolder);
    QCoro::Task<bool> CopyFileFromServer(TFileListArray files, QString localFolder);
    QCoro::Task<bool> CopyDirToServer(QStringList localFolders, QString serverParent);
    QCoro::Task<bool> CopyDirFromServer(QStringList serverFolders, QString localParent);
    QCoro::Task<bool> MakeFolderOnServer(QString name);
    QCoro::Task<bool> DeleteFromServer(QStringList files, QStringList folders);
    QCoro::Task<bool> DelRecursive(QString dir);
    QCoro::Task<void> RenameFile(QString oldName, QString newName);
    QCoro::Task<bool> MoveFilesOnServer(TFileListArray files, QString target);
    QCoro::Task<void> MoveDirsOnServer(QStringList folders, QString target);
    QCoro::Task<bool> MoveDirRecursive(QString source, QString target);
    QCoro::Task<void> DoNoop();
    QCoro::Task<bool> DoQuote(QString line);
    // "SITE CHMOD" with the mode as three octal digits (0 to 0777).
    QCoro::Task<bool> ChangeMode(QString name, int mode);

    static QString ExtractName(QChar separator, const QString& path);
    void InitProgressBar(qint64 expected);
    void SetProgressBar(qint64 count);
    void FTPProgress(qint64 count, bool& abort);

    // The bounds of the recursive operations started from now on (at least 1 each).
    void SetRunLimits(qint64 entries, qint64 bytes);

    TFtpClient* FtpClient() const { return m_client; }
    // Raw lines of the last listing.
    QStringList ListLines() const;
    const TFileListArray& FileList() const { return m_fileList; }
    const QStringList& DirList() const { return m_dirList; }
    // Links of the last listing in collect mode; never descended into.
    const QStringList& LinkList() const { return m_linkList; }
    bool FillView() const { return m_fillView; }
    bool Busy() const { return m_busy; }
    qint64 StartTick() const { return m_startTick; }
    QString StartDir() const { return m_startDir; }

    // Progress of a running transfer: bytes so far, the abort flag the
    // handler may set, and the tick (ms) when the transfer was prepared.
    std::function<void(qint64 count, bool& abort, qint64 startTick)> OnProgress;

Q_SIGNALS:
    void StartFTPAction();
    void EndFTPAction();
    void StartParsingList();
    void EndParsingList();
    void Display(const QString& text);
    void SessionClosed(int error);
    void SessionConnected(int error);
    void AddFTPFile(const QString& name, const QString& permissions, qint64 size, const QString& date,
                    const QString& owner, const QString& group);
    void AddFTPDir(const QString& name);
    void AddFTPLink(const QString& name);
    void SetStatusBar(const QString& text);

private:
    class TAction;
    // The answers so far to the existing-file question of one run.
    struct TExistingFileState {
        bool Ask = true;
        bool Overwrite = false;
    };
    // One recursive operation as a whole: what it met so far against its
    // bounds. Stopped: the user ended it at a bound, or the engine went away
    // while it asked.
    struct TRun {
        explicit TRun(TMainKivoFTP* engine);
        QPointer<TMainKivoFTP> Engine;
        IFTPWindowServices* Window;
        qint64 Entries = 0;
        qint64 Bytes = 0;
        qint64 EntryLimit;
        qint64 ByteLimit;
        bool Stopped = false;
    };
    // One folder tree of an operation: the folders entered so far (by the
    // server's identity of them, the path the server reports, or the local
    // device and inode) and the failures.
    struct TTreeState {
        explicit TTreeState(TRun& run) : Run(run) {}
        TRun& Run;
        QSet<QString> Entered;
        int Failures = 0;
    };
    // A server folder of a tree, after the attempt to enter it. Again: it is
    // one entered before, or it was reached through a link; it is treated as
    // the link. Reported: the path the server reported inside, if it was asked.
    struct TTreeDir {
        bool Entered = false;
        bool Again = false;
        QString Reported;
    };

    static qint64 TickCount();
    void Report(const QString& prefix, const QString& message);
    void Status(const QString& text) { Q_EMIT Display(text); }
    bool RefuseDuringAction(const QString& prefix);
    void CheckSession() const;
    QCoro::Task<void> RefreshWindow();
    QCoro::Task<bool> ChangeDir(QString dir);
    QCoro::Task<bool> EnterDir(QString dir);
    QCoro::Task<bool> ListInto(bool viewMode);
    QCoro::Task<void> ListForRecursion();
    QList<TFtpListEntry> ReadMachineListing();
    void RememberUnique(const QString& folder, const QString& unique);
    QCoro::Task<TTreeDir> EnterTreeDir(QString dir, QString expected, TTreeState& state);
    static QString ExpectedChild(const QString& reported, const QString& name);
    static bool Halted(const TTreeState& state);
    QCoro::Task<bool> WithinBounds(TTreeState& state, qint64 entries, qint64 bytes);
    static QString BoundQuestion(const TRun& run);
    QCoro::Task<std::optional<TFtpListEntry::TKind>> KindOnServer(QString path);
    bool ServerListHas(const QString& name) const;
    QString LocalTarget(const QString& folder, const QString& name) const;

    QCoro::Task<bool> AskCertificate(TFtpCertificateProblem problem);
    QCoro::Task<bool> UploadOne(QString fullPath, QString name);
    QCoro::Task<bool> DownloadOne(QString name, qint64 size, QString target);
    // expected: the path the server should report inside the folder, empty
    // when not known (see EnterTreeDir).
    QCoro::Task<bool> DeleteTree(QString path, QString expected, int depth, TTreeState& state);
    QCoro::Task<bool> DeleteLink(QString path, TTreeState& state);
    QCoro::Task<void> UploadTree(QString serverParent, QString localFolder, int depth, TTreeState& state);
    QCoro::Task<void> DownloadTree(QString serverFolder, QString expected, QString localFolder, int depth,
                                   TTreeState& state);
    QCoro::Task<bool> MoveTree(QString source, QString expected, QString target, int depth, TTreeState& state);
    bool DeleteLocalDirRecursive(const QString& folder);
    // True: overwrite, false: skip, none: end the run.
    QCoro::Task<std::optional<bool>> AskExistingFile(TExistingFileState& state, QString text);
    static QString FolderQuestion(const QStringList& folders, const QString& lastLine);
    // The replace question unless "Yes to all" was given before (ask false).
    QCoro::Task<TReplaceFolderAnswer> AskReplaceFolder(bool& ask, QString name, QString where, bool offerYesToAll);
    void ReportFolderCopy(const QString& folder, const QString& where, int failures);

    IFTPWindowServices* m_window;
    TFtpClient* m_client;
    QString m_listText;  // the last listing, decoded
    TFileListArray m_fileList;
    QStringList m_dirList;
    QStringList m_linkList;
    bool m_fillView = false;
    bool m_busy = false;
    int m_actionDepth = 0;            // multi-step actions under way
    bool m_windowRequestsAllowed = false;  // the engine itself asked the window to refresh
    qint64 m_startTick = 0;
    qint64 m_progressMax = 100;
    QString m_startDir;
    QString m_trustFileName;
    bool m_machineListing = false;
    bool m_mlsdRefused = false;  // this session answered MLSD with an error
    // The server folder the session is in as last entered by an absolute
    // path ("/a/b/"), and the one the last listing is of; empty when unknown.
    QString m_serverDir;
    QString m_listedDir;
    // The "unique" facts of the server folders met in MLSD listings, by path.
    QHash<QString, QString> m_folderUnique;
    qint64 m_runEntryLimit = DefaultRunEntryLimit;
    qint64 m_runByteLimit = DefaultRunByteLimit;
};
