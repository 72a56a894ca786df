/*
 * Carries out a group of the main window's commands: opening files, folders and fixed links, page
 * tools, clipboard, source view and clearing of stored data. BindActions connects the named
 * actions to their handlers, most of which act on the active page and do nothing without one. Each
 * handler runs its body through Kivo::Guarded with the log and a name, and a `return` inside
 * leaves only that body. Pages, settings and outside services are reached through the parts given
 * to the constructor.
 */
#include "browser/shell/ShellCommands.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/DownloadOptions.h"
#include "browser/pages/engine/WebView.h"
#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/ActionRegistry.h"
#include "browser/shell/CommandSet.h"
#include "browser/shell/DialogService.h"
#include "browser/shell/MenuCaptions.h"
#include "common/DesktopServices.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QStandardPaths>

#include <stdexcept>

namespace {

// Ties an action name to a standard location; BindActions connects every row, so a new row needs
// an action of that name in the registry.
struct TFolder {
    const char* Action;
    QStandardPaths::StandardLocation Location;
    const char* Below;  // a folder below the location, or nullptr
};

// The desktop folders that have a counterpart here; the other commands of the
// "Windows-Ordner" menu have none.
const TFolder kFolders[] = {
    {"EigeneDateienAction", QStandardPaths::DocumentsLocation, nullptr},
    {"DesktopAction", QStandardPaths::DesktopLocation, nullptr},
    {"GotoVorlagenAction", QStandardPaths::HomeLocation, "Templates"},
    {"ProgrammeAction", QStandardPaths::ApplicationsLocation, nullptr},
    {"AutostartAction", QStandardPaths::ConfigLocation, "autostart"},
    {"SchriftartenAction", QStandardPaths::FontsLocation, nullptr},
    {"PapierkorbAction", QStandardPaths::GenericDataLocation, "Trash/files"},
    {"GotoFavoritenAction", QStandardPaths::GenericDataLocation, "Larkwood/KivoBrowser/Favorites"},
};

// Ties an action name to its address. Unlike the folders, these rows are not what gets connected:
// BindActions goes by the command table.
struct TLink {
    const char* Action;
    const char* Address;
};

// The fixed web addresses; a command whose address is not known here stays disabled.
const TLink kLinks[] = {
    {"HeiseAction", "https://www.heise.de/"},
    {"TelepolisAction", "https://www.telepolis.de/"},
    {"GotoNTVAction", "https://www.n-tv.de/"},
    {"GotoWinHTTrackAction", "https://www.httrack.com/"},
    {"GotoHTMLValidatorAction", "https://validator.w3.org/"},
    {"GotoWetterComAction", "https://www.wetter.com/"},
    {"GotoWetterdeAction", "https://www.wetter.de/"},
    {"GlobalSecurityOrgAction", "https://www.globalsecurity.org/"},
};

}  // namespace

// Connects nothing yet; the commands work only after BindActions. ClearCache and ClearHistory may
// be left unset, as they are tested before use, while the other callbacks are called without a
// test and must be there.
TShellCommands::TShellCommands(TParts parts, IDialogService& dialogs, Kivo::TLogSink log, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_dialogs(dialogs)
    , m_log(std::move(log))
{
}

// Looks the name up and joins the location with the folder below it: with a configuration folder
// "~/.config", "AutostartAction" gives "~/.config/autostart". An unknown name gives an empty text.
// Whether the folder exists is left to OpenSpecialFolder.
QString TShellCommands::SpecialFolder(const QString& actionName)
{
    for (const TFolder& folder : kFolders) {
        if (actionName != QLatin1String(folder.Action))
            continue;
        QString path = QStandardPaths::writableLocation(folder.Location);
        if (folder.Below)
            path += QLatin1Char('/') + QLatin1String(folder.Below);
        return path;
    }
    return {};
}

// A name without a row gives an empty address, which is not valid and so makes OpenLink do
// nothing.
QUrl TShellCommands::LinkAddress(const QString& actionName)
{
    for (const TLink& link : kLinks) {
        if (actionName == QLatin1String(link.Action))
            return QUrl(QString::fromLatin1(link.Address));
    }
    return {};
}

// Takes the first entry that parses and names a host, skipping the others. Only its scheme and
// host are carried over and the path becomes "/", so the place for the text to translate and the
// rest of the query are gone. Without a usable entry the result is an empty, invalid address.
QUrl TShellCommands::TranslationStartPage(const QStringList& templates)
{
    for (const QString& entry : templates) {
        const QUrl address(entry);
        if (address.isValid() && !address.host().isEmpty()) {
            QUrl start;
            start.setScheme(address.scheme());
            start.setHost(address.host());
            start.setPath(QStringLiteral("/"));
            return start;
        }
    }
    return {};
}

// To be called once: a second call would connect everything again and run each handler twice per
// click. All connections have this object as their context and end with it.
void TShellCommands::BindActions()
{
    TActionRegistry& actions = *m_parts.Actions;
    const TActionBinding<TShellCommands> handlers[] = {
        {"OpenLocalFileAction", &TShellCommands::OpenLocalFileActionExecute},
        {"CloneInstanceAction", &TShellCommands::CloneInstanceActionExecute},
        {"UpADirectoryAction", &TShellCommands::UpADirectoryActionExecute},
        {"BrowserGoHomeAction", &TShellCommands::BrowserGoHomeActionExecute},
        {"SaveFavIconAction", &TShellCommands::SaveFavIconActionExecute},
        {"PagePropertiesAction", &TShellCommands::PagePropertiesActionExecute},
        {"BrowserViewSourceAction", &TShellCommands::BrowserViewSourceActionExecute},
        {"LanguageDialogAction", &TShellCommands::LanguageDialogActionExecute},
        {"DelAllVerlaufslistenAction", &TShellCommands::DelAllVerlaufslistenActionExecute},
        {"WorkOfflineAction", &TShellCommands::WorkOfflineActionExecute},
        {"CopyURLToClipboardAction", &TShellCommands::CopyURLToClipboardActionExecute},
        {"BrowserCopyToClipboardAction", &TShellCommands::BrowserCopyToClipboardActionExecute},
        {"BabelAction", &TShellCommands::BabelActionExecute},
        {"ViewDriveCAction", &TShellCommands::ViewDriveCActionExecute},
        {"ShowNewsClientAction", &TShellCommands::ShowNewsClientActionExecute},
        {"DeleteHistoryAction", nullptr},
    };
    // The entry without a handler is passed over here; its action gets the lambda below, which
    // asks first.
    for (const auto& binding : handlers) {
        if (binding.Handler)
            connect(actions.Action(QString::fromLatin1(binding.Name)), &QAction::triggered, this, binding.Handler);
    }
    connect(actions.Action(QStringLiteral("DeleteHistoryAction")), &QAction::triggered, this, [this] {
        // Nothing is deleted unless the answer is Yes, so closing the question any other way keeps
        // the history.
        Kivo::Guarded(m_log, "TMainForm.DeleteHistoryActionExecute", [&] {
            if (m_dialogs.ShowDialogBox(m_parts.Window, QString(), LangText(560), TDialogType::Question,
                                        QMessageBox::Yes | QMessageBox::No)
                != QMessageBox::Yes)
                return;
            if (m_parts.ClearHistory)
                m_parts.ClearHistory();
        });
    });
    for (const TFolder& folder : kFolders) {
        const QString name = QString::fromLatin1(folder.Action);
        // The name is captured by value, because the lambda runs long after the loop variable is
        // gone.
        connect(actions.Action(name), &QAction::triggered, this, [this, name] { OpenSpecialFolder(name); });
    }
    for (const TCommandData& command : CommandSet::All()) {
        // Takes the link commands from the command table, including those that have no address in
        // kLinks; for them OpenLink finds nothing to open.
        if (QLatin1String(command.Category) != QLatin1String("Links") || command.Kind != TCommandKind::Handler)
            continue;
        const QString name = QString::fromLatin1(command.Name);
        connect(actions.Action(name), &QAction::triggered, this, [this, name] { OpenLink(name); });
    }
}

// May be null, so each handler tests the result before using it.
IWebView* TShellCommands::Active() const
{
    return m_parts.Pages->GetActive();
}

// Brings the tick of the offline command in line with the active page; no page means no tick.
// setChecked emits toggled but not triggered, so this does not run WorkOfflineActionExecute again.
void TShellCommands::UpdateActions()
{
    TBrowserClass* page = m_parts.Pages->GetActiveClass();
    QAction* offline = m_parts.Actions->Action(QStringLiteral("WorkOfflineAction"));
    offline->setChecked(page && (page->DownloadOptions() & DownloadOption::FORCEOFFLINE));
}

void TShellCommands::OpenLocalFileActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.OpenLocalFileActionExecute", [&] {
        const QStringList files = m_dialogs.AskOpenFileNames(
            m_parts.Window, QStringLiteral("Lokale Dateien öffnen"),
            QStringLiteral("HTML-Dateien (*.htm *.html);;Alle Dateien (*)"));
        // Each chosen file gets a page of its own; an empty choice opens none. fromLocalFile turns
        // the path into a file address, escaping characters such as "#" that would otherwise cut
        // it short.
        for (const QString& file : files)
            m_parts.Pages->AddNewBrowserInstance(QUrl::fromLocalFile(file).toString());
    });
}

// Only the address is carried over, so the new page loads it afresh, without the form contents or
// scroll position of the old one.
void TShellCommands::CloneInstanceActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.CloneInstanceActionExecute", [&] {
        if (IWebView* view = Active())
            m_parts.OpenInNewPage(view->Url().toString());
    });
}

void TShellCommands::UpADirectoryActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.UpADirectoryActionExecute", [&] {
        IWebView* view = Active();
        if (!view)
            return;
        const QString parent = MenuCaptions::UpADirectory(view->Url().toString());
        // An empty result means there is no level above, and the page stays where it is.
        if (!parent.isEmpty())
            m_parts.Pages->Go(view, parent);
    });
}

// Goes to the start page, or to about:blank when the setting is blank. The target is the active
// page unless the settings ask for a new one or there is none.
void TShellCommands::BrowserGoHomeActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.BrowserGoHomeActionExecute", [&] {
        QString home = m_parts.Settings->StartPage.trimmed();
        if (home.isEmpty())
            home = QStringLiteral("about:blank");
        IWebView* view = m_parts.Settings->OpenInNewWindow ? nullptr : Active();
        // The new page opens blank and is then sent home by the same Go call as an existing page,
        // so both cases take one path from here on.
        if (!view)
            view = m_parts.OpenInNewPage(QStringLiteral("about:blank"));
        if (view)
            m_parts.Pages->Go(view, home);
    });
}

void TShellCommands::SaveFavIconActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.SaveFavIconActionExecute", [&] {
        TBrowserClass* page = m_parts.Pages->GetActiveClass();
        // Checked before the file question, so that nobody is asked for a name when there is no
        // icon to save.
        if (!page || page->FavIcon().isNull())
            return;
        const QString chosen = m_dialogs.AskFileName(m_parts.Window, TFileQuestion::Save,
                                                     QStringLiteral("FavIcon speichern"),
                                                     QStringLiteral("Icon-") + LangText(243) + QStringLiteral(" (*.ico)"));
        if (chosen.isEmpty())
            return;
        const QString fileName = MenuCaptions::IconFileName(chosen);
        const QPixmap picture = page->FavIcon().pixmap(32, 32);
        // The format is named outright, so the ending of the file name does not decide it. A
        // failed write becomes an exception, because save() only returns false.
        if (!picture.save(fileName, "ICO"))
            throw std::runtime_error("the icon could not be written to " + fileName.toStdString());
    });
}

void TShellCommands::PagePropertiesActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.PagePropertiesActionExecute", [&] {
        IWebView* view = Active();
        if (!view)
            return;
        // The address is shown without its password, which a plain toString() would leave readable
        // in the message.
        const QString text = LangText(509) + QStringLiteral(": ") + view->Title() + QLatin1Char('\n') + LangText(490)
                             + QStringLiteral(": ") + view->Url().toString(QUrl::RemovePassword);
        m_dialogs.ShowDialogBox(m_parts.Window, LanguagePack().Format(619, {view->Title()}), text,
                                TDialogType::Information, QMessageBox::Ok);
    });
}

// Shows the source in one of two ways: without an editor in the settings a new page loads the
// view-source address; otherwise the page's HTML is written to a temporary file that the editor
// opens.
void TShellCommands::BrowserViewSourceActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.BrowserViewSourceActionExecute", [&] {
        IWebView* view = Active();
        if (!view)
            return;
        const QString editor = m_parts.Settings->SourceEditor.trimmed();
        if (editor.isEmpty()) {
            // The address is fully encoded, so that putting it behind the prefix and parsing it
            // again does not change its escaped characters.
            if (IWebView* source = m_parts.OpenInNewPage(QString()))
                source->Load(QUrl(QStringLiteral("view-source:") + view->Url().toString(QUrl::FullyEncoded)));
            return;
        }
        // The HTML is delivered through a callback that may run after this method has returned and
        // even after this object is gone. The guarded pointer turns null in that case, and the
        // editor name is captured as a copy.
        QPointer<TShellCommands> self(this);
        view->ToHtml([self, editor](const TScriptResult& result) {
            if (!self || !result.Ok)
                return;
            // Needs its own Guarded, since the outer one no longer covers a callback that runs
            // later.
            Kivo::Guarded(self->m_log, "TMainForm.BrowserViewSourceActionExecute", [&] {
                const QString fileName = self->m_parts.TemporaryFileName();
                QFile file(fileName);
                if (fileName.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    throw std::runtime_error("no temporary file for the source");
                file.write(result.Value.toString().toUtf8());
                // Closing writes out what is still buffered; the editor is started only
                // afterwards, or it could read an incomplete file.
                file.close();
                QString error;
                // The command is the whole setting and the file its single argument, so the
                // setting must name a program without further arguments.
                if (!self->m_parts.Desktop().StartDetached(editor, {fileName}, QString(), &error))
                    throw std::runtime_error(QStringLiteral("%1: %2").arg(editor, error).toStdString());
            });
        });
    });
}

void TShellCommands::LanguageDialogActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.LanguageDialogActionExecute", [&] {
        const std::optional<QString> languages = m_dialogs.AskText(
            m_parts.Window, LangText(169), LangText(169) + QStringLiteral(" (de, en, ...)"), m_parts.AcceptLanguage());
        // No value means the question was cancelled; that and a blank answer both leave the
        // languages as they are.
        if (languages && !languages->trimmed().isEmpty())
            m_parts.SetAcceptLanguage(languages->trimmed());
    });
}

// Clears cache, history and the smaller lists after a single question. The history is cleared
// through its callback and not through DeleteHistoryAction, which would ask a second time.
void TShellCommands::DelAllVerlaufslistenActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.DelAllVerlaufslistenActionExecute", [&] {
        if (m_dialogs.ShowDialogBox(m_parts.Window, QString(), LangText(618), TDialogType::Question,
                                    QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return;
        if (m_parts.ClearCache)
            m_parts.ClearCache();
        if (m_parts.ClearHistory)
            m_parts.ClearHistory();
        // The deletions that do not ask: as their own commands.
        for (const char* name : {"DeleteCookiesAction", "DeleteLastPagesAction", "DelURLListAction", "DelSearchWordsAction"}) {
            QAction* action = m_parts.Actions->Action(QString::fromLatin1(name));
            if (action->isEnabled())
                action->trigger();
        }
    });
}

void TShellCommands::WorkOfflineActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.WorkOfflineActionExecute", [&] {
        TBrowserClass* page = m_parts.Pages->GetActiveClass();
        // The exclusive or flips the offline bit alone and keeps the page's other options: off
        // becomes on, and the next call turns it off again.
        if (page)
            page->SetDownloadOptions(page->DownloadOptions() ^ DownloadOption::FORCEOFFLINE);
        // A click has already flipped the tick of a checkable action. Reading the state back
        // corrects it, above all when there is no page and the tick must go.
        UpdateActions();
    });
}

void TShellCommands::CopyURLToClipboardActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.CopyURLToClipboardActionExecute", [&] {
        // The password is left out here too, so it does not reach other programs through the
        // clipboard.
        if (IWebView* view = Active())
            QGuiApplication::clipboard()->setText(view->Url().toString(QUrl::RemovePassword));
    });
}

void TShellCommands::BrowserCopyToClipboardActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.BrowserActionExecute", [&] {
        if (IWebView* view = Active())
            view->CopySelection();
    });
}

void TShellCommands::BabelActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.BabelActionExecute", [&] {
        // Opens the start page of the first usable translation service, always in a new page;
        // without one nothing happens.
        const QUrl start = TranslationStartPage(m_parts.Settings->TranslationURLs);
        if (start.isValid())
            m_parts.Pages->AddNewBrowserInstance(start.toString());
    });
}

void TShellCommands::ViewDriveCActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.ViewDriveCActionExecute",
                  [&] { m_parts.Pages->AddNewBrowserInstance(QUrl::fromLocalFile(QStringLiteral("/")).toString()); });
}

void TShellCommands::ShowNewsClientActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.ShowNewsClientActionExecute", [&] {
        // The bare scheme names no newsgroup; it only makes the desktop start the program
        // registered for news addresses. The message appears when the desktop service reports
        // failure.
        if (!m_parts.Desktop().OpenUrl(QUrl(QStringLiteral("news:"))))
            m_dialogs.ShowDialogBox(m_parts.Window, QString(), QStringLiteral("News-Client konnte nicht geöffnet werden!"),
                                    TDialogType::Error, QMessageBox::Ok);
    });
}

void TShellCommands::OpenSpecialFolder(const QString& actionName)
{
    Kivo::Guarded(m_log, "TMainForm.SpecialFolderActionExecute", [&] {
        const QString folder = SpecialFolder(actionName);
        if (folder.isEmpty())
            return;
        // Checked at the click and not when binding, because a folder such as "autostart" may be
        // created or removed while the browser runs. A missing folder gets a message, an unknown
        // name is passed over silently.
        if (!QDir(folder).exists()) {
            m_dialogs.ShowDialogBox(m_parts.Window, QString(), LanguagePack().Format(345, {folder}), TDialogType::Error,
                                    QMessageBox::Ok);
            return;
        }
        m_parts.OpenInNewPage(QUrl::fromLocalFile(folder).toString());
    });
}

// Looks the address up at each click and opens it in a new page, so the current page is kept.
void TShellCommands::OpenLink(const QString& actionName)
{
    Kivo::Guarded(m_log, "TMainForm.LinkActionExecute", [&] {
        const QUrl address = LinkAddress(actionName);
        if (address.isValid())
            m_parts.OpenInNewPage(address.toString());
    });
}
