// The document services on the real engine: source, DOM tree, highlighting,
// edit mode, a picture of the page and the site icon.

#include "support/EventWait.h"
#include "ScriptedDialogs.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/PageDocument.h"
#include "browser/pages/PageSnapshot.h"
#include "browser/pages/engine/WebEngineView.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/DocumentCommands.h"
#include "browser/shell/MainForm.h"
#include "support/HttpServer.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using KivoTest::Pause;
using KivoTest::WaitUntil;

// gtest builds a fresh fixture for each test, so pages registered on the server, dialog answers
// and settings never carry over from one test to the next.
class PageDocumentEngineTest : public ::testing::Test {
protected:
    KivoTest::THttpServer Server;
    std::unique_ptr<TWebEngineFactory> Factory = std::make_unique<TWebEngineFactory>();
    TScriptedDialogs Dialogs;
    // The window is built from the factory and the dialogs. Members are initialised in declaration
    // order, so both have to stay above this one.
    std::unique_ptr<TMainForm> Form = std::make_unique<TMainForm>(*Factory, Dialogs);

    PageDocumentEngineTest()
    {
        Form->resize(1000, 700);
        Form->show();
        Form->Action(QStringLiteral("OpenInNewWindowAction"))->setChecked(true);
    }

    // Members would be destroyed only after this body has run, so the window and then the factory
    // are reset by hand. That way the pause follows their teardown, while the server and the
    // dialogs still exist.
    ~PageDocumentEngineTest() override
    {
        Form.reset();
        Factory.reset();
        Pause(500);  // the engine writes the closed profile's last files from its own threads
    }

    // Opens a page and blocks until it is ready. A missing view and a timeout both come back as
    // null, so callers assert on the result before using it.
    IWebView* OpenLoaded(const QByteArray& path, const QString& title)
    {
        IWebView* view = Form->BrowserList().AddNewBrowserInstance(Server.Url(QString::fromLatin1(path)).toString());
        // Both conditions are needed: the title can be set while the rest is still loading, and a
        // view that has not started yet may also report that it is not loading.
        if (!view || !WaitUntil([&] { return view->Title() == title && !view->IsLoading(); }))
            return nullptr;
        return view;
    }

    // Turns the asynchronous script call into a plain return value. A timeout or a script error
    // yields the text "<failed>", which then shows up in the failing comparison.
    static QJsonValue Probe(IWebView* view, const QString& expression)
    {
        std::optional<TScriptResult> result;
        view->RunScript(QStringLiteral(":/test/Probe.js"), expression, [&](const TScriptResult& r) { result = r; });
        // The short circuit matters: the result is dereferenced only once the wait has confirmed
        // that it is there.
        if (!WaitUntil([&] { return result.has_value(); }, 10000) || !result->Ok)
            return QJsonValue(QStringLiteral("<failed>"));
        return result->Value;
    }
};

TEST_F(PageDocumentEngineTest, SourceOnlyOfALoadedPage)
{
    Server.AddPage("/quelle", QStringLiteral("Quelle"), QStringLiteral("<p>Inhalt</p>"));
    IWebView* view = OpenLoaded("/quelle", QStringLiteral("Quelle"));
    ASSERT_NE(view, nullptr);
    std::optional<std::pair<bool, QString>> answer;
    TPageDocument::GetHTMLCode(view, [&](bool ok, const QString& text) { answer.emplace(ok, text); });
    ASSERT_TRUE(WaitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->first);
    EXPECT_TRUE(answer->second.contains(QStringLiteral("<p>Inhalt</p>")));

    // A body still on its way.
    Server.AddPage("/haengt", QStringLiteral("Haengt"));
    // The hold has to be in place before the load starts, otherwise the page could finish before
    // its source is asked for.
    Server.Hold("/haengt");
    view->Load(Server.Url(QStringLiteral("/haengt")));
    ASSERT_TRUE(Server.WaitForRequest("/haengt"));
    ASSERT_TRUE(WaitUntil([&] { return view->IsLoading(); }));
    // Without the reset the answer from the first half would satisfy the check below.
    answer.reset();
    TPageDocument::GetHTMLCode(view, [&](bool ok, const QString& text) { answer.emplace(ok, text); });
    // There is no wait here on purpose: the refusal has to arrive before GetHTMLCode returns,
    // unlike the source of a loaded page, which is waited for.
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->first);
    EXPECT_EQ(answer->second, TPageDocument::NotLoadedText());
    Server.Release("/haengt");
}

TEST_F(PageDocumentEngineTest, TreeHighlightAndEditMode)
{
    // 300 characters are long enough to be cut in the tree, which the check for 250 characters
    // plus "..." relies on.
    const QString longText(300, QLatin1Char('w'));
    Server.AddPage("/baum", QStringLiteral("Baum"),
                   QStringLiteral("<a href='x' target='_blank'>Link</a><div id='aussen'><p id='mitte'>Suche "
                                  "<span id='innen'>TREFFER</span></p></div><p>") + longText
                       + QStringLiteral("</p>"));
    IWebView* view = OpenLoaded("/baum", QStringLiteral("Baum"));
    ASSERT_NE(view, nullptr);
    TBrowserClass* page = Form->BrowserList().GetActiveClass();
    ASSERT_NE(page, nullptr);

    QTreeWidget tree;
    // The tree is filled after the call returns, so the first top-level item is taken as the sign
    // that the answer has arrived.
    page->GetHTMLTree(&tree);
    ASSERT_TRUE(WaitUntil([&] { return tree.topLevelItemCount() > 0; }));
    QStringList texts;
    // The iterator visits items at every depth, so the checks below do not depend on where a node
    // hangs.
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        texts.append((*it)->text(0));
    // Each attribute value is followed by a blank, also the last one, hence the gap before the
    // closing bracket.
    EXPECT_TRUE(texts.contains(QStringLiteral("A (href = x target = _blank )"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(longText.left(250) + QStringLiteral("...")));
    EXPECT_TRUE(texts.contains(QStringLiteral("HTML")));

    std::optional<int> coloured;
    // The search text is in lower case and the page has it in capitals, so the one expected hit
    // also proves that case is ignored.
    TPageDocument::SearchAndHighlightText(view, QStringLiteral("treffer"), [&](int count) { coloured = count; });
    ASSERT_TRUE(WaitUntil([&] { return coloured.has_value(); }));
    EXPECT_EQ(*coloured, 1);
    // Elements with an id can be reached as global names in the script. Only the innermost element
    // around the hit may be coloured; the two empty styles of its ancestors leave the bare "||" at
    // the end.
    EXPECT_EQ(Probe(view, QStringLiteral("[innen.style.color, mitte.style.color, aussen.style.color].join('|')"))
                  .toString(),
              QStringLiteral("rgb(0, 255, 0)||"));

    // Switching on comes first, so that the second round really has something to switch off. The
    // mode is read back straight after being set, so the query must already see the change.
    for (const bool on : {true, false}) {
        std::optional<bool> mode;
        TPageDocument::SetDesignMode(view, on);
        TPageDocument::GetDesignMode(view, [&](bool now) { mode = now; });
        ASSERT_TRUE(WaitUntil([&] { return mode.has_value(); }));
        EXPECT_EQ(*mode, on);
    }
}

TEST_F(PageDocumentEngineTest, PictureOfThePage)
{
    // Hidden overflow keeps scroll bars out of the picture, and the fixed square gives a known
    // colour at a known corner.
    Server.AddPage("/bild", QStringLiteral("Bild"),
                   QStringLiteral("<style>html,body{margin:0;background:#ff0000;overflow:hidden}</style>"
                                  "<div style='position:fixed;left:0;top:0;width:100px;height:100px;"
                                  "background:#0000ff'></div>"));
    IWebView* view = OpenLoaded("/bild", QStringLiteral("Bild"));
    ASSERT_NE(view, nullptr);
    const QSize before = view->Widget()->size();
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("seite.jpg"));
    std::optional<bool> saved;
    // The first size is that of the finished picture. The square is 100 pixels wide, or 50 if 600
    // by 400 is scaled down to 300 by 200; the point (20, 20) lies inside it and (200, 150)
    // outside it in both cases.
    TPageSnapshot::Take(view, fileName, QSize(300, 200), QSize(600, 400),
                        [&](bool ok, const QString&) { saved = ok; });
    ASSERT_TRUE(WaitUntil([&] { return saved.has_value(); }));
    ASSERT_TRUE(*saved);
    const QImage picture(fileName);
    ASSERT_EQ(picture.size(), QSize(300, 200));
    const QColor box = picture.pixelColor(20, 20);
    const QColor page = picture.pixelColor(200, 150);
    // JPEG is lossy, so the colours are checked against bounds and not for exact values.
    EXPECT_GT(box.blue(), 200) << box.name().toStdString();
    EXPECT_LT(box.red(), 60) << box.name().toStdString();
    EXPECT_GT(page.red(), 200) << page.name().toStdString();
    EXPECT_LT(page.blue(), 60) << page.name().toStdString();
    // The view may get its old size back only after the callback. The result of the wait is
    // ignored because the comparison below reports both sizes if it fails.
    WaitUntil([&] { return view->Widget()->size() == before; }, 2000);
    EXPECT_EQ(view->Widget()->size(), before);
}

TEST_F(PageDocumentEngineTest, PhotographCommandWritesTheScreenSize)
{
    Server.AddPage("/foto", QStringLiteral("Foto"),
                   QStringLiteral("<style>body{background:#00ff00}</style>"));
    IWebView* view = OpenLoaded("/foto", QStringLiteral("Foto"));
    ASSERT_NE(view, nullptr);
    QTemporaryDir folder;
    // The name has no extension here; the picture is read back as "foto.jpg", so the command has
    // to add the ending itself.
    Dialogs.FileName = folder.filePath(QStringLiteral("foto"));
    // The spy must be connected before the action is triggered, or a signal sent early would be
    // missed.
    QSignalSpy done(&Form->DocumentCommands(), &TDocumentCommands::PhotographDone);
    Form->Action(QStringLiteral("PhotographBrowserAction"))->trigger();
    ASSERT_TRUE(WaitUntil([&] { return done.count() == 1; }));
    ASSERT_TRUE(done.at(0).at(0).toBool());
    std::optional<QSize> screen;
    TPageSnapshot::ScreenSize(view, [&](QSize size) { screen = size; });
    ASSERT_TRUE(WaitUntil([&] { return screen.has_value(); }));
    const QImage picture(Dialogs.FileName + QStringLiteral(".jpg"));
    EXPECT_EQ(picture.size(), *screen);
    EXPECT_GT(picture.pixelColor(picture.width() / 2, picture.height() / 2).green(), 200);
    // Setting this variable to a file name keeps the picture after the temporary folder is gone.
    // QFile::copy does not overwrite, so an existing file stays as it is.
    if (!qEnvironmentVariableIsEmpty("KIVO_KEEP_SNAPSHOT"))
        QFile::copy(Dialogs.FileName + QStringLiteral(".jpg"), qEnvironmentVariable("KIVO_KEEP_SNAPSHOT"));

    // A page gone before the picture: the error box, no file.
    Dialogs.FileName = folder.filePath(QStringLiteral("weg.jpg"));
    // Clearing the spy makes the count of 1 below stand for the second run alone.
    done.clear();
    Form->Action(QStringLiteral("PhotographBrowserAction"))->trigger();
    // The page is removed directly after the trigger, with no wait in between, so the picture is
    // still outstanding. The view must not be used after this line.
    Form->BrowserList().DeleteSelectedBrowserInstance(Form->BrowserList().GetBrowserIndex(view));
    ASSERT_TRUE(WaitUntil([&] { return done.count() == 1; }));
    EXPECT_FALSE(done.at(0).at(0).toBool());
    EXPECT_EQ(Dialogs.Questions.last(), QStringLiteral("Beim Photographie-Vorgang ist ein Fehler aufgetreten!"));
    EXPECT_FALSE(QFile::exists(Dialogs.FileName));
}

TEST_F(PageDocumentEngineTest, SiteIconOnTabAndNode)
{
    // The setting has to be on before the page is opened, as the icon is fetched in the course of
    // loading.
    Form->MutableSettings().LoadFavIcon = true;
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(QColor(0, 128, 0));
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    icon.save(&png, "PNG");
    KivoTest::THttpResponse response;
    response.Headers = {{"Content-Type", "image/png"}};
    response.Body = png.data();
    Server.AddRoute("/favicon.ico", response);
    Server.AddPage("/symbol", QStringLiteral("Symbol"));
    IWebView* view = OpenLoaded("/symbol", QStringLiteral("Symbol"));
    ASSERT_NE(view, nullptr);
    const int index = Form->BrowserList().GetBrowserPageControlIndex(view);
    ASSERT_GE(index, 0);
    // The icon can arrive after the page counts as loaded, so it gets a wait of its own. The same
    // index then serves for the list, which therefore has to keep the order of the tabs.
    ASSERT_TRUE(WaitUntil([&] { return !Form->BrowserPageControl()->tabIcon(index).isNull(); }));
    EXPECT_FALSE(Form->BrowserItemsListBox()->topLevelItem(index)->icon(0).isNull());
    EXPECT_GE(Server.RequestCount("/favicon.ico"), 1);
}

}  // namespace
