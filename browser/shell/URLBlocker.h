#pragma once

// Blocking of pages and popups for the main window: the check of an address
// against the user's pattern list, the reports of a blocked page or popup
// (counters, status bar, caption flash, sound, verbose log lines) and the
// commands of the category "Seitenblocker" with their two dialogs.

#include "browser/pages/BlockPatternList.h"
#include "browser/pages/engine/WebView.h"
#include "browser/shell/ExceptionReport.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class IDialogService;
class QAction;
class QLabel;
class QSoundEffect;
class QStatusBar;
class QWidget;
class TActionRegistry;
class TBrowserList;
class TCaptionFlash;
class TXIniClass;

class TURLBlocker : public QObject {
    Q_OBJECT
public:
    struct TParts {
        QWidget* Window;        // parent of the dialogs
        QStatusBar* StatusBar;  // receives the two counter panes
        QLabel* StatusPane;
        TCaptionFlash* Flash;
        TActionRegistry* Actions;
        TBrowserList* Pages;
    };

    // saveSettings writes the settings model after a dialog changed the list.
    TURLBlocker(const TParts& parts, TXIniClass& settings, IDialogService& dialogs, Kivo::TLogSink log,
                std::function<void()> saveSettings);
    ~TURLBlocker() override;

    // After the settings were loaded: the command checks and the counter panes.
    void ApplySettings();
    // The counter panes' hints again from the language pack.
    void ApplyTexts();

    // True when the address is blocked; the block has then been reported with
    // the view's title as the parent title (none without a view).
    bool CheckForBlockedURLs(IWebView* view, const QString& address);
    void ThisURLWasBlocked(const QString& address, const QString& parentTitle);
    void ThisPopupWasBlocked(const QString& parentTitle);
    const QString& LastBlockedURL() const { return m_lastBlockedURL; }

    void EnableBlockingActionExecute();
    void BlockPopupsActionExecute();
    void BlockThisURLActionExecute();
    void DontBlockThisURLActionExecute();
    void EditBlackWhiteListActionExecute();
    void ShowLastBlockedWinActionExecute();

private:
    QAction* Action(const char* name) const;
    // The prepared list; prepared again only when the settings' list changed.
    const TBlockPatternList& Patterns();
    QLabel* AddCounterPane(const char* name, int hintNumber);
    void ShowBlocked(const QString& text);
    void PlayBlockSound();

    TParts m_parts;
    TXIniClass& m_settings;
    IDialogService& m_dialogs;
    Kivo::TLogSink m_log;
    std::function<void()> m_saveSettings;
    QLabel* m_blockedCountPane = nullptr;
    QLabel* m_blockedPopupsCountPane = nullptr;
    QSoundEffect* m_sound = nullptr;
    TBlockPatternList m_patterns;
    QStringList m_preparedFrom;
    QString m_lastBlockedURL;
    // The page opened by "Zuletzt geblocktes Fenster anzeigen" passes the check
    // of its own first navigation to that address once; later ones are checked.
    struct TPass {
        bool Armed = false;
        QUrl Url;
        QPointer<IWebView> View;
    } m_pass;
    bool TakePass(IWebView* view, const QString& address);
};
