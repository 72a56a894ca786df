#pragma once

// What the page list and its pages need from the main window.

#include "browser/shell/DialogService.h"

#include <QString>

#include <optional>

class IWebView;
struct TProxyLoginRequest;
class QTabWidget;
class QTreeWidget;
class QWidget;
class TBrowserClass;
class TXIniClass;

class IBrowserListHost {
public:
    virtual ~IBrowserListHost() = default;

    // The settings model, read by its key names.
    virtual const TXIniClass& Settings() const = 0;
    // The main window started to close: no activation order, no new windows.
    virtual bool IsClosing() const = 0;
    // Checked state of "In neuem Fenster öffnen".
    virtual bool OpenInNewWindowChecked() const = 0;
    virtual QTabWidget* BrowserPageControl() = 0;
    virtual QTreeWidget* BrowserItemsListBox() = 0;

    virtual void AddToLittleMemo(const QString& message, bool error) = 0;

    // The events of the list (OnAddInstance / OnDeleteInstance).
    virtual void BListAddInstance(IWebView* view, const QString& address, TBrowserClass* page) = 0;
    virtual void BListDeleteInstance(IWebView* view, const QString& title, QWidget* tabSheet) = 0;

    // The main window follows the active page: caption (or the saved caption
    // while it flashes), address field and the page-dependent commands.
    virtual void ShowWindowCaption(const QString& caption) = 0;
    virtual void ShowAddress(const QString& address) = 0;
    virtual void SetToolButtons(TBrowserClass* page) = 0;
    virtual void ShowProgress(int percent) = 0;

    // The open pages changed or completed a document: they are stored at once
    // when "SaveOpenLinksOften" is set.
    virtual void ExportToFile() = 0;

    // Call points that later parts fill: the black/white list and the FTP client.
    // Blocked returns true when the address must not open (and has reported it).
    virtual bool CheckForBlockedURLs(IWebView* view, const QString& address) = 0;
    // A page refused a new window under the popup rule: count and report it.
    virtual void ThisPopupWasBlocked(const QString& parentTitle) = 0;
    virtual void OpenFTPperURL(const QString& address) = 0;
    // A page was sent to this address: the address bar's list takes it.
    virtual void InsertInURLList(const QString& /*address*/) {}
    // A page completed a document at this address (the history combo).
    virtual void DocumentCompletedAt(const QString& /*address*/) {}
    // A page loaded a document without error: the history records the visit.
    virtual void AddToHistory(const QString& /*address*/, const QString& /*title*/) {}
    // The page of a recorded visit changed its title.
    virtual void UpdateHistoryTitle(const QString& /*address*/, const QString& /*title*/) {}
    // The status pane shows a text of the active page (the address under the mouse).
    virtual void ShowStatusText(const QString& text) = 0;
    // A script of a page asks for a message box: a modal box with the text as
    // plain text; returns the button pressed.
    virtual QMessageBox::StandardButton ShowScriptDialog(const QString& text, TDialogType type,
                                                         QMessageBox::StandardButtons buttons) = 0;
    // A script asks for a line of text; none when the user cancelled.
    virtual std::optional<QString> AskScriptText(const QString& text, const QString& defaultText) = 0;
    // A page wants to save a file the user asked for: the file the user chose
    // in the save dialog (the proposed name in the folder offered), empty when
    // the user cancelled. bytes is -1 when the size is not known.
    virtual QString AskDownloadTarget(const QString& proposedName, const QString& folder, qint64 bytes)
    {
        (void)proposedName, (void)folder, (void)bytes;
        return {};
    }
    // The proxy of the pages asks for a login; unanswered, the request fails.
    virtual void AnswerProxyLogin(TProxyLoginRequest& request) { (void)request; }
    // A page completed its top document (ok: loaded without error): a pending
    // autologin of the page may run.
    virtual void AutoLoginDocumentComplete(TBrowserClass* page, bool ok) { (void)page, (void)ok; }
    // Gives memory that the program no longer uses back to the system
    // (ReorganizeMemory); the list calls it after every few closed pages.
    virtual void ReorganizeMemory() = 0;
    // The command states and the window list follow the active page (every update).
    virtual void IsPageLoaded() {}
    virtual void BuildWinsMenu() {}
};
