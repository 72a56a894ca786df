#pragma once

// The data-built menus of the main window: the window list, the last closed
// pages, the drives, the translations, the back history of the active page and
// the entries of the logins and groups. Each list is a TDataMenu; this class
// gathers their sources and what their entries do.

#include "common/ExceptionReport.h"

#include <QObject>
#include <QPointer>

#include <functional>

class IWebView;
class QMenu;
class QTreeWidget;
class TBrowserList;
class TDataMenu;
class TXIniClass;
struct TLoginData;
struct TGroupData;

class TDataMenus : public QObject {
    Q_OBJECT
public:
    struct TParts {
        QTreeWidget* Tree = nullptr;  // the open-pages tree
        TBrowserList* Pages = nullptr;
        const TXIniClass* Settings = nullptr;
        const QList<TLoginData>* Logins = nullptr;
        const QList<TGroupData>* Groups = nullptr;
        std::function<void(IWebView*)> ActivatePage;
        std::function<void(const QString&)> OpenAddress;
        std::function<void(int)> OpenLogin;
        std::function<void(int)> OpenGroup;
        // The mountinfo text and labels (tests give their own).
        std::function<QString()> MountInfo;
    };

    TDataMenus(TParts parts, Kivo::TLogSink log, QObject* parent = nullptr);
    ~TDataMenus() override;

    // Menus and drop-downs that show the lists.
    void AttachWins(QMenu* menu);
    void AttachLastPages(QMenu* menu);
    void AttachDrives(QMenu* menu);
    void AttachBabel(QMenu* menu);
    void AttachBack(QMenu* menu);
    void AttachAutoLogin(QMenu* menu, int fixedHeads);
    void AttachGroups(QMenu* menu, int fixedHeads);

    void BuildWinsMenu();
    void RebuildLastPageMenu();
    void RefreshDrivePopupList();
    void DeleteDriveActions();
    void RefreshBabelPopupList();
    // The back entries of that page (nearest first, at most 20).
    void EnumerateBack(IWebView* view);
    void RefreshAutoLoginActions();
    void RefreshGroupActions();
    // Clears every list and forgets the menus.
    void CleanActions();

    TDataMenu& Wins() { return *m_wins; }
    TDataMenu& LastPages() { return *m_lastPages; }
    TDataMenu& DrivesList() { return *m_drives; }
    TDataMenu& Babel() { return *m_babel; }
    TDataMenu& Back() { return *m_back; }
    TDataMenu& AutoLogins() { return *m_logins; }
    TDataMenu& GroupsList() { return *m_groups; }

    // Opens the translation of the active page by that template; a template
    // without "%s" is skipped and logged.
    void Translate(const QString& addressTemplate);

    static constexpr int MaxBackEntries = 20;

private:
    void Log(const QString& message, bool error);
    Kivo::TLogSink QuietLog();

    TParts m_parts;
    Kivo::TLogSink m_log;
    TDataMenu* m_wins;
    TDataMenu* m_lastPages;
    TDataMenu* m_drives;
    TDataMenu* m_babel;
    TDataMenu* m_back;
    TDataMenu* m_logins;
    TDataMenu* m_groups;
    QPointer<IWebView> m_backPage;  // the page the back entries belong to
};
