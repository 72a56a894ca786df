// The view commands (zoom, text size, scrolling, full screen, self-hiding
// bars) and the commands that reach into the desktop, as parts of the main
// window: made with the command set, their controls attached with the
// toolbars, their desktop work started after the first frame, and their exit
// work done when the window closes.

#include "browser/shell/MainForm.h"

#include "ui_MainForm.h"

#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/EngineProfile.h"
#include "browser/pages/engine/WebView.h"
#include "browser/pagetools/CacheForm.h"
#include "browser/pagetools/PageTools.h"
#include "browser/shell/DesktopShortcuts.h"
#include "browser/shell/FullScreenGroup.h"
#include "browser/shell/HistoryCombo.h"
#include "browser/shell/HistoryStore.h"
#include "browser/shell/MenuBuilder.h"
#include "browser/shell/SideViews.h"
#include "browser/shell/SystemCommands.h"
#include "browser/shell/ViewCommands.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoopLocker>
#include <QTimer>

void TMainForm::BindViewCommands()
{
    TViewCommands::TParts view;
    view.Window = this;
    view.Actions = m_actions.get();
    view.Pages = m_browserList.get();
    view.Settings = &m_settings;
    view.TopBar = {m_ui->MainMenuBar, m_ui->AddressToolBar};
    view.ButtonBar = m_ui->MainToolBar;
    view.StatusPanel = m_ui->StatusPanel;
    view.StatusBar = m_ui->StatusBar;
    view.HistoryPanel = [this]() -> QWidget* { return m_historyCombo ? m_historyCombo->Panel() : nullptr; };
    m_viewCommands = new TViewCommands(std::move(view), m_dialogs, LogSink(), this);
    m_viewCommands->BindActions();
    // The side panel's full-screen buttons come and go with full screen.
    auto* fullScreenButtons = new TFullScreenGroup(*m_actions);
    fullScreenButtons->Attach(*m_ui->SidePanel);
    connect(m_viewCommands, &TViewCommands::FullScreenChanged, fullScreenButtons, &TFullScreenGroup::FullScreenChanged);

    if (!m_shortcuts)
        m_shortcuts = new TDesktopShortcuts(QCoreApplication::applicationFilePath(), this);
    TSystemCommands::TParts system;
    system.Window = this;
    system.Actions = m_actions.get();
    system.Pages = m_browserList.get();
    system.Settings = &m_settings;
    system.Profile = dynamic_cast<IEngineProfile*>(&m_factory);
    system.Shortcuts = m_shortcuts;
    system.Desktop = [this]() -> IDesktopServices& { return Desktop(); };
    system.OpenInNewPage = [this](const QString& address) { return OpenInNewPage(address); };
    system.SaveSettings = [this] { SaveSettingsModel(); };
    system.ShowOptions = [this] { OptionenActionExecute(); };
    system.ReapplyNetworkSettings = [this] {
        ApplyProxySettings();
        if (m_settings.UseUserAgent)
            SetUserAgent();
        else
            RemoveUserAgent();
    };
    system.RefreshCacheViewer = [this] {
        if (TCacheForm* cache = m_pageTools->CacheForm())
            cache->RefreshClick();
    };
    m_systemCommands = new TSystemCommands(std::move(system), m_dialogs, LogSink(), this);
    m_systemCommands->BindActions();
}

void TMainForm::AttachViewControls()
{
    m_viewCommands->AttachZoomBox(m_ui->MainToolBar->findChild<QComboBox*>(QStringLiteral("ZoomComboBox")));
    m_viewCommands->AttachTextSizeMenu(m_menuBuilder->Menu(QStringLiteral("TextSizeMenu")));
}

void TMainForm::CompleteViewStartUp()
{
    m_systemCommands->WatchClipboard();
    m_systemCommands->ClipboardChanged();
    m_viewCommands->StartAutoScrollMenu();
    // The question waits until the window is there (and after its first frame).
    QTimer::singleShot(0, m_systemCommands, [this] {
        if (!Closing)
            m_systemCommands->CheckForStandard();
    });
}

void TMainForm::CloseViewCommands()
{
    if (!m_viewCommands)
        return;
    if (m_viewCommands->IsFullScreen())
        m_viewCommands->ToggleFullscreenActionExecute();
    if (m_settings.ClearHistoryOnExit && m_sideViews) {
        m_sideViews->History().Clear();
        if (auto* profile = dynamic_cast<IEngineProfile*>(&m_factory))
            profile->ClearVisitedLinks();
    }
    if (m_settings.DeleteCookiesWhenExit && !Closing) {
        // The program ends only once the store has removed them: the profile
        // must not go first.
        auto locker = std::make_shared<QEventLoopLocker>();
        m_systemCommands->DeleteCookiesAction(false, [locker]() mutable { locker.reset(); });
    }
}
