/*
 * Carries out commands that act on the desktop, the settings and the open pages, using the parts
 * handed in through TParts. BindActions ties the action names of the registry to the handlers,
 * whose work runs inside Kivo::Guarded with a name for the log. Changed settings are written to
 * the settings object first and then stored through SaveSettings, if that callback is set. Work
 * that ends later reports through callbacks. The clipboard hint has a path of its own:
 * WatchClipboard connects the clipboard and the window's language change, and both lead to
 * ClipboardChanged.
 */
#include "browser/shell/SystemCommands.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/EngineProfile.h"
#include "browser/pages/engine/WebView.h"
#include "browser/settings/LanguagePack.h"
#include "browser/settings/ShortCutText.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/ActionRegistry.h"
#include "browser/shell/CommandSet.h"
#include "browser/shell/DesktopShortcuts.h"
#include "browser/shell/DialogService.h"
#include "browser/shell/TipForm.h"
#include "common/DesktopServices.h"
#include "common/WaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

const QString kApplicationTitle = QStringLiteral("Kivo-Browser");
const QString kProductSite = QStringLiteral("https://www.larkwood.de/");

// Cuts only text longer than max and adds the dots on top: 250 characters with max 200 become 204,
// while exactly 200 stay as they are.
QString Shortened(const QString& text, int max)
{
    return text.size() > max ? text.left(max) + QStringLiteral(" ...") : text;
}

}  // namespace

// Both values are encoded on their own, so an "&" or "?" inside the address cannot end the body
// field early. The title is cut before encoding; cutting afterwards could split a percent
// sequence.
QUrl TSystemCommands::LinkMail(const QString& address, const QString& title)
{
    const QByteArray encoded = "mailto:?body=" + QUrl::toPercentEncoding(address) + "&subject="
                               + QUrl::toPercentEncoding(title.left(MaxMailSubject));
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QString TSystemCommands::ClipboardHint(const QString& caption, const QString& text, bool richText)
{
    // One line of at most MaxHintText characters, never markup.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Shortened before any escaping, so the limit counts the characters the user sees and no
    // entity such as "&amp;" is cut in half.
    shown = Shortened(shown.simplified(), MaxHintText);
    // The test is on text, not on shown: an empty clipboard gives the bare caption, a clipboard of
    // blanks gives an empty pair of quotes.
    if (!richText)
        return text.isEmpty() ? caption : caption + QStringLiteral("\n\n'") + shown + QStringLiteral("'\n\n");
    QString hint = QStringLiteral("<html>") + caption.toHtmlEscaped();
    if (!text.isEmpty())
        hint += QStringLiteral("<br><br>'") + shown.toHtmlEscaped() + QStringLiteral("'<br>");
    return hint + QStringLiteral("</html>");
}

// Built on the first call and kept until the program ends, so the returned reference stays valid
// for callers.
const QUrl& TSystemCommands::KeyboardPageAddress()
{
    static const QUrl address(QStringLiteral("about:tastaturbelegung"));
    return address;
}

// Builds the whole page as one string. The rows come by value because they are sorted here, and
// all texts are escaped since captions may contain "<" or "&".
QString TSystemCommands::KeyboardPage(const QString& title, const QString& applicationTitle, const QString& version,
                                      QList<TKeyRow> rows)
{
    // Plain comparison by character code, with no sense of numbers: "F10=..." comes before
    // "F1=..." because "0" (0x30) is below "=" (0x3D).
    std::sort(rows.begin(), rows.end(), [](const TKeyRow& a, const TKeyRow& b) {
        return a.Shortcut + QLatin1Char('=') + a.Caption < b.Shortcut + QLatin1Char('=') + b.Caption;
    });
    // All four values go into a single arg call, which replaces the markers in one pass; with
    // chained calls a "%2" inside the title would be taken for a marker.
    QString html = QStringLiteral(
                       "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title><style>"
                       "body{font-family:Verdana,Tahoma,Arial,sans-serif;color:navy;background:white;font-size:10pt}"
                       "a{color:navy}fieldset{width:420px;margin:16px auto;border:1px solid navy}"
                       "table{width:400px;margin:0 auto;border-collapse:collapse}td{vertical-align:top}"
                       "</style></head><body>"
                       "<div style=\"text-align:right\"><b>%2</b><br>Version %3<br><a href=\"%4\">%4</a></div>"
                       "<fieldset><legend>%1</legend><table>")
                       .arg(title.toHtmlEscaped(), applicationTitle.toHtmlEscaped(), version.toHtmlEscaped(),
                            kProductSite.toHtmlEscaped());
    for (const TKeyRow& row : rows)
        html += QStringLiteral("<tr><td style=\"width:120px\"><b>%1</b></td><td style=\"width:280px\">%2</td></tr>")
                    .arg(row.Shortcut.toHtmlEscaped(), row.Caption.toHtmlEscaped());
    return html + QStringLiteral("</table></fieldset></body></html>");
}

// Only stores what it is given. The dialog service is kept as a reference and the parts as plain
// pointers, so they must stay alive as long as this object uses them.
TSystemCommands::TSystemCommands(TParts parts, IDialogService& dialogs, Kivo::TLogSink log, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_dialogs(dialogs)
    , m_log(std::move(log))
{
}

// Needs a filled registry, since the actions looked up here are used without a null test. Call it
// once: a second call would connect the cookie command again and ask the question twice per click.
void TSystemCommands::BindActions()
{
    const TActionBinding<TSystemCommands> handlers[] = {
        {"SetAsStandardBrowserAction", &TSystemCommands::SetAsStandardBrowserActionExecute},
        {"SetAsIEStandardSiteAction", &TSystemCommands::SetAsIEStandardSiteActionExecute},
        {"SetStandardEditorAction", &TSystemCommands::SetStandardEditorActionExecute},
        {"ShowMSInternetOptionsAction", &TSystemCommands::ShowMSInternetOptionsActionExecute},
        {"ReloadIESettingsAction", &TSystemCommands::ReloadIESettingsActionExecute},
        {"DisableScriptDebuggerAction", &TSystemCommands::DisableScriptDebuggerActionExecute},
        {"OpenURLFromClipboardAction", &TSystemCommands::OpenURLFromClipboardActionExecute},
        {"WriteMailAction", &TSystemCommands::WriteMailActionExecute},
        {"SendLinkAsMailAction", &TSystemCommands::SendLinkAsMailActionExecute},
        {"ShowTipsAction", &TSystemCommands::ShowTipsActionExecute},
        {"ShowKeysAction", &TSystemCommands::ShowKeysActionExecute},
    };
    m_parts.Actions->Bind(this, handlers);
    // Not in the table because the handler takes arguments; a click on the command passes ask =
    // true.
    connect(m_parts.Actions->Action(QStringLiteral("DeleteCookiesAction")), &QAction::triggered, this,
            [this] { DeleteCookiesAction(true); });
    // The action is worded the other way round from the setting: checked means that the developer
    // tools are off.
    m_parts.Actions->Action(QStringLiteral("DisableScriptDebuggerAction"))->setChecked(!GetScriptDebugStatus());
}

bool TSystemCommands::eventFilter(QObject* watched, QEvent* event)
{
    // Queued, so the hint is rebuilt from the event loop after the current event has been dealt
    // with. Before WatchClipboard has run there is no hint to translate.
    if (watched == m_parts.Window && event->type() == QEvent::LanguageChange && m_watchingClipboard)
        QMetaObject::invokeMethod(this, &TSystemCommands::ClipboardChanged, Qt::QueuedConnection);
    // The base class returns false, so the window still receives the event itself.
    return QObject::eventFilter(watched, event);
}

// May be called repeatedly: the exchange lets the event filter be installed on the first call
// only, and the unique connection prevents a second one to the clipboard. It sets no hint itself;
// that happens at the next clipboard or language change.
void TSystemCommands::WatchClipboard()
{
    if (!std::exchange(m_watchingClipboard, true) && m_parts.Window)
        m_parts.Window->installEventFilter(this);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TSystemCommands::ClipboardChanged,
            Qt::UniqueConnection);
}

// ---------------------------------------------------------------- default browser

bool TSystemCommands::IsStandardBrowser() const
{
    return m_parts.Shortcuts && m_parts.Shortcuts->IsStandardBrowser();
}

void TSystemCommands::CheckForStandard()
{
    Kivo::Guarded(m_log, "TMainForm.CheckForStandard", [&] {
        if (!m_parts.Settings->CheckForStandard || IsStandardBrowser())
            return;
        // The answer arrives in a callback, which may outlive this object; the callback tests self
        // before touching any member. It also has a Guarded call of its own, as the outer one
        // covers only the time until the question call returns.
        const QPointer<TSystemCommands> self(this);
        m_dialogs.AskForStandardBrowser(m_parts.Window, [self](bool yes, bool dontAskAgain) {
            if (!self)
                return;
            Kivo::Guarded(self->m_log, "TMainForm.CheckForStandard", [&] {
                if (yes)
                    self->SetAsStandardBrowserActionExecute();
                // The dialog's tick is the reverse of the setting. With dontAskAgain = true, check
                // becomes false, differs from the stored true and is saved; without the tick
                // nothing changes and nothing is written.
                const bool check = !dontAskAgain;
                if (check != self->m_parts.Settings->CheckForStandard) {
                    self->m_parts.Settings->CheckForStandard = check;
                    if (self->m_parts.SaveSettings)
                        self->m_parts.SaveSettings();
                }
            });
        });
    });
}

// Also reached from CheckForStandard when the user says yes. A box appears only when registration
// reports failure; without a Shortcuts part the command does nothing.
void TSystemCommands::SetAsStandardBrowserActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.SetAsStandardBrowserActionExecute", [&] {
        if (!m_parts.Shortcuts)
            return;
        m_parts.Shortcuts->RegisterAsStandardBrowser(m_parts.Desktop(), [this](bool registered) {
            if (!registered)
                m_dialogs.ShowDialogBox(m_parts.Window, kApplicationTitle, LangText(364), TDialogType::Error,
                                        QMessageBox::Ok);
        });
    });
}

// ---------------------------------------------------------------- settings of the platform browser

void TSystemCommands::SetAsIEStandardSiteActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.SetAsIEStandardSiteActionExecute", [&] {
        IWebView* view = m_parts.Pages->GetActive();
        if (!view)
            return;
        // Read once before the question, so the address shown in the box is the one that is
        // stored, even if the page moves on meanwhile.
        const QString address = view->Url().toString();
        if (m_dialogs.ShowDialogBox(m_parts.Window, kApplicationTitle,
                                    LangText(868) + QStringLiteral("\nURL: ") + address, TDialogType::Question,
                                    QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::No)
            return;
        m_parts.Settings->StartPage = address;
        if (m_parts.SaveSettings)
            m_parts.SaveSettings();
    });
}

void TSystemCommands::SetStandardEditorActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.SetStandardEditorClick", [&] {
        const QString fileName =
            m_dialogs.AskFileName(m_parts.Window, TFileQuestion::Open, LangText(91), LangText(243) + QStringLiteral(" (*)"));
        // With no file name the command ends here and the editor chosen before stays.
        if (fileName.isEmpty())
            return;
        const QFileInfo file(fileName);
        // The choice is checked before it is stored, so a folder or a file without execute
        // permission never replaces the current editor.
        if (!file.isFile() || !file.isExecutable()) {
            m_dialogs.ShowDialogBox(m_parts.Window, kApplicationTitle, LanguagePack().Format(224, {fileName}),
                                    TDialogType::Error, QMessageBox::Ok);
            return;
        }
        // Stored as an absolute path, so that it does not depend on the working directory of a
        // later run.
        m_parts.Settings->SourceEditor = file.absoluteFilePath();
        if (m_parts.SaveSettings)
            m_parts.SaveSettings();
        m_log(QStringLiteral("HTML-Editor ") + LangText(244) + QStringLiteral(": ") + file.absoluteFilePath(), false);
        m_dialogs.ShowDialogBox(m_parts.Window, kApplicationTitle, file.fileName() + QLatin1Char(' ') + LangText(244),
                                TDialogType::Information, QMessageBox::Ok);
    });
}

void TSystemCommands::ShowMSInternetOptionsActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.ShowMSInternetOptionsActionExecute", [&] {
        // Callbacks in TParts may be left unset, and calling an empty std::function throws
        // std::bad_function_call; hence the test here and at the other callbacks.
        if (m_parts.ShowOptions)
            m_parts.ShowOptions();
    });
}

void TSystemCommands::ReloadIESettingsActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.ReloadIESettingsActionExecute", [&] {
        if (m_parts.ReapplyNetworkSettings)
            m_parts.ReapplyNetworkSettings();
    });
}

// Brings three places into step: the setting, each open page and the action's check mark. It does
// not save; a caller that wants the change to last calls SaveSettings afterwards, as
// DisableScriptDebuggerActionExecute does.
void TSystemCommands::ToggleScriptDebugger(bool on)
{
    // The wrapped sink replaces the error flag with false, so whatever Guarded reports from here
    // is logged as an ordinary line.
    Kivo::Guarded([log = m_log](const QString& line, bool) { log(line, false); }, "TMainForm.ToggleScriptDebugger",
                  [&] {
                      m_parts.Settings->ScriptDebugger = on;
                      for (int i = 0; i < m_parts.Pages->Count(); ++i)
                          m_parts.Pages->GetList(i)->WebBrowser()->SetDeveloperTools(on);
                      m_parts.Actions->Action(QStringLiteral("DisableScriptDebuggerAction"))->setChecked(!on);
                  });
}

bool TSystemCommands::GetScriptDebugStatus() const
{
    return m_parts.Settings->ScriptDebugger;
}

// Switches in one direction only: each run turns the tools off and sets the check mark again,
// whatever state the click left it in.
void TSystemCommands::DisableScriptDebuggerActionExecute()
{
    ToggleScriptDebugger(false);
    if (m_parts.SaveSettings)
        m_parts.SaveSettings();
}

// ---------------------------------------------------------------- cookies

void TSystemCommands::DeleteCookiesAction(bool ask, std::function<void()> done)
{
    Kivo::Guarded(m_log, "TMainForm.DeleteCookiesActionExecute", [&] {
        // With ask = false the dialog is skipped altogether. Any answer but Yes ends the command,
        // and done is then not called.
        if (ask
            && m_dialogs.ShowDialogBox(m_parts.Window, kApplicationTitle, LangText(867), TDialogType::Question,
                                       QMessageBox::Yes | QMessageBox::No)
                   != QMessageBox::Yes)
            return;
        // Without a profile there is nothing to delete, but done must still run, or a caller
        // waiting for it would never continue.
        if (!m_parts.Profile) {
            if (done)
                done();
            return;
        }
        // The hourglass until the store is done; also when the store drops the
        // request (its profile going first) or refuses it.
        auto wait = std::make_shared<Kivo::TWaitCursor>();
        const QPointer<TSystemCommands> self(this);
        m_parts.Profile->DeleteAllCookies([self, wait, done = std::move(done)] {
            // Released by hand so the normal cursor is back before the viewer is refreshed and
            // done runs; the store may hold on to this callback longer.
            wait->Release();
            // Only the viewer refresh depends on this object. The done callback below runs even if
            // the object has gone in the meantime.
            if (self && self->m_parts.RefreshCacheViewer)
                self->m_parts.RefreshCacheViewer();
            if (done)
                done();
        });
    });
}

// ---------------------------------------------------------------- clipboard

void TSystemCommands::ClipboardChanged()
{
    // Runs at clipboard changes and again after a language change, because the caption is part of
    // both hints. A clipboard without text gives an empty string and so the bare caption.
    Kivo::Guarded(m_log, "TMainForm.WMDrawClipbard", [&] {
        const QString text = QGuiApplication::clipboard()->text();
        QAction* action = m_parts.Actions->Action(QStringLiteral("OpenURLFromClipboardAction"));
        // Tooltips understand rich text, so this version is escaped HTML; the status tip below
        // gets the plain one.
        action->setToolTip(ClipboardHint(LangText(44), text, true));
        action->setStatusTip(ClipboardHint(LangText(44), text, false));
    });
}

void TSystemCommands::OpenURLFromClipboardActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.OpenURLFromClipboardActionExecute", [&] {
        // Reads the clipboard afresh instead of using the hint, which may be shortened. Blanks and
        // line breaks around a copied address are removed, and if nothing is left no page opens.
        const QString text = QGuiApplication::clipboard()->text().trimmed();
        if (!text.isEmpty())
            m_parts.Pages->AddNewBrowserInstance(text);
    });
}

// ---------------------------------------------------------------- mail

void TSystemCommands::OpenMail(const QUrl& url)
{
    // On failure only the scheme is logged, which keeps the page address and title carried in the
    // link out of the log.
    if (!m_parts.Desktop().OpenUrl(url))
        m_log(QStringLiteral("Exception - eMailError: ") + url.scheme(), false);
}

void TSystemCommands::WriteMailActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.WriteMailActionExecute", [&] { OpenMail(QUrl(QStringLiteral("mailto:?"))); });
}

void TSystemCommands::SendLinkAsMailActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.SendLinkAsMailActionExecute", [&] {
        // Without an active page there is no link to send and no mail window opens.
        IWebView* view = m_parts.Pages->GetActive();
        if (view)
            OpenMail(LinkMail(view->Url().toString(), view->Title()));
    });
}

// ---------------------------------------------------------------- shortcuts and menu cache

QString TSystemCommands::GetSystemLink(TLinkPlace place) const
{
    if (!m_parts.Shortcuts)
        return {};
    // No default branch, so a compiler can warn when a new place is added to the enum. Places
    // without a counterpart fall through to the empty string, the same result as without a
    // Shortcuts part.
    switch (place) {
    case TLinkPlace::StartMenu:
        return m_parts.Shortcuts->FileOf(TDesktopShortcuts::TPlace::StartMenu);
    case TLinkPlace::Autostart:
        return m_parts.Shortcuts->FileOf(TDesktopShortcuts::TPlace::Autostart);
    case TLinkPlace::Desktop:
        return m_parts.Shortcuts->FileOf(TDesktopShortcuts::TPlace::Desktop);
    case TLinkPlace::QuickLaunch:
    case TLinkPlace::SendTo:
        break;
    }
    return {};
}

bool TSystemCommands::CreateSystemLinks(TLinkPlace place)
{
    // Lives outside the guarded block so the result survives it; each early return inside leaves
    // it false.
    bool exists = false;
    Kivo::Guarded(m_log, "TMainForm.CreateSystemLinks", [&] {
        TDesktopShortcuts::TPlace where = TDesktopShortcuts::TPlace::StartMenu;
        switch (place) {
        case TLinkPlace::StartMenu:
            break;
        case TLinkPlace::Autostart:
            where = TDesktopShortcuts::TPlace::Autostart;
            break;
        case TLinkPlace::Desktop:
            where = TDesktopShortcuts::TPlace::Desktop;
            break;
        case TLinkPlace::QuickLaunch:
        case TLinkPlace::SendTo:
            // No such folder on this desktop.
            m_dialogs.ShowDialogBox(m_parts.Window, kApplicationTitle,
                                    LangText(248) + QLatin1Char('\n') + LangText(249), TDialogType::Error,
                                    QMessageBox::Ok);
            return;
        }
        // Tested only after the switch, so an unsupported place gets its message even when there
        // is no Shortcuts part.
        if (!m_parts.Shortcuts)
            return;
        // The present state decides the direction: an existing shortcut is removed, a missing one
        // is created.
        const bool present = m_parts.Shortcuts->Exists(where);
        if (!m_parts.Shortcuts->Set(where, !present))
            m_log(LangText(249) + QStringLiteral(" (") + m_parts.Shortcuts->FileOf(where) + QLatin1Char(')'), true);
        // Asked again instead of derived from present: if removal failed the shortcut is still
        // there, and the caller must get true.
        exists = m_parts.Shortcuts->Exists(where);
    });
    return exists;
}

void TSystemCommands::IconCache(std::function<void(bool)> done)
{
    Kivo::Guarded(m_log, "TMainForm.IconCache", [&] {
        // The callback works on copies of the log sink and done, not on this object, so it can
        // still run after the object has gone. A failure is logged as an error before done
        // receives it.
        m_parts.Desktop().StartProgram(QStringLiteral("xdg-desktop-menu"), {QStringLiteral("forceupdate")},
                                       [log = m_log, done](bool ok) {
                                           if (!ok)
                                               log(Kivo::ExceptionLine("TMainForm.IconCache",
                                                                       QStringLiteral("xdg-desktop-menu forceupdate")),
                                                   true);
                                           if (done)
                                               done(ok);
                                       });
    });
}

// ---------------------------------------------------------------- tips and keys

TTipForm* TSystemCommands::TipForm() const
{
    // Null until the tips are first shown and again after the form has been closed, as the
    // QPointer clears itself when the form is deleted.
    return m_tipForm;
}

void TSystemCommands::ShowTipsActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.ShowTipsActionExecute", [&] {
        // The form deletes itself on closing, which empties the pointer, so the next call makes a
        // new one. While it is open the same form is brought to the front.
        if (!m_tipForm)
            m_tipForm = new TTipForm(m_parts.Window);
        m_tipForm->show();
        m_tipForm->raise();
        m_tipForm->activateWindow();
    });
}

// Walks the command table and keeps only commands that have an action with a shortcut that can be
// written as text. The order of the table does not matter, because KeyboardPage sorts the rows.
QString TSystemCommands::GetAboutBlank() const
{
    QList<TKeyRow> rows;
    for (const TCommandData& command : CommandSet::All()) {
        QAction* action = m_parts.Actions->Action(QString::fromLatin1(command.Name));
        if (!action || action->shortcut().isEmpty())
            continue;
        const QString shortcut = TShortCutText::ToText(action->shortcut());
        if (shortcut.isEmpty())
            continue;
        // Without the mnemonic marks; "&&" is a real "&".
        const QString text = action->text();
        QString caption;
        // "&File" becomes "File". In "A && B" the first mark sees the second, ++i steps onto it
        // and one "&" is kept, giving "A & B". A single mark at the end is dropped.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) != QLatin1Char('&'))
                caption += text.at(i);
            else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&'))
                caption += text.at(++i);
        }
        rows.append({shortcut, caption});
    }
    return KeyboardPage(LangText(46), kApplicationTitle, TXIniClass::CurrentVersion(), rows);
}

void TSystemCommands::ShowKeysActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.ShowKeysActionExecute", [&] {
        if (!m_parts.OpenInNewPage)
            return;
        // Opened with an empty address so that no load runs against the HTML set next; the fixed
        // address then stands for the generated page.
        if (IWebView* view = m_parts.OpenInNewPage(QString()))
            view->SetHtml(GetAboutBlank(), KeyboardPageAddress());
    });
}
