#pragma once

// The view commands of the main window: zooming the active page (zoom box and
// five zoom commands), its text size, automatic scrolling, the window's full
// screen mode and the self-hiding menu bars with their floating toolbar.

#include "browser/shell/ExceptionReport.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <functional>
#include <optional>

class IDialogService;
class IWebView;
class QComboBox;
class QMainWindow;
class QMenu;
class QWidget;
class TActionRegistry;
class TBrowserClass;
class TBrowserList;
class TKivoNavForm;
class TXIniClass;

class TViewCommands : public QObject {
    Q_OBJECT
public:
    struct TParts {
        QMainWindow* Window = nullptr;
        TActionRegistry* Actions = nullptr;
        TBrowserList* Pages = nullptr;
        TXIniClass* Settings = nullptr;
        // The top bar (menu bar and address bar), the button bar, the status
        // log panel and the status bar.
        QList<QWidget*> TopBar;
        QWidget* ButtonBar = nullptr;
        QWidget* StatusPanel = nullptr;
        QWidget* StatusBar = nullptr;
        // The history box's panel (made late; may be null).
        std::function<QWidget*()> HistoryPanel;
    };

    // What the menu timer does with the bars.
    enum class TBarChange { None, Hide, Show };
    // pointerY: the mouse pointer on the screen; windowTop: the window's top
    // (below 0 counts as 0); captionHeight: a window caption; barHeight: the
    // remembered height of both bars.
    static TBarChange BarDecision(bool barsVisible, int pointerY, int windowTop, int captionHeight, int barHeight);
    // Where the floating toolbar goes: its stored place, or 42 px left of the
    // main window's right edge and 64 px below its top when none is stored
    // (-1, -1); a place off every screen moves onto the nearest one.
    static QPoint NavPosition(QPoint stored, const QRect& mainWindow, QSize own, const QList<QRect>& screens);
    // The self-hiding bars need the pointer outside our windows, which Wayland
    // does not tell.
    static bool PointerKnownEverywhere();

    TViewCommands(TParts parts, IDialogService& dialogs, Kivo::TLogSink log, QObject* parent = nullptr);
    ~TViewCommands() override;

    void BindActions();
    // The zoom box of the button bar: items filled, changes handled.
    void AttachZoomBox(QComboBox* box);
    void FillZoomItems();
    // The text size drop-down ticks the active page's level.
    void AttachTextSizeMenu(QMenu* menu);

    void ZoomComboBoxChange(int index);
    // Selects the item of that percentage, or "Selbstdefiniert".
    void SetZoomComboBox(int percent);
    void Set100ZoomActionExecute();
    void ZoomPlus10ActionExecute();
    void ZoomMinus10ActionExecute();
    void ZoomPlus100ActionExecute();
    void ZoomMinus100ActionExecute();
    void SetFontSizeAction(int level);
    void FontSizePopupMenuPopup();
    void AutoscrollPageActionExecute();
    void AutoScrollSpeedActionExecute(int intervalMs);

    void ToggleFullscreenActionExecute();
    void ShowStatusBarInFullScreenActionExecute();
    void ShowButtonsInFullScreenActionExecute();
    bool IsFullScreen() const { return m_fullScreen.has_value(); }

    void ScrollAwayMenuActionExecute();
    void AutoScrollMenuTimerTimer();
    // Starts the menu timer when "AutoScrollMenu" is set (after start-up).
    void StartAutoScrollMenu();
    TKivoNavForm* NavForm() const;

    // Ticks and the zoom box follow the page now active.
    void UpdateActions();

Q_SIGNALS:
    void FullScreenChanged(bool on);

protected:
    // The zoom box is filled again with the language and the theme.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TBrowserClass* ActivePage() const;
    void ApplyZoom(TBrowserClass* page, int percent);
    void Step(int kind);
    void ShowBars(bool shown);
    void CloseNavForm();
    Kivo::TLogSink QuietLog() const;

    TParts m_parts;
    IDialogService& m_dialogs;
    Kivo::TLogSink m_log;
    QPointer<QComboBox> m_zoomBox;
    QPointer<QMenu> m_textSizeMenu;

    struct TKept {
        QRect NormalGeometry;
        Qt::WindowStates State;
        bool StatusPanel = false;
        QList<bool> TopBar;
        bool ButtonBar = false;
        bool StatusBar = false;
        bool HistoryPanel = false;
    };
    std::optional<TKept> m_fullScreen;

    QTimer m_menuTimer;
    int m_barHeight = 0;
    bool m_barsHidden = false;
    QPointer<TKivoNavForm> m_navForm;
};
