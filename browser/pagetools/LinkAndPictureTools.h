#pragma once

// The link checker over the favorites and the picture grabber of the active
// page. The main window forwards "LinkCheckerAction" and
// "GetAllBrowserPicsAction" here and keeps the life cycle.

#include "browser/shell/ExceptionReport.h"

#include <QObject>
#include <QPointer>

#include <functional>

class IDialogService;
class IEngineProfile;
class QWidget;
class TActionRegistry;
class TBrowserList;
class TFavoritesStore;
class TGetPicsForm;
class TLinkCheckForm;
class TXIniClass;

class TLinkAndPictureTools : public QObject {
    Q_OBJECT
public:
    struct TParts {
        QWidget* Window = nullptr;
        TActionRegistry* Actions = nullptr;
        TBrowserList* Pages = nullptr;
        const TXIniClass* Settings = nullptr;
        TFavoritesStore* Favorites = nullptr;
        // The engine's profile (cookies, user agent); none without an engine.
        IEngineProfile* Profile = nullptr;
    };
    TLinkAndPictureTools(const TParts& parts, IDialogService& dialogs, Kivo::TLogSink log, QObject* parent = nullptr);
    ~TLinkAndPictureTools() override;

    void BindActions();

    // The window of the link checker: made and filled on first use, then brought to the front.
    void LinkCheckerActionExecute();
    TLinkCheckForm* LinkCheckForm() const;

    // The pictures of the active page; the dialog opens once the page answered
    // (done runs then with it, or with none when nothing opened).
    void GetAllBrowserPicsActionExecute();
    void GetAllBrowserPics(std::function<void(TGetPicsForm*)> done);
    static constexpr int ListTimeoutMs = 15000;

    void CloseAll();

private:
    TParts m_parts;
    IDialogService& m_dialogs;
    Kivo::TLogSink m_log;
    QPointer<TLinkCheckForm> m_linkCheckForm;
};
