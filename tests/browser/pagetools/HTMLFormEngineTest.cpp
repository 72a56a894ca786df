// The source window on the real engine.

#include "PreparedSettings.h"
#include "ScriptedDialogs.h"
#include "support/EventWait.h"
#include "support/HttpServer.h"

#include "browser/pages/BrowserList.h"
#include "browser/pages/PageDocument.h"
#include "browser/pages/engine/WebEngineView.h"
#include "browser/pagetools/CodeEditor.h"
#include "browser/pagetools/EditorSearchForm.h"
#include "browser/pagetools/HTMLForm.h"
#include "browser/pagetools/PageTools.h"
#include "browser/shell/MainForm.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using KivoTest::Pause;
using KivoTest::WaitUntil;

// Runs the source window on the real engine, with pages from a local HTTP server and a complete
// main form. A test registers its pages with the server, opens them through OpenLoaded, which
// waits for title and end of loading, and brings up the window with ShowAndWait. Sources arrive
// asynchronously, so the tests wait for conditions or signals before they compare. At the end the
// form has to go before the factory, which the destructor does by hand.
class HTMLFormEngineTest : public ::testing::Test {
protected:
    KivoTest::THttpServer Server;
    // Held by pointer so that the destructor can choose the moment of its end, and so that one
    // factory can serve two main forms in turn.
    std::unique_ptr<TWebEngineFactory> Factory = std::make_unique<TWebEngineFactory>();
    TScriptedDialogs Dialogs;
    std::unique_ptr<TMainForm> Form = std::make_unique<TMainForm>(*Factory, Dialogs);

    HTMLFormEngineTest()
    {
        Form->resize(1000, 700);
        Form->show();
        Form->Action(QStringLiteral("OpenInNewWindowAction"))->setChecked(true);
    }

    ~HTMLFormEngineTest() override
    {
        Form.reset();
        Factory.reset();
        // Members are destroyed only after this body, so the server is still there while the
        // engine gets half a second to wind down.
        Pause(500);
    }

    IWebView* OpenLoaded(const QByteArray& path, const QString& title)
    {
        IWebView* view = Form->BrowserList().AddNewBrowserInstance(Server.Url(QString::fromLatin1(path)).toString());
        // Not loading alone would also be true before the load begins, so the title has to match
        // too. A missing view or a time-out gives nullptr, which the callers check.
        if (!view || !WaitUntil([&] { return view->Title() == title && !view->IsLoading(); }))
            return nullptr;
        return view;
    }

    THTMLForm* ShowAndWait()
    {
        Form->Action(QStringLiteral("ShowHTMLAction"))->trigger();
        THTMLForm* html = Form->PageTools().HTMLForm();
        // Either text ends the wait: a loaded page fills the editor, while an unfinished one
        // leaves it empty and puts a notice in the size panel. A time-out is not reported, so
        // callers check the content themselves.
        if (html)
            WaitUntil([&] { return !html->Editor()->text().isEmpty() || !html->SizePanelText().isEmpty(); });
        return html;
    }
};

TEST_F(HTMLFormEngineTest, AHeldPageShowsTheNotice)
{
    Server.AddPage("/haengt", QStringLiteral("Haengt"));
    // The hold has to be set before the page is opened, otherwise the answer could be out already.
    Server.Hold("/haengt");
    IWebView* view = Form->BrowserList().AddNewBrowserInstance(Server.Url(QStringLiteral("/haengt")).toString());
    ASSERT_TRUE(Server.WaitForRequest("/haengt"));
    ASSERT_TRUE(WaitUntil([&] { return view->IsLoading(); }));
    THTMLForm* html = ShowAndWait();
    ASSERT_NE(html, nullptr);
    EXPECT_TRUE(html->Editor()->text().isEmpty());
    EXPECT_EQ(html->SizePanelText(), TPageDocument::NotLoadedText());
    Server.Release("/haengt");
}

TEST_F(HTMLFormEngineTest, ALargeEditedSourceGoesIntoThePageKeepingAddressAndHistory)
{
    Server.AddPage("/eins", QStringLiteral("Eins"), QStringLiteral("<p>eins</p>"));
    Server.AddPage("/zwei", QStringLiteral("Zwei"), QStringLiteral("<p>zwei</p>"));
    IWebView* view = OpenLoaded("/eins", QStringLiteral("Eins"));
    ASSERT_NE(view, nullptr);
    // Loading the second page in the same view creates the history entry that the checks for back
    // and forward at the end rely on.
    view->Load(Server.Url(QStringLiteral("/zwei")));
    ASSERT_TRUE(WaitUntil([&] { return view->Title() == QStringLiteral("Zwei") && !view->IsLoading(); }));
    THTMLForm* html = ShowAndWait();
    ASSERT_NE(html, nullptr);
    ASSERT_TRUE(html->Editor()->text().contains(QStringLiteral("<p>zwei</p>")));
    const QUrl address = view->Url();

    QString big = QStringLiteral("<html><head><title>Neu</title></head><body><p id='ende'>neu</p>\n");
    const QString line = QStringLiteral("<div>") + QString(90, QLatin1Char('x')) + QStringLiteral("</div>\n");
    // Each line has 102 characters, so roughly 30,800 of them are needed to reach 3 * 1024 * 1024.
    // That lies beyond the 2 MB that setHtml of Qt WebEngine can show.
    while (big.size() < 3 * 1024 * 1024)
        big += line;
    big += QStringLiteral("</body></html>\n");
    html->Editor()->setText(big);
    // The spy is connected before the click, so that the signal cannot be missed.
    QSignalSpy shown(html, &THTMLForm::ShownInBrowser);
    html->HTMLInBrowserToolButtonClick();
    ASSERT_TRUE(WaitUntil([&] { return !shown.isEmpty(); }, 60000));
    EXPECT_TRUE(shown.first().first().toBool());
    // The new title may reach the view later than the signal, hence a second wait.
    ASSERT_TRUE(WaitUntil([&] { return view->Title() == QStringLiteral("Neu"); }));
    EXPECT_EQ(view->Url(), address);
    EXPECT_TRUE(view->CanGoBack());
    EXPECT_FALSE(view->CanGoForward());
}

TEST_F(HTMLFormEngineTest, APageSwitchDuringTheReadLeavesNothingStale)
{
    Server.AddPage("/alt", QStringLiteral("Alt"), QStringLiteral("<p>ALTE SEITE</p>"));
    Server.AddPage("/neu", QStringLiteral("Neu"), QStringLiteral("<p>NEUE SEITE</p>"));
    IWebView* first = OpenLoaded("/alt", QStringLiteral("Alt"));
    IWebView* second = OpenLoaded("/neu", QStringLiteral("Neu"));
    ASSERT_TRUE(first && second);
    THTMLForm* html = ShowAndWait();
    ASSERT_NE(html, nullptr);
    // The read of the first page starts, then the second page becomes active.
    QSignalSpy refreshed(html, &THTMLForm::Refreshed);
    // No event loop runs between the two selections, so the answer for the first page can come in
    // only when the second is already active.
    Form->BrowserList().SetSelectedBrowserInstance(first);
    Form->BrowserList().SetSelectedBrowserInstance(second);
    ASSERT_TRUE(WaitUntil([&] { return refreshed.size() >= 2; }));
    // A late answer gets time to arrive; without the pause the checks could pass before the old
    // source had a chance to overwrite the new one.
    Pause(300);
    EXPECT_TRUE(html->Editor()->text().contains(QStringLiteral("NEUE SEITE")));
    EXPECT_FALSE(html->Editor()->text().contains(QStringLiteral("ALTE SEITE")));
}

TEST_F(HTMLFormEngineTest, CtrlFOpensTheEditorsSearch)
{
    Server.AddPage("/suche", QStringLiteral("Suche"), QStringLiteral("<p>x</p>"));
    ASSERT_NE(OpenLoaded("/suche", QStringLiteral("Suche")), nullptr);
    THTMLForm* html = ShowAndWait();
    ASSERT_NE(html, nullptr);
    html->activateWindow();
    html->Editor()->setFocus();
    // Shortcuts go to the active window, and activation is up to the window system, so the key has
    // to wait for it.
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == html; }, 5000));
    QTest::keyClick(html->Editor(), Qt::Key_F, Qt::ControlModifier);
    auto* search = html->findChild<TEditorSearchForm*>();
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->isVisible());
    EXPECT_FALSE(search->ReplaceMode());
    EXPECT_TRUE(Dialogs.Questions.isEmpty());  // the page search of the main window stayed quiet
}

TEST_F(HTMLFormEngineTest, ClosingAtShutdownKeepsTheWindowForTheNextStart)
{
    Server.AddPage("/quelle", QStringLiteral("Quelle"), QStringLiteral("<p>x</p>"));
    ASSERT_NE(OpenLoaded("/quelle", QStringLiteral("Quelle")), nullptr);
    THTMLForm* html = ShowAndWait();
    ASSERT_NE(html, nullptr);
    ASSERT_FALSE(html->Editor()->text().isEmpty());
    Form->CloseWithoutAsking();
    Form.reset();
    // Read only after the form is gone, so everything it writes while closing is in the stored
    // settings.
    const auto stored = KivoTest::StoredSettings();
    EXPECT_TRUE(stored->HTMLCodeWasVisible);

    // The next start opens it again once the first page is painted.
    Form = std::make_unique<TMainForm>(*Factory, Dialogs);
    Form->show();
    // The pointer is null until the window has been reopened, so it is tested before isVisible.
    EXPECT_TRUE(WaitUntil([&] { return Form->PageTools().HTMLForm() && Form->PageTools().HTMLForm()->isVisible(); }));
}

}  // namespace
