// The source window over the page list, with pages that the test plays.

#include "ScriptedDialogs.h"
#include "PreparedSettings.h"
#include "support/EventWait.h"

#include "browser/pages/BrowserList.h"
#include "browser/pages/PageDocument.h"
#include "browser/pages/engine/FakeWebView.h"
#include "browser/pagetools/CodeEditor.h"
#include "browser/pagetools/HTMLForm.h"
#include "browser/pagetools/PageTools.h"
#include "browser/shell/MainForm.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Drives the source window with fake views, so that the test decides when a page is loaded and
// when its source arrives. FinishLoad completes a load, and FinishScripts hands over the text that
// the window has asked for. Between these steps the window can be checked in states that last only
// moments on a real engine, such as an answer for a page that is no longer active. ShowForm opens
// the window through the menu action, and closing and saving are compared with the settings and
// the file on disk.
class HTMLFormTest : public ::testing::Test {
protected:
    TFakeWebViewFactory Factory;
    TScriptedDialogs Dialogs;
    std::unique_ptr<TMainForm> Main;

    HTMLFormTest()
    {
        // The settings have to be in place before the main form is built in the next step.
        KivoTest::PrepareSettings({{"Options", "RestoreOpenSites", QStringLiteral("2")}});
        Main = std::make_unique<TMainForm>(Factory, Dialogs);
        Main->show();
        Main->Action(QStringLiteral("OpenInNewWindowAction"))->setChecked(true);
    }

    TFakeWebView* OpenLoaded(const QString& address, const QString& title)
    {
        // The cast holds because the main form was built with the fake factory.
        auto* view = static_cast<TFakeWebView*>(Main->BrowserList().AddNewBrowserInstance(address));
        view->FinishLoad(title);
        return view;
    }

    THTMLForm* ShowForm()
    {
        Main->Action(QStringLiteral("ShowHTMLAction"))->trigger();
        return Main->PageTools().HTMLForm();
    }
};

TEST_F(HTMLFormTest, ShowsTheSourceWithItsSize)
{
    TFakeWebView* view = OpenLoaded(QStringLiteral("http://eins.test/"), QStringLiteral("Eins"));
    THTMLForm* form = ShowForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quellcode von 'Eins'"));
    // Three lines of ten characters: the size panel shows 3 and 30, as the CR and LF are not
    // counted.
    view->FinishScripts(QStringLiteral("abcdefghij\r\nabcdefghij\r\nabcdefghij\r\n"));
    EXPECT_EQ(form->Editor()->text(), QStringLiteral("abcdefghij\r\nabcdefghij\r\nabcdefghij\r\n"));
    EXPECT_EQ(form->SizePanelText(), QStringLiteral("3 Zeilen (30 Zeichen)"));
    EXPECT_EQ(form->CaretPanelText(), QStringLiteral("1:1"));
}

TEST_F(HTMLFormTest, APageStillLoadingGivesTheNoticeAndAnEmptyEditor)
{
    // FinishLoad is left out on purpose of the case: the page stays in loading, and the notice
    // must appear without any answer from the view.
    auto* view = static_cast<TFakeWebView*>(Main->BrowserList().AddNewBrowserInstance(QStringLiteral("http://x.test/")));
    THTMLForm* form = ShowForm();
    EXPECT_TRUE(form->Editor()->text().isEmpty());
    EXPECT_EQ(form->SizePanelText(), TPageDocument::NotLoadedText());
    (void)view;
}

TEST_F(HTMLFormTest, ASourceOfAPageNoLongerActiveIsDropped)
{
    TFakeWebView* first = OpenLoaded(QStringLiteral("http://eins.test/"), QStringLiteral("Eins"));
    THTMLForm* form = ShowForm();
    // The window follows page changes: the second page becomes active while
    // the first one's source is still on its way.
    TFakeWebView* second = OpenLoaded(QStringLiteral("http://zwei.test/"), QStringLiteral("Zwei"));
    // The answer belongs to the first page while the second is active, so it must not reach the
    // editor.
    first->FinishScripts(QStringLiteral("<p>alt</p>"));
    EXPECT_TRUE(form->Editor()->text().isEmpty());
    // The second page's completed document asks for its source.
    ASSERT_TRUE(KivoTest::WaitUntil(
        [&] { return second->ScriptResources.count(QStringLiteral("toHtml")) >= 2; }, 5000));
    // Answered only after the second toHtml request; an earlier answer would leave the request of
    // the finished document open.
    second->FinishScripts(QStringLiteral("<p>neu</p>"));
    EXPECT_EQ(form->Editor()->text(), QStringLiteral("<p>neu</p>"));
}

TEST_F(HTMLFormTest, NoPageLeavesEverythingAsItWas)
{
    // Without a page the window still opens, with the bare title and no notice.
    THTMLForm* form = ShowForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quellcode"));
    EXPECT_TRUE(form->Editor()->text().isEmpty());
    EXPECT_TRUE(form->SizePanelText().isEmpty());
}

TEST_F(HTMLFormTest, ClosingKeepsWasVisibleOnlyAtShutdown)
{
    ShowForm()->close();
    // The window deletes itself only through a posted event. Once that is delivered, PageTools
    // reports nullptr and the next ShowForm gets a new window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Main->Settings().HTMLCodeWasVisible);
    EXPECT_EQ(Main->PageTools().HTMLForm(), nullptr);
    THTMLForm* form = ShowForm();
    form->Editor()->SetWordWrap(true);
    EXPECT_TRUE(Main->Settings().HTMLCodeWasVisible);
    // This time the window is still open when the program ends, so its visible flag stays set and
    // is stored along with the word wrap.
    Main->CloseWithoutAsking();
    Main.reset();
    const auto stored = KivoTest::StoredSettings();
    EXPECT_TRUE(stored->HTMLCodeWasVisible);
    EXPECT_TRUE(stored->HTMLCodeWordWrap);
}

TEST_F(HTMLFormTest, SavesTheEditorTextInTheDeclaredCharset)
{
    TFakeWebView* view = OpenLoaded(QStringLiteral("http://eins.test/"), QStringLiteral("Eins"));
    THTMLForm* form = ShowForm();
    view->FinishScripts(QStringLiteral("<meta charset=\"windows-1252\">\n<p>Grüße</p>"));
    QTemporaryDir dir;
    // The scripted dialog answers with this name, so it must be set before the save button is
    // clicked.
    Dialogs.FileName = dir.filePath(QStringLiteral("quelle.html"));
    form->SaveToolButtonClick();
    QFile file(Dialogs.FileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The charset comes from the meta tag in the text: ü and ß are one byte each, FC and DF, where
    // UTF-8 would need two. The LF became CRLF, and the last line got one.
    EXPECT_EQ(file.readAll(), QByteArray("<meta charset=\"windows-1252\">\r\n<p>Gr\xfc\xdf" "e</p>\r\n"));
}

}  // namespace
