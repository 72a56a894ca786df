// The side panel's views on the real engine against the loopback HTTP
// fixture: the history records a real visit, the HTML tree cuts long texts
// and caps huge pages, the links view lists a page's links, and answers for a
// page that closed meanwhile do nothing.

#include "support/EventWait.h"
#include "support/HttpServer.h"
#include "ScriptedDialogs.h"

#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebEngineView.h"
#include "browser/shell/HistoryGroup.h"
#include "browser/shell/HistoryModel.h"
#include "browser/shell/HistoryStore.h"
#include "browser/shell/HTMLTreeGroup.h"
#include "browser/shell/LinksGroup.h"
#include "browser/shell/MainForm.h"
#include "browser/shell/SideViews.h"
#include "browser/shell/StatusLog.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

using KivoTest::Pause;
using KivoTest::WaitUntil;

// Fixture for the tests that need a shown main form with a real engine. A test adds its pages to
// Server, loads them through OpenLoaded and then works on the groups behind Form->SideViews(). The
// engine answers later, so results are waited for with WaitUntil.
class SideViewsEngineTest : public ::testing::Test {
protected:
    KivoTest::THttpServer Server;
    // Held by pointer, as Form is, so that the destructor can end both at a chosen moment and not
    // only after its body.
    std::unique_ptr<TWebEngineFactory> Factory = std::make_unique<TWebEngineFactory>();
    TScriptedDialogs Dialogs;
    // Built from *Factory and Dialogs, so it has to stay declared after both.
    std::unique_ptr<TMainForm> Form = std::make_unique<TMainForm>(*Factory, Dialogs);

    SideViewsEngineTest()
    {
        Form->resize(1000, 700);
        Form->show();
        // The tests of this fixture run with this action checked, among them the double-click in
        // LinksOfThePage that expects one more browser.
        Form->Action(QStringLiteral("OpenInNewWindowAction"))->setChecked(true);
    }

    // Form goes first because it was built on the factory. Both are reset by hand because members
    // would otherwise end after this body, and the pause would then pass before the engine is shut
    // down.
    ~SideViewsEngineTest() override
    {
        Form.reset();
        Factory.reset();
        Pause(500);  // the engine writes the closed profile's last files from its own threads
    }

    // Opens a page that was added to Server before and returns its view once it carries the
    // expected title and has stopped loading. A missing view, or a title that does not come within
    // WaitUntil's default time, gives null, so callers check the result before going on.
    IWebView* OpenLoaded(const QByteArray& path, const QString& title)
    {
        IWebView* view = Form->BrowserList().AddNewBrowserInstance(Server.Url(QString::fromLatin1(path)).toString());
        if (!view || !WaitUntil([&] { return view->Title() == title && !view->IsLoading(); }))
            return nullptr;
        return view;
    }

    // Collects the first column of each item at any depth, a parent before its children. The
    // nesting is lost, which is enough to ask whether a text occurs somewhere in the tree.
    QStringList TreeTexts(QTreeWidget* tree)
    {
        QStringList texts;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            texts.append((*it)->text(0));
        return texts;
    }
};

TEST_F(SideViewsEngineTest, ARealVisitIsInTheHistoryWithItsTitle)
{
    Server.AddPage("/besuch", QStringLiteral("Besuchte Seite"), QStringLiteral("<p>da</p>"));
    IWebView* view = OpenLoaded("/besuch", QStringLiteral("Besuchte Seite"));
    ASSERT_NE(view, nullptr);
    const QString address = Server.Url(QStringLiteral("/besuch")).toString();
    // The store is read anew from its file on each try, so this waits for what is on disk and not
    // for what the form holds in memory. An entry that has the address but still another title
    // does not end the wait.
    ASSERT_TRUE(WaitUntil([&] {
        THistoryStore disk(THistoryStore::DefaultFileName());
        for (const THistoryEntry& entry : disk.Entries())
            if (entry.Address == address && entry.Title == QStringLiteral("Besuchte Seite"))
                return true;
        return false;
    }, 10000));

    // The view shows it under today and the fixture's host.
    THistoryGroup& group = Form->SideViews().HistoryGroup();
    // The group is opened before its model is read.
    group.VerlaufGroupOpen();
    THistoryModel* model = group.Model();
    // The counts of one hold only when the history had no other day or host before this visit.
    ASSERT_EQ(model->rowCount(), 1);
    const QModelIndex day = model->index(0, 0);
    ASSERT_EQ(model->rowCount(day), 1);
    const QModelIndex host = model->index(0, 0, day);
    EXPECT_EQ(host.data().toString(), QStringLiteral("127.0.0.1"));
    const QModelIndex visit = model->index(0, 0, host);
    EXPECT_EQ(visit.data().toString(), QStringLiteral("Besuchte Seite"));
    EXPECT_EQ(visit.data(THistoryModel::AddressRole).toString(), address);

    // A title the page sets later follows the visit.
    view->RunScript(QStringLiteral(":/test/Probe.js"), QStringLiteral("document.title = 'Neuer Titel'"), {});
    // The three indexes are fetched again on each try, because a plain QModelIndex may not be kept
    // while the model changes.
    ASSERT_TRUE(WaitUntil([&] {
        const QModelIndex d = model->index(0, 0);
        const QModelIndex h = model->index(0, 0, d);
        return model->index(0, 0, h).data().toString() == QStringLiteral("Neuer Titel");
    }, 10000));
    // Read once and without waiting: when the model shows the new title, the file must already
    // have it.
    EXPECT_EQ(THistoryStore(THistoryStore::DefaultFileName()).Entries().last().Title, QStringLiteral("Neuer Titel"));
}

TEST_F(SideViewsEngineTest, HTMLTreeCutsLongTextsAndCapsHugePages)
{
    // 300 characters are 50 more than the tree keeps, so the expected node is 250 times w followed
    // by three dots, 253 characters in all.
    const QString longText(300, QLatin1Char('w'));
    Server.AddPage("/baum", QStringLiteral("Baum"), QStringLiteral("<p>") + longText + QStringLiteral("</p>"));
    ASSERT_NE(OpenLoaded("/baum", QStringLiteral("Baum")), nullptr);
    THTMLTreeGroup& group = Form->SideViews().HTMLTree();
    // Empty until the callback runs, which keeps "no answer yet" apart from an answer of false.
    std::optional<bool> built;
    group.RefreshHTMLTreeToolButtonClick([&](bool ok) { built = ok; });
    ASSERT_TRUE(WaitUntil([&] { return built.has_value(); }));
    ASSERT_TRUE(*built);
    const QStringList texts = TreeTexts(group.HTMLTreeView());
    // QStringList::contains compares whole entries, so a node with the uncut 300 characters would
    // not match.
    EXPECT_TRUE(texts.contains(longText.left(250) + QStringLiteral("..."))) << texts.join('|').toStdString();

    // 200,000 nodes: a capped tree, quickly, that says so in its last node.
    Server.AddRoute("/riesig", {200, {{"Content-Type", "text/html"}},
                                "<html><head><title>Riesig</title></head><body><script>"
                                "var f = document.createDocumentFragment();"
                                "for (var i = 0; i < 200000; ++i) f.appendChild(document.createElement('i'));"
                                "document.body.appendChild(f);</script></body></html>"});
    // The script runs while the page is parsed, so its 200,000 elements are in place when loading
    // ends.
    ASSERT_NE(OpenLoaded("/riesig", QStringLiteral("Riesig")), nullptr);
    // Without the reset the wait below would end at once on the answer of the first build.
    built.reset();
    QElapsedTimer timer;
    // Started after the page has loaded, so the five seconds cover only the building of the tree.
    timer.start();
    group.RefreshHTMLTreeToolButtonClick([&](bool ok) { built = ok; });
    ASSERT_TRUE(WaitUntil([&] { return built.has_value(); }));
    // Reaching the cap still counts as success; the cut is told by the last top-level node alone.
    EXPECT_TRUE(*built);
    EXPECT_LT(timer.elapsed(), 5000);
    QTreeWidget* tree = group.HTMLTreeView();
    ASSERT_GT(tree->topLevelItemCount(), 0);
    EXPECT_TRUE(tree->topLevelItem(tree->topLevelItemCount() - 1)->text(0).contains(QStringLiteral("abgebrochen")));

    // 2,000 levels deep: the walk stops at its depth cap as well.
    Server.AddRoute("/tief", {200, {{"Content-Type", "text/html"}},
                              "<html><head><title>Tief</title></head><body><script>"
                              "var n = document.body; for (var i = 0; i < 2000; ++i) "
                              "n = n.appendChild(document.createElement('div'));</script></body></html>"});
    ASSERT_NE(OpenLoaded("/tief", QStringLiteral("Tief")), nullptr);
    built.reset();
    group.RefreshHTMLTreeToolButtonClick([&](bool ok) { built = ok; });
    ASSERT_TRUE(WaitUntil([&] { return built.has_value(); }));
    // Finds the deepest item by counting the parents of each one; a top-level item has depth 0.
    int depth = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        int d = 0;
        for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
            ++d;
        depth = std::max(depth, d);
    }
    // An uncut tree would be about 2,000 levels deep. The bound of 520 shows that the walk stopped
    // far earlier without fixing the exact cap.
    EXPECT_LT(depth, 520);
    EXPECT_TRUE(tree->topLevelItem(tree->topLevelItemCount() - 1)->text(0).contains(QStringLiteral("abgebrochen")));
}

TEST_F(SideViewsEngineTest, LinksOfThePage)
{
    Server.AddPage("/links", QStringLiteral("Links"),
                   QStringLiteral("<a href='/ziel/datei.html?x=1#oben' name='anker' target='_blank' rel='next'>a</a>"
                                  "<area href='http://anders.test:8080/'>"));
    ASSERT_NE(OpenLoaded("/links", QStringLiteral("Links")), nullptr);
    TLinksGroup& links = Form->SideViews().Links();
    // Set before the list is filled, because the detail nodes checked below are expected only with
    // it on.
    links.MoreInformationCheckBox()->setChecked(true);
    std::optional<bool> filled;
    links.FillLinkListAction([&](bool ok) { filled = ok; });
    ASSERT_TRUE(WaitUntil([&] { return filled.has_value(); }));
    ASSERT_TRUE(*filled);
    QTreeWidget* tree = links.OnlyLinksListBox();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("Links"));
    EXPECT_TRUE(root->isExpanded());
    // The a and the area element both count as links and keep their order in the page.
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(1)->text(0), QStringLiteral("http://anders.test:8080/"));
    QTreeWidgetItem* link = root->child(0);
    // The page gives a relative address; the node shows it completed with the fixture's host and
    // port.
    EXPECT_EQ(link->text(0), Server.Url(QStringLiteral("/ziel/datei.html?x=1#oben")).toString());
    QStringList details;
    for (int i = 0; i < link->childCount(); ++i)
        details.append(link->child(i)->text(0));
    const QString port = QString::number(Server.Port());
    // The lists are compared item by item, so the order of the details matters too. Host carries
    // the port and HostName does not, NameProp is the last part of the path, and Search and Hash
    // keep their ? and #.
    EXPECT_EQ(details, (QStringList{QStringLiteral("Name: anker"), QStringLiteral("Host: 127.0.0.1:") + port,
                                    QStringLiteral("HostName: 127.0.0.1"), QStringLiteral("Protokoll: http:"),
                                    QStringLiteral("Port: ") + port, QStringLiteral("NameProp: datei.html"),
                                    QStringLiteral("Target: _blank"), QStringLiteral("Rel: next"),
                                    QStringLiteral("PathName: /ziel/datei.html"), QStringLiteral("Search: ?x=1"),
                                    QStringLiteral("Hash: #oben")}));

    // A double-click on the link opens it.
    const int before = Form->BrowserList().Count();
    // The handler is called directly with the item, and the count is read straight after it, so
    // the new browser must be in the list before the handler returns.
    links.OnlyLinksListBoxDblClick(link);
    EXPECT_EQ(Form->BrowserList().Count(), before + 1);
}

// Needs neither page nor form: FillLinks is static and takes the links as JSON, so values can be
// tried here that a real page would hardly give.
TEST(LinksGroupNodes, OnlyNameAndPortGiveTwoDetailsThePortBold)
{
    QTreeWidget tree;
    // The host is two blanks and must give no node, which leaves name and port: two details, not
    // three.
    const QJsonObject link{{"href", "http://x.test/"}, {"name", "n"}, {"port", "81"}, {"host", "  "}};
    TLinksGroup::FillLinks(&tree, QJsonObject{{"title", "T"}, {"links", QJsonArray{link}}}, true);
    QTreeWidgetItem* node = tree.topLevelItem(0)->child(0);
    ASSERT_EQ(node->childCount(), 2);
    EXPECT_EQ(node->child(0)->text(0), QStringLiteral("Name: n"));
    EXPECT_FALSE(node->child(0)->font(0).bold());
    EXPECT_EQ(node->child(1)->text(0), QStringLiteral("Port: 81"));
    EXPECT_TRUE(node->child(1)->font(0).bold());
    // The second fill has to replace the first one's nodes. Were they kept, the first link would
    // still have its two children. The pointer node is not used after this.
    TLinksGroup::FillLinks(&tree, QJsonObject{{"title", "T"}, {"links", QJsonArray{link}}}, false);
    EXPECT_EQ(tree.topLevelItem(0)->child(0)->childCount(), 0);
}

// Asks both views about a large page and closes it before either answer is awaited. The callbacks
// must still come, with false, or a caller would wait for ever.
TEST_F(SideViewsEngineTest, AnAnswerAfterThePageClosedDoesNothing)
{
    Server.AddRoute("/langsam", {200, {{"Content-Type", "text/html"}},
                                 "<html><head><title>Langsam</title></head><body><p>x</p><script>"
                                 "var n = 0; var f = document.createDocumentFragment();"
                                 "for (var i = 0; i < 100000; ++i) f.appendChild(document.createElement('b'));"
                                 "document.body.appendChild(f);</script></body></html>"});
    IWebView* view = OpenLoaded("/langsam", QStringLiteral("Langsam"));
    ASSERT_NE(view, nullptr);
    THTMLTreeGroup& tree = Form->SideViews().HTMLTree();
    TLinksGroup& links = Form->SideViews().Links();
    std::optional<bool> treeDone;
    std::optional<bool> linksDone;
    // Neither call is waited for, so both questions are still open when the browser is deleted.
    tree.RefreshHTMLTreeToolButtonClick([&](bool ok) { treeDone = ok; });
    links.FillLinkListAction([&](bool ok) { linksDone = ok; });
    QStringList errors;
    // Connected before the browser is deleted, so that error lines caused by the closing are
    // caught; other lines are ignored.
    QObject::connect(&Form->StatusLog(), &TStatusLog::LineAdded, Form.get(), [&](const QString& line, bool error) {
        if (error)
            errors.append(line);
    });
    // The index is looked up while view still exists; nothing below uses view again.
    Form->BrowserList().DeleteSelectedBrowserInstance(Form->BrowserList().GetBrowserIndex(view));
    ASSERT_TRUE(WaitUntil([&] { return treeDone.has_value() && linksDone.has_value(); }));
    EXPECT_FALSE(*treeDone);
    EXPECT_FALSE(*linksDone);
    // Neither view was filled earlier in this test, so a node here could only come from the closed
    // page.
    EXPECT_EQ(tree.HTMLTreeView()->topLevelItemCount(), 0);
    EXPECT_EQ(links.OnlyLinksListBox()->topLevelItemCount(), 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // A build that was cut off must not leave the group marked as busy.
    EXPECT_FALSE(tree.IsBuilding());
}

}  // namespace
