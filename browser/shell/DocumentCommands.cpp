/*
 * Carries out three commands on the active page: saving its picture, switching its edit mode and
 * highlighting a text. The page's answers come through callbacks that may run after the command
 * has returned, so these test QPointers before they act. UpdateActions brings the edit mode check
 * back in line when another page becomes active.
 */
#include "browser/shell/DocumentCommands.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/PageDocument.h"
#include "browser/pages/PageSnapshot.h"
#include "browser/pages/engine/WebView.h"
#include "browser/settings/LanguagePack.h"
#include "browser/shell/ActionRegistry.h"
#include "browser/shell/DialogService.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace {
const QString kApplicationTitle = QStringLiteral("Kivo-Browser");
}

// The parts and the dialog service are kept but not owned, so they must outlive this object.
TDocumentCommands::TDocumentCommands(const TParts& parts, IDialogService& dialogs, Kivo::TLogSink log,
                                     QObject* parent)
    : QObject(parent)
    , m_parts(parts)
    , m_dialogs(dialogs)
    , m_log(std::move(log))
{
}

void TDocumentCommands::PhotographBrowserActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.PhotographBrowserActionExecute", [&] {
        IWebView* view = m_parts.Pages->GetActive();
        if (!view)
            return;
        QString fileName = m_dialogs.AskFileName(m_parts.Window, TFileQuestion::Save, LangText(538), LangText(539));
        if (fileName.isEmpty())
            return;
        // "page" becomes "page.jpg"; "page.jpeg" keeps its own suffix.
        if (QFileInfo(fileName).suffix().isEmpty())
            fileName += QStringLiteral(".jpg");
        // The page or this object may be destroyed while the screen size is awaited.
        const QPointer<TDocumentCommands> self(this);
        const QPointer<IWebView> page(view);
        TPageSnapshot::ScreenSize(view, [self, page, fileName](QSize screen) {
            if (!self)
                return;
            // Reported after the current event: a failure may come from a page
            // that is being closed.
            const auto done = [self](bool ok) {
                if (!self)
                    return;
                // With self as its context the timer's call is dropped if the object dies first.
                QTimer::singleShot(0, self, [self, ok] {
                    if (!ok) {
                        // The timer fires outside the outer guard, so the box needs its own.
                        Kivo::Guarded(self->m_log, "TMainForm.PhotographBrowserActionExecute", [&] {
                            self->m_dialogs.ShowDialogBox(self->m_parts.Window, kApplicationTitle, LangText(540),
                                                          TDialogType::Error, QMessageBox::Ok);
                        });
                    }
                    // Sent for success and failure alike, but not when there was no page or the
                    // file name was cancelled.
                    Q_EMIT self->PhotographDone(ok);
                });
            };
            // A size of 0 x 600 is valid yet empty, so both tests are needed.
            if (!page || !screen.isValid() || screen.isEmpty()) {
                done(false);
                return;
            }
            self->m_parts.Pages->generateJPegFromBrowser(page, fileName, screen, screen, done);
        });
    });
}

void TDocumentCommands::SetBrowserDesignModeActionExecute()
{
    Kivo::Guarded(m_log, "TBrowserList.SetDesignMode", [&] {
        QAction* action = m_parts.Actions->Action(QStringLiteral("SetBrowserDesignModeAction"));
        IWebView* view = m_parts.Pages->GetActive();
        if (!view) {
            // The check already shows the wished state; without a page it is taken back.
            action->setChecked(false);
            return;
        }
        const QPointer<QAction> guard(action);
        // The check ends at the mode the callback reports: a wish for on that is answered with off
        // unchecks it.
        TPageDocument::SetDesignMode(view, action->isChecked(), [guard](bool on) {
            if (guard)
                guard->setChecked(on);
        });
    });
}

void TDocumentCommands::HighlightBrowserTextActionExecute()
{
    Kivo::Guarded(m_log, "TBrowserList.SearchAndHighlightText", [&] {
        IWebView* view = m_parts.Pages->GetActive();
        if (!view)
            return;
        const std::optional<QString> text = m_dialogs.AskText(m_parts.Window, kApplicationTitle, LangText(541), QString());
        if (text && !text->isEmpty())
            TPageDocument::SearchAndHighlightText(view, *text);
    });
}

void TDocumentCommands::UpdateActions(TBrowserClass* page)
{
    Kivo::Guarded(m_log, "TBrowserList.GetDesignMode", [&] {
        QAction* action = m_parts.Actions->Action(QStringLiteral("SetBrowserDesignModeAction"));
        action->setEnabled(page != nullptr);
        // Stays off for no page or a busy one, which is not asked.
        action->setChecked(false);
        if (!page || page->IsBusy())
            return;
        const QPointer<QAction> guard(action);
        const QPointer<IWebView> view(page->WebBrowser());
        // The user may have changed pages meanwhile; a late answer must not set the check for
        // another page.
        TPageDocument::GetDesignMode(page->WebBrowser(), [this, guard, view](bool on) {
            if (guard && view && m_parts.Pages->IsActive(view))
                guard->setChecked(on);
        });
    });
}
