// Drag and drop between the four views of the FTP client window, offscreen:
// the data is built as a drag builds it and the drop events go to the views'
// viewports; the results are checked on the server's disk and locally.

#include "FTPFormTestSupport.h"
#include "FtpTestFiles.h"
#include "ftpclient/FTPListModel.h"
#include "support/FtpTestServer.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <iostream>

#include <sys/stat.h>
#include <sys/types.h>

namespace {

using namespace KivoTest;

// Sends enter, move and drop; true when the view took the drop.
bool Drop(QAbstractItemView* view, QMimeData* data, QPoint at)
{
    QWidget* viewport = view->viewport();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted();
}

class FTPFormDragDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.Start());
        QDir(Server.Root()).mkpath(QStringLiteral("."));
    }
    void TearDown() override
    {
        if (Form && HasFailure())
            for (const QString& line : StatusLines(*Form))
                std::cerr << "status: " << line.toStdString() << "\n";
        if (Form) {
            Form->close();
            WaitUntil([this] { return !Form->isVisible(); }, 8000);
        }
        Form.reset();
    }
    void OpenConnected()
    {
        // Every question about folders is answered "&Ja".
        Dialogs->DefaultAnswer = [](QDialog*) { return int(QMessageBox::Yes); };
        PrepareStore({TestSite(QStringLiteral("site"), Server.Port())});
        Form = std::make_unique<TFTPForm>(QStringList{QStringLiteral("1"), QStringLiteral("/c0")}, Dialogs);
        Form->resize(1000, 700);
        Form->show();
        ASSERT_TRUE(WaitUntil([this] {
            return Form->Engine()->IsConnected() && !Form->ServerBusy()
                   && Form->Form()->FTPTreeView->topLevelItemCount() == 1;
        }));
    }
    // Shows the local folder and waits until the model holds its entries.
    void ShowLocal(const QString& folder, int entries)
    {
        Form->SetLocalFolder(folder);
        QFileSystemModel* model = Form->LocalModel();
        ASSERT_TRUE(WaitUntil([&] {
            model->fetchMore(model->index(folder));
            return model->rowCount(model->index(folder)) == entries;
        }));
        // The model keeps refining the entries for a moment (file details);
        // selections are made after that.
        QTest::qWait(500);
    }
    void SelectLocal(const QStringList& names)
    {
        // Rows are picked from what the view shows, as a user clicks them
        // (looking a path up can miss an entry the model is still refining).
        auto* view = Form->Form()->ShellListView;
        QFileSystemModel* model = Form->LocalModel();
        ASSERT_TRUE(WaitUntil([&] {
            view->clearSelection();
            const QModelIndex folder = view->rootIndex();
            for (int row = 0; row < model->rowCount(folder); ++row)
                if (names.contains(model->fileName(model->index(row, 0, folder))))
                    view->selectionModel()->select(model->index(row, 0, folder),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
            return view->selectionModel()->selectedRows().size() == names.size();
        }));
    }
    int Row(const QString& name) const { return static_cast<int>(Form->ServerList()->Captions().indexOf(name)); }
    void SelectServer(const QStringList& names)
    {
        auto* view = Form->Form()->FTPListView;
        view->clearSelection();
        for (const QString& name : names)
            view->selectionModel()->select(Form->ServerList()->index(Row(name), 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QPoint ServerRowPoint(const QString& name) const
    {
        return Form->Form()->FTPListView->visualRect(Form->ServerList()->index(Row(name), 0)).center();
    }
    QPoint EmptyServerPoint() const
    {
        auto* view = Form->Form()->FTPListView;
        return {10, view->viewport()->height() - 5};
    }
    void Idle() { ASSERT_TRUE(WaitUntil([this] { return !Form->ServerBusy(); }, 20000)); }

    TFtpTestServer Server;
    std::shared_ptr<TScriptedDialogs> Dialogs = std::make_shared<TScriptedDialogs>();
    std::unique_ptr<TFTPForm> Form;
};

TEST_F(FTPFormDragDropTest, FilesAndAFolderEachWay)
{
    OpenConnected();
    QTemporaryDir local;
    PutFile(local.filePath(QStringLiteral("one.txt")), "1");
    PutFile(local.filePath(QStringLiteral("two.bin")), RandomBytes(70000));
    PutFile(local.filePath(QStringLiteral("sub/inner.txt")), "inner");
    ShowLocal(local.path(), 3);

    // Local list -> server list: uploads.
    SelectLocal({QStringLiteral("one.txt"), QStringLiteral("two.bin"), QStringLiteral("sub")});
    QMimeData* up = Form->MakeDrag(TFTPForm::TDragSource::LocalList);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->urls().size(), 3);  // also for the desktop's file manager
    EXPECT_TRUE(Drop(Form->Form()->FTPListView, up, EmptyServerPoint()));
    delete up;
    Idle();
    EXPECT_EQ(ReadAll(Server.Root() + QStringLiteral("/one.txt")), QByteArray("1"));
    EXPECT_EQ(ReadAll(Server.Root() + QStringLiteral("/two.bin")), RandomBytes(70000));
    EXPECT_EQ(ReadAll(Server.Root() + QStringLiteral("/sub/inner.txt")), QByteArray("inner"));

    // Server list -> local list: downloads into another folder.
    ASSERT_TRUE(WaitUntil([this] { return Row(QStringLiteral("sub")) >= 0 && Row(QStringLiteral("two.bin")) >= 0; }));
    QTemporaryDir target;
    ShowLocal(target.path(), 0);
    SelectServer({QStringLiteral("two.bin"), QStringLiteral("sub")});
    QMimeData* down = Form->MakeDrag(TFTPForm::TDragSource::ServerList);
    ASSERT_NE(down, nullptr);
    EXPECT_FALSE(down->hasUrls());  // server entries mean nothing outside the window
    EXPECT_TRUE(Drop(Form->Form()->ShellListView, down, QPoint(10, 10)));
    delete down;
    Idle();
    EXPECT_EQ(ReadAll(target.filePath(QStringLiteral("two.bin"))), RandomBytes(70000));
    EXPECT_EQ(ReadAll(target.filePath(QStringLiteral("sub/inner.txt"))), QByteArray("inner"));

    // The local tree drops nothing.
    SelectServer({QStringLiteral("two.bin")});
    QMimeData* none = Form->MakeDrag(TFTPForm::TDragSource::ServerList);
    EXPECT_FALSE(Drop(Form->Form()->ShellTreeView, none, QPoint(10, 10)));
    delete none;
}

TEST_F(FTPFormDragDropTest, MovesOnTheServerOnlyIntoFolders)
{
    PutFile(Server.Root() + QStringLiteral("/m.txt"), "m");
    PutFile(Server.Root() + QStringLiteral("/n.txt"), "n");
    PutFile(Server.Root() + QStringLiteral("/other.txt"), "o");
    QDir(Server.Root()).mkdir(QStringLiteral("target"));
    QDir(Server.Root()).mkdir(QStringLiteral("tree"));
    OpenConnected();

    // Onto a file: refused, nothing moves.
    SelectServer({QStringLiteral("m.txt")});
    QMimeData* ontoFile = Form->MakeDrag(TFTPForm::TDragSource::ServerList);
    EXPECT_FALSE(Drop(Form->Form()->FTPListView, ontoFile, ServerRowPoint(QStringLiteral("other.txt"))));
    EXPECT_FALSE(Drop(Form->Form()->FTPListView, ontoFile, EmptyServerPoint()));
    delete ontoFile;
    EXPECT_TRUE(QFileInfo::exists(Server.Root() + QStringLiteral("/m.txt")));

    // Onto a folder item: moved.
    QMimeData* ontoFolder = Form->MakeDrag(TFTPForm::TDragSource::ServerList);
    EXPECT_TRUE(Drop(Form->Form()->FTPListView, ontoFolder, ServerRowPoint(QStringLiteral("target"))));
    delete ontoFolder;
    Idle();
    EXPECT_EQ(ReadAll(Server.Root() + QStringLiteral("/target/m.txt")), QByteArray("m"));
    EXPECT_FALSE(QFileInfo::exists(Server.Root() + QStringLiteral("/m.txt")));

    // Onto a tree node: moved.
    ASSERT_TRUE(WaitUntil([this] { return Row(QStringLiteral("n.txt")) >= 0; }));
    SelectServer({QStringLiteral("n.txt")});
    QMimeData* ontoNode = Form->MakeDrag(TFTPForm::TDragSource::ServerList);
    auto* tree = Form->Form()->FTPTreeView;
    const auto nodes = tree->findItems(QStringLiteral("tree"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(nodes.size(), 1);
    EXPECT_TRUE(Drop(tree, ontoNode, tree->visualItemRect(nodes.first()).center()));
    delete ontoNode;
    Idle();
    EXPECT_EQ(ReadAll(Server.Root() + QStringLiteral("/tree/n.txt")), QByteArray("n"));
}

TEST_F(FTPFormDragDropTest, UrisFromOutsideAnotherWindowAndAFifo)
{
    OpenConnected();
    QTemporaryDir outside;
    PutFile(outside.filePath(QStringLiteral("desk.txt")), "desk");
    PutFile(outside.filePath(QStringLiteral("deskdir/d.txt")), "d");

    // text/uri-list from the desktop's file manager: uploads.
    auto* uris = new QMimeData;
    uris->setUrls({QUrl::fromLocalFile(outside.filePath(QStringLiteral("desk.txt"))),
                   QUrl::fromLocalFile(outside.filePath(QStringLiteral("deskdir")))});
    EXPECT_TRUE(Drop(Form->Form()->FTPListView, uris, EmptyServerPoint()));
    delete uris;
    Idle();
    EXPECT_EQ(ReadAll(Server.Root() + QStringLiteral("/desk.txt")), QByteArray("desk"));
    EXPECT_EQ(ReadAll(Server.Root() + QStringLiteral("/deskdir/d.txt")), QByteArray("d"));

    // A drag of another window is refused.
    TFTPForm other(QStringList{}, Dialogs);
    QTemporaryDir local;
    PutFile(local.filePath(QStringLiteral("x.txt")), "x");
    other.show();
    other.SetLocalFolder(local.path());
    ASSERT_TRUE(WaitUntil([&] {
        other.LocalModel()->fetchMore(other.LocalModel()->index(local.path()));
        return other.LocalModel()->rowCount(other.LocalModel()->index(local.path())) == 1;
    }));
    other.Form()->ShellListView->selectionModel()->select(other.LocalModel()->index(local.filePath(QStringLiteral("x.txt"))),
                                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QMimeData* foreign = other.MakeDrag(TFTPForm::TDragSource::LocalList);
    ASSERT_NE(foreign, nullptr);
    foreign->removeFormat(QStringLiteral("text/uri-list"));
    EXPECT_FALSE(Drop(Form->Form()->FTPListView, foreign, EmptyServerPoint()));
    delete foreign;
    EXPECT_FALSE(QFileInfo::exists(Server.Root() + QStringLiteral("/x.txt")));

}

TEST_F(FTPFormDragDropTest, AFifoIsLeftOutOfALocalDrag)
{
    OpenConnected();
    // A FIFO is left out of a local drag, without opening it.
    QTemporaryDir fifoDir;
    PutFile(fifoDir.filePath(QStringLiteral("plain.txt")), "p");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoDir.filePath(QStringLiteral("pipe"))).constData(), 0600), 0);
    ShowLocal(fifoDir.path(), 2);
    // The model may still replace its rows (and the selection) while it
    // learns about the FIFO: select until the drag has something.
    QMimeData* withFifo = nullptr;
    qint64 longest = 0;
    ASSERT_TRUE(WaitUntil([&] {
        SelectLocal({QStringLiteral("plain.txt"), QStringLiteral("pipe")});
        QElapsedTimer clock;
        clock.start();
        withFifo = Form->MakeDrag(TFTPForm::TDragSource::LocalList);
        longest = std::max(longest, clock.elapsed());
        return withFifo != nullptr;
    }, 5000)) << Form->LocalFolder().toStdString();
    EXPECT_LT(longest, 2000);
    EXPECT_EQ(withFifo->urls(), QList<QUrl>{QUrl::fromLocalFile(fifoDir.filePath(QStringLiteral("plain.txt")))});
    EXPECT_TRUE(Drop(Form->Form()->FTPListView, withFifo, EmptyServerPoint()));
    delete withFifo;
    Idle();
    EXPECT_EQ(ReadAll(Server.Root() + QStringLiteral("/plain.txt")), QByteArray("p"));
    EXPECT_FALSE(QFileInfo::exists(Server.Root() + QStringLiteral("/pipe")));
}

}  // namespace
