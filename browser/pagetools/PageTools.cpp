/*
 * Opens the tool windows and dialogs that work on browser pages, and clears the HTTP cache.
 * BindActions ties named actions to the methods. The HTML, collector and cache windows are created
 * on first use, kept in members and brought to the front on later calls, while the page options
 * and zone dialogs are made anew each time and delete themselves when closed. The tools share the
 * pages, settings and profile in m_parts, which must stay valid while they are in use. CloseAll
 * removes the kept windows; the destructor relies on it because the cache window holds callbacks
 * into this object.
 */
#include "browser/pagetools/PageTools.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebView.h"
#include "browser/pages/engine/EngineProfile.h"
#include "browser/pagetools/CacheForm.h"
#include "browser/pagetools/CacheStore.h"
#include "browser/pagetools/CollectorForm.h"
#include "browser/settings/LanguagePack.h"
#include "browser/shell/DialogService.h"
#include "browser/pagetools/HTMLForm.h"
#include "browser/pagetools/IEOptionForm.h"
#include "browser/pagetools/ZoneInfoForm.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/ActionRegistry.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

TPageTools::TPageTools(const TParts& parts, IDialogService& dialogs, Kivo::TLogSink log, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
    , m_dialogs(dialogs)
    , m_log(std::move(log))
{
}

TPageTools::~TPageTools()
{
    CloseAll();
}

void TPageTools::BindActions()
{
    const TActionBinding<TPageTools> handlers[] = {
        {"ShowHTMLAction", &TPageTools::ShowHTMLActionExecute},
        {"BrowserIEOptionsAction", &TPageTools::BrowserIEOptionsActionExecute},
        {"ShowCollectorAction", &TPageTools::ShowCollectorActionExecute},
        {"ShowCacheAction", &TPageTools::ShowCacheActionExecute},
    };
    m_parts.Actions->Bind(this, handlers);
    // These two do not fit the table above: one returns its form, which the lambda drops, and the
    // other needs an argument. Passing true makes the action ask before it clears the cache.
    connect(m_parts.Actions->Action(QStringLiteral("ZoneInformationAction")), &QAction::triggered, this,
            [this] { ZoneInformationActionExecute(); });
    connect(m_parts.Actions->Action(QStringLiteral("DeleteIECacheAction")), &QAction::triggered, this,
            [this] { DeleteIECacheActionExecute(true); });
}

THTMLForm* TPageTools::HTMLForm() const
{
    return m_htmlForm;
}

void TPageTools::ShowHTMLActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.ShowHTMLActionExecute", [&] {
        if (!m_htmlForm) {
            // A window of its own beside the main window, with its own taskbar entry.
            m_htmlForm = new THTMLForm({m_parts.Pages, m_parts.Settings, &m_dialogs, m_log, m_parts.Closing});
        }
        // show() alone would leave a minimized window minimized.
        if (m_htmlForm->isMinimized())
            m_htmlForm->showNormal();
        m_htmlForm->show();
        m_htmlForm->raise();
        m_htmlForm->activateWindow();
    });
}

void TPageTools::RefreshHTMLCode()
{
    Kivo::Guarded(m_log, "TMainForm.RefreshHTMLCode", [&] {
        // Closing may be an empty function, and calling an empty std::function throws, so it is
        // tested before the call. The refresh is skipped when the window does not exist, does not
        // want it, or the program is closing.
        if (m_htmlForm && m_htmlForm->RefreshOnPageChange() && !(m_parts.Closing && m_parts.Closing()))
            m_htmlForm->RefreshToolButtonClick();
    });
}

void TPageTools::ReopenTools()
{
    if (m_parts.Settings->HTMLCodeWasVisible)
        ShowHTMLActionExecute();
    if (m_parts.Settings->CollectorWasVisible)
        ShowCollectorActionExecute();
}

TCollectorForm* TPageTools::CollectorForm() const
{
    return m_collectorForm;
}

void TPageTools::ShowCollectorActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.ShowCollectorActionExecute", [&] {
        // The main window is the parent here, unlike for the HTML window, so Qt deletes the
        // collector along with it.
        if (!m_collectorForm)
            m_collectorForm = new TCollectorForm(
                {m_parts.Pages, m_parts.Settings, &m_dialogs, m_log, m_parts.Closing, m_parts.Window}, m_parts.Window);
        m_collectorForm->show();
        m_collectorForm->raise();
        m_collectorForm->activateWindow();
    });
}

void TPageTools::CloseAll()
{
    // Each window is closed before it is deleted so that its close handling still runs. The
    // guarded pointers turn null on deletion, whether done here or by a parent window, so a second
    // call finds nothing to do.
    if (m_cacheForm) {
        m_cacheForm->close();
        delete m_cacheForm.data();
    }
    if (m_collectorForm) {
        m_collectorForm->close();
        delete m_collectorForm.data();
    }
    if (m_htmlForm) {
        m_htmlForm->close();
        delete m_htmlForm.data();
    }
}

void TPageTools::BrowserIEOptionsActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.BrowserIEOptionsActionExecute",
                  [&] { OpenPageOptions(m_parts.Pages->GetActiveClass()); });
}

// Shows the options of one page and returns at once; the answer is handled later in the finished
// handler. The result is null without a page or its browser, and the form deletes itself on
// closing, so a caller must not keep the pointer beyond that.
TIEOptionForm* TPageTools::OpenPageOptions(TBrowserClass* page)
{
    TIEOptionForm* form = nullptr;
    Kivo::Guarded(m_log, "TMainForm.BrowserIEOptionsActionExecute", [&] {
        if (!page || !page->WebBrowser())
            return;
        TIEOptionForm::TStandard standard;
        // Stores the options as the standard: first into the shared settings object, then through
        // SaveSettings if that callback is set.
        standard.Save = [this](TDownloadOptions options) {
            Kivo::Guarded(m_log, "TIEOptionForm.BitBtn1Click", [&] {
                TDownloadOptionSet::ToSettings(options, *m_parts.Settings);
                if (m_parts.SaveSettings)
                    m_parts.SaveSettings();
            });
        };
        // The settings are read anew before the conversion, so the form gets the stored standard
        // and not a value changed in memory since. Without a ReloadSettings callback the values in
        // memory are used.
        standard.Load = [this] {
            TDownloadOptions options = 0;
            Kivo::Guarded(m_log, "TIEOptionForm.SetStdClick", [&] {
                if (m_parts.ReloadSettings)
                    m_parts.ReloadSettings();
                options = TDownloadOptionSet::FromSettings(*m_parts.Settings);
            });
            return options;
        };
        form = new TIEOptionForm(std::move(standard), m_parts.Window);
        form->setAttribute(Qt::WA_DeleteOnClose);
        // The state before editing, kept to detect a changed appearance later. The five flags in
        // braces are matched by position with Appearance[0] to Appearance[4] below, so both places
        // must keep the same order.
        const TIEOptionForm::TPageState before{page->AutoRefresh, page->AutoRefreshSeconds, page->Title, page->KeepName,
                                               {page->No3DBorder, page->UseFlatScrollBars, page->NoScrollbars,
                                                page->UseTheme, page->DisablePICS}};
        form->SetPage(page->WebBrowser()->Title(), page->DownloadOptions(), &before);
        // The dialog does not block the program, so the page may be closed while it is open; the
        // guarded pointer then turns null and the answer is dropped.
        const QPointer<TBrowserClass> target(page);
        connect(form, &QDialog::finished, this, [this, form, target, before](int result) {
            if (result != QDialog::Accepted || !target)
                return;
            Kivo::Guarded(m_log, "TMainForm.BrowserIEOptionsActionExecute", [&] {
                target->SetDownloadOptions(form->Options());
                if (form->BlockChecked()) {
                    // The address once: a second entry of the same text blocks nothing more.
                    const QString address = target->WebBrowser()->Url().toString();
                    if (!m_parts.Settings->BlockedURLs.contains(address))
                        m_parts.Settings->BlockedURLs.append(address);
                }
                const TIEOptionForm::TPageState after = form->PageState();
                target->AutoRefresh = after.AutoRefresh;
                target->AutoRefreshSeconds = after.AutoRefreshSeconds;
                target->Title = after.Title;
                target->KeepName = after.KeepName;
                target->No3DBorder = after.Appearance[0];
                target->UseFlatScrollBars = after.Appearance[1];
                target->NoScrollbars = after.Appearance[2];
                target->UseTheme = after.Appearance[3];
                target->DisablePICS = after.Appearance[4];
                // The appearance is applied again just when one of the five flags differs, so a
                // changed title or refresh interval alone does not trigger it.
                if (after.Appearance != before.Appearance)
                    target->ApplyAppearance();
                // With automatic refresh on, the moment of confirmation becomes the last load
                // time, even though nothing was loaded now.
                if (target->AutoRefresh)
                    target->LastLoad = QDateTime::currentDateTime();
            });
            // Sent after the page has taken its new values, so a receiver can read them from it. A
            // cancelled dialog or a closed page has returned earlier and sends nothing.
            Q_EMIT PageOptionsApplied();
        });
        form->open();
    });
    return form;
}

TZoneInfoForm* TPageTools::ZoneInformationActionExecute()
{
    TZoneInfoForm* form = nullptr;
    Kivo::Guarded(m_log, "TMainForm.ZoneInformationActionExecute", [&] {
        const TXIniClass& settings = *m_parts.Settings;
        TUrlZones::TSettings zones;
        // The settings hold prohibitions and the zone form expects permissions, so the flags are
        // inverted: DLCTL_NO_SCRIPTS set to true gives ScriptsAllowed false.
        zones.ScriptsAllowed = !settings.DLCTL_NO_SCRIPTS;
        zones.FramesAllowed = !settings.DLCTL_NO_FRAMEDOWNLOAD;
        zones.CookiesAllowed = true;  // the profile takes every cookie
        // With blocking switched off the list is passed as empty, so entries that have no effect
        // are not shown as blocked.
        zones.BlockedURLs = settings.BlockURLs ? settings.BlockedURLs : QStringList();
        form = new TZoneInfoForm(std::move(zones), m_parts.Window);
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->open();
    });
    return form;
}

void TPageTools::DeleteIECacheActionExecute(bool ask)
{
    Kivo::Guarded(m_log, "TMainForm.DeleteIECacheActionExecute", [&] {
        if (!m_parts.Profile)
            return;
        // With ask false the question is skipped and the cache is cleared straight away.
        if (ask
            && m_dialogs.ShowDialogBox(m_parts.Window, QStringLiteral("Kivo-Browser"), LangText(240),
                                       TDialogType::Question, QMessageBox::Yes | QMessageBox::No)
                   != QMessageBox::Yes)
            return;
        m_parts.Profile->ClearHttpCache();
    });
}

// Clears the cache and reports through done, which must hold a function. Without a profile it is
// called with false before this returns; otherwise it is called once from the timer, unless this
// object is deleted first and takes the timer with it.
void TPageTools::ClearCache(std::function<void(bool gone)> done)
{
    if (!m_parts.Profile) {
        done(false);
        return;
    }
    const QString folder = m_parts.Profile->CacheDataFolder();
    m_parts.Profile->ClearHttpCache();
    // The engine says nothing when it is done: the folder is watched instead.
    auto* timer = new QTimer(this);
    timer->setInterval(250);
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + kClearWaitMs;
    connect(timer, &QTimer::timeout, this, [timer, folder, deadline, done = std::move(done)] {
        // The first look comes after 250 ms and repeats at that interval until the folder reads as
        // empty or the deadline has passed. Files still there at the deadline make done receive
        // false. A profile without a cache folder counts as gone.
        const bool gone = folder.isEmpty() || TCacheStore::ReadFolder(folder).isEmpty();
        if (!gone && QDateTime::currentMSecsSinceEpoch() < deadline)
            return;
        // Stopped before done runs, because done may open a dialog with its own event loop, where
        // another tick would call it again. The timer is deleted later since this is its own
        // signal.
        timer->stop();
        timer->deleteLater();
        done(gone);
    });
    timer->start();
}

TCacheForm* TPageTools::CacheForm() const
{
    return m_cacheForm;
}

// The folder is made on the first call and reused after that, also by a cache window opened later.
// QTemporaryDir removes it with its contents when this object goes away.
QString TPageTools::CopyFolder()
{
    if (!m_copyFolder) {
        // A fresh folder of our own (mkdtemp makes it 0700).
        m_copyFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kivo-cache-XXXXXX"));
        if (!m_copyFolder->isValid()) {
            // Reset after a failure so that the next call tries again; the caller gets an empty
            // string and has to check for it.
            m_copyFolder.reset();
            return {};
        }
    }
    return m_copyFolder->path();
}

void TPageTools::ShowCacheActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.ShowCacheActionExecute", [&] {
        if (m_dialogs.ShowDialogBox(m_parts.Window, QStringLiteral("Kivo-Browser"), LangText(226),
                                    TDialogType::Question, QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::No)
            return;
        // Remembered before the window is created, because only a new one is filled below; a
        // window that is already open keeps its present list.
        const bool made = !m_cacheForm;
        if (made) {
            TCacheForm::TParts parts;
            parts.Profile = m_parts.Profile;
            parts.History = m_parts.History;
            parts.Desktop = m_parts.Desktop;
            parts.OpenAddress = [this](const QString& address) { m_parts.Pages->AddNewBrowserInstance(address); };
            // The cache window reaches ClearCache and CopyFolder through these callbacks, which
            // capture this object, so the window must not outlive it.
            parts.ClearCache = [this](std::function<void(bool)> done) { ClearCache(std::move(done)); };
            parts.CopyFolder = [this] { return CopyFolder(); };
            parts.Dialogs = &m_dialogs;
            parts.Log = m_log;
            const QList<QAction*> actions = m_parts.Actions->All();
            for (QAction* action : actions) {
                // The action is found by its object name, so renaming it would leave the cache
                // window without it.
                if (action->objectName() == QLatin1String("DeleteCookiesAction"))
                    parts.DeleteCookies = action;
            }
            // A window of its own with its own taskbar entry.
            m_cacheForm = new TCacheForm(std::move(parts));
        }
        if (m_cacheForm->isMinimized())
            m_cacheForm->showNormal();
        m_cacheForm->show();
        m_cacheForm->raise();
        m_cacheForm->activateWindow();
        // The first fill comes after the window has been shown and raised.
        if (made)
            m_cacheForm->RefreshClick();
    });
}
