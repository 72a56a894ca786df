/*
 * Runs the main window of the FTP client: local and server views, site menu, progress display,
 * drag and drop, and the channel to the browser that started it. Menu actions and timers go
 * through Launch, which runs a coroutine and turns an exception into a status line. The coroutines
 * call the engine, and the engine's signals come back to fill lists, title and status. After a
 * co_await the window may be closing or gone, hence the many tests of self and m_closing.
 * m_listing, m_actionDepth and the busy states of engine and client keep server requests apart.
 */
#include "ftpclient/FTPForm.h"
#include "ui_FTPForm.h"

#include "common/ExceptionReport.h"
#include "common/LocalChannel.h"
#include "common/StartupTrace.h"
#include "common/ManagerForm.h"
#include "ftpclient/AboutForm.h"
#include "ftpclient/AttribForm.h"
#include "ftpclient/FTPAskForm.h"
#include "ftpclient/FTPListModel.h"
#include "ftpclient/FTPOptionForm.h"
#include "ftpclient/FTPQuickConnectForm.h"
#include "common/GlobeAnimation.h"
#include "ftpclient/StatusListModel.h"
#include "ftpclient/TransferText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QSoundEffect>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// A security choice as the settings and the dialogs store it (a kSecurity value).
TFtpSecurity SecurityOf(int choice)
{
    // The settings hold a plain int, so a number outside the kSecurity range is pulled to the
    // nearer end before the cast.
    return static_cast<TFtpSecurity>(
        std::clamp(choice, TFTPInformation::kSecurityPlain, TFTPInformation::kSecurityImplicit));
}

QString CollapseSlashes(QString path)
{
    // One replace pass does not look again at what it wrote, so the loop goes on until no pair is
    // left: "a////b" becomes "a//b" and then "a/b".
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    return path;
}

// The folders of the local file system model, for the local tree.
class TFolderFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        // The cast holds because SetupViews gives this proxy a QFileSystemModel as its source.
        const auto* model = static_cast<const QFileSystemModel*>(sourceModel());
        return model->isDir(model->index(row, 0, parent));
    }
    bool filterAcceptsColumn(int column, const QModelIndex&) const override { return column == 0; }
};

constexpr int KindRole = Qt::UserRole + 1;  // tree nodes: true for links

}  // namespace

// StartFTPAction/EndFTPAction around a listing of the window itself.
class TFTPForm::TActionBracket {
public:
    // The destructor runs on each way out of a coroutine, co_return and exceptions included, so
    // every start of the action gets its end.
    explicit TActionBracket(TFTPForm* form) : m_form(form) { m_form->StartFTPAction(); }
    ~TActionBracket()
    {
        // A coroutine can outlive the window; the pointer is null then and there is no action left
        // to end.
        if (m_form)
            m_form->EndFTPAction();
    }
    // A copy would end the same action twice.
    TActionBracket(const TActionBracket&) = delete;
    TActionBracket& operator=(const TActionBracket&) = delete;

private:
    QPointer<TFTPForm> m_form;
};

// What a drop carries once ReadDrop has decoded it. Private decides which fields count: Source,
// Files, Dirs and Folder for a drag of this window, UriFiles for paths from other programs.
struct TFTPForm::TDropData {
    bool Private = false;  // our own drag (else a list of files from outside)
    TDragSource Source = TDragSource::LocalList;
    TFileListArray Files;
    QStringList Dirs;
    QString Folder;  // local folder of a local list drag
    QStringList UriFiles;  // from outside: local files and folders
};

// --- creation ------------------------------------------------------------

TFTPForm::TFTPForm(const QStringList& arguments, std::shared_ptr<IFTPDialogService> dialogs,
                   std::shared_ptr<IDesktopServices> desktop, QWidget* parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::TFTPForm>())
    , m_dialogs(dialogs ? std::move(dialogs) : std::make_shared<TOpenDialogService>())
    , m_desktop(desktop ? std::move(desktop) : std::make_shared<TQtDesktopServices>())
    , m_dragToken(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // Started before the other work, since the about box counts the running time from here.
    m_createTick.start();
    m_ui->setupUi(this);
    Kivo::Guarded([this](const QString& line, bool) { AddStatus(line, clBlack); }, "FormCreate",
                  [&] { FormCreate(arguments); }, Kivo::NamedLine);
}

TFTPForm::~TFTPForm()
{
    // Set first, so that handlers called during the teardown return before they touch widgets that
    // are going away.
    m_closing = true;
    // The wait cursor belongs to the application and not to the window, so an action still open
    // has to give it back here.
    if (QApplication::overrideCursor() && m_actionDepth > 0)
        QApplication::restoreOverrideCursor();
    if (m_engine) {
        // The engine can still be alive while the members of the window go; its signals and the
        // progress callback must not reach a half-destroyed object.
        m_engine->disconnect(this);
        m_engine->OnProgress = nullptr;
    }
    DeleteFTPConnections();
}

// Builds the window in an order that matters: first the status model, then the widgets and the
// engine that reports into them, then views, actions and timers. The command line is parsed near
// the end and the browser channel is opened last. No server is contacted here; that waits for the
// connect timer, which the first showing starts.
void TFTPForm::FormCreate(const QStringList& arguments)
{
    // Comes first because AddStatus writes into this model, and the handler that the constructor
    // gives to Guarded calls AddStatus.
    m_status = new TStatusListModel(this);
    m_ui->StatusListBox->setModel(m_status);

    m_globe = new TGlobeAnimation(this);
    m_connectionsCombo = new QComboBox(this);
    m_connectionsCombo->setObjectName(QStringLiteral("FTPConnectionsComboBox"));
    m_connectionsCombo->setMaxVisibleItems(12);
    // The width follows from 20 characters and not from the entries, so a long site name does not
    // stretch the bar.
    m_connectionsCombo->setMinimumContentsLength(20);
    m_connectionsCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_ui->ConnectionsBar->addWidget(m_connectionsCombo);
    // The empty widget takes up the free width and so pushes the globe to the end of the tool bar.
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_ui->ActionToolBar->addWidget(spacer);
    m_ui->ActionToolBar->addWidget(m_globe);

    auto* home = new QLabel(QStringLiteral("Lokales System"), this);
    home->setAlignment(Qt::AlignCenter);
    m_ui->HomeStatusBar->addWidget(home, 1);
    m_panels[0] = new QLabel(this);
    m_panels[0]->setObjectName(QStringLiteral("TransferPanel"));
    m_panels[0]->setMinimumWidth(284);
    m_panels[0]->setAlignment(Qt::AlignCenter);
    m_panels[1] = new QLabel(this);
    m_panels[1]->setObjectName(QStringLiteral("SpinnerPanel"));
    m_panels[1]->setFixedWidth(21);
    m_panels[1]->setAlignment(Qt::AlignCenter);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar"));
    m_progressBar->setFixedWidth(164);
    m_progressBar->setTextVisible(false);
    // Place 2 belongs to the progress bar, which is not a label, so StatusPanel(2) returns null.
    m_panels[2] = nullptr;
    m_panels[3] = new QLabel(this);
    m_panels[3]->setObjectName(QStringLiteral("StepPanel"));
    m_panels[3]->setMinimumWidth(50);
    m_ui->StatusBar->addWidget(m_panels[0]);
    m_ui->StatusBar->addWidget(m_panels[1]);
    m_ui->StatusBar->addWidget(m_progressBar);
    m_ui->StatusBar->addWidget(m_panels[3], 1);
    auto* ftpPanel = new QLabel(this);
    ftpPanel->setObjectName(QStringLiteral("FTPStatusPanel"));
    ftpPanel->setAlignment(Qt::AlignCenter);
    m_ui->FTPStatusBar->addWidget(ftpPanel, 1);
    m_lockPanel = new QLabel(this);
    m_lockPanel->setObjectName(QStringLiteral("LockPanel"));
    m_ui->FTPStatusBar->addPermanentWidget(m_lockPanel);
    ResetProgressBar();

    m_serverList = new TFTPListModel(this);
    m_engine = new TMainKivoFTP(this, this);
    // StartFTPAction and EndFTPAction are counted in m_actionDepth, so they have to arrive in
    // pairs.
    connect(m_engine, &TMainKivoFTP::StartFTPAction, this, &TFTPForm::StartFTPAction);
    connect(m_engine, &TMainKivoFTP::EndFTPAction, this, &TFTPForm::EndFTPAction);
    connect(m_engine, &TMainKivoFTP::StartParsingList, this, &TFTPForm::StartParsingList);
    connect(m_engine, &TMainKivoFTP::EndParsingList, this, &TFTPForm::EndParsingList);
    connect(m_engine, &TMainKivoFTP::Display, this, &TFTPForm::FTPDisplay);
    connect(m_engine, &TMainKivoFTP::SessionClosed, this, &TFTPForm::FTPSessionClosed);
    connect(m_engine, &TMainKivoFTP::SessionConnected, this, &TFTPForm::FTPSessionConnected);
    // Files go straight into the list model. Folders and links pass through the window, because
    // they become tree nodes as well.
    connect(m_engine, &TMainKivoFTP::AddFTPFile, m_serverList, &TFTPListModel::AddFile);
    connect(m_engine, &TMainKivoFTP::AddFTPDir, this, &TFTPForm::AddFTPDir);
    connect(m_engine, &TMainKivoFTP::AddFTPLink, this, &TFTPForm::AddFTPLink);
    connect(m_engine, &TMainKivoFTP::SetStatusBar, this, [this](const QString& text) {
        if (!m_closing)
            m_panels[3]->setText(text);
    });
    // abort is a reference: through it KivoFTPProgress tells the engine that the user has
    // cancelled.
    m_engine->OnProgress = [this](qint64 count, bool& abort, qint64) { KivoFTPProgress(count, abort); };

    // A save is announced from here, so the code that saves sends no message of its own; the pid
    // names the client that wrote the settings.
    m_ftpReg.OnSettingsSaved = [this] { SendToBrowser(QStringLiteral("SETTINGS_CHANGED %1").arg(QCoreApplication::applicationPid())); };
    PlaySoundFile = [this](const QString& file) {
        // Made at the first sound and then kept. The sound plays on after this call returns, so
        // the object must not be a local one.
        if (!m_sound)
            m_sound = new QSoundEffect(this);
        m_sound->setSource(QUrl::fromLocalFile(file));
        m_sound->play();
    };

    SetupViews();
    BindActions();

    m_antiIdleTimer.setObjectName(QStringLiteral("AntiIdleTimer"));
    connect(&m_antiIdleTimer, &QTimer::timeout, this,
            [this] { Launch("AntiIdleTimerTimer", [this] { return AntiIdleTimerTimer(); }); });
    // Only prepared here; showEvent starts it, so the window comes up before the first connection
    // begins.
    m_connectTimer.setSingleShot(true);
    m_connectTimer.setInterval(250);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        Kivo::StartupTrace::Mark("KivoFTP: connect timer");
        // QuickConnectIndex is tested first because it is no index into m_sites: 65535 opens the
        // dialog, 3 connects to site 3, and the address counts only when no index was given.
        if (m_params.StartSiteIndex == TFTPCommandLine::QuickConnectIndex)
            Launch("QuickConnectActionExecute", [this] { return QuickConnectActionExecute(); });
        else if (m_params.StartSiteIndex != -1)
            Launch("ConnectToFTP", [this] { return ConnectToFTP(m_params.StartSiteIndex); });
        else if (!m_params.StartURL.isEmpty())
            Launch("QuickConnect", [this] { return StartURLConnect(); });
    });
    // Four ticks a second match the four signs of the spinner, which makes one turn a second while
    // an action runs.
    m_showProgressTimer.setInterval(250);
    connect(&m_showProgressTimer, &QTimer::timeout, this, &TFTPForm::ShowProgressTimerTimer);

    m_params = TFTPCommandLine::Parse(arguments);
    for (const QString& line : std::as_const(m_params.Errors))
        AddStatus(line, clBlack);
    // The time for the browser's login runs from here; TakeLogin and StartURLConnect share this
    // one deadline.
    m_loginDeadline = QDeadlineTimer(LoginWaitMs);
    // Closed from the start unless /login was given and there is a browser to send it;
    // StartURLConnect then does not wait.
    m_loginClosed = !m_params.WaitForLogin || m_params.BrowserPid == 0;
    SetupChannel();
}

// Connects the four views with their models, signals and drag hooks. The local tree shows the
// folder proxy while the local list shows the source model, so an index has to be mapped before it
// goes from one to the other.
void TFTPForm::SetupViews()
{
    // Local side: one file system model, folders in the tree, everything in the list.
    m_localModel = new QFileSystemModel(this);
    m_localModel->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs | QDir::Hidden | QDir::System);
    m_localModel->setRootPath(QStringLiteral("/"));
    // The model then refuses changes, so renaming in a view does not touch the disk.
    m_localModel->setReadOnly(true);
    m_localFolders = new TFolderFilter(this);
    m_localFolders->setSourceModel(m_localModel);
    m_ui->ShellTreeView->setModel(m_localFolders);
    m_ui->ShellListView->setModel(m_localModel);
    m_ui->ShellListView->sortByColumn(0, Qt::AscendingOrder);
    // The list follows the folder the user chooses in the tree, not the
    // moves of the current node while the model reloads a folder.
    const auto follow = [this](const QModelIndex& current) {
        if (current.isValid())
            m_ui->ShellListView->setRootIndex(m_localFolders->mapToSource(current));
    };
    connect(m_ui->ShellTreeView, &QAbstractItemView::clicked, this, follow);
    connect(m_ui->ShellTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, follow](const QModelIndex& current) {
                // Without the focus, a change of the current node comes from the program, such as
                // SetLocalFolder, which sets the list itself. This is for moves with the keyboard;
                // clicks are handled above.
                if (m_ui->ShellTreeView->hasFocus())
                    follow(current);
            });
    connect(m_ui->ShellListView, &QAbstractItemView::doubleClicked, this, &TFTPForm::ShellListViewDblClick);
    SetLocalFolder(QDir::homePath());

    // One row height for all: large folders lay out without measuring each row.
    m_ui->FTPTreeView->setUniformRowHeights(true);
    m_ui->FTPListView->setModel(m_serverList);
    m_ui->FTPListView->header()->setStretchLastSection(false);
    m_ui->FTPListView->header()->resizeSection(TFTPListModel::NameColumn, 220);
    connect(m_ui->FTPListView, &QAbstractItemView::doubleClicked, this, &TFTPForm::FTPListViewDblClick);
    connect(m_ui->FTPTreeView, &QTreeWidget::itemSelectionChanged, this, &TFTPForm::FTPTreeViewChange);
    connect(m_ui->FTPTreeView, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* item) {
        // KindRole was set by AddServerNode; without it an opened link would get the icon of a
        // plain folder.
        item->setIcon(0, QApplication::style()->standardIcon(item->data(0, KindRole).toBool()
                                                                 ? QStyle::SP_DirLinkOpenIcon
                                                                 : QStyle::SP_DirOpenIcon));
    });
    connect(m_ui->FTPTreeView, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* item) {
        item->setIcon(0, item->data(0, KindRole).toBool() ? TFTPListModel::LinkIcon() : TFTPListModel::FolderIcon());
    });

    // Drag and drop between the views.
    const auto hook = [this](TFileView* view, TDragSource source) {
        view->setDragEnabled(true);
        view->setAcceptDrops(true);
        // In an item view the drag events arrive at the viewport, so it has to accept drops as
        // well as the view.
        view->viewport()->setAcceptDrops(true);
        view->setDropIndicatorShown(true);
        view->setDragDropMode(QAbstractItemView::DragDrop);
        view->Hooks.MakeDrag = [this, source] { return MakeDrag(source); };
        // The same value names the view as the target here and as the source in MakeDrag.
        view->Hooks.CanDrop = [this, source](const QMimeData* data, const QPoint& at) {
            return CanDropOn(source, data, at);
        };
        view->Hooks.Drop = [this, source](const QMimeData* data, const QPoint& at) {
            // The mime data lives no longer than the drag, while DropOn goes on after the event.
            // So the contents are decoded now and the lambda takes a copy.
            TDropData drop;
            if (!ReadDrop(data, drop))
                return;
            Launch(source == TDragSource::LocalList ? "ShellListViewDragDrop" : "FTPListViewDragDrop",
                   [this, source, drop, at] { return DropOn(source, drop, at); });
        };
    };
    hook(m_ui->ShellListView, TDragSource::LocalList);
    hook(m_ui->FTPListView, TDragSource::ServerList);
    // A drag source only: without CanDrop and Drop, TDragDropView refuses what is dropped on it.
    m_ui->ShellTreeView->setDragEnabled(true);
    m_ui->ShellTreeView->Hooks.MakeDrag = [this] { return MakeDrag(TDragSource::LocalTree); };
    auto* tree = m_ui->FTPTreeView;
    tree->setDragEnabled(true);
    tree->setAcceptDrops(true);
    tree->viewport()->setAcceptDrops(true);
    tree->setDragDropMode(QAbstractItemView::DragDrop);
    tree->Hooks.MakeDrag = [this] { return MakeDrag(TDragSource::ServerTree); };
    tree->Hooks.CanDrop = [this](const QMimeData* data, const QPoint& at) {
        return CanDropOn(TDragSource::ServerTree, data, at);
    };
    tree->Hooks.Drop = [this](const QMimeData* data, const QPoint& at) {
        TDropData drop;
        if (ReadDrop(data, drop))
            Launch("FTPTreeViewDragDrop", [this, drop, at] { return DropOn(TDragSource::ServerTree, drop, at); });
    };
    // A right click on the server tree selects the node under the mouse.
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint& at) {
        // A new current node also starts a listing through FTPTreeViewChange, so a click on the
        // current node leaves the selection alone.
        if (QTreeWidgetItem* item = tree->itemAt(at); item && item != tree->currentItem())
            tree->setCurrentItem(item);
        QMenu menu(this);
        menu.addActions({m_ui->QuoteAction, m_ui->MakeFolderOnServerAction, m_ui->RefreshListsAction,
                         m_ui->Tree_DeleteDirFromServerAction, m_ui->CancelOpAction});
        menu.exec(tree->viewport()->mapToGlobal(at));
    });
}

void TFTPForm::BindActions()
{
    // Ties an action to a coroutine. where is the name that a status line shows when the body
    // throws; body is copied into the connection because it runs again at each trigger.
    const auto bind = [this](QAction* action, const char* where, std::function<QCoro::Task<void>()> body) {
        connect(action, &QAction::triggered, this, [this, where, body] { Launch(where, body); });
    };
    bind(m_ui->QuickConnectAction, "QuickConnectActionExecute", [this] { return QuickConnectActionExecute(); });
    bind(m_ui->OptionenAction, "OptionenActionExecute", [this] { return OptionenActionExecute(); });
    bind(m_ui->AboutAction, "AboutActionExecute", [this] { return AboutActionExecute(); });
    bind(m_ui->ConnectionManagerAction, "ConnectionManagerActionExecute",
         [this] { return ConnectionManagerActionExecute(); });
    // With nothing chosen the index is -1, which ConnectToFTP answers with a status line.
    bind(m_ui->ConnectAction, "ConnectActionExecute",
         [this] { return ConnectToFTP(m_connectionsCombo->currentIndex()); });
    bind(m_ui->DisconnectAction, "DisconnectActionExecute", [this] { return DisconnectActionExecute(); });
    bind(m_ui->RefreshListsAction, "RefreshListsActionExecute", [this] { return RefreshFTPTreeList(); });
    bind(m_ui->QuoteAction, "QuoteActionExecute", [this] { return QuoteActionExecute(); });
    bind(m_ui->MakeFolderOnServerAction, "MakeFolderOnServerActionExecute",
         [this] { return MakeFolderOnServerActionExecute(); });
    bind(m_ui->DeleteSelectedFilesOnServerAction, "DeleteMarkedFromServer",
         [this] { return DeleteMarkedFromServer(); });
    bind(m_ui->RenameFileOnServerAction, "RenameFileOnServerActionExecute",
         [this] { return RenameFileOnServerActionExecute(); });
    bind(m_ui->Tree_DeleteDirFromServerAction, "Tree_DeleteDirFromServerActionExecute",
         [this] { return Tree_DeleteDirFromServerActionExecute(); });
    bind(m_ui->ChangeAttribAction, "ChangeAttribActionExecute", [this] { return ChangeAttribActionExecute(); });
    bind(m_ui->MakeLocalFolderAction, "MakeLocalFolderActionExecute",
         [this] { return MakeLocalFolderActionExecute(); });
    // Called directly and not launched: a cancel is a plain function that acts at once, while
    // another action is still under way.
    connect(m_ui->CancelOpAction, &QAction::triggered, this, &TFTPForm::CancelOpActionExecute);
    connect(m_ui->CloseClientAction, &QAction::triggered, this, &QWidget::close);
    connect(m_ui->LocalRefreshAction, &QAction::triggered, this, &TFTPForm::RefreshLocalList);
    // activated comes from a choice of the user and not from setCurrentIndex. That lets
    // ConnectToFTP and RefreshFTPConnections move the combo box without starting another
    // connection.
    connect(m_connectionsCombo, &QComboBox::activated, this, [this](int index) {
        m_ui->ConnectAction->setEnabled(index >= 0 && !m_engine->IsConnected());
        if (index >= 0)
            Launch("ConnectActionExecute", [this, index] { return ConnectToFTP(index); });
    });

    m_ui->FTPListView->addActions({m_ui->MakeFolderOnServerAction, m_ui->RenameFileOnServerAction,
                                   m_ui->DeleteSelectedFilesOnServerAction, m_ui->CancelOpAction,
                                   m_ui->QuoteAction, m_ui->ChangeAttribAction, m_ui->RefreshListsAction});
    m_ui->ShellListView->addActions({m_ui->LocalRefreshAction, m_ui->MakeLocalFolderAction});
    // Shortcuts work with the menus and bars hidden.
    addActions({m_ui->QuickConnectAction, m_ui->OptionenAction, m_ui->AboutAction, m_ui->CloseClientAction,
                m_ui->ConnectionManagerAction, m_ui->ConnectAction, m_ui->DisconnectAction,
                m_ui->LocalRefreshAction, m_ui->RefreshListsAction, m_ui->QuoteAction,
                m_ui->MakeFolderOnServerAction, m_ui->CancelOpAction, m_ui->RenameFileOnServerAction});
    const QStyle* style = QApplication::style();
    m_ui->ConnectAction->setIcon(style->standardIcon(QStyle::SP_MediaPlay));
    m_ui->DisconnectAction->setIcon(style->standardIcon(QStyle::SP_MediaStop));
    m_ui->QuickConnectAction->setIcon(style->standardIcon(QStyle::SP_DriveNetIcon));
    m_ui->ConnectionManagerAction->setIcon(style->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_ui->OptionenAction->setIcon(style->standardIcon(QStyle::SP_FileDialogInfoView));
    m_ui->LocalRefreshAction->setIcon(style->standardIcon(QStyle::SP_ComputerIcon));
    m_ui->QuoteAction->setIcon(style->standardIcon(QStyle::SP_CommandLink));
    m_ui->RefreshListsAction->setIcon(style->standardIcon(QStyle::SP_BrowserReload));
    m_ui->MakeFolderOnServerAction->setIcon(style->standardIcon(QStyle::SP_FileDialogNewFolder));
    m_ui->CancelOpAction->setIcon(style->standardIcon(QStyle::SP_BrowserStop));
    m_ui->DeleteSelectedFilesOnServerAction->setIcon(style->standardIcon(QStyle::SP_TrashIcon));
}

void TFTPForm::SetupChannel()
{
    // Without a browser m_channel stays null, and SendToBrowser then drops its messages.
    if (m_params.BrowserPid == 0)
        return;
    m_channel = new Kivo::TLocalChannelConnection(this);
    connect(m_channel, &Kivo::TLocalChannelConnection::Connected, this, [this] {
        // Records that the link really existed; a Disconnected signal closes the window only after
        // that.
        m_channelOpen = true;
        SendToBrowser(QStringLiteral("NEW %1").arg(QCoreApplication::applicationPid()));
    });
    connect(m_channel, &Kivo::TLocalChannelConnection::ConnectFailed, this, [this](const QString&) {
        // No browser listens: the window works on its own, and no login comes.
        m_loginClosed = true;
        // The object is just sending this signal, so it is deleted later; the pointer is cleared
        // at once so that nothing more is sent through it.
        if (m_channel)
            m_channel->deleteLater();
        m_channel = nullptr;
    });
    // One command a line; a line that fits none of the three forms is ignored.
    connect(m_channel, &Kivo::TLocalChannelConnection::MessageReceived, this, [this](const QString& line) {
        if (line == QLatin1String("SETTINGS_CHANGED"))
            RefreshSaveReg();
        else if (line == QLatin1String("CLOSE"))
            close();
        else if (line.startsWith(QLatin1String("LOGIN ")))
            TakeLogin(line);
    });
    connect(m_channel, &Kivo::TLocalChannelConnection::Disconnected, this, [this] {
        // A dropped channel counts as CLOSE.
        if (m_channelOpen && !m_closing)
            close();
    });
    // Comes after the handlers are connected, so that an early answer is not missed. The name
    // follows from the pid: 4711 gives "ftp-4711".
    m_channel->ConnectTo(QStringLiteral("ftp-%1").arg(m_params.BrowserPid));
}

void TFTPForm::TakeLogin(const QString& line)
{
    // Only what the browser sends for this start, once and only early.
    if (m_loginClosed || m_loginDeadline.hasExpired())
        return;
    // Exactly three fields parted by single spaces, so a space inside user or password has to come
    // percent-encoded: "LOGIN me a%20b" gives user me and password "a b". A line with another
    // count is ignored and leaves the door open for a proper one.
    const QStringList parts = line.split(QLatin1Char(' '));
    if (parts.size() != 3)
        return;
    // Refuses a second login and also ends the waiting loop in StartURLConnect, which polls this
    // flag.
    m_loginClosed = true;
    m_loginTaken = true;
    Kivo::StartupTrace::Mark("KivoFTP: login taken");
    m_loginUser = QUrl::fromPercentEncoding(parts.at(1).toLatin1());
    m_loginPassword = QUrl::fromPercentEncoding(parts.at(2).toLatin1());
}

void TFTPForm::SendToBrowser(const QString& message)
{
    if (m_channel && m_channel->IsConnected())
        m_channel->Send(message);
}

// --- helpers --------------------------------------------------------------

void TFTPForm::ReportError(const char* where, const QString& message)
{
    AddStatus(Kivo::NamedLine(where, message), clBlack);
}

// Starts a coroutine that nobody awaits. The lambda captures nothing on purpose of lifetime: its
// parameters are copied into the coroutine frame, while captures would vanish with the lambda
// object at the end of the statement. where stays a bare pointer, so it has to be a literal or
// outlive the task.
void TFTPForm::Launch(const char* where, std::function<QCoro::Task<void>()> body)
{
    if (m_closing)
        return;
    [](QPointer<TFTPForm> self, const char* name, std::function<QCoro::Task<void>()> run) -> QCoro::Task<void> {
        // No test of self is needed yet, as a QCoro task starts running inside the call that
        // creates it.
        ++self->m_runningTasks;
        try {
            co_await run();
        } catch (...) {
            // Nobody awaits this task, so an exception has to end here. If the window went during
            // the wait, there is no list to report to.
            if (self)
                self->ReportError(name, Kivo::CurrentExceptionMessage());
        }
        if (self)
            --self->m_runningTasks;
    }(QPointer<TFTPForm>(this), where, std::move(body));
}

bool TFTPForm::ServerBusy() const
{
    // Four signs of work: a listing of the window, an open action, the engine, and a single
    // request in the client. The last one also shows a keep-alive that belongs to no action.
    return m_listing || m_actionDepth > 0 || m_engine->Busy() || m_engine->FtpClient()->IsBusy();
}

QCoro::Task<bool> TFTPForm::WaitForLoneRequest()
{
    // A request of its own (a keep-alive NOOP) may still be under way; the
    // next one waits for its answer instead of being refused by the client.
    const QPointer<TFTPForm> self(this);
    // Looks every 20 ms for at most 10 seconds, which makes 500 rounds. It stops early when the
    // engine is busy, because then a whole action is running and not just one request.
    for (int waited = 0; m_engine->FtpClient()->IsBusy() && !m_engine->Busy() && waited < 10000; waited += 20) {
        co_await QCoro::sleepFor(20ms);
        if (!self || m_closing)
            co_return false;
    }
    // Asks the client once more, so running out of time gives false.
    co_return !m_engine->FtpClient()->IsBusy();
}

QLabel* TFTPForm::StatusPanel(int index) const
{
    // Panel 4 sits in the status bar of the server side and is found by its object name, so that
    // name must stay the same as in FormCreate.
    if (index == 4)
        return m_ui->FTPStatusBar->findChild<QLabel*>(QStringLiteral("FTPStatusPanel"));
    return index >= 0 && index < 4 ? m_panels[index] : nullptr;
}

void TFTPForm::AddStatus(const QString& text, const QColor& colour)
{
    if (m_closing && !m_status)
        return;
    m_status->AddLine(text, colour);
}

void TFTPForm::FTPDisplay(const QString& text)
{
    // The first character decides, so the text has to arrive with its marker still on it: a line
    // beginning with ">" turns blue, one without a known marker stays purple.
    QColor colour = clPurple;
    if (text.startsWith(QLatin1Char('>')))
        colour = clBlue;
    else if (text.startsWith(QLatin1Char('<')))
        colour = clGreen;
    else if (text.startsWith(QLatin1Char('!')))
        colour = clNavy;
    AddStatus(text, colour);
}

void TFTPForm::SetFTPStatusText(const QString& text)
{
    if (QLabel* label = StatusPanel(4))
        label->setText(text);
}

// --- settings -------------------------------------------------------------

void TFTPForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window that is hidden and shown again must not load its settings over or connect a second
    // time.
    if (!m_firstShow)
        return;
    m_firstShow = false;
    Kivo::StartupTrace::Mark("KivoFTP: first showing");
    Kivo::Guarded([this](const QString& line, bool) { AddStatus(line, clBlack); }, "FormShow", [this] {
        // Load fills m_ftpReg and m_sites, which the next two calls read. The timer comes last,
        // since connecting to a site needs the list.
        m_ftpReg.Load(m_sites);
        LoadSettings(true);
        RefreshFTPConnections();
        m_connectTimer.start();
    }, Kivo::NamedLine);
}

// Applies the values in m_ftpReg to timer, trees and layout. It does not read the stored settings;
// the callers do that with Load beforehand.
void TFTPForm::LoadSettings(bool placeWindow)
{
    if (m_closing)
        return;
    Kivo::Guarded([this](const QString& line, bool) { AddStatus(line, clBlack); }, "LoadSettings", [&] {
        // The setting is in seconds. A value of 0 or less counts as 1, giving 1000 ms, because an
        // interval of 0 would fire without a pause.
        m_antiIdleTimer.setInterval(std::max(1, m_ftpReg.AntiIdleTime) * 1000);
        if (m_ftpReg.AntiIdle)
            m_antiIdleTimer.start();
        else
            m_antiIdleTimer.stop();
        ApplyTreeLines();
        // Only the first load places the window; a reload announced by
        // another program leaves it where the user put it.
        if (placeWindow) {
            if (m_ftpReg.StartMaximized) {
                showMaximized();
            } else if (const QScreen* screen = this->screen()) {
                // Centres the window in the part of the screen that desktop panels leave free: an
                // area 1920 wide starting at 0 and a window 1000 wide give x = 960 - 500 = 460.
                const QRect area = screen->availableGeometry();
                move(area.left() + area.width() / 2 - width() / 2, area.top() + area.height() / 2 - height() / 2);
            }
        }
        SetSplitterSize();
        FormResize();
    }, Kivo::NamedLine);
}

void TFTPForm::ApplyTreeLines()
{
    // Without lines the sheet is empty, which gives the branches back to the drawing of the
    // platform's style.
    const bool lines = m_ftpReg.ShowLinesInTrees;
    const QString sheet = lines ? QStringLiteral(
        "QTreeView::branch:has-siblings:!adjoins-item { border-image: url(:/ftpclient/vline.png) 0; }"
        "QTreeView::branch:has-siblings:adjoins-item { border-image: url(:/ftpclient/branch-more.png) 0; }"
        "QTreeView::branch:!has-children:!has-siblings:adjoins-item { border-image: url(:/ftpclient/branch-end.png) 0; }"
        "QTreeView::branch:has-children:!has-siblings:closed, QTreeView::branch:closed:has-children:has-siblings"
        " { border-image: none; image: url(:/ftpclient/branch-closed.png); }"
        "QTreeView::branch:open:has-children:!has-siblings, QTreeView::branch:open:has-children:has-siblings"
        " { border-image: none; image: url(:/ftpclient/branch-open.png); }")
                                : QString();
    m_ui->ShellTreeView->setStyleSheet(sheet);
    m_ui->FTPTreeView->setStyleSheet(sheet);
    m_ui->FTPTreeView->setRootIsDecorated(lines);
}

void TFTPForm::SetSplitterSize()
{
    const int size = m_ftpReg.BigSplitter ? 4 : 2;
    for (QSplitter* splitter : {m_ui->StatusSplitter, m_ui->PaneSplitter, m_ui->HomeSplitter, m_ui->FTPSplitter})
        splitter->setHandleWidth(size);
}

void TFTPForm::FormResize()
{
    // With the option off, the sizes that the user dragged stay as they are, also when the window
    // is resized.
    if (!m_ftpReg.AutoSizeLists)
        return;
    const int width = m_ui->PaneSplitter->width();
    const int home = width / 2;
    m_ui->PaneSplitter->setSizes({home, width - home});
    // Whole hundreds are taken first: home = 750 gives 7 * 42 = 294 for the tree and 456 for the
    // list. The second size is the remainder, so both add up to the full width.
    m_ui->HomeSplitter->setSizes({(home / 100) * 42, home - (home / 100) * 42});
    const int server = width - home;
    m_ui->FTPSplitter->setSizes({(server / 100) * 42, server - (server / 100) * 42});
    const int height = m_ui->StatusSplitter->height();
    // A height of 650 gives 6 * 33 = 198 for the status list and leaves 452 for the panes above.
    const int status = (height / 100) * 33;
    m_ui->StatusSplitter->setSizes({height - status, status});
}

void TFTPForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (!m_closing)
        FormResize();
}

// Runs when the browser announces changed settings. It replaces m_sites, so an index or reference
// into the old list must not be kept across a wait.
void TFTPForm::RefreshSaveReg()
{
    Kivo::Guarded([this](const QString& line, bool) { AddStatus(line, clBlack); }, "RefreshSaveReg", [this] {
        m_ftpReg.Load(m_sites);
        LoadSettings(false);
        RefreshFTPConnections();
    }, Kivo::NamedLine);
}

void TFTPForm::SendSettingsChangedMsg()
{
    // A successful save announces itself (XFTPReg::OnSettingsSaved).
    if (!m_ftpReg.Save(m_sites))
        AddStatus(QStringLiteral("SendSettingsChangedMsg: Die Einstellungen konnten nicht gespeichert werden"),
                  clBlack);
}

void TFTPForm::DeleteFTPConnections()
{
    // Deleting an action also takes it out of the menu. The list is emptied right after, or the
    // next refresh would delete the same pointers again.
    for (QAction* action : std::as_const(m_siteActions))
        delete action;
    m_siteActions.clear();
}

void TFTPForm::RefreshFTPConnections()
{
    Kivo::Guarded([this](const QString& line, bool) { AddStatus(line, clBlack); }, "RefreshFTPConnections", [this] {
        DeleteFTPConnections();
        if (m_closing)
            return;
        // Remembered as a row and not as a name, because clear() loses it. If the new list is too
        // short, nothing is selected: row 4 in a list of 3 sites gives -1.
        const int selected = m_connectionsCombo->currentIndex();
        m_connectionsCombo->clear();
        for (qsizetype i = 0; i < m_sites.size(); ++i) {
            const TFTPInformation& site = m_sites.at(i);
            QString caption = site.Name;
            // In a menu a single & marks the shortcut letter, so "A&B" has to become "A&&B". The
            // combo box below takes the name unchanged.
            auto* action = new QAction(caption.replace(QLatin1Char('&'), QLatin1String("&&")), this);
            action->setData(static_cast<int>(i));
            action->setToolTip(site.Host + QStringLiteral(" (") + site.User + QLatin1Char(')'));
            action->setStatusTip(action->toolTip());
            // The index is fixed at this point; it fits m_sites because the actions are built anew
            // whenever the list is replaced.
            connect(action, &QAction::triggered, this, [this, i] { FTPConnectionExecute(static_cast<int>(i)); });
            m_siteActions << action;
            m_connectionsCombo->addItem(site.Name);
            m_ui->ConnectionsMenu->addAction(action);
        }
        m_connectionsCombo->setCurrentIndex(selected < m_connectionsCombo->count() ? selected : -1);
    }, Kivo::NamedLine);
}

void TFTPForm::FTPConnectionExecute(int index)
{
    if (index >= 0 && index < m_sites.size())
        Launch("FTPConnectionExecute", [this, index] { return ConnectToFTP(index); });
}

// --- connections ----------------------------------------------------------

QCoro::Task<void> TFTPForm::ConnectToFTP(int n)
{
    // Taken before the first co_await. Afterwards it is the one thing that may be looked at
    // without knowing whether the window still exists.
    const QPointer<TFTPForm> self(this);
    if (n < 0 || n >= m_sites.size()) {
        AddStatus(QStringLiteral("Index %1 nicht in FTP-Verbindungsliste vorhanden! Keine Verbindung möglich!").arg(n),
                  clRed);
        co_return;
    }
    if (m_closing)
        co_return;
    // A request during another action is refused with a line and not queued.
    if (ServerBusy()) {
        AddStatus(QStringLiteral("ConnectToFTP: Eine Aktion läuft noch - Anfrage abgelehnt"), clBlack);
        co_return;
    }
    // A copy, because m_sites can be replaced while the server is still answering.
    const TFTPInformation site = m_sites.at(n);
    // The index goes along so that GetSiteIndex later leads SetTitle to the site's name; a quick
    // connection passes -1 instead.
    const bool ok = co_await m_engine->Connect(site.Host, QString::number(site.Port), n, site.Passive, site.RootDir,
                                               site.PlainPassword(), site.User, SecurityOf(site.Security),
                                               TFtpNameCodec::FromName(site.NameEncoding));
    if (!self || m_closing || !ok || !m_engine->IsConnected())
        co_return;
    ShowSecurity();
    m_connectionsCombo->setCurrentIndex(n);
    co_await RefreshFTPTreeList();
}

QCoro::Task<void> TFTPForm::QuickConnectActionExecute()
{
    co_await QuickConnect(QString(), 0, QStringLiteral("/"));
}

// Connects to the address from the command line. It waits for the browser's login as long as one
// can still come. With both user and password known it connects without a dialog; otherwise the
// quick connect dialog opens with what is known so far.
QCoro::Task<void> TFTPForm::StartURLConnect()
{
    const QPointer<TFTPForm> self(this);
    // Ends when the login is taken, when the channel fails or when the deadline passes, whichever
    // comes first.
    while (!m_loginClosed && !m_loginDeadline.hasExpired()) {
        co_await QCoro::sleepFor(10ms);
        if (!self || m_closing)
            co_return;
    }
    // A login that arrives after this is refused by TakeLogin.
    m_loginClosed = true;
    // The exchange empties the members, so user and password serve one attempt and do not stay in
    // the window.
    QString user = std::exchange(m_loginUser, QString());
    if (user.isEmpty())
        user = m_params.StartUser;
    const QString password = std::exchange(m_loginPassword, QString());
    if (user.isEmpty() || password.isEmpty()) {
        co_await QuickConnect(m_params.StartURL, m_params.StartPort, m_params.StartRoot, user,
                              m_params.ImplicitTls ? TFtpSecurity::Implicit : TFtpSecurity::WhenOffered);
        co_return;
    }
    // The address held everything the dialog would ask for.
    if (ServerBusy()) {
        AddStatus(QStringLiteral("QuickConnect: Eine Aktion läuft noch - Anfrage abgelehnt"), clBlack);
        co_return;
    }
    const int port = m_params.StartPort > 0 ? m_params.StartPort : m_params.ImplicitTls ? 990 : XFTPReg::kDefaultPort;
    // -1 stands for no site of the list; true asks for passive mode, since there is no dialog here
    // in which to choose it.
    const bool ok = co_await m_engine->Connect(m_params.StartURL, QString::number(port), -1, true, m_params.StartRoot,
                                               password, user,
                                               m_params.ImplicitTls ? TFtpSecurity::Implicit : TFtpSecurity::WhenOffered);
    if (!self || m_closing || !ok || !m_engine->IsConnected())
        co_return;
    ShowSecurity();
    m_connectionsCombo->setCurrentIndex(-1);
    co_await RefreshFTPTreeList();
}

// Fills the dialog with what the caller knows, waits for the user and connects with the result.
// The parameters are values, because the caller's strings may be gone while the dialog is open.
QCoro::Task<void> TFTPForm::QuickConnect(QString host, int port, QString dir, QString user, TFtpSecurity security)
{
    const QPointer<TFTPForm> self(this);
    if (m_closing)
        co_return;
    TDialogPtr<TFTPQuickConnectForm> form(new TFTPQuickConnectForm(this));
    form->SetPassword(m_ftpReg.AnonymousPWD);
    if (!user.isEmpty())
        form->SetUser(user);
    if (!host.isEmpty())
        form->SetHost(host);
    form->SetSecurity(static_cast<int>(security));  // implicit TLS brings port 990
    // Set after the security, so that an explicit port wins over the 990 that implicit TLS brings.
    if (port > 0)
        form->SetPort(port);
    form->SetRootDir(dir.isEmpty() ? QStringLiteral("/") : dir);
    const int result = co_await m_dialogs->Run(form.get());
    if (!self || !form || m_closing || result != QDialog::Accepted)
        co_return;
    // Asked after the dialog and not before, because another action may have begun while it was
    // open.
    if (ServerBusy()) {
        AddStatus(QStringLiteral("QuickConnect: Eine Aktion läuft noch - Anfrage abgelehnt"), clBlack);
        co_return;
    }
    // "user:password@host:port" in the host field: each part where it belongs.
    const TFTPHostField field = TFTPHostField::Parse(form->Host());
    // What was typed into the host field goes before the separate fields: "me:pw@host:2121" with
    // 21 in the port field connects as me to port 2121.
    const int usePort = field.Port > 0 ? field.Port : form->Port();
    const QString useUser = field.HasUser ? field.User : form->User().trimmed();
    const QString usePassword = field.HasPassword ? field.Password : form->Password();
    const bool ok = co_await m_engine->Connect(field.Host, QString::number(usePort), -1, form->Passive(),
                                               form->RootDir(), usePassword, useUser, SecurityOf(form->Security()));
    if (!self || m_closing || !ok || !m_engine->IsConnected())
        co_return;
    ShowSecurity();
    m_connectionsCombo->setCurrentIndex(-1);
    co_await RefreshFTPTreeList();
}

QCoro::Task<void> TFTPForm::DisconnectActionExecute()
{
    const QPointer<TFTPForm> self(this);
    const bool ok = co_await m_engine->AbortAndQuit();
    if (self && ok)
        DisableActionsConnected();
}

// Called when the connection turns out to be lost. It runs the disconnect path, so that the
// actions fit the state, and writes a line; it opens no new connection.
QCoro::Task<void> TFTPForm::MustReconnect()
{
    const QPointer<TFTPForm> self(this);
    co_await DisconnectActionExecute();
    if (self)
        AddStatus(QStringLiteral("VERBINDUNG VERLOREN!"), clPurple);
}

void TFTPForm::SetTitle(const QString& prefix)
{
    const int index = m_engine->GetSiteIndex();
    // An index outside the list, such as the -1 of a quick connection, falls back to the host
    // name.
    const QString name = index >= 0 && index < m_sites.size() ? m_sites.at(index).Name : m_engine->GetHostName();
    const QString title = prefix + QStringLiteral("[") + name + QStringLiteral("] - Kivo-FTP");
    // Qt can append the application's display name to a window title; with an empty one the title
    // appears as written here.
    QApplication::setApplicationDisplayName(QString());
    setWindowTitle(title);
}

void TFTPForm::FTPSessionConnected()
{
    if (m_closing)
        return;
    SetTitle(QString());
    m_ui->ConnectAction->setEnabled(false);
    m_ui->DisconnectAction->setEnabled(true);
    EnableActionsConnected();
}

void TFTPForm::FTPSessionClosed()
{
    if (m_closing)
        return;
    setWindowTitle(QStringLiteral("Kivo-FTP"));
    m_ui->DisconnectAction->setEnabled(false);
    m_ui->ConnectAction->setEnabled(m_connectionsCombo->currentIndex() >= 0);
    // clear() changes the selection. Without this flag FTPTreeViewChange would see a missing
    // connection and launch MustReconnect.
    m_fillingTree = true;
    // Points into the tree, so it has to be dropped before clear() deletes the nodes.
    m_currentNode = nullptr;
    m_pendingNodes.clear();
    m_ui->FTPTreeView->clear();
    m_fillingTree = false;
    m_serverList->Clear();
    SetFTPStatusText(QString());
    ShowSecurity();
    DisableActionsConnected();
}

void TFTPForm::EnableActionsConnected()
{
    if (m_closing)
        return;
    for (QAction* action : {m_ui->RefreshListsAction, m_ui->MakeFolderOnServerAction,
                            m_ui->DeleteSelectedFilesOnServerAction, m_ui->RenameFileOnServerAction,
                            m_ui->QuoteAction, m_ui->Tree_DeleteDirFromServerAction, m_ui->ChangeAttribAction})
        action->setEnabled(true);
}

void TFTPForm::DisableActionsConnected()
{
    if (m_closing)
        return;
    // CancelOpAction is in this list but not in that of EnableActionsConnected, because
    // StartFTPAction switches it on for the length of an action.
    for (QAction* action : {m_ui->RefreshListsAction, m_ui->MakeFolderOnServerAction,
                            m_ui->DeleteSelectedFilesOnServerAction, m_ui->RenameFileOnServerAction,
                            m_ui->QuoteAction, m_ui->Tree_DeleteDirFromServerAction, m_ui->ChangeAttribAction,
                            m_ui->CancelOpAction})
        action->setEnabled(false);
}

// --- actions in progress ----------------------------------------------------

void TFTPForm::StartFTPAction()
{
    // An inner action only raises the count, say from 1 to 2; cursor, globe and timer are started
    // once by the outermost one.
    if (m_actionDepth++ > 0)
        return;
    m_cancelled = false;
    if (m_closing)
        return;
    m_ui->CancelOpAction->setEnabled(true);
    m_globe->Start();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_showProgressTimer.start();
    ResetProgressBar();
}

void TFTPForm::EndFTPAction()
{
    // A surplus end at depth 0 is ignored, and inner ends only count down. The step from 1 to 0
    // does the cleaning up.
    if (m_actionDepth == 0 || --m_actionDepth > 0)
        return;
    // While closing, just the cursor is given back, as it belongs to the whole application; the
    // widgets are left alone.
    if (m_closing) {
        QApplication::restoreOverrideCursor();
        return;
    }
    // Entry 2 in the table of PlaySoundEvent. It sounds at the end of an outermost action, which
    // includes a listing made by RefreshList.
    PlaySoundEvent(2);
    ResetProgressBar();
    if (m_engine->IsConnected())
        SetTitle(QString());
    m_globe->Stop();
    QApplication::restoreOverrideCursor();
    m_showProgressTimer.stop();
    m_panels[1]->clear();
    m_panels[3]->clear();
    m_ui->CancelOpAction->setEnabled(false);
    m_cancelled = false;
}

void TFTPForm::ShowProgressTimerTimer()
{
    static const QString steps[] = {QStringLiteral("-"), QStringLiteral("\\"), QStringLiteral("|"),
                                    QStringLiteral("/")};
    // The label itself holds the state: its sign is looked up and the following one is shown. An
    // empty label and the last sign both leave next at 0, where the turn begins.
    const QString current = m_panels[1]->text();
    int next = 0;
    for (int i = 0; i < 3; ++i)
        if (current == steps[i])
            next = i + 1;
    m_panels[1]->setText(steps[next]);
}

void TFTPForm::ResetProgressBar()
{
    m_progressMax = 100;
    // No real step is -1, so the next call of SetProgressPosition is not skipped as unchanged.
    m_progressStep = -1;
    m_progressBar->setRange(0, 1000);
    m_progressBar->setValue(0);
}

void TFTPForm::ClearTransferPanel()
{
    if (!m_closing)
        m_panels[0]->clear();
}

void TFTPForm::SetProgressRange(qint64 maximum)
{
    // A size of 0 or less means unknown and counts as 100, which also keeps the division in
    // SetProgressPosition away from zero.
    m_progressMax = maximum > 0 ? maximum : 100;
    m_progressStep = -1;
    // With both clocks invalid the first bar step and the first text appear without the 100 ms
    // pause; the transfer clock starts now and measures the time for the text.
    m_barClock.invalidate();
    m_transferClock.start();
    m_textClock.invalidate();
}

void TFTPForm::SetProgressPosition(qint64 position)
{
    if (m_closing)
        return;
    // The bar counts in thousandths, so sizes beyond the range of an int fit.
    // It is repainted only when its step changes, at most ten times a second
    // (and at the end), so that a fast transfer does not wait for painting.
    const qint64 clamped = std::clamp<qint64>(position, 0, m_progressMax);
    // Position 1,500,000,000 of 3,000,000,000 gives step 500. The product is formed in 64 bits and
    // only the result, at most 1000, becomes an int.
    const int step = static_cast<int>(clamped * 1000 / m_progressMax);
    if (step == m_progressStep)
        return;
    // Steps 0 and 1000 get past the pause, so that the bar shows the start and the end exactly.
    if (m_barClock.isValid() && m_barClock.elapsed() < 100 && step < 1000 && step > 0)
        return;
    m_barClock.start();
    m_progressStep = step;
    m_progressBar->setValue(step);
}

void TFTPForm::KivoFTPProgress(qint64 count, bool& abort)
{
    // Answered before any return, so a cancel gets through on calls that show no new text as well.
    abort = m_cancelled;
    if (count == 0 || m_closing)
        return;
    const bool finished = count >= m_progressMax;
    if (m_textClock.isValid() && m_textClock.elapsed() < 100 && !finished)
        return;  // at most ten texts a second
    m_textClock.start();
    const qint64 elapsed = m_transferClock.isValid() ? m_transferClock.elapsed() : 0;
    // SetProgressRange puts 100 for an unknown size. So a maximum of up to 100 is handed on as 0
    // until the count reaches it.
    m_panels[0]->setText(Kivo::ProgressText(count, elapsed, m_progressMax > 100 || finished ? m_progressMax : 0));
}

void TFTPForm::CancelOpActionExecute()
{
    // Just a flag: the next call of KivoFTPProgress passes it on to the engine.
    m_cancelled = true;
    // Takes off the whole stack of override cursors, so the normal one is back at once. The
    // restore in EndFTPAction then finds nothing left to do.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    AddStatus(QStringLiteral("Aktion wird vom Benutzer abgebrochen - Beende Aktion ..."), clFuchsia);
}

void TFTPForm::PlaySoundEvent(int n)
{
    if (!m_ftpReg.UseSoundEvents || m_closing)
        return;
    // The order gives n its meaning for the callers: 2 at the end of an action, 4 for the question
    // about an existing file, 5 for the keep-alive. A new sound belongs at the end, with the bound
    // below raised.
    const QString* files[] = {&m_ftpReg.SoundConnect,  &m_ftpReg.SoundDisconnect, &m_ftpReg.SoundTransferComplete,
                              &m_ftpReg.SoundError,    &m_ftpReg.SoundFileExists, &m_ftpReg.SoundAntiIdle};
    if (n < 0 || n >= 6)
        return;
    const QString& file = *files[n];
    // An empty setting or a file that no longer exists simply gives no sound.
    if (file.isEmpty() || !QFileInfo(file).isFile() || !PlaySoundFile)
        return;
    PlaySoundFile(file);
}

QCoro::Task<void> TFTPForm::AntiIdleTimerTimer()
{
    const QPointer<TFTPForm> self(this);
    if (m_closing || !m_engine->IsConnected() || ServerBusy())
        co_return;  // one server request at a time
    if (m_ui->FTPTreeView->topLevelItemCount() == 0 && m_serverList->rowCount() == 0)
        co_return;
    // Mode 1 uses a new listing as the sign of life, which refreshes the views too; other values
    // send just a NOOP.
    if (m_ftpReg.IdleMode == 1)
        co_await RefreshFTPTreeList();
    else
        co_await m_engine->DoNoop();
    if (self)
        PlaySoundEvent(5);
}

// --- server views ----------------------------------------------------------

QStringList TFTPForm::ServerListCaptions() const
{
    return m_serverList->Captions();
}

QString TFTPForm::GetNodePath(QTreeWidgetItem* node) const
{
    QStringList parts;
    // Climbs to the root and puts each name in front. Nodes "/", "pub" and "a" give "//pub/a/",
    // since the root's own name is a slash; callers fold the pair with CollapseSlashes.
    for (QTreeWidgetItem* item = node; item; item = item->parent())
        parts.prepend(item->text(0) + QLatin1Char('/'));
    return parts.join(QString());
}

QString TFTPForm::GetSelectedFTPDir() const
{
    if (m_closing)
        return {};
    QTreeWidgetItem* node = m_ui->FTPTreeView->currentItem();
    // Before the first listing there is no node, so the start folder of the connection is used. A
    // path made from a node ends in a slash, and the callers that append a name to it depend on
    // that.
    const QString path = node ? GetNodePath(node) : m_engine->StartDir();
    return CollapseSlashes(path);
}

// Lists the folder of the current tree node. One run is active at a time: a call that finds
// m_listing set leaves a note in m_relistPending and returns, and the running loop goes round once
// more. A quick walk through five folders thus ends with the last one without listing all five.
QCoro::Task<void> TFTPForm::RefreshFTPTreeList()
{
    const QPointer<TFTPForm> self(this);
    if (m_closing)
        co_return;
    if (!m_engine->IsConnected()) {
        DisableActionsConnected();
        AddStatus(QStringLiteral("VERBINDUNG VERLOREN!"), clPurple);
        co_return;
    }
    if (m_listing) {
        // A listing is under way: the node chosen last is listed after it.
        m_relistPending = true;
        co_return;
    }
    m_listing = true;
    do {
        m_relistPending = false;
        if (m_actionDepth == 0) {
            const bool free = co_await WaitForLoneRequest();
            if (!free) {
                // The flag has to be released here, or later calls would only leave their note and
                // nothing would be listed again.
                if (self)
                    m_listing = false;
                co_return;
            }
        }
        // The node may be deleted while the server answers, so it is compared with the current
        // item before it is used.
        QTreeWidgetItem* node = m_ui->FTPTreeView->currentItem();
        const bool entered = co_await m_engine->ChangeFTPDir(GetSelectedFTPDir());
        if (!self || m_closing)
            co_return;
        if (m_ui->FTPTreeView->currentItem() != node) {
            // Another node was chosen while the server answered: that one next.
            m_relistPending = true;
            // In a do-while loop this goes to the condition, which holds now as long as the
            // connection does.
            continue;
        }
        // RefreshList sets the flag itself and puts back the value it found. It starts running
        // inside the call, so no other listing slips in between; afterwards the loop takes the
        // flag again.
        m_listing = false;
        co_await RefreshList(node, entered);
        if (!self || m_closing)
            co_return;
        m_listing = true;
    } while (m_relistPending && m_engine->IsConnected());
    m_listing = false;
}

QTreeWidgetItem* TFTPForm::AddServerNode(QTreeWidgetItem* parent, const QString& name, bool link)
{
    auto* item = new QTreeWidgetItem(QStringList{name});
    item->setData(0, KindRole, link);
    // Fetched once for the life of the program, so a folder with thousands of entries does not ask
    // for its icon each time.
    static const QIcon folder = TFTPListModel::FolderIcon();
    static const QIcon linkIcon = TFTPListModel::LinkIcon();
    item->setIcon(0, link ? linkIcon : folder);
    // A child is not attached yet but queued for EndParsingList, which adds the whole batch at
    // once. A root node is not queued; the caller inserts it.
    if (parent)
        m_pendingNodes << item;
    return item;
}

// Empties both server views and fills them for one node; the entries arrive through the engine's
// signals while GetFTPList runs. Without a node the tree starts anew at the server's current
// folder. When entered is false the folder could not be opened, and the views stay empty.
QCoro::Task<void> TFTPForm::RefreshList(QTreeWidgetItem* node, bool entered)
{
    const QPointer<TFTPForm> self(this);
    if (m_closing)
        co_return;
    if (!m_engine->IsConnected()) {
        co_await MustReconnect();
        co_return;
    }
    const bool wasListing = m_listing;
    m_listing = true;
    TActionBracket bracket(this);
    auto* tree = m_ui->FTPTreeView;
    if (!node) {
        const QString root = co_await m_engine->RetrieveCurrentDir();
        if (!self || m_closing)
            co_return;
        // Without the flag setCurrentItem would launch another listing through FTPTreeViewChange
        // while this one is at work.
        m_fillingTree = true;
        m_currentNode = nullptr;
        tree->clear();
        node = AddServerNode(nullptr, root.isEmpty() ? QStringLiteral("/") : root, false);
        tree->addTopLevelItem(node);
        tree->setCurrentItem(node);
        m_fillingTree = false;
    }
    m_fillingTree = true;
    // Takes the children out first and then deletes them. The current item may be among them,
    // which is why the flag is set around it.
    qDeleteAll(node->takeChildren());
    m_fillingTree = false;
    // AddFTPDir and AddFTPLink put their nodes under m_currentNode, so it has to be set before the
    // listing begins.
    m_currentNode = node;
    m_pendingNodes.clear();
    m_serverList->Clear();
    if (entered) {
        co_await m_engine->GetFTPList(true);
        if (!self || m_closing)
            co_return;
    }
    co_await SetFTPStatusBar();
    if (!self || m_closing)
        co_return;
    ResetProgressBar();
    // If the session ended during the wait, FTPSessionClosed has cleared the tree and set
    // m_currentNode to null. node then points to a deleted item and must not be touched.
    if (m_currentNode == node)
        node->setExpanded(true);
    m_listing = wasListing;
}

void TFTPForm::AddFTPDir(const QString& name)
{
    if (m_closing)
        return;
    m_serverList->AddDir(name);
    // The name is handed to the list above in any case; the tree gets it only while there is a
    // node to put it under.
    if (m_currentNode)
        AddServerNode(m_currentNode, name, false);
}

void TFTPForm::AddFTPLink(const QString& name)
{
    if (m_closing)
        return;
    m_serverList->AddLink(name);
    if (m_currentNode)
        AddServerNode(m_currentNode, name, true);
}

void TFTPForm::StartParsingList()
{
    if (m_closing)
        return;
    m_serverList->BeginListing();
    // Nodes left from an earlier parse are not in the tree yet, so nobody else would delete them.
    qDeleteAll(m_pendingNodes);
    m_pendingNodes.clear();
    // Painting is off while the entries come in. EndParsingList has to follow, or both views would
    // stay frozen.
    m_ui->FTPTreeView->setUpdatesEnabled(false);
    m_ui->FTPListView->setUpdatesEnabled(false);
}

void TFTPForm::EndParsingList()
{
    if (m_closing)
        return;
    m_serverList->EndListing();
    if (m_currentNode && !m_pendingNodes.isEmpty()) {
        m_fillingTree = true;
        // The node takes over the ownership here. In the other branch the queued nodes have no
        // owner and are deleted instead.
        m_currentNode->addChildren(m_pendingNodes);
        m_fillingTree = false;
    } else {
        qDeleteAll(m_pendingNodes);
    }
    m_pendingNodes.clear();
    m_ui->FTPTreeView->setUpdatesEnabled(true);
    m_ui->FTPListView->setUpdatesEnabled(true);
}

QCoro::Task<void> TFTPForm::SetFTPStatusBar()
{
    const QPointer<TFTPForm> self(this);
    const int index = m_engine->GetSiteIndex();
    // The name is fetched before the server is asked, so it belongs to the session as it was at
    // the start of the call.
    const QString name = index >= 0 && index < m_sites.size() ? m_sites.at(index).Name : m_engine->GetHostName();
    const QString dir = co_await m_engine->RetrieveCurrentDir();
    if (self && !m_closing)
        SetFTPStatusText(QStringLiteral("[") + name + QStringLiteral("]  ") + dir);
}

void TFTPForm::FTPTreeViewChange()
{
    // Changes that the window itself makes to the tree run under m_fillingTree and must not lead
    // to a listing.
    if (m_fillingTree || m_closing)
        return;
    if (!m_engine->IsConnected()) {
        Launch("FTPTreeViewChange", [this] { return MustReconnect(); });
        return;
    }
    if (m_ui->FTPTreeView->currentItem())
        Launch("FTPTreeViewChange", [this] { return RefreshFTPTreeList(); });
}

void TFTPForm::FTPListViewDblClick(const QModelIndex& index)
{
    if (!index.isValid() || m_closing)
        return;
    const TFTPListModel::TEntry& entry = m_serverList->Entry(index.row());
    if (entry.Kind == TFTPListModel::TKind::File)
        return;
    // The list shows the folder of the current node, so the entry is looked for among that node's
    // children.
    QTreeWidgetItem* parent = m_ui->FTPTreeView->currentItem();
    if (parent) {
        for (int i = 0; i < parent->childCount(); ++i)
            if (parent->child(i)->text(0) == entry.Name) {
                // m_fillingTree is left unset here, because the change of selection is what starts
                // the listing of the new folder.
                m_ui->FTPTreeView->setCurrentItem(parent->child(i));
                return;
            }
        return;
    }
    // With no current node to search under, the first node of that name at any depth is taken.
    const auto found = m_ui->FTPTreeView->findItems(entry.Name, Qt::MatchExactly | Qt::MatchRecursive);
    if (!found.isEmpty())
        m_ui->FTPTreeView->setCurrentItem(found.first());
}

QList<int> TFTPForm::SelectedServerRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_ui->FTPListView->selectionModel()->selectedRows())
        rows << index.row();
    // The selection comes in no promised order; sorting puts the rows in the order of the list.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// --- local views ------------------------------------------------------------

QString TFTPForm::LocalFolder() const
{
    return m_localModel->filePath(m_ui->ShellListView->rootIndex());
}

void TFTPForm::SetLocalFolder(const QString& path)
{
    const QModelIndex index = m_localModel->index(path);
    // A path that the model does not know leaves both views as they are.
    if (!index.isValid())
        return;
    m_ui->ShellListView->setRootIndex(index);
    const QModelIndex node = m_localFolders->mapFromSource(index);
    // The loop begins at the parent, so the folders above open while the chosen one itself stays
    // as it was.
    for (QModelIndex up = node.parent(); up.isValid(); up = up.parent())
        m_ui->ShellTreeView->expand(up);
    m_ui->ShellTreeView->setCurrentIndex(node);
    m_ui->ShellTreeView->scrollTo(node);
}

void TFTPForm::RefreshLocalList()
{
    if (m_closing)
        return;
    // The model watches the folders it shows and follows their changes;
    // this shows the folder again and fetches what is not loaded yet.
    const QString folder = LocalFolder();
    if (folder.isEmpty())
        return;
    SetLocalFolder(folder);
    m_localModel->fetchMore(m_localModel->index(folder));
}

void TFTPForm::ShellListViewDblClick(const QModelIndex& index)
{
    if (!index.isValid() || m_closing)
        return;
    const QString path = m_localModel->filePath(index);
    if (m_localModel->isDir(index))
        SetLocalFolder(path);
    else
        m_desktop->OpenUrl(QUrl::fromLocalFile(path));
}

QCoro::Task<void> TFTPForm::MakeLocalFolderActionExecute()
{
    const QPointer<TFTPForm> self(this);
    // Read before the question, so the new folder lands where the user was when asking, even if
    // the view moves on meanwhile.
    const QString folder = LocalFolder();
    const auto name = co_await AskText(QStringLiteral("Neuen Ordner erstellen"),
                                       QStringLiteral("Name des neuen Ordners:"), QString());
    if (!self || m_closing || !name || name->trimmed().isEmpty())
        co_return;
    const QString trimmed = name->trimmed();
    // One name component, nothing that leaves the folder.
    if (trimmed.contains(QLatin1Char('/')) || trimmed == QLatin1String(".") || trimmed == QLatin1String("..")
        || trimmed.contains(QChar(0))) {
        AddStatus(QStringLiteral("MakeLocalFolderActionExecute: Ungültiger Ordnername: ") + trimmed, clBlack);
        co_return;
    }
    const QDir dir(folder);
    // A name that exists already is left as it is, without a message.
    if (!dir.exists(trimmed) && !dir.mkdir(trimmed))
        AddStatus(QStringLiteral("MakeLocalFolderActionExecute: Der Ordner konnte nicht erstellt werden: ") + trimmed,
                  clBlack);
    RefreshLocalList();
}

// --- questions --------------------------------------------------------------

QCoro::Task<std::optional<QString>> TFTPForm::AskText(const QString& caption, const QString& label,
                                                      const QString& text)
{
    // The box has two possible ends: TDialogPtr deletes it on return, or the window takes it along
    // as its child. That is why it is tested after the wait.
    TDialogPtr<QInputDialog> box(new QInputDialog(this));
    box->setWindowTitle(caption);
    box->setLabelText(label);
    box->setTextValue(text);
    box->setOkButtonText(QStringLiteral("&OK"));
    box->setCancelButtonText(QStringLiteral("A&bbrechen"));
    const int result = co_await m_dialogs->Run(box.get());
    // No value means cancelled or gone. An empty text confirmed with OK is still a value, and the
    // callers test for that themselves.
    if (!box || result != QDialog::Accepted)
        co_return std::nullopt;
    co_return box->textValue();
}

namespace {

QMessageBox* MakeBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons)
{
    auto* box = new QMessageBox(icon, QStringLiteral("Kivo-FTP"), text, buttons, parent);
    // File names and answers of the server can stand in the text, and they must not be read as
    // markup.
    box->setTextFormat(Qt::PlainText);
    const std::pair<QMessageBox::StandardButton, const char*> captions[] = {
        {QMessageBox::Yes, "&Ja"},           {QMessageBox::No, "&Nein"},   {QMessageBox::Cancel, "A&bbrechen"},
        {QMessageBox::YesToAll, "Ja, &alle"}, {QMessageBox::Ok, "&OK"}};
    // button() gives null for a button that the box does not have, so one table serves all
    // combinations.
    for (const auto& [button, caption] : captions)
        if (QAbstractButton* b = box->button(button))
            b->setText(QString::fromUtf8(caption));
    return box;
}

}  // namespace

QCoro::Task<TExistingFileReply> TFTPForm::AskExistingFile(const QString& text)
{
    TDialogPtr<TFTPAskForm> form(new TFTPAskForm(this));
    form->SetText(text);
    // Tied to the Shown signal, so the sound comes when the question appears and not when the form
    // is made.
    connect(form.get(), &TFTPAskForm::Shown, this, [this] { PlaySoundEvent(4); });
    const int result = co_await m_dialogs->Run(form.get());
    TExistingFileReply reply;
    // A result other than overwrite or skip counts as cancel. That includes a dialog that went
    // away unanswered, so no file is replaced without a clear yes.
    reply.Answer = result == TFTPAskForm::OverwriteResult ? TExistingFileAnswer::Overwrite
                   : result == TFTPAskForm::SkipResult    ? TExistingFileAnswer::Skip
                                                          : TExistingFileAnswer::Cancel;
    reply.ForAll = form && form->UseForAll();
    co_return reply;
}

QCoro::Task<bool> TFTPForm::Confirm(const QString& text)
{
    TDialogPtr<QMessageBox> box(MakeBox(this, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No));
    // Pressing Enter without reading then deletes nothing.
    box->setDefaultButton(QMessageBox::No);
    const int result = co_await m_dialogs->Run(box.get());
    // A box that was closed or destroyed gives another code than Yes and so counts as no.
    co_return result == QMessageBox::Yes;
}

QCoro::Task<TReplaceFolderAnswer> TFTPForm::AskReplaceFolder(const QString& text, bool offerYesToAll)
{
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    if (offerYesToAll)
        buttons |= QMessageBox::YesToAll;
    TDialogPtr<QMessageBox> box(MakeBox(this, QMessageBox::Question, text, buttons));
    const int result = co_await m_dialogs->Run(box.get());
    switch (result) {
    case QMessageBox::Yes: co_return TReplaceFolderAnswer::Yes;
    case QMessageBox::YesToAll: co_return TReplaceFolderAnswer::YesToAll;
    case QMessageBox::No: co_return TReplaceFolderAnswer::No;
    // Takes in the Cancel button as well as a box that vanished before it was answered.
    default: co_return TReplaceFolderAnswer::Cancel;
    }
}

namespace {

// A closed padlock, drawn so that it needs no icon font.
QPixmap LockPixmap(int size)
{
    // Below 12 pixels the shape is no longer drawn smaller. The measures that follow are shares of
    // the size: 16 pixels give a pen 2 wide.
    size = std::max(size, 12);
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = size;
    QPen pen(QColor(0x80, 0x60, 0x00), w / 8.0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt counts angles in sixteenths of a degree, so 180 * 16 from 0 is the upper half of the
    // ellipse.
    painter.drawArc(QRectF(w * 0.28, w * 0.08, w * 0.44, w * 0.5), 0, 180 * 16);
    painter.drawLine(QPointF(w * 0.28, w * 0.33), QPointF(w * 0.28, w * 0.47));
    painter.drawLine(QPointF(w * 0.72, w * 0.33), QPointF(w * 0.72, w * 0.47));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xD4, 0xA0, 0x17));
    // Painted last and starting at 0.45, so it covers the ends of the two lines, which reach down
    // to 0.47.
    painter.drawRoundedRect(QRectF(w * 0.15, w * 0.45, w * 0.7, w * 0.5), w * 0.08, w * 0.08);
    return pixmap;
}

}  // namespace

QCoro::Task<TCertificateAnswer> TFTPForm::AskCertificate(const QString& text)
{
    if (m_closing)
        co_return TCertificateAnswer::Reject;
    // No standard buttons: the three below have texts of their own and are told apart by their
    // pointers.
    TDialogPtr<QMessageBox> box(MakeBox(this, QMessageBox::Warning, text, QMessageBox::NoButton));
    box->setObjectName(QStringLiteral("CertificateQuestion"));
    QPushButton* always = box->addButton(QStringLiteral("&Immer vertrauen"), QMessageBox::AcceptRole);
    QPushButton* once = box->addButton(QStringLiteral("&Nur diesmal"), QMessageBox::YesRole);
    QPushButton* no = box->addButton(QStringLiteral("&Abbrechen"), QMessageBox::RejectRole);
    // Enter and Esc both lead to the refusal; accepting a certificate takes a deliberate click.
    box->setDefaultButton(no);
    box->setEscapeButton(no);
    // The result code is left aside, because with buttons of one's own clickedButton() tells which
    // one it was.
    co_await m_dialogs->Run(box.get());
    if (!box)
        co_return TCertificateAnswer::Reject;
    if (box->clickedButton() == always)
        co_return TCertificateAnswer::TrustAlways;
    if (box->clickedButton() == once)
        co_return TCertificateAnswer::AcceptOnce;
    // A box that ended without one of the two accepting buttons refuses the certificate.
    co_return TCertificateAnswer::Reject;
}

void TFTPForm::ShowSecurity()
{
    if (!m_lockPanel)
        return;
    const TFtpClient* client = m_engine->FtpClient();
    if (m_engine->IsConnected() && client->IsSecure()) {
        // Drawn in the height of the panel's font, so the lock fits the line of text beside it.
        m_lockPanel->setPixmap(LockPixmap(m_lockPanel->fontMetrics().height()));
        // The control connection can be encrypted while the data connections are not; the tool tip
        // names that case.
        m_lockPanel->setToolTip(QStringLiteral("Verschlüsselt: ") + client->TlsDescription()
                                + (client->DataProtected() ? QString()
                                                           : QStringLiteral(" (Datenverbindungen unverschlüsselt)")));
    } else {
        m_lockPanel->clear();
        m_lockPanel->setToolTip(QString());
    }
}

void TFTPForm::ShowError(const QString& text)
{
    if (m_closing)
        return;
    // Nothing holds the box after this; Show makes it delete itself when it is closed.
    m_dialogs->Show(MakeBox(this, QMessageBox::Critical, text, QMessageBox::Ok));
}

// --- server actions --------------------------------------------------------

QCoro::Task<void> TFTPForm::MakeFolderOnServerActionExecute()
{
    const QPointer<TFTPForm> self(this);
    const auto name = co_await AskText(QStringLiteral("Ordner erstellen"), QStringLiteral("Name des neuen Ordners:"),
                                       QString());
    if (!self || m_closing || !name || name->trimmed().isEmpty())
        co_return;
    // Waited for after the question, since the keep-alive timer may have sent a request while the
    // box was open.
    const bool free = co_await WaitForLoneRequest();
    if (free)
        co_await m_engine->MakeFolderOnServer(*name);
}

QCoro::Task<void> TFTPForm::DeleteMarkedFromServer()
{
    const QPointer<TFTPForm> self(this);
    const QList<int> rows = SelectedServerRows();
    if (rows.isEmpty())
        co_return;
    // The names are taken now: the list may be listed again while the
    // question is open.
    QStringList files;
    QStringList folders;
    const QString dir = GetSelectedFTPDir();
    for (int row : rows) {
        // Files keep their bare names, while folders and links get a full path: in /pub/ the file
        // stays "a.txt" and the folder becomes "/pub/old".
        const TFTPListModel::TEntry& entry = m_serverList->Entry(row);
        if (entry.Kind == TFTPListModel::TKind::File)
            files << entry.Name;
        else
            folders << dir + entry.Name;
    }
    const bool yes = co_await Confirm(QStringLiteral("Ausgewählte Einträge wirklich vom Server löschen?"));
    if (!self || m_closing || !yes)
        co_return;
    // The file names are relative, so in another folder they would hit other files of the same
    // name.
    if (GetSelectedFTPDir() != dir) {
        AddStatus(QStringLiteral("DeleteMarkedFromServer: Das Verzeichnis wurde inzwischen gewechselt - nichts gelöscht"),
                  clBlack);
        co_return;
    }
    const bool free = co_await WaitForLoneRequest();
    if (free)
        co_await m_engine->DeleteFromServer(files, folders);
}

QCoro::Task<void> TFTPForm::RenameFileOnServerActionExecute()
{
    const QPointer<TFTPForm> self(this);
    const QList<int> rows = SelectedServerRows();
    // A new name can go to one entry only, so an empty or multiple selection ends here.
    if (rows.size() != 1)
        co_return;
    const QString caption = m_serverList->Entry(rows.first()).Name;
    const QString dir = GetSelectedFTPDir();
    const auto name = co_await AskText(QStringLiteral("Umbennen"), QStringLiteral("Neuer Name:"), caption);
    if (!self || m_closing)
        co_return;
    // Names are relative to the folder shown when the box opened.
    if (name && !name->trimmed().isEmpty() && GetSelectedFTPDir() == dir) {
        const bool free = co_await WaitForLoneRequest();
        if (free)
            co_await m_engine->RenameFile(caption, *name);
    }
    // Lists the folder again even if the box was cancelled, which also brings in changes made
    // meanwhile.
    if (self && !m_closing)
        co_await RefreshFTPTreeList();
}

QCoro::Task<void> TFTPForm::Tree_DeleteDirFromServerActionExecute()
{
    const QPointer<TFTPForm> self(this);
    auto* tree = m_ui->FTPTreeView;
    QTreeWidgetItem* node = tree->currentItem();
    // The root has no parent and therefore cannot be deleted this way.
    if (tree->topLevelItemCount() == 0 || !node || !node->parent())
        co_return;
    const QString path = GetSelectedFTPDir();
    const bool yes = co_await Confirm(QStringLiteral("Das MARKIERTE Verzeichnis wirklich löschen?\r") + path);
    if (!self || m_closing || !yes)
        co_return;
    co_await m_engine->DelRecursive(path);
    if (!self || m_closing)
        co_return;
    // The parent of the node that was deleted; the tree may have changed meanwhile.
    QTreeWidgetItem* parent = nullptr;
    // The wildcard with the recursive flag gives every node of the tree. They are compared by
    // path, because the node from before the wait may no longer exist.
    const auto found = tree->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive);
    for (QTreeWidgetItem* item : found)
        if (CollapseSlashes(GetNodePath(item)) == path && item->parent())
            parent = item->parent();
    // Keeps setCurrentItem from launching a listing of its own; the one for the parent follows
    // below.
    m_fillingTree = true;
    if (parent)
        tree->setCurrentItem(parent);
    m_fillingTree = false;
    co_await RefreshFTPTreeList();
}

QCoro::Task<void> TFTPForm::QuoteActionExecute()
{
    const QPointer<TFTPForm> self(this);
    if (!m_engine->IsConnected()) {
        co_await MustReconnect();
        if (!self)
            co_return;
    }
    const auto line = co_await AskText(QStringLiteral("Befehl ausführen"),
                                       QStringLiteral("Welchen Befehl an den Server senden?"), QString());
    if (!self || m_closing || !line || line->trimmed().isEmpty())
        co_return;
    const bool free = co_await WaitForLoneRequest();
    if (free)
        co_await m_engine->DoQuote(*line);
}

QCoro::Task<void> TFTPForm::ChangeAttribActionExecute()
{
    const QPointer<TFTPForm> self(this);
    const QList<int> rows = SelectedServerRows();
    if (rows.isEmpty())
        co_return;
    // A copy, as the list may be filled again while the dialog is open and a reference would then
    // point to nothing.
    const TFTPListModel::TEntry entry = m_serverList->Entry(rows.first());
    // Ten characters are the type and the nine rights. The exception does not leave the program:
    // Launch turns it into a status line.
    if (entry.Kind != TFTPListModel::TKind::File || entry.Permissions.size() < 10)
        throw std::runtime_error(QStringLiteral("Keine Rechte für '%1' bekannt").arg(entry.Name).toStdString());
    const QString dir = GetSelectedFTPDir();
    TDialogPtr<TAttribForm> form(new TAttribForm(this));
    form->SetPermissions(entry.Permissions);
    const int result = co_await m_dialogs->Run(form.get());
    if (!self || !form || m_closing || result != QDialog::Accepted || GetSelectedFTPDir() != dir)
        co_return;
    const bool free = co_await WaitForLoneRequest();
    if (!free)
        co_return;
    // The mode goes over as a number and not as its octal digits: rw-r--r-- is 0644, which is 420.
    co_await m_engine->ChangeMode(entry.Name, form->Mode());
    if (self && !m_closing)
        co_await RefreshFTPTreeList();
}

QCoro::Task<void> TFTPForm::OptionenActionExecute()
{
    const QPointer<TFTPForm> self(this);
    TDialogPtr<TTFTPOptionForm> form(new TTFTPOptionForm(m_dialogs, this));
    form->LoadFrom(m_ftpReg);
    const int result = co_await m_dialogs->Run(form.get());
    if (!self || !form || m_closing || result != QDialog::Accepted)
        co_return;
    // From here on the new values are in force. The lines below apply them as LoadSettings does,
    // but leave the window in its place.
    form->StoreInto(m_ftpReg);
    FormResize();
    SetSplitterSize();
    m_antiIdleTimer.setInterval(std::max(1, m_ftpReg.AntiIdleTime) * 1000);
    if (m_ftpReg.AntiIdle)
        m_antiIdleTimer.start();
    else
        m_antiIdleTimer.stop();
    ApplyTreeLines();
    // Comes after the values are stored; a successful save also informs the browser through
    // OnSettingsSaved.
    SendSettingsChangedMsg();
}

QCoro::Task<void> TFTPForm::ConnectionManagerActionExecute()
{
    const QPointer<TFTPForm> self(this);
    TDialogPtr<TManagerForm> form(new TManagerForm(this));
    // The dialog works on its own copy, so a cancelled dialog leaves m_sites untouched.
    form->Sites = m_sites;
    form->AnonymousPassword = m_ftpReg.AnonymousPWD;
    const int result = co_await m_dialogs->Run(form.get());
    if (!self || !form || m_closing || result != QDialog::Accepted)
        co_return;
    m_sites = form->Sites;
    // The menu actions carry indices into the old list, so they are rebuilt as soon as it is
    // replaced.
    RefreshFTPConnections();
    SendSettingsChangedMsg();
}

QCoro::Task<void> TFTPForm::AboutActionExecute()
{
    TDialogPtr<TAboutForm> form(new TAboutForm(m_createTick, m_dialogs, m_desktop, this));
    // The window is not used after this wait, so no QPointer to it is needed.
    co_await m_dialogs->Run(form.get());
}

// --- drag and drop -----------------------------------------------------------

QMimeData* TFTPForm::MakeDrag(TDragSource source)
{
    if (m_closing)
        return nullptr;
    // The drag is described twice: as JSON with the token of this window, which ReadDrop takes
    // back, and for local entries also as URLs that other programs understand.
    QJsonArray files;
    QJsonArray dirs;
    QList<QUrl> urls;
    QString folder;
    switch (source) {
    case TDragSource::LocalList: {
        folder = LocalFolder();
        for (const QModelIndex& index : m_ui->ShellListView->selectionModel()->selectedRows()) {
            const QFileInfo info(m_localModel->filePath(index));
            if (info.isDir()) {
                dirs << info.absoluteFilePath();
                urls << QUrl::fromLocalFile(info.absoluteFilePath());
            } else if (info.isFile() && info.isReadable()) {
                // Regular readable files only; nothing is opened here.
                files << QJsonObject{{QStringLiteral("name"), info.fileName()},
                                     {QStringLiteral("size"), QString::number(info.size())}};
                urls << QUrl::fromLocalFile(info.absoluteFilePath());
            }
        }
        break;
    }
    case TDragSource::LocalTree: {
        // The tree's index belongs to the proxy and has to be mapped before the file system model
        // can name its path.
        const QModelIndex index = m_localFolders->mapToSource(m_ui->ShellTreeView->currentIndex());
        if (index.isValid()) {
            dirs << m_localModel->filePath(index);
            urls << QUrl::fromLocalFile(m_localModel->filePath(index));
        }
        break;
    }
    case TDragSource::ServerList: {
        const QString dir = GetSelectedFTPDir();
        for (int row : SelectedServerRows()) {
            const TFTPListModel::TEntry& entry = m_serverList->Entry(row);
            // Files go by bare name and folders by full path; a size of 0 or less is sent as 1.
            if (entry.Kind == TFTPListModel::TKind::File)
                files << QJsonObject{{QStringLiteral("name"), entry.Name},
                                     {QStringLiteral("size"), QString::number(entry.Size > 0 ? entry.Size : 1)}};
            else
                dirs << QString(dir + entry.Name);
        }
        break;
    }
    case TDragSource::ServerTree:
        if (m_ui->FTPTreeView->currentItem())
            dirs << GetSelectedFTPDir();
        break;
    }
    // Null tells TDragDropView not to start a drag at all.
    if (files.isEmpty() && dirs.isEmpty())
        return nullptr;
    const QJsonObject object{{QStringLiteral("window"), m_dragToken},
                             {QStringLiteral("source"), static_cast<int>(source)},
                             {QStringLiteral("folder"), folder},
                             {QStringLiteral("files"), files},
                             {QStringLiteral("dirs"), dirs}};
    auto* data = new QMimeData;
    data->setData(DragMimeType, QJsonDocument(object).toJson(QJsonDocument::Compact));
    if (!urls.isEmpty())
        data->setUrls(urls);  // local entries for the desktop's file manager
    return data;
}

// Decodes a drop into its parts and returns false when there is nothing usable in it. CanDropOn
// and the Drop hooks both call it, so what is offered and what is done rest on the same reading.
bool TFTPForm::ReadDrop(const QMimeData* data, TDropData& drop) const
{
    if (!data)
        return false;
    // The program's own format is looked at first: a drag from the local views also carries URLs
    // and would otherwise pass for one from outside.
    if (data->hasFormat(DragMimeType)) {
        // Damaged JSON gives an empty object; its token is empty and does not match, so the drop
        // is refused.
        const QJsonObject object = QJsonDocument::fromJson(data->data(DragMimeType)).object();
        // Entries of another window name folders of another session.
        if (object.value(QStringLiteral("window")).toString() != m_dragToken)
            return false;
        // A missing or wrong number becomes -1. The range is checked before the cast, with
        // ServerTree as the last value of the enum.
        const int source = object.value(QStringLiteral("source")).toInt(-1);
        if (source < 0 || source > static_cast<int>(TDragSource::ServerTree))
            return false;
        drop.Private = true;
        drop.Source = static_cast<TDragSource>(source);
        drop.Folder = object.value(QStringLiteral("folder")).toString();
        for (const QJsonValue& file : object.value(QStringLiteral("files")).toArray()) {
            const QJsonObject f = file.toObject();
            drop.Files << TFileList{f.value(QStringLiteral("name")).toString(),
                                    f.value(QStringLiteral("size")).toString().toLongLong()};
        }
        for (const QJsonValue& dir : object.value(QStringLiteral("dirs")).toArray())
            drop.Dirs << dir.toString();
        return !drop.Files.isEmpty() || !drop.Dirs.isEmpty();
    }
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                drop.UriFiles << url.toLocalFile();
        return !drop.UriFiles.isEmpty();
    }
    return false;
}

bool TFTPForm::ServerFolderAt(const QPoint& at, QString* caption) const
{
    const QModelIndex index = m_ui->FTPListView->indexAt(at);
    if (!index.isValid())
        return false;
    const TFTPListModel::TEntry& entry = m_serverList->Entry(index.row());
    if (entry.Kind == TFTPListModel::TKind::File)
        return false;  // moves go into folders and links only
    if (m_ui->FTPListView->selectionModel()->isRowSelected(index.row(), QModelIndex()))
        return false;  // onto one of the entries dragged
    if (caption)
        *caption = entry.Name;
    return true;
}

// Asked again and again while the mouse moves, so it only looks and changes nothing. The local
// list takes drags from the server side. The server list takes local and outside entries, and its
// own onto a folder. The server tree takes outside entries anywhere and those of the server list
// onto a node.
bool TFTPForm::CanDropOn(TDragSource target, const QMimeData* data, const QPoint& at) const
{
    if (m_closing)
        return false;
    TDropData drop;
    if (!ReadDrop(data, drop))
        return false;
    const bool connected = m_engine->IsConnected();
    switch (target) {
    case TDragSource::LocalList:
        return drop.Private && connected
               && (drop.Source == TDragSource::ServerList || drop.Source == TDragSource::ServerTree);
    case TDragSource::ServerList:
        if (!connected)
            return false;
        if (!drop.Private)
            return true;
        if (drop.Source == TDragSource::LocalList || drop.Source == TDragSource::LocalTree)
            return true;
        return drop.Source == TDragSource::ServerList && ServerFolderAt(at, nullptr);
    case TDragSource::ServerTree:
        if (!connected)
            return false;
        if (!drop.Private)
            return true;
        return drop.Source == TDragSource::ServerList && m_ui->FTPTreeView->itemAt(at) != nullptr;
    case TDragSource::LocalTree:
        return false;
    }
    return false;
}

// Carries out what CanDropOn allowed. The drop and the position come as values, because the work
// goes on long after the drop event has ended.
QCoro::Task<void> TFTPForm::DropOn(TDragSource target, TDropData drop, QPoint at)
{
    const QPointer<TFTPForm> self(this);
    if (m_closing || !m_engine->IsConnected())
        co_return;
    const bool free = co_await WaitForLoneRequest();
    if (!free)
        co_return;
    // The client can be idle between two requests of a running action; this test sees the action
    // itself.
    if (ServerBusy()) {
        AddStatus(QStringLiteral("DragDrop: Eine Aktion läuft noch - Anfrage abgelehnt"), clBlack);
        co_return;
    }
    if (!drop.Private) {
        // Files and folders from the desktop's file manager: uploads.
        if (target == TDragSource::LocalList || target == TDragSource::LocalTree)
            co_return;
        // A call of CopyFilesToServer takes the files of one folder. Dropping /a/x, /b/y and /a/z
        // thus makes two calls: x and z from /a, then y from /b.
        QMap<QString, TFileListArray> filesByFolder;
        QStringList folders;
        for (const QString& path : std::as_const(drop.UriFiles)) {
            const QFileInfo info(path);
            if (info.isDir())
                folders << info.absoluteFilePath();
            else if (info.isFile() && info.isReadable())
                filesByFolder[info.absolutePath()] << TFileList{info.fileName(), info.size()};
        }
        for (auto it = filesByFolder.constBegin(); it != filesByFolder.constEnd(); ++it) {
            co_await m_engine->CopyFilesToServer(it.value(), it.key());
            if (!self || m_closing || m_cancelled)
                co_return;
        }
        if (!folders.isEmpty())
            co_await m_engine->CopyDirToServer(folders, GetSelectedFTPDir());
        co_return;
    }
    switch (target) {
    case TDragSource::LocalList: {
        const QString folder = LocalFolder();
        if (!drop.Files.isEmpty()) {
            co_await m_engine->CopyFileFromServer(drop.Files, folder);
            if (!self || m_closing || m_cancelled)
                co_return;
        }
        if (!drop.Dirs.isEmpty())
            co_await m_engine->CopyDirFromServer(drop.Dirs, folder);
        break;
    }
    case TDragSource::ServerList:
        if (drop.Source == TDragSource::LocalList || drop.Source == TDragSource::LocalTree) {
            if (!drop.Files.isEmpty()) {
                co_await m_engine->CopyFilesToServer(drop.Files, drop.Folder);
                if (!self || m_closing || m_cancelled)
                    co_return;
            }
            if (!drop.Dirs.isEmpty())
                co_await m_engine->CopyDirToServer(drop.Dirs, GetSelectedFTPDir());
        } else if (drop.Source == TDragSource::ServerList) {
            QString caption;
            // Looked up again after the wait, since the list under the mouse may have changed
            // meanwhile.
            if (!ServerFolderAt(at, &caption))
                co_return;
            const QString dir = GetSelectedFTPDir();
            TFileListArray files = drop.Files;
            // The drag carries bare file names, and a move needs full paths: "/pub/" and "a.txt"
            // give "/pub/a.txt", with "/pub/old" as a target made the same way.
            for (TFileList& file : files)
                file.Name = dir + file.Name;
            if (!files.isEmpty()) {
                co_await m_engine->MoveFilesOnServer(files, dir + caption);
                if (!self || m_closing || m_cancelled)
                    co_return;
            }
            if (!drop.Dirs.isEmpty())
                co_await m_engine->MoveDirsOnServer(drop.Dirs, dir + caption);
        }
        break;
    case TDragSource::ServerTree: {
        if (drop.Source != TDragSource::ServerList)
            co_return;
        // The node is looked up after the wait and turned into a path at once; a later listing may
        // delete it while files are still being moved.
        QTreeWidgetItem* node = m_ui->FTPTreeView->itemAt(at);
        if (!node)
            co_return;
        const QString targetDir = CollapseSlashes(GetNodePath(node));
        const QString dir = GetSelectedFTPDir();
        TFileListArray files = drop.Files;
        for (TFileList& file : files)
            file.Name = dir + file.Name;
        if (!files.isEmpty()) {
            co_await m_engine->MoveFilesOnServer(files, targetDir);
            if (!self || m_closing || m_cancelled)
                co_return;
        }
        if (!drop.Dirs.isEmpty())
            co_await m_engine->MoveDirsOnServer(drop.Dirs, targetDir);
        break;
    }
    case TDragSource::LocalTree:
        break;
    }
}

// --- closing ----------------------------------------------------------------

void TFTPForm::closeEvent(QCloseEvent* event)
{
    // Closing takes two passes. The first refuses the event and starts CloseSequence; that one
    // sets m_closeDone at its end and calls close() again, and then the event is accepted.
    if (m_closeDone) {
        event->accept();
        return;
    }
    event->ignore();
    // More requests to close while the sequence runs are refused without starting it twice.
    if (m_closing)
        return;
    m_closing = true;
    m_cancelled = true;
    // As in Launch, the pointer is a parameter and not a capture, so that it lives in the
    // coroutine frame.
    [](QPointer<TFTPForm> self) -> QCoro::Task<void> {
        co_await self->CloseSequence();
    }(QPointer<TFTPForm>(this));
}

// Ends the window step by step: stop the timers, end the dialogs, let the running action finish,
// leave the server, tell the browser, close. The waits are limited to 15, 3 and 1 seconds, so a
// silent server or browser holds the window for about 19 seconds at most.
QCoro::Task<void> TFTPForm::CloseSequence()
{
    const QPointer<TFTPForm> self(this);
    m_antiIdleTimer.stop();
    m_connectTimer.stop();
    // Questions still open end as "A&bbrechen".
    QList<QPointer<QDialog>> dialogs;
    // Kept as QPointers: rejecting one dialog can wake the coroutine that owns it, and this may
    // delete dialogs that are still in the list.
    for (QDialog* dialog : findChildren<QDialog*>())
        dialogs << dialog;
    for (const QPointer<QDialog>& dialog : std::as_const(dialogs))
        if (dialog && dialog->isVisible())
            dialog->reject();
    // The running action unwinds (it reads the cancel flag between steps and
    // the progress handler aborts a transfer), and a keep-alive's answer comes
    // in: the client takes one request at a time, so QUIT waits for both.
    for (int waited = 0; waited < 15000 && ServerBusy(); waited += 20) {
        co_await QCoro::sleepFor(20ms);
        if (!self)
            co_return;
    }
    if (m_engine->IsConnected()) {
        // Shared, because the task below may finish after this wait has given up and the local
        // variables are gone.
        auto quitDone = std::make_shared<bool>(false);
        [](QPointer<TMainKivoFTP> engine, std::shared_ptr<bool> done) -> QCoro::Task<void> {
            co_await engine->AbortAndQuit();
            *done = true;
        }(QPointer<TMainKivoFTP>(m_engine), quitDone);
        for (int waited = 0; waited < 3000 && !*quitDone; waited += 20) {
            co_await QCoro::sleepFor(20ms);
            if (!self)
                co_return;
        }
    }
    if (m_channel && m_channel->IsConnected()) {
        bool written = false;
        // Connected before Send, so that a message written at once is noticed too.
        auto connection = connect(m_channel, &Kivo::TLocalChannelConnection::AllWritten, this, [&written] { written = true; });
        m_channel->Send(QStringLiteral("CLOSE %1").arg(QCoreApplication::applicationPid()));
        for (int waited = 0; waited < 1000 && !written; waited += 10) {
            co_await QCoro::sleepFor(10ms);
            if (!self)
                co_return;
        }
        // The lambda refers to the local variable written and must not stay connected beyond its
        // life.
        disconnect(connection);
    }
    // Has to be set before the queued close(), since closeEvent accepts the event only with this
    // flag.
    m_closeDone = true;
    Q_EMIT CloseFinished();
    // Queued: this may still run inside the close request that started it.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}
