/*
 * Changes zoom, text size and automatic scrolling of the active page, and switches the window's
 * bars for full screen and for self-hiding. BindActions connects the actions; from then on a
 * command changes the page and reads the result back into the ticks or the zoom box, and
 * UpdateActions does so when the page list reports a change. Full screen keeps the earlier look in
 * m_fullScreen, whose presence is also the flag for the mode. The self-hiding bars hang on a
 * one-second timer that compares the pointer with the window's top and swaps the bars for a
 * floating toolbar; its ticks do nothing in full screen.
 */
#include "browser/shell/ViewCommands.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/ZoomTable.h"
#include "browser/pages/engine/WebView.h"
#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/ActionRegistry.h"
#include "browser/shell/DialogService.h"
#include "browser/shell/KivoNavForm.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScopeGuard>
#include <QStyle>

#include <algorithm>

namespace {

const QString kApplicationTitle = QStringLiteral("Kivo-Browser");

// Intervals in milliseconds, handed to the page's SetScrollInterval. UpdateActions finds the
// current speed by testing for equality, so the three values must stay different, even where they
// lie as close as 50 and 49.
constexpr int kSlowScrollMs = 121;
constexpr int kMediumScrollMs = 50;
constexpr int kFastScrollMs = 49;

// Name is the key for the action registry, Level the value the page's text size is set to and
// compared with. BindActions and FontSizePopupMenuPopup both walk the table below, so a further
// size needs a line there and an action registered under that name.
struct TTextSizeAction {
    const char* Name;
    int Level;
};
constexpr TTextSizeAction kTextSizeActions[] = {
    {"VerySmallFontSizeAction", 0}, {"SmallFontSizeAction", 1},  {"NormalFontSizeAction", 2},
    {"BigFontSizeAction", 3},       {"VeryBigFontSizeAction", 4},
};

struct TSpeedAction {
    const char* Name;
    int IntervalMs;
};
constexpr TSpeedAction kSpeedActions[] = {
    {"SlowAutoScrollAction", kSlowScrollMs},
    {"MedAutoScrollAction", kMediumScrollMs},
    {"FastAutoScrollAction", kFastScrollMs},
};

// A magnifier with a sign ("+", "-", "1") for the zoom buttons, where the
// icon theme has none.
QIcon ZoomIcon(const char* themeName, const QString& sign)
{
    const QIcon themed = QIcon::fromTheme(QString::fromLatin1(themeName));
    if (!themed.isNull())
        return themed;
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x20, 0x30, 0x80), 3));
    painter.setBrush(QColor(0xe8, 0xf0, 0xff));
    painter.drawEllipse(QRectF(3, 3, 19, 19));
    painter.setPen(QPen(QColor(0x20, 0x30, 0x80), 5, Qt::SolidLine, Qt::RoundCap));
    // The lens has its centre at 12.5 and a radius of 9.5, so its rim crosses the diagonal at
    // about 19.2; the handle starts at 20, just outside it.
    painter.drawLine(QPointF(20, 20), QPointF(28, 28));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(QColor(0x20, 0x30, 0x80));
    painter.drawText(QRectF(3, 3, 19, 19), Qt::AlignCenter, sign);
    // Painting must end before the pixmap is handed to the icon, as a pixmap should not be copied
    // while a painter is still active on it.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

// The two limits lie apart so that the bars do not flicker. With the window's top at 100, a
// caption of 30 and bars of 90, visible bars go once the pointer is below 220, and hidden ones
// return only while it is between 101 and 129. Anywhere else the present state stays.
TViewCommands::TBarChange TViewCommands::BarDecision(bool barsVisible, int pointerY, int windowTop, int captionHeight,
                                                     int barHeight)
{
    const int top = std::max(windowTop, 0);
    if (barsVisible)
        return pointerY > top + captionHeight + barHeight ? TBarChange::Hide : TBarChange::None;
    return pointerY > top && pointerY < top + captionHeight ? TBarChange::Show : TBarChange::None;
}

QPoint TViewCommands::NavPosition(QPoint stored, const QRect& mainWindow, QSize own, const QList<QRect>& screens)
{
    QPoint place = stored;
    // Only the exact pair (-1, -1) counts as not stored; a place with a single -1 is used as it
    // is. A window at left 100 and 1000 wide with a toolbar 200 wide gives x = 100 + 1000 - 200 -
    // 42 = 858.
    if (stored == QPoint(-1, -1))
        place = QPoint(mainWindow.left() + mainWindow.width() - own.width() - 42, mainWindow.top() + 64);
    if (screens.isEmpty())
        return place;
    const QRect wanted(place, own);
    // The centre decides, not the whole rectangle: a toolbar hanging partly over a screen's edge
    // stays where the user put it.
    for (const QRect& screen : screens)
        if (screen.contains(wanted.center()))
            return place;
    // Off every screen: onto the nearest one, wholly where it fits.
    const QRect* nearest = &screens.first();
    // -1 means that no screen has been measured yet. On equal distances the earlier screen in the
    // list wins, since only a smaller one replaces it.
    qint64 best = -1;
    for (const QRect& screen : screens) {
        // How far the centre lies outside the screen on this axis, 0 when it is within. For a
        // screen from 0 to 1919 and a centre at 2100 the terms are -2100, 0 and 181, so dx is 181.
        // The squares are summed in 64 bits, as they could overflow an int.
        const int dx = std::max({screen.left() - wanted.center().x(), 0, wanted.center().x() - screen.right()});
        const int dy = std::max({screen.top() - wanted.center().y(), 0, wanted.center().y() - screen.bottom()});
        const qint64 distance = qint64(dx) * dx + qint64(dy) * dy;
        if (best < 0 || distance < best) {
            best = distance;
            nearest = &screen;
        }
    }
    // QRect::right() is the last pixel inside, hence the + 1. The inner max keeps the upper bound
    // from falling below the lower one, which std::clamp does not allow; a toolbar wider than the
    // screen therefore lines up with its left edge.
    const int x = std::clamp(place.x(), nearest->left(), std::max(nearest->left(), nearest->right() + 1 - own.width()));
    const int y = std::clamp(place.y(), nearest->top(), std::max(nearest->top(), nearest->bottom() + 1 - own.height()));
    return {x, y};
}

bool TViewCommands::PointerKnownEverywhere()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

TViewCommands::TViewCommands(TParts parts, IDialogService& dialogs, Kivo::TLogSink log, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_dialogs(dialogs)
    , m_log(std::move(log))
{
    // The timer is only prepared here; StartAutoScrollMenu or ScrollAwayMenuActionExecute starts
    // it.
    m_menuTimer.setInterval(1000);
    connect(&m_menuTimer, &QTimer::timeout, this, &TViewCommands::AutoScrollMenuTimerTimer);
    // A first value for BarDecision, replaced by the measured height whenever ShowBars shows the
    // bars.
    if (m_parts.ButtonBar)
        m_barHeight = m_parts.ButtonBar->sizeHint().height();
}

TViewCommands::~TViewCommands()
{
    // The toolbar looks up its actions through a lambda that holds this object, so it must not
    // outlive it. If it has already been destroyed elsewhere, the QPointer is null and nothing is
    // deleted twice.
    if (m_navForm)
        delete m_navForm.data();
}

Kivo::TLogSink TViewCommands::QuietLog() const
{
    // The sink is copied into the lambda, so the result does not depend on this object's lifetime.
    // The second argument is passed on as false whatever the caller gave; the zoom commands report
    // through this sink, the other commands through m_log itself.
    return [log = m_log](const QString& message, bool) {
        if (log)
            log(message, false);
    };
}

void TViewCommands::BindActions()
{
    const TActionBinding<TViewCommands> handlers[] = {
        {"Set100ZoomAction", &TViewCommands::Set100ZoomActionExecute},
        {"ZoomPlus10Action", &TViewCommands::ZoomPlus10ActionExecute},
        {"ZoomMinus10Action", &TViewCommands::ZoomMinus10ActionExecute},
        {"ZoomPlus100Action", &TViewCommands::ZoomPlus100ActionExecute},
        {"ZoomMinus100Action", &TViewCommands::ZoomMinus100ActionExecute},
        {"AutoscrollPageAction", &TViewCommands::AutoscrollPageActionExecute},
        {"ToggleFullscreenAction", &TViewCommands::ToggleFullscreenActionExecute},
        {"ShowStatusBarInFullScreenAction", &TViewCommands::ShowStatusBarInFullScreenActionExecute},
        {"ShowButtonsInFullScreenAction", &TViewCommands::ShowButtonsInFullScreenActionExecute},
        {"ScrollAwayMenuAction", &TViewCommands::ScrollAwayMenuActionExecute},
    };
    m_parts.Actions->Bind(this, handlers);
    // A click flips the tick of a checkable action before triggered arrives. The handlers
    // therefore set the ticks of the whole group again from the page, which also puts them right
    // when there is no page or the level was already set.
    for (const TTextSizeAction& size : kTextSizeActions) {
        QAction* action = m_parts.Actions->Action(QString::fromLatin1(size.Name));
        action->setCheckable(true);
        action->setData(size.Level);
        connect(action, &QAction::triggered, this, [this, level = size.Level] { SetFontSizeAction(level); });
    }
    for (const TSpeedAction& speed : kSpeedActions) {
        QAction* action = m_parts.Actions->Action(QString::fromLatin1(speed.Name));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this,
                [this, interval = speed.IntervalMs] { AutoScrollSpeedActionExecute(interval); });
    }
    QAction* scrollAway = m_parts.Actions->Action(QStringLiteral("ScrollAwayMenuAction"));
    if (!PointerKnownEverywhere()) {
        scrollAway->setEnabled(false);
        scrollAway->setToolTip(LangText(870));
        scrollAway->setStatusTip(LangText(870));
    }
    // A change in the page list may bring another page to the front, so ticks and zoom are read
    // again from whichever is active now.
    connect(m_parts.Pages, &TBrowserList::Updated, this, [this] { UpdateActions(); });
    if (m_parts.Window)
        m_parts.Window->installEventFilter(this);
}

bool TViewCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_parts.Window
        && (event->type() == QEvent::LanguageChange || event->type() == QEvent::ThemeChange
            || event->type() == QEvent::StyleChange)) {
        // After the window has applied its own texts.
        QMetaObject::invokeMethod(this, [this] {
            FillZoomItems();
            if (!PointerKnownEverywhere()) {
                QAction* scrollAway = m_parts.Actions->Action(QStringLiteral("ScrollAwayMenuAction"));
                scrollAway->setToolTip(LangText(870));
                scrollAway->setStatusTip(LangText(870));
            }
        }, Qt::QueuedConnection);
    }
    // The event is only observed and goes on to the window.
    return QObject::eventFilter(watched, event);
}

// The icons are set even when box is null, since the actions can show them elsewhere. Call this
// once for a box, because each call adds another connection to ZoomComboBoxChange.
void TViewCommands::AttachZoomBox(QComboBox* box)
{
    m_parts.Actions->Action(QStringLiteral("ZoomPlus10Action"))->setIcon(ZoomIcon("zoom-in", QStringLiteral("+")));
    m_parts.Actions->Action(QStringLiteral("ZoomMinus10Action"))->setIcon(ZoomIcon("zoom-out", QStringLiteral("-")));
    m_parts.Actions->Action(QStringLiteral("Set100ZoomAction"))->setIcon(ZoomIcon("zoom-original", QStringLiteral("1")));
    m_zoomBox = box;
    if (!box)
        return;
    box->setEditable(false);
    box->setEnabled(true);
    FillZoomItems();
    // The activated signal comes only from a choice by the user, also when the same item is picked
    // again. So the custom item can be chosen twice in a row to enter another number, and
    // setCurrentIndex from code does not lead back into the handler.
    connect(box, &QComboBox::activated, this, &TViewCommands::ZoomComboBoxChange);
}

void TViewCommands::FillZoomItems()
{
    if (!m_zoomBox)
        return;
    // Clearing and refilling move the current index several times; listeners to the box should not
    // see these steps. The selection lost by clear() is set again at the end from the page's zoom,
    // or 100 without a page.
    const QSignalBlocker quiet(m_zoomBox);
    TBrowserClass* page = ActivePage();
    m_zoomBox->clear();
    m_zoomBox->addItems(ZoomTable::Items(LangText(184)));
    m_zoomBox->setToolTip(LangText(869));
    m_zoomBox->view()->setMinimumWidth(72);
    m_zoomBox->setCurrentIndex(ZoomTable::ItemIndex(page ? page->Zoom() : 100));
}

void TViewCommands::AttachTextSizeMenu(QMenu* menu)
{
    m_textSizeMenu = menu;
    if (menu)
        connect(menu, &QMenu::aboutToShow, this, &TViewCommands::FontSizePopupMenuPopup);
}

// Null when there is no page list or no active page, so callers have to test the result.
TBrowserClass* TViewCommands::ActivePage() const
{
    return m_parts.Pages ? m_parts.Pages->GetActiveClass() : nullptr;
}

void TViewCommands::ApplyZoom(TBrowserClass* page, int percent)
{
    page->SetZoom(percent);
    // The zoom is read back from the page, so the box shows what the page really took, not what
    // was asked for.
    SetZoomComboBox(page->Zoom());
}

void TViewCommands::ZoomComboBoxChange(int index)
{
    Kivo::Guarded(QuietLog(), "TMainForm.ZoomComboBoxChange", [&] {
        TBrowserClass* page = ActivePage();
        // An index without an item, such as -1, yields an empty text and ends here as well.
        if (!page || !m_zoomBox || m_zoomBox->itemText(index).isEmpty())
            return;
        QString value = m_zoomBox->itemText(index);
        if (index == ZoomTable::CustomIndex()) {
            const std::optional<int> asked =
                m_dialogs.AskNumber(m_parts.Window, LangText(223), LangText(223), page->Zoom(), ZoomTable::MinZoom,
                                    ZoomTable::MaxZoom);
            // On cancel the box already shows the custom item, so it is put back to the item for
            // the page's unchanged zoom.
            if (!asked) {
                SetZoomComboBox(page->Zoom());
                return;
            }
            value = QString::number(*asked);
        }
        // A number from the dialog takes the same way as the text of a listed item: 135 becomes
        // "135" and is parsed again. Text that cannot be parsed sets page and box to 100 before
        // the error appears, so both agree behind the message.
        const std::optional<int> percent = ZoomTable::Parse(value);
        if (!percent) {
            page->SetZoom(100);
            SetZoomComboBox(100);
            m_dialogs.ShowDialogBox(m_parts.Window, kApplicationTitle, LanguagePack().Format(224, {value}),
                                    TDialogType::Error, QMessageBox::Ok);
            page->WebBrowser()->Widget()->setFocus();
            return;
        }
        page->SetZoom(*percent);
        // A custom value keeps "Selbstdefiniert" showing; a listed one its item.
        if (m_zoomBox->currentIndex() != index) {
            const QSignalBlocker quiet(m_zoomBox);
            m_zoomBox->setCurrentIndex(index);
        }
        page->WebBrowser()->Widget()->setFocus();
    });
}

void TViewCommands::SetZoomComboBox(int percent)
{
    if (!m_zoomBox)
        return;
    const QSignalBlocker quiet(m_zoomBox);
    m_zoomBox->setCurrentIndex(ZoomTable::ItemIndex(percent));
}

void TViewCommands::Set100ZoomActionExecute()
{
    Kivo::Guarded(QuietLog(), "TMainForm.Set100ZoomActionExecute", [&] {
        if (TBrowserClass* page = ActivePage())
            ApplyZoom(page, 100);
    });
}

// The kind is a ZoomTable::TStep passed as an int, which lets the header do without ZoomTable.h.
// When ZoomTable::Step gives no next value, page and box stay as they are.
void TViewCommands::Step(int kind)
{
    Kivo::Guarded(QuietLog(), "TMainForm.ZoomStep", [&] {
        TBrowserClass* page = ActivePage();
        if (!page)
            return;
        const auto step = static_cast<ZoomTable::TStep>(kind);
        // "+10" waits for the document.
        if (step == ZoomTable::TStep::Plus10 && page->WebBrowser()->IsLoading())
            return;
        if (const std::optional<int> next = ZoomTable::Step(page->Zoom(), step))
            ApplyZoom(page, *next);
    });
}

void TViewCommands::ZoomPlus10ActionExecute() { Step(int(ZoomTable::TStep::Plus10)); }
void TViewCommands::ZoomMinus10ActionExecute() { Step(int(ZoomTable::TStep::Minus10)); }
void TViewCommands::ZoomPlus100ActionExecute() { Step(int(ZoomTable::TStep::Plus100)); }
void TViewCommands::ZoomMinus100ActionExecute() { Step(int(ZoomTable::TStep::Minus100)); }

void TViewCommands::SetFontSizeAction(int level)
{
    Kivo::Guarded(m_log, "TMainForm.SetFontSizeAction", [&] {
        if (TBrowserClass* page = ActivePage())
            page->SetTextSize(level);
        // Runs without a page too, where it clears the tick that the click has just set.
        FontSizePopupMenuPopup();
    });
}

void TViewCommands::FontSizePopupMenuPopup()
{
    TBrowserClass* page = ActivePage();
    for (const TTextSizeAction& size : kTextSizeActions)
        m_parts.Actions->Action(QString::fromLatin1(size.Name))->setChecked(page && page->TextSize() == size.Level);
}

void TViewCommands::AutoscrollPageActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.AutoscrollPageActionExecute", [&] {
        TBrowserClass* page = ActivePage();
        if (page)
            page->SetAutoScroll(!page->AutoScrolling());
        UpdateActions();
    });
}

// Sets only the interval; whether the page scrolls is left to AutoscrollPageActionExecute.
void TViewCommands::AutoScrollSpeedActionExecute(int intervalMs)
{
    Kivo::Guarded(m_log, "TMainForm.AutoScrollSpeedActionExecute", [&] {
        if (TBrowserClass* page = ActivePage())
            page->SetScrollInterval(intervalMs);
        UpdateActions();
    });
}

void TViewCommands::UpdateActions()
{
    TBrowserClass* page = ActivePage();
    m_parts.Actions->Action(QStringLiteral("AutoscrollPageAction"))->setChecked(page && page->AutoScrolling());
    for (const TSpeedAction& speed : kSpeedActions)
        m_parts.Actions->Action(QString::fromLatin1(speed.Name))
            ->setChecked(page && page->ScrollInterval() == speed.IntervalMs);
    FontSizePopupMenuPopup();
    // Without a page the ticks above are cleared, but the zoom box keeps its last item.
    if (page)
        SetZoomComboBox(page->Zoom());
}

// ---------------------------------------------------------------- full screen

void TViewCommands::ToggleFullscreenActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.ToggleFullscreenActionExecute", [&] {
        QMainWindow* window = m_parts.Window;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Override cursors are stacked, so the guard must take this one off on each way out, an
        // exception included.
        const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        // The panel is asked for at every switch because it may have been made since the last one.
        QWidget* history = m_parts.HistoryPanel ? m_parts.HistoryPanel() : nullptr;
        if (!m_fullScreen) {
            // Everything is recorded before the first widget is hidden; afterwards isVisible()
            // would report the full screen look and there would be nothing to go back to.
            TKept kept;
            kept.NormalGeometry = window->normalGeometry();
            kept.State = window->windowState();
            kept.StatusPanel = m_parts.StatusPanel && m_parts.StatusPanel->isVisible();
            for (QWidget* bar : m_parts.TopBar)
                kept.TopBar.append(bar->isVisible());
            kept.ButtonBar = m_parts.ButtonBar && m_parts.ButtonBar->isVisible();
            kept.StatusBar = m_parts.StatusBar && m_parts.StatusBar->isVisible();
            kept.HistoryPanel = history && history->isVisible();
            m_fullScreen = kept;
            if (m_parts.StatusPanel)
                m_parts.StatusPanel->hide();
            for (QWidget* bar : m_parts.TopBar)
                bar->hide();
            if (m_parts.ButtonBar)
                m_parts.ButtonBar->setVisible(m_parts.Settings->ShowButtonsInFullScreen);
            if (history)
                history->hide();
            if (m_parts.StatusBar && m_parts.Settings->HideStatusBarInFullScreenMode)
                m_parts.StatusBar->hide();
            // On the screen the window is on, not the first one.
            window->showFullScreen();
        } else {
            // Emptying m_fullScreen first means that code run by the window changes below already
            // sees IsFullScreen() as false.
            const TKept kept = *std::exchange(m_fullScreen, std::nullopt);
            if (kept.State & Qt::WindowMaximized) {
                // Straight back: the window still holds its normal rectangle.
                window->showMaximized();
            } else {
                window->showNormal();
                window->setGeometry(kept.NormalGeometry);
            }
            if (m_parts.StatusPanel)
                m_parts.StatusPanel->setVisible(kept.StatusPanel);
            // Bars that were hiding themselves on entry were recorded as invisible and stay hidden
            // while m_barsHidden is still set. If self-hiding was switched off during full screen,
            // ShowBars(true) has cleared that flag, and the bars come back despite the record.
            for (qsizetype i = 0; i < m_parts.TopBar.size() && i < kept.TopBar.size(); ++i)
                m_parts.TopBar.at(i)->setVisible(kept.TopBar.at(i) || !m_barsHidden);
            if (m_parts.ButtonBar)
                m_parts.ButtonBar->setVisible(kept.ButtonBar || !m_barsHidden);
            if (m_parts.StatusBar)
                m_parts.StatusBar->setVisible(kept.StatusBar);
            if (history)
                history->setVisible(m_parts.Settings->ShowHistCombo);
            if (IWebView* view = m_parts.Pages->GetActive())
                view->Widget()->setFocus();
        }
        const bool on = m_fullScreen.has_value();
        m_parts.Actions->Action(QStringLiteral("ShowButtonsInFullScreenAction"))->setEnabled(on);
        m_parts.Actions->Action(QStringLiteral("ShowStatusBarInFullScreenAction"))->setEnabled(on);
        m_parts.Actions->Action(QStringLiteral("ToggleFullscreenAction"))->setChecked(on);
        // Sent last, so that receivers find the bars, the ticks and IsFullScreen() in their new
        // state.
        Q_EMIT FullScreenChanged(on);
    });
}

void TViewCommands::ShowStatusBarInFullScreenActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.ShowStatusBarInFullScreenActionExecute", [&] {
        // Changes just the present view: the setting is left alone, so the next switch to full
        // screen follows HideStatusBarInFullScreenMode again.
        if (m_fullScreen && m_parts.StatusBar)
            m_parts.StatusBar->setVisible(!m_parts.StatusBar->isVisible());
    });
}

void TViewCommands::ShowButtonsInFullScreenActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.ShowButtonsInFullScreenActionExecute", [&] {
        // Unlike the status bar command, this one changes the setting, which the next switch to
        // full screen reads. The bar itself is touched only while full screen is on.
        m_parts.Settings->ShowButtonsInFullScreen = !m_parts.Settings->ShowButtonsInFullScreen;
        if (m_fullScreen && m_parts.ButtonBar)
            m_parts.ButtonBar->setVisible(m_parts.Settings->ShowButtonsInFullScreen);
    });
}

// ---------------------------------------------------------------- self-hiding bars

void TViewCommands::ScrollAwayMenuActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.ScrollAwayMenuActionExecute", [&] {
        QAction* action = m_parts.Actions->Action(QStringLiteral("ScrollAwayMenuAction"));
        const bool on = PointerKnownEverywhere() && !m_parts.Settings->AutoScrollMenu;
        m_parts.Settings->AutoScrollMenu = on;
        action->setChecked(on);
        if (on) {
            m_menuTimer.start();
            return;
        }
        // The timer stops before the bars return, as no later tick may hide them again. The
        // toolbar goes as well, since its place is taken by the bars.
        m_menuTimer.stop();
        if (m_barsHidden)
            ShowBars(true);
        CloseNavForm();
    });
}

void TViewCommands::StartAutoScrollMenu()
{
    // The setting is only read here, so a session on Wayland leaves the user's stored choice
    // untouched.
    const bool on = PointerKnownEverywhere() && m_parts.Settings->AutoScrollMenu;
    m_parts.Actions->Action(QStringLiteral("ScrollAwayMenuAction"))->setChecked(on);
    if (on)
        m_menuTimer.start();
}

void TViewCommands::ShowBars(bool shown)
{
    m_barsHidden = !shown;
    int height = 0;
    for (QWidget* bar : m_parts.TopBar) {
        bar->setVisible(shown);
        height += bar->height();
    }
    if (m_parts.ButtonBar) {
        m_parts.ButtonBar->setVisible(shown);
        height += m_parts.ButtonBar->height();
    }
    // Heights are remembered only when showing, because BarDecision needs them while the bars are
    // visible. Bars of 24, 30 and 36 px give 90.
    if (shown)
        m_barHeight = height;
}

// deleteLater() lets a handler of the form that is still running finish first, for instance when
// one of its own actions led here. Clearing the pointer at once makes the next hiding build a new
// form.
void TViewCommands::CloseNavForm()
{
    if (m_navForm) {
        m_navForm->close();
        m_navForm->deleteLater();
        m_navForm = nullptr;
    }
}

TKivoNavForm* TViewCommands::NavForm() const
{
    return m_navForm;
}

void TViewCommands::AutoScrollMenuTimerTimer()
{
    Kivo::Guarded(m_log, "TMainForm.AutoScrollMenuTimerTimer", [&] {
        QMainWindow* window = m_parts.Window;
        // Full screen manages the bars itself, and a hidden window has no pointer position worth
        // judging.
        if (m_fullScreen || !window->isVisible())
            return;
        const int caption = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
        const TBarChange change =
            BarDecision(!m_barsHidden, QCursor::pos().y(), window->frameGeometry().top(), caption, m_barHeight);
        if (change == TBarChange::Hide) {
            ShowBars(false);
            if (!m_navForm) {
                m_navForm = new TKivoNavForm(
                    [this](const QString& name) { return m_parts.Actions->Action(name); }, window);
                // The position goes into the settings when the toolbar closes, and NavPosition
                // starts from it the next time.
                connect(m_navForm, &TKivoNavForm::Closing, this, [this](QPoint position) {
                    m_parts.Settings->KivoNavLeft = position.x();
                    m_parts.Settings->KivoNavTop = position.y();
                });
            }
            QList<QRect> screens;
            // The available area leaves out panels and task bars, so a toolbar moved back from off
            // screen does not land beneath them.
            for (QScreen* screen : QGuiApplication::screens())
                screens.append(screen->availableGeometry());
            m_navForm->move(NavPosition({m_parts.Settings->KivoNavLeft, m_parts.Settings->KivoNavTop},
                                        window->frameGeometry(), m_navForm->size(), screens));
            m_navForm->show();
            m_navForm->raise();
        } else if (change == TBarChange::Show) {
            ShowBars(true);
            CloseNavForm();
        }
    });
}
