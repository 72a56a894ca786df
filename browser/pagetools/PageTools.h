#pragma once

// The page tools of the main window: the source window, the collector, the
// cache viewer, the page options and the zone information. The main window
// forwards their commands here and keeps the life cycle.

#include "browser/shell/ExceptionReport.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class IDesktopServices;
class IDialogService;
class IEngineProfile;
class QWidget;
class TActionRegistry;
class TBrowserClass;
class TBrowserList;
class TCacheForm;
class TCollectorForm;
class THistoryStore;
class QTemporaryDir;
class TIEOptionForm;
class TZoneInfoForm;
class THTMLForm;
class TXIniClass;

class TPageTools : public QObject {
    Q_OBJECT
public:
    struct TParts {
        QWidget* Window = nullptr;
        TActionRegistry* Actions = nullptr;
        TBrowserList* Pages = nullptr;
        TXIniClass* Settings = nullptr;
        std::function<bool()> Closing;
        // Stores the whole settings model (SaveToINI with the main window's lists).
        std::function<void()> SaveSettings;
        // Reads the settings model anew from the setting file (LoadFromRegistry).
        std::function<void()> ReloadSettings;
        // The engine's profile (cache and cookies); none without an engine.
        IEngineProfile* Profile = nullptr;
        // The browser's history store (the cache viewer's "Verlauf").
        std::function<THistoryStore*()> History;
        // Whatever leaves the program for the desktop.
        std::function<IDesktopServices&()> Desktop;
    };
    TPageTools(const TParts& parts, IDialogService& dialogs, Kivo::TLogSink log, QObject* parent = nullptr);
    ~TPageTools() override;

    // Connects the commands of the tools to their handlers.
    void BindActions();

    void ShowHTMLActionExecute();
    // The active page changed or a page completed a document: the source
    // window follows when it is set to.
    void RefreshHTMLCode();
    THTMLForm* HTMLForm() const;

    void ShowCollectorActionExecute();
    TCollectorForm* CollectorForm() const;

    // The page options of the active page; the open-pages list opens them for
    // its page through OpenPageOptions.
    void BrowserIEOptionsActionExecute();
    TIEOptionForm* OpenPageOptions(TBrowserClass* page);

    // The zone information, modal to the main window.
    TZoneInfoForm* ZoneInformationActionExecute();

    // "Cache-Information": asks first, then shows the one cache viewer
    // (refreshed when it was just made).
    void ShowCacheActionExecute();
    TCacheForm* CacheForm() const;

    // "Temporäre Internetdateien löschen": asks first when ask is set.
    void DeleteIECacheActionExecute(bool ask = true);
    // Clears the engine's cache and reports once its entries are gone, or
    // that they were not after kClearWaitMs.
    static constexpr int kClearWaitMs = 10000;
    void ClearCache(std::function<void(bool gone)> done);

    // The windows that were open at the last exit open again.
    void ReopenTools();
    // Closes the tool windows; with the main window closing they stay
    // remembered as open for the next start.
    void CloseAll();

Q_SIGNALS:
    // The page options of a page were taken with OK: the open-pages menu
    // shows the page's new state.
    void PageOptionsApplied();

private:
    // The private folder (0700) of the cache viewer's decoded copies; it
    // lives as long as the program.
    QString CopyFolder();

    TParts m_parts;
    IDialogService& m_dialogs;
    Kivo::TLogSink m_log;
    QPointer<THTMLForm> m_htmlForm;
    QPointer<TCollectorForm> m_collectorForm;
    QPointer<TCacheForm> m_cacheForm;
    std::unique_ptr<QTemporaryDir> m_copyFolder;
};
