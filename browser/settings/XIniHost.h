#pragma once

// What the settings model needs from the main window: its actions (for the
// "ShortCuts" section), its open pages (for "LastURLs"), the page list's way of
// opening an address, the status log and the error box. The main window
// implements it; tests implement it without windows.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QAction;

struct TSavedPage {
    QString Title;
    QString URL;

    friend bool operator==(const TSavedPage&, const TSavedPage&) = default;
};

class IXIniHost {
public:
    virtual ~IXIniHost() = default;

    // The main window's actions, in list order.
    virtual QList<QAction*> ShortCutActions() const = 0;
    // Title and address of every page that holds a browser control, in page order.
    virtual QList<TSavedPage> OpenPages() const = 0;
    // True from the moment the main window starts to close.
    virtual bool IsClosing() const = 0;

    // Opens the address in a new page that is not activated, with the block
    // check; false when no page was made.
    virtual bool OpenSavedPage(const QString& url) = 0;
    // Makes the first page of the page list the selected page, when there is one.
    virtual void SelectFirstPage() = 0;
    // The page selection dialog (TOpenSitesForm::Ask): `lines` are
    // "title<TAB>address", all checked at first; `captionSuffix` goes after the
    // dialog's caption. The dialog is not waited for: `done` receives the checked
    // lines in list order, or nothing when the dialog was cancelled or closed.
    using TChoiceDone = std::function<void(const std::optional<QStringList>& checkedLines)>;
    virtual void ChooseSavedPages(const QStringList& lines, const QString& captionSuffix, TChoiceDone done) = 0;

    // One line to the status log at error level.
    virtual void LogError(const QString& line) = 0;
    // An error message box with an OK button.
    virtual void ShowErrorBox(const QString& text) = 0;
};
