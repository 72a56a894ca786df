#pragma once

// TFTPForm: the one window of KivoFTP. Local folders on the left, one FTP
// server on the right, the status list below. It reads its command line,
// keeps the browser that started it informed over the local channel, and
// runs every FTP request through its TMainKivoFTP engine, for which it
// provides the window services.

#include "common/DesktopServices.h"
#include "common/FTPReg.h"
#include "ftpclient/FTPCommandLine.h"
#include "ftpclient/FTPDialogService.h"
#include "ftpclient/FTPWindowServices.h"
#include "ftpclient/MainFTP.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace Ui {
class TFTPForm;
}
namespace Kivo {
class TLocalChannelConnection;
}
class QAction;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QMimeData;
class QProgressBar;
class QSortFilterProxyModel;
class QSoundEffect;
class QTreeWidgetItem;
class TFTPListModel;
class TGlobeAnimation;
class TStatusListModel;

class TFTPForm : public QMainWindow, public IFTPWindowServices {
    Q_OBJECT
public:
    // The colours of the status list.
    inline static const QColor clBlack = QColor(0, 0, 0);
    inline static const QColor clBlue = QColor(0, 0, 255);
    inline static const QColor clGreen = QColor(0, 128, 0);
    inline static const QColor clNavy = QColor(0, 0, 128);
    inline static const QColor clPurple = QColor(128, 0, 128);
    inline static const QColor clRed = QColor(255, 0, 0);
    inline static const QColor clFuchsia = QColor(255, 0, 255);

    // The private type of drags between the views of one window.
    inline static const QString DragMimeType = QStringLiteral("application/x-kivoftp-entries");
    enum class TDragSource { LocalList, LocalTree, ServerList, ServerTree };

    // arguments: the command line without the program name. The services
    // default to the real dialogs and the desktop.
    explicit TFTPForm(const QStringList& arguments, std::shared_ptr<IFTPDialogService> dialogs = nullptr,
                      std::shared_ptr<IDesktopServices> desktop = nullptr, QWidget* parent = nullptr);
    ~TFTPForm() override;

    Ui::TFTPForm* Form() const { return m_ui.get(); }
    TMainKivoFTP* Engine() const { return m_engine; }
    const TFTPCommandLine& Params() const { return m_params; }
    TFTPListModel* ServerList() const { return m_serverList; }
    TStatusListModel* StatusList() const { return m_status; }
    QFileSystemModel* LocalModel() const { return m_localModel; }
    QProgressBar* ProgressBar() const { return m_progressBar; }
    QLabel* StatusPanel(int index) const;
    QTimer* AntiIdleTimer() { return &m_antiIdleTimer; }
    XFTPReg& FTPReg() { return m_ftpReg; }
    const TFTPArray& Sites() const { return m_sites; }
    QList<QAction*> SiteActions() const { return m_siteActions; }
    bool IsClosing() const { return m_closing; }
    // An action or a listing is under way: no other server request starts.
    bool ServerBusy() const;

    // Plays a sound file; replaced by tests. Default: QSoundEffect, silent
    // without audio output.
    std::function<void(const QString& file)> PlaySoundFile;

    // --- operations --------------------------------------------------------
    void AddStatus(const QString& text, const QColor& colour);
    void LoadSettings(bool placeWindow);
    void RefreshFTPConnections();
    void RefreshSaveReg();
    void SetSplitterSize();
    void FormResize();
    QCoro::Task<void> ConnectToFTP(int n);
    // The quick connect dialog prefilled; user preset when not empty, the
    // security choice preset to security.
    QCoro::Task<void> QuickConnect(QString host, int port, QString dir, QString user = QString(),
                                   TFtpSecurity security = TFtpSecurity::WhenOffered);
    // The connection the command line asks for with /url: with /login it first
    // waits for the login from the browser; with user and password it connects
    // at once, otherwise the quick connect dialog opens prefilled.
    QCoro::Task<void> StartURLConnect();
    // The login the browser sent (once, within LoginWaitMs of the start).
    bool LoginTaken() const { return m_loginTaken; }
    static constexpr int LoginWaitMs = 5000;
    QCoro::Task<void> RefreshList(QTreeWidgetItem* node, bool entered);
    QCoro::Task<void> DisconnectActionExecute();
    QCoro::Task<void> MustReconnect();
    QCoro::Task<void> AntiIdleTimerTimer();
    void SetFTPStatusText(const QString& text);
    QString LocalFolder() const;
    void SetLocalFolder(const QString& path);
    QTreeWidgetItem* CurrentNode() const { return m_currentNode; }
    QString GetNodePath(QTreeWidgetItem* node) const;
    // What a drag from one of the views carries (as a drag builds it).
    QMimeData* MakeDrag(TDragSource source);
    void KivoFTPProgress(qint64 count, bool& abort);

    // The server actions, also for tests that await them.
    QCoro::Task<void> MakeFolderOnServerActionExecute();
    QCoro::Task<void> DeleteMarkedFromServer();
    QCoro::Task<void> RenameFileOnServerActionExecute();
    QCoro::Task<void> Tree_DeleteDirFromServerActionExecute();
    QCoro::Task<void> QuoteActionExecute();
    QCoro::Task<void> ChangeAttribActionExecute();
    QCoro::Task<void> QuickConnectActionExecute();
    QCoro::Task<void> OptionenActionExecute();
    QCoro::Task<void> ConnectionManagerActionExecute();
    QCoro::Task<void> AboutActionExecute();
    QCoro::Task<void> MakeLocalFolderActionExecute();
    void CancelOpActionExecute();

    // --- IFTPWindowServices ------------------------------------------------
    bool Cancelled() const override { return m_cancelled; }
    QStringList ServerListCaptions() const override;
    QString GetSelectedFTPDir() const override;
    QCoro::Task<void> RefreshFTPTreeList() override;
    void RefreshLocalList() override;
    void ClearTransferPanel() override;
    void SetProgressRange(qint64 maximum) override;
    void SetProgressPosition(qint64 position) override;
    QCoro::Task<TExistingFileReply> AskExistingFile(const QString& text) override;
    QCoro::Task<bool> Confirm(const QString& text) override;
    QCoro::Task<TReplaceFolderAnswer> AskReplaceFolder(const QString& text, bool offerYesToAll) override;
    QCoro::Task<TCertificateAnswer> AskCertificate(const QString& text) override;
    void ShowError(const QString& text) override;
    void PlaySoundEvent(int n) override;

Q_SIGNALS:
    // The window has ended its connection and is about to close for good.
    void CloseFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class TActionBracket;

    void FormCreate(const QStringList& arguments);
    void BindActions();
    void SetupViews();
    void SetupChannel();
    void SendToBrowser(const QString& message);
    void TakeLogin(const QString& line);
    void DeleteFTPConnections();
    void FTPConnectionExecute(int index);
    void StartFTPAction();
    void EndFTPAction();
    void ResetProgressBar();
    void SetTitle(const QString& prefix);
    void EnableActionsConnected();
    void DisableActionsConnected();
    void FTPSessionConnected();
    void FTPSessionClosed();
    void FTPDisplay(const QString& text);
    void AddFTPDir(const QString& name);
    void AddFTPLink(const QString& name);
    void StartParsingList();
    void EndParsingList();
    void ShowProgressTimerTimer();
    void ApplyTreeLines();
    void SendSettingsChangedMsg();
    QCoro::Task<void> SetFTPStatusBar();
    QCoro::Task<bool> WaitForLoneRequest();
    QCoro::Task<void> CloseSequence();
    void FTPTreeViewChange();
    void FTPListViewDblClick(const QModelIndex& index);
    void ShellListViewDblClick(const QModelIndex& index);
    QList<int> SelectedServerRows() const;
    QTreeWidgetItem* AddServerNode(QTreeWidgetItem* parent, const QString& name, bool link);
    bool ServerFolderAt(const QPoint& at, QString* caption) const;
    // A drop: what the data offers and from where.
    struct TDropData;
    bool ReadDrop(const QMimeData* data, TDropData& drop) const;
    bool CanDropOn(TDragSource target, const QMimeData* data, const QPoint& at) const;
    QCoro::Task<void> DropOn(TDragSource target, TDropData drop, QPoint at);
    QCoro::Task<std::optional<QString>> AskText(const QString& caption, const QString& label, const QString& text);
    // Runs an action handler as its own coroutine with the guard around it.
    void Launch(const char* where, std::function<QCoro::Task<void>()> body);
    void ReportError(const char* where, const QString& message);

    std::unique_ptr<Ui::TFTPForm> m_ui;
    std::shared_ptr<IFTPDialogService> m_dialogs;
    std::shared_ptr<IDesktopServices> m_desktop;
    TFTPArray m_sites;
    TMainKivoFTP* m_engine = nullptr;
    QList<QAction*> m_siteActions;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_panels[4] = {};
    QLabel* m_lockPanel = nullptr;  // the lock mark of an encrypted session
    void ShowSecurity();
    QComboBox* m_connectionsCombo = nullptr;
    TGlobeAnimation* m_globe = nullptr;
    XFTPReg m_ftpReg;
    bool m_cancelled = false;
    QElapsedTimer m_createTick;
    bool m_closing = false;
    bool m_closeDone = false;
    TFTPCommandLine m_params;
    QTreeWidgetItem* m_currentNode = nullptr;
    QList<QTreeWidgetItem*> m_pendingNodes;
    TFTPListModel* m_serverList = nullptr;
    TStatusListModel* m_status = nullptr;
    QFileSystemModel* m_localModel = nullptr;
    QSortFilterProxyModel* m_localFolders = nullptr;
    QTimer m_antiIdleTimer;
    QTimer m_connectTimer;
    QTimer m_showProgressTimer;
    int m_actionDepth = 0;
    bool m_listing = false;
    bool m_relistPending = false;
    bool m_fillingTree = false;
    bool m_firstShow = true;
    int m_runningTasks = 0;
    // Progress of the running transfer.
    qint64 m_progressMax = 100;
    int m_progressStep = -1;
    QElapsedTimer m_transferClock;
    QElapsedTimer m_textClock;
    QElapsedTimer m_barClock;
    QString m_dragToken;
    Kivo::TLocalChannelConnection* m_channel = nullptr;
    bool m_channelOpen = false;
    // The login of an ftp: address, from the browser over the channel.
    QDeadlineTimer m_loginDeadline;
    bool m_loginTaken = false;
    bool m_loginClosed = false;  // taken or no longer awaited: later LOGIN lines are ignored
    QString m_loginUser;
    QString m_loginPassword;
    QSoundEffect* m_sound = nullptr;
};
