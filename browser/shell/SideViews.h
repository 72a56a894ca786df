#pragma once

// The views of the side panel and the commands around them: open pages,
// history, favorites, news, explorer, HTML tree and links. The main window
// makes one and forwards its life-cycle steps and page events to it.

#include "browser/shell/ExceptionReport.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class IDesktopServices;
class IDialogService;
class QTreeWidget;
class TActionRegistry;
class TBrowserClass;
class TBrowserList;
class TExplorerGroup;
class THTMLTreeGroup;
class TLinksGroup;
class TFavoritesGroup;
class TNewsFeeds;
class TFavoritesStore;
class THistoryGroup;
class THistoryStore;
class TOpenPagesGroup;
class TSidePanel;
class TXIniClass;

class TSideViews : public QObject {
    Q_OBJECT
public:
    struct TParts {
        QWidget* Window;
        TSidePanel* Panel;
        QTreeWidget* PagesTree;
        TBrowserList* List;
        TActionRegistry* Actions;
    };
    using TDesktop = std::function<IDesktopServices&()>;

    TSideViews(const TParts& parts, TXIniClass& settings, IDialogService& dialogs, TDesktop desktop,
               Kivo::TLogSink log, QObject* parent);
    ~TSideViews() override;

    // After the settings were read: panel frame, groups, the explorer switch.
    void LoadSettings();
    // The settings changed (options dialog): the explorer and the splitters follow.
    void ApplySettings();
    // Before the settings are written: opened groups, widths, check boxes.
    void SaveSettings();

    // The first page is on screen: the work that can wait until then.
    void StartUpCompleted();

    // A page completed a document; ok: it loaded without error.
    void DocumentCompleted(const QString& address, const QString& title, bool ok);
    void TitleChanged(const QString& address, const QString& title);
    // Any page completed a document at this address: "AutoGenerateLinks" refills
    // the links of the active page.
    void DocumentCompletedAt(const QString& address);

    TSidePanel& Panel() { return *m_parts.Panel; }
    TOpenPagesGroup& OpenPages() { return *m_openPages; }
    THistoryStore& History() { return *m_history; }
    THistoryGroup& HistoryGroup() { return *m_historyGroup; }
    TFavoritesStore& Favorites() { return *m_favorites; }
    TFavoritesGroup& FavoritesGroup() { return *m_favoritesGroup; }
    TNewsFeeds& News() { return *m_news; }
    THTMLTreeGroup& HTMLTree() { return *m_htmlTree; }
    TLinksGroup& Links() { return *m_links; }
    TExplorerGroup& Explorer() { return *m_explorer; }

private:
    TParts m_parts;
    TXIniClass& m_settings;
    IDialogService& m_dialogs;
    TDesktop m_desktop;
    Kivo::TLogSink m_log;
    TOpenPagesGroup* m_openPages = nullptr;
    THistoryStore* m_history = nullptr;
    THistoryGroup* m_historyGroup = nullptr;
    std::unique_ptr<TFavoritesStore> m_favorites;
    TFavoritesGroup* m_favoritesGroup = nullptr;
    TNewsFeeds* m_news = nullptr;
    THTMLTreeGroup* m_htmlTree = nullptr;
    TLinksGroup* m_links = nullptr;
    TExplorerGroup* m_explorer = nullptr;
    bool m_startUpCompleted = false;
};
