// Printing, the print preview and saving pages on the real engine against the
// HTTP fixture.

#include "support/EventWait.h"
#include "PreparedSettings.h"
#include "ScriptedDialogs.h"

#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebEngineView.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/PrintCommands.h"
#include "support/HttpServer.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QPdfDocument>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using KivoTest::WaitUntil;

// The window is not built with the fixture but in StartWith, because the settings file has to be
// written first. The dialog hooks are set by each test before it triggers a command, and the
// results arrive through signals or in files under Folder.
class PrintEngineTest : public ::testing::Test {
protected:
    KivoTest::THttpServer Server;
    std::unique_ptr<TWebEngineFactory> Factory = std::make_unique<TWebEngineFactory>();
    TScriptedDialogs Dialogs;
    std::unique_ptr<TMainForm> Form;
    QTemporaryDir Folder;

    // The window is destroyed before the factory it was built on, and both before Folder is
    // removed, because members go only after this body.
    ~PrintEngineTest() override
    {
        Form.reset();
        Factory.reset();
        KivoTest::Pause(500);
    }

    QString Address(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(Server.Port()).arg(QLatin1String(path));
    }

    // The main window with one page of the fixture, loaded.
    IWebView* StartWith(const char* path)
    {
        KivoTest::PrepareSettings({{"Version", "Version", TXIniClass::CurrentVersion()}, {"Options", "RestoreOpenSites", "2"}});
        Form = std::make_unique<TMainForm>(*Factory, Dialogs);
        Form->show();
        // The page is opened empty and loaded afterwards, so that the LoadFinished connection is
        // in place before the load begins.
        IWebView* view = Form->OpenInNewPage(QString());
        if (!view)
            return nullptr;
        bool finished = false;
        QObject::connect(view, &IWebView::LoadFinished, [&] { finished = true; });
        view->Load(QUrl(Address(path)));
        // The signal's result is not looked at: null here means that the time ran out, not that
        // the load failed.
        return WaitUntil([&] { return finished; }) ? view : nullptr;
    }

    QAction* Action(const char* name) const { return Form->Action(QString::fromLatin1(name)); }

    // QBuffer needs a byte array it may change, hence the copy. The document reads from the
    // buffer, so it is declared last and destroyed first.
    static int PdfPages(const QByteArray& pdf)
    {
        QByteArray data = pdf;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);
        return document.pageCount();
    }

    // A file that cannot be opened gives an empty array, so the content checks of the callers fail
    // instead of passing unnoticed.
    static QByteArray Read(const QString& fileName)
    {
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(PrintEngineTest, PrintOnAPdfPrinterWritesAPdfAndHoldsTheCommandsUntilItEnds)
{
    Server.AddPage("/druck", QStringLiteral("Druckseite"), QStringLiteral("<p>Gedruckter Text</p>"));
    ASSERT_NE(StartWith("/druck"), nullptr);
    const QString fileName = Folder.filePath(QStringLiteral("seite.pdf"));
    // Plays the user in the printer dialog: it sends the job to a file and returns true for
    // accepted.
    Dialogs.Printer = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(fileName);
        return true;
    };
    bool finished = false;
    bool ok = false;
    QObject::connect(&Form->PrintCommands(), &TPrintCommands::PrintFinished, [&](bool success) {
        finished = true;
        ok = success;
    });
    // The checks follow directly, without a wait in between, so they see the commands while the
    // job is still running.
    Action("BrowserPrintAction")->trigger();
    // The engine takes one job at a time: no print command until it ends.
    for (const char* name : {"BrowserPrintAction", "BrowserPreviewAction", "BrowserPrintWithOptionsAction"})
        EXPECT_FALSE(Action(name)->isEnabled()) << name;
    // Called for its effect on the commands, not for its result: it must not enable printing again
    // while a job is under way.
    Form->IsPageLoaded();
    EXPECT_FALSE(Action("BrowserPrintAction")->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return finished; }, 60000));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(Read(fileName).startsWith("%PDF"));
    EXPECT_TRUE(Action("BrowserPrintAction")->isEnabled());
    EXPECT_TRUE(Dialogs.Questions.isEmpty()) << Dialogs.Questions.join(QLatin1Char('|')).toStdString();
}

TEST_F(PrintEngineTest, PreviewPaintsEveryPageOfThePage)
{
    QString lines;
    // The text has to fill more than one sheet, or a preview that painted only the first page
    // would pass; the check that pages exceeds 1 guards this.
    for (int i = 0; i < 150; ++i)
        lines += QStringLiteral("<p>Zeile %1</p>").arg(i);
    Server.AddPage("/lang", QStringLiteral("Lange Seite"), lines);
    IWebView* view = StartWith("/lang");
    ASSERT_NE(view, nullptr);
    QByteArray own;
    bool made = false;
    // A PDF made directly by the engine gives the page count to compare with. The wait for it
    // matters, because the engine takes one job at a time and the preview needs the next one.
    view->PrintToPdf([&](const QByteArray& pdf) {
        own = pdf;
        made = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return made; }, 60000));
    const int pages = PdfPages(own);
    ASSERT_GT(pages, 1);

    const QString fileName = Folder.filePath(QStringLiteral("vorschau.pdf"));
    bool shown = false;
    // Takes the place of the preview window: it ignores the printer it is given and has the pages
    // painted into a PDF of its own, which is closed when target goes at the end of the hook.
    Dialogs.Preview = [&](QPrinter&, const std::function<void(QPrinter*)>& paint) {
        QPrinter target;
        target.setOutputFormat(QPrinter::PdfFormat);
        target.setOutputFileName(fileName);
        paint(&target);
        shown = true;
    };
    Action("BrowserPreviewAction")->trigger();
    ASSERT_TRUE(WaitUntil([&] { return shown; }, 60000));
    EXPECT_EQ(PdfPages(Read(fileName)), pages);
    EXPECT_TRUE(Action("BrowserPreviewAction")->isEnabled());
}

TEST_F(PrintEngineTest, SaveWritesThePageInEachFormat)
{
    Server.AddPage("/speichern", QStringLiteral("Gespeicherte Seite"), QStringLiteral("<p>Inhalt</p>"));
    ASSERT_NE(StartWith("/speichern"), nullptr);
    // Chosen is the name typed in the dialog and Written the file expected: "nur" gains .html and
    // "archiv" gains .mht from the filter, while a name that already has its ending keeps it.
    const struct {
        int Filter;
        const char* Chosen;
        const char* Written;
    } cases[] = {
        {0, "komplett.html", "komplett.html"},
        {1, "nur", "nur.html"},
        {2, "archiv", "archiv.mht"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Chosen);
        Dialogs.SaveAsName = Folder.filePath(QString::fromLatin1(c.Chosen));
        Dialogs.SaveFilter = c.Filter;
        QString written;
        bool done = false;
        bool ok = false;
        const auto connection = QObject::connect(&Form->PrintCommands(), &TPrintCommands::SaveFinished,
                                                 [&](const QString& fileName, bool success) {
                                                     written = fileName;
                                                     ok = success;
                                                     done = true;
                                                 });
        Action("SaveBrowserContentAsAction")->trigger();
        ASSERT_TRUE(WaitUntil([&] { return done; }, 60000));
        // The slot writes to variables of this turn, so it must be disconnected before they go out
        // of scope and the next turn saves again.
        QObject::disconnect(connection);
        EXPECT_TRUE(ok);
        EXPECT_EQ(written, Folder.filePath(QString::fromLatin1(c.Written)));
        EXPECT_TRUE(Read(written).contains("Gespeicherte Seite"));
    }
    EXPECT_EQ(Dialogs.SaveFilters.size(), 3);
}

}  // namespace
