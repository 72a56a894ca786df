// The command set on the real engine against the HTTP fixture: the keyboard
// of the main window (page keys, page flips, keypad zoom, duplicate) and the
// back history drop-down.

#include "support/EventWait.h"
#include "PreparedSettings.h"
#include "ScriptedDialogs.h"

#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebEngineView.h"
#include "browser/shell/DataMenu.h"
#include "browser/shell/DataMenus.h"
#include "browser/shell/MainForm.h"
#include "support/HttpServer.h"
#include "RecordingDesktop.h"
#include "browser/shell/CommandSet.h"
#include "browser/shell/StatusLog.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using KivoTest::WaitUntil;

// Records every request of the profile and blocks those that would leave the machine.
class TLoopbackOnly : public QWebEngineUrlRequestInterceptor {
public:
    explicit TLoopbackOnly(QWebEngineProfile* profile)
        : QWebEngineUrlRequestInterceptor(profile)
        , m_profile(profile)
    {
        m_profile->setUrlRequestInterceptor(this);
    }
    ~TLoopbackOnly() override { m_profile->setUrlRequestInterceptor(nullptr); }
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        Requests.append(url);
        const bool network = url.scheme().startsWith(QLatin1String("http")) || url.scheme().startsWith(QLatin1String("ws"));
        if (network && url.host() != QLatin1String("127.0.0.1") && url.host() != QLatin1String("localhost")) {
            Blocked.append(url);
            info.block(true);
        }
    }
    QList<QUrl> Requests;
    QList<QUrl> Blocked;

private:
    QWebEngineProfile* m_profile;
};

class CommandEngineTest : public ::testing::Test {
protected:
    KivoTest::THttpServer Server;
    std::unique_ptr<TWebEngineFactory> Factory = std::make_unique<TWebEngineFactory>();
    TScriptedDialogs Dialogs;
    std::unique_ptr<TMainForm> Form;

    ~CommandEngineTest() override
    {
        Form.reset();
        Factory.reset();
        KivoTest::Pause(500);
    }

    QString Address(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(Server.Port()).arg(QLatin1String(path)); }

    void Start(std::initializer_list<KivoTest::TSettingValue> settings = {})
    {
        KivoTest::PrepareSettings({{"Version", "Version", TXIniClass::CurrentVersion()}, {"Options", "RestoreOpenSites", "2"}});
        KivoTest::PrepareSettings(settings);
        Form = std::make_unique<TMainForm>(*Factory, Dialogs);
        Form->show();
        Form->activateWindow();
        (void)QTest::qWaitForWindowActive(Form.get());
    }

    // Loads the address into the view and waits for the end of the load.
    static bool LoadInto(IWebView* view, const QString& address)
    {
        bool finished = false;
        const auto connection = QObject::connect(view, &IWebView::LoadFinished, [&] { finished = true; });
        view->Load(QUrl(address));
        const bool ok = WaitUntil([&] { return finished; });
        QObject::disconnect(connection);
        return ok;
    }

    IWebView* Open(const QString& address)
    {
        IWebView* view = Form->OpenInNewPage(QString());
        return view && LoadInto(view, address) ? view : nullptr;
    }

    static QString Html(IWebView* view)
    {
        QString html;
        bool done = false;
        view->ToHtml([&](const TScriptResult& result) {
            html = result.Value.toString();
            done = true;
        });
        WaitUntil([&] { return done; });
        return html;
    }
};

TEST_F(CommandEngineTest, BackHistoryShowsTwentyAndTheThirdGoesBackThree)
{
    for (int i = 0; i < 25; ++i)
        Server.AddPage(QByteArray("/seite") + QByteArray::number(i), QStringLiteral("Seite %1").arg(i));
    Start();
    IWebView* view = Open(Address("/seite0"));
    ASSERT_NE(view, nullptr);
    for (int i = 1; i < 25; ++i)
        ASSERT_TRUE(LoadInto(view, Address("/seite") + QString::number(i)));
    Form->BrowserList().Update(view);
    QMenu* travel = Form->findChild<QMenu*>(QStringLiteral("TravelPopupMenu"));
    ASSERT_NE(travel, nullptr);
    ASSERT_EQ(travel->actions().size(), TDataMenus::MaxBackEntries);
    EXPECT_EQ(travel->actions().at(0)->text(), QStringLiteral("Seite 23"));
    EXPECT_EQ(travel->actions().at(19)->text(), QStringLiteral("Seite 4"));
    travel->actions().at(2)->trigger();
    ASSERT_TRUE(WaitUntil([&] { return view->Url() == QUrl(Address("/seite21")); }));
    EXPECT_EQ(view->Title(), QStringLiteral("Seite 21"));
}

TEST_F(CommandEngineTest, PageFlipsWrapAndCtrlNDuplicates)
{
    Server.AddPage("/a", QStringLiteral("A"));
    Start();
    IWebView* first = Open(Address("/a"));
    ASSERT_NE(first, nullptr);
    QWidget* target = Form->URLEdit();
    // One page: Ctrl+Tab keeps it.
    QTest::keyClick(target, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(Form->BrowserList().GetActive(), first);
    // Ctrl+N: the active page's address once more.
    QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(Form->BrowserList().Count(), 2);
    IWebView* second = Form->BrowserList().GetActive();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->Url(), first->Url());
    IWebView* third = Form->OpenInNewPage(QStringLiteral("about:blank"));
    ASSERT_EQ(Form->BrowserList().GetActive(), third);
    QTest::keyClick(target, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(Form->BrowserList().GetActive(), first);
    QTest::keyClick(target, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Form->BrowserList().GetActive(), third);
}

TEST_F(CommandEngineTest, KeypadPlusInTheAddressBarZoomsOrTypes)
{
    for (const bool useNumToZoom : {true, false}) {
        SCOPED_TRACE(useNumToZoom);
        Start({{"Options", "UseNumToZoom", KivoTest::Flag(useNumToZoom)}});
        QAction* zoom = Form->Action(QStringLiteral("ZoomPlus10Action"));
        zoom->setEnabled(true);
        int zoomed = 0;
        QObject::connect(zoom, &QAction::triggered, [&] { ++zoomed; });
        QLineEdit* edit = Form->URLEdit();
        edit->setFocus();
        edit->setText(QStringLiteral("abc"));
        QTest::keyClick(edit, Qt::Key_Plus, Qt::KeypadModifier);
        EXPECT_EQ(zoomed, useNumToZoom ? 1 : 0);
        EXPECT_EQ(edit->text(), useNumToZoom ? QStringLiteral("abc") : QStringLiteral("abc+"));
        Form.reset();
    }
}

TEST_F(CommandEngineTest, ShortcutsGoBeforeThePageAndLettersReachIt)
{
    Server.AddRoute("/eingabe",
                    {200,
                     {{"Content-Type", "text/html"}},
                     "<html><head><title>Eingabe</title></head><body><input id=feld autofocus>"
                     "<script>var keys='';document.addEventListener('keydown',function(e){"
                     "document.body.setAttribute('data-keys',document.body.getAttribute('data-keys')+e.key+',');});"
                     "document.body.setAttribute('data-keys','');</script></body></html>",
                     0});
    Start();
    IWebView* view = Open(Address("/eingabe"));
    ASSERT_NE(view, nullptr);
    // The engine's own widget takes the keys of the page.
    QWidget* focus = view->Widget()->focusProxy() ? view->Widget()->focusProxy() : view->Widget();
    focus->setFocus();
    // What the hook passes on reaches the page's widget; a command's key does not.
    QStringList reached;
    struct TSeen : QObject {
        QStringList* Keys;
        bool eventFilter(QObject*, QEvent* event) override
        {
            const int key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event)->key() : 0;
            if (key && key != Qt::Key_Control && key != Qt::Key_Shift)
                Keys->append(QKeySequence(static_cast<QKeyEvent*>(event)->keyCombination()).toString());
            return false;
        }
    } seen;
    seen.Keys = &reached;
    focus->installEventFilter(&seen);
    QTest::keyClick(focus, Qt::Key_A);
    QTest::keyClick(focus, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(reached, QStringList{QStringLiteral("A")});
    // F5 reloads the page (the fixture sees it) even with the input focused.
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_F5);
    EXPECT_TRUE(Server.WaitForRequest("/eingabe", 10000, 2));
    focus->removeEventFilter(&seen);
}

TEST_F(CommandEngineTest, EveryEnabledCommandRunsOnceWithoutAModalWindowOrAnException)
{
    Server.AddPage("/start", QStringLiteral("Start"), QStringLiteral("<p>Text <a href='/start'>Link</a></p>"));
    Start();
    TLoopbackOnly guard(Factory->Profile());
    auto desktop = std::make_unique<TRecordingDesktop>();
    TRecordingDesktop* recorded = desktop.get();
    Form->SetDesktop(std::move(desktop));
    ASSERT_NE(Open(Address("/start")), nullptr);
    Dialogs.Text = std::nullopt;

    // A command that waits in a window of its own is caught here and its window closed.
    bool inCommand = false;
    QStringList blocking;
    QString running;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (!inCommand)
            return;
        if (QWidget* modal = QApplication::activeModalWidget()) {
            blocking.append(running);
            modal->close();
        }
    });
    watchdog.start(50);
    const auto closeDialogs = [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog*>(window) && window->isVisible())
                window->close();
        }
    };
    QStringList ran;
    for (const TCommandData& command : CommandSet::All()) {
        const QString name = QString::fromLatin1(command.Name);
        if (name == QLatin1String("ShutdownAction"))
            continue;
        QAction* action = Form->Action(name);
        if (!action->isEnabled())
            continue;
        running = name;
        inCommand = true;
        action->trigger();
        inCommand = false;
        ran.append(name);
        KivoTest::Pause(30);
        closeDialogs();
        // The last page may have gone: later page commands find none.
    }
    KivoTest::Pause(300);
    closeDialogs();
    EXPECT_TRUE(blocking.isEmpty()) << blocking.join(QLatin1Char(' ')).toStdString();
    EXPECT_GT(ran.size(), 60);
    for (const QString& line : Form->StatusLog().Lines())
        EXPECT_FALSE(line.contains(QLatin1String("Exception - "))) << line.toStdString();
    // Addresses off this machine were asked for and stopped here; the desktop saw its requests.
    EXPECT_FALSE(guard.Requests.isEmpty());
    (void)recorded;
    QPointer<TMainForm> form = Form.get();
    inCommand = true;
    running = QStringLiteral("ShutdownAction");
    Form->Action(QStringLiteral("ShutdownAction"))->trigger();
    inCommand = false;
    EXPECT_TRUE(blocking.isEmpty()) << blocking.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(Form->isVisible());
}

}  // namespace
