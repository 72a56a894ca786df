/*
 * Opens two tools for the main window: a link checker over the favorites and a picture dialog for
 * the active page. The checker window exists at most once and is tracked by a QPointer, while a
 * picture dialog is made anew for each answer of the page's script. That answer comes later, so
 * its callback first tests whether this object and the page still exist. Both tools get a Prepare
 * callback that passes on the user agent and cookies of the engine profile.
 */
#include "browser/pagetools/LinkAndPictureTools.h"

#include "browser/pages/BrowserList.h"
#include "browser/pages/DownloadOptions.h"
#include "browser/pages/engine/CookieBridge.h"
#include "browser/pages/engine/WebView.h"
#include "browser/pagetools/GetPicsForm.h"
#include "browser/pagetools/LinkCheckForm.h"
#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/ActionRegistry.h"
#include "browser/shell/DialogService.h"

#include <QAction>

TLinkAndPictureTools::TLinkAndPictureTools(const TParts& parts, IDialogService& dialogs, Kivo::TLogSink log,
                                           QObject* parent)
    : QObject(parent)
    , m_parts(parts)
    , m_dialogs(dialogs)
    , m_log(std::move(log))
{
}

// The link checker window is created without a parent, so no other object deletes it. Its Open and
// RefreshFavorites callbacks also hold this object, which it must not outlive.
TLinkAndPictureTools::~TLinkAndPictureTools()
{
    CloseAll();
}

// m_parts.Actions must be set before this is called.
void TLinkAndPictureTools::BindActions()
{
    const TActionBinding<TLinkAndPictureTools> handlers[] = {
        {"LinkCheckerAction", &TLinkAndPictureTools::LinkCheckerActionExecute},
        {"GetAllBrowserPicsAction", &TLinkAndPictureTools::GetAllBrowserPicsActionExecute},
    };
    m_parts.Actions->Bind(this, handlers);
}

TLinkCheckForm* TLinkAndPictureTools::LinkCheckForm() const
{
    return m_linkCheckForm;
}

// Deletes the window instead of closing it, because its closeEvent refuses while a check runs. The
// QPointer is null afterwards, so a second call does nothing.
void TLinkAndPictureTools::CloseAll()
{
    if (m_linkCheckForm) {
        m_linkCheckForm->Checker().Stop();
        delete m_linkCheckForm.data();
    }
}

void TLinkAndPictureTools::LinkCheckerActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.LinkCheckerActionExecute", [&] {
        // An existing window is only brought to the front; its rows and results stay as they are.
        if (!m_linkCheckForm) {
            // The favorites as they are on disk now.
            if (m_parts.Actions)
                m_parts.Actions->Action(QStringLiteral("FavRefreshAction"))->trigger();
            TLinkCheckForm::TParts parts;
            parts.Favorites = m_parts.Favorites;
            parts.Dialogs = &m_dialogs;
            parts.Log = m_log;
            parts.Open = [this](const QString& address) {
                if (m_parts.Pages)
                    m_parts.Pages->AddNewBrowserInstance(address);
            };
            parts.RefreshFavorites = [this] {
                if (m_parts.Actions)
                    m_parts.Actions->Action(QStringLiteral("FavRefreshAction"))->trigger();
            };
            // Captured by value, so that the callback depends on the profile and not on this
            // object.
            IEngineProfile* profile = m_parts.Profile;
            parts.Prepare = [profile](TLinkChecker& checker) {
                checker.SetUserAgent(TCookieBridge::UserAgent(profile));
                checker.SetCookieJar(TCookieBridge::MakeJar(profile, nullptr));
            };
            if (m_parts.Settings)
                parts.CheckFlags = TDownloadOptionSet::FromSettings(*m_parts.Settings) | DownloadOption::RESYNCHRONIZE
                                   | DownloadOption::PRAGMA_NO_CACHE;
            // A window of its own beside the main window, with its own taskbar entry.
            m_linkCheckForm = new TLinkCheckForm(std::move(parts));
            // Closing deletes the window and clears m_linkCheckForm, so the next call builds a new
            // one with a fresh list.
            m_linkCheckForm->setAttribute(Qt::WA_DeleteOnClose);
            m_linkCheckForm->FillList();
        }
        // show alone would leave a minimized window minimized. The test keeps a maximized window
        // from being shrunk to its normal size.
        if (m_linkCheckForm->isMinimized())
            m_linkCheckForm->showNormal();
        m_linkCheckForm->show();
        m_linkCheckForm->raise();
        m_linkCheckForm->activateWindow();
    });
}

void TLinkAndPictureTools::GetAllBrowserPicsActionExecute()
{
    GetAllBrowserPics({});
}

// Asks the page for its pictures and returns before the answer is there. The outcome reaches the
// caller through done: the opened form, or null when there is no active page, the script failed,
// or nothing was found.
void TLinkAndPictureTools::GetAllBrowserPics(std::function<void(TGetPicsForm*)> done)
{
    auto finish = [done](TGetPicsForm* form) {
        if (done)
            done(form);
    };
    // Tells the end of the method whether the script was reached. If not, finish runs there at
    // once; otherwise the script's callback is in charge of it.
    bool started = false;
    Kivo::Guarded(m_log, "TMainForm.GetAllBrowserPicsActionExecute", [&] {
        IWebView* view = m_parts.Pages ? m_parts.Pages->GetActive() : nullptr;
        if (!view)
            return;
        // Page and tools may both be destroyed while the script runs, so the callback holds
        // guarded pointers instead of raw ones.
        const QPointer<IWebView> page(view);
        const QPointer<TLinkAndPictureTools> self(this);
        started = true;
        view->RunScript(
            QStringLiteral(":/js/PagePictures.js"), TPictureNames::MaxPictures,
            [self, page, finish](const TScriptResult& result) {
                if (!self) {
                    finish(nullptr);
                    return;
                }
                // Stays null on every early return below, and finish passes it on as it is.
                TGetPicsForm* form = nullptr;
                Kivo::Guarded(self->m_log, "TMainForm.GetAllBrowserPicsActionExecute", [&] {
                    if (!result.Ok || !page) {
                        self->m_log(Kivo::ExceptionLine("TMainForm.GetAllBrowserPicsActionExecute", result.Error),
                                    true);
                        return;
                    }
                    const TPagePictures pictures = TPictureNames::FromScript(result.Value);
                    if (pictures.CrossOriginFrames > 0)
                        self->m_log(QStringLiteral("Bilder: %1 Frames einer fremden Herkunft von '%2' nicht gelesen")
                                        .arg(pictures.CrossOriginFrames)
                                        .arg(page->Url().toString()),
                                    false);
                    // Frames alone are enough to open the dialog; the message appears only when
                    // the page has neither pictures nor frames.
                    if (pictures.Pictures.isEmpty() && pictures.Frames == 0) {
                        self->m_dialogs.ShowDialogBox(self->m_parts.Window, QStringLiteral("Kivo-Browser"),
                                                      LangText(685), TDialogType::Information, QMessageBox::Ok);
                        return;
                    }
                    TGetPicsForm::TParts parts;
                    parts.Dialogs = &self->m_dialogs;
                    parts.Log = self->m_log;
                    IEngineProfile* profile = self->m_parts.Profile;
                    parts.Prepare = [profile](TPictureDownloader& downloader) {
                        downloader.SetUserAgent(TCookieBridge::UserAgent(profile));
                        downloader.SetCookieJar(TCookieBridge::MakeJar(profile, nullptr));
                    };
                    form = new TGetPicsForm(std::move(parts), self->m_parts.Window);
                    form->setAttribute(Qt::WA_DeleteOnClose);
                    // A page without a title is named by its address.
                    const QString name = page->Title().isEmpty() ? page->Url().toString() : page->Title();
                    form->SetPictures(pictures, name, page->Url());
                    if (self->m_parts.Settings)
                        form->SetFolder(self->m_parts.Settings->SavePicsToDir);
                    // open returns at once, so finish gets the form while the dialog is still
                    // showing.
                    form->open();
                });
                finish(form);
            },
            ListTimeoutMs);
    });
    if (!started)
        finish(nullptr);
}
