/*
 * Builds the collapsible side panel and moves it between two states: pinned as a splitter pane, or
 * reduced to a strip from which the frame slides over the pages. One static table drives the
 * groups, from their order and captions to the settings keys read and written for them. Width
 * changes from the settings and the track bar end in SetPanelWidth, which clamps them and applies
 * them to the pane or to the slid-in frame. While unpinned, mouse events on strip and frame pass
 * through eventFilter, which starts the slides and a short leave timer. Attach has to come before
 * LoadSettings, because the splitter and the overlay parent are used there.
 */
#include "browser/shell/SidePanel.h"

#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace {

// One row per group. OpenedKey is a pointer to member, so the same row can read the flag from a
// settings object and write it back without a switch over the names.
struct TPanelGroup {
    const char* Name;
    int TextNumber;
    bool TXIniClass::*OpenedKey;  // nullptr: opened by whoever fills the slot
    bool OwnHeight;               // the group's natural height, not "GroupOpenedSize"
};

// The row order is the order down the panel, since the constructor adds the groups to the column
// in this sequence. A new row also takes part in loading, saving and height setting. The key of
// the open pages group is compared in ArrangeGroupOpenedSize as well, so changing it here affects
// which height that group gets.
const TPanelGroup kGroups[] = {
    {TSidePanel::FullScreenGroup, 94, nullptr, true},
    {TSidePanel::OpenPagesGroup, 296, &TXIniClass::GroupOpenedOpenPages, false},
    {TSidePanel::QuickSearchGroup, 515, &TXIniClass::GroupOpenedFastSearch, true},
    {TSidePanel::FavoritesGroup, 116, &TXIniClass::GroupOpenedFav, false},
    {TSidePanel::NewsGroup, 187, &TXIniClass::GroupOpenedNews, false},
    {TSidePanel::HistoryGroup, 128, &TXIniClass::GroupOpenedHist, false},
    {TSidePanel::ExplorerGroup, 620, &TXIniClass::GroupOpenedExpl, false},
    {TSidePanel::HTMLTreeGroup, 188, &TXIniClass::GroupOpenedHTMLTree, false},
    {TSidePanel::LinksGroup, 189, &TXIniClass::GroupOpenedLinks, false},
};

// The tab strip of the sliding panel: its caption written upwards.
class TSideTabStrip : public QWidget {
public:
    explicit TSideTabStrip(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("SidePanelTabStrip"));
        setFixedWidth(TSidePanel::StripWidth);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }
    QString Caption;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().button());
        painter.setPen(palette().mid().color());
        painter.drawLine(width() - 1, 0, width() - 1, height());
        painter.setPen(palette().buttonText().color());
        // Moving the origin to the bottom left corner and turning by -90 degrees makes x run
        // upwards and y to the right. The text rectangle therefore swaps the sides: a strip 22
        // wide and 600 high draws into a rectangle of 600 by 22.
        painter.translate(0, height());
        painter.rotate(-90);
        painter.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, Caption);
    }
};

}  // namespace

// ---------------------------------------------------------------- group

TSidePanelGroup::TSidePanelGroup(const QString& name, int textNumber, QWidget* parent)
    : QWidget(parent)
    , m_textNumber(textNumber)
    , m_header(new QToolButton(this))
{
    setObjectName(name);
    m_header->setObjectName(name + QStringLiteral("Header"));
    m_header->setCheckable(true);
    m_header->setAutoRaise(true);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 2);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    // The header's check state leads and m_open follows it, so a click and SetOpen take the same
    // path. OpenChanged is emitted after Arrange, when the body already has its new visibility.
    connect(m_header, &QToolButton::toggled, this, [this](bool open) {
        if (open == m_open)
            return;
        m_open = open;
        Arrange();
        Q_EMIT OpenChanged(open);
    });
    ApplyTexts();
    Arrange();
}

// Adding the body to the layout makes it a child of this group, which then deletes it with itself.
// A replaced body is only hidden, not deleted. Passing null leaves the group without a body, and
// Arrange then hides the whole group.
void TSidePanelGroup::SetBody(QWidget* body)
{
    if (m_body == body)
        return;
    if (m_body)
        m_body->hide();
    m_body = body;
    if (body)
        static_cast<QVBoxLayout*>(layout())->addWidget(body);
    Arrange();
}

void TSidePanelGroup::SetOpen(bool open)
{
    // QToolButton emits toggled only on a real change, so setting the state the group already has
    // does nothing and sends no OpenChanged.
    m_header->setChecked(open);
}

void TSidePanelGroup::SetOpenedHeight(int height)
{
    m_openedHeight = std::max(0, height);
    Arrange();
}

void TSidePanelGroup::SetAvailable(bool available)
{
    m_available = available;
    Arrange();
}

void TSidePanelGroup::ApplyTexts()
{
    m_header->setText(LangText(m_textNumber));
}

// Brings the widgets in line with the fields; whoever changes a field calls it afterwards. Hiding
// a group leaves m_open alone, so it comes back opened or closed as it was.
void TSidePanelGroup::Arrange()
{
    m_header->setArrowType(m_open ? Qt::DownArrow : Qt::RightArrow);
    setVisible(m_available && m_body);
    if (!m_body)
        return;
    if (m_openedHeight > 0)
        m_body->setFixedHeight(m_openedHeight);
    m_body->setVisible(m_open);
}

// ---------------------------------------------------------------- panel

TSidePanel::TSidePanel(QWidget* parent)
    : QWidget(parent)
    , m_strip(new TSideTabStrip(this))
    , m_frame(new QFrame(this))
    , m_caption(new QLabel(m_frame))
    , m_pinButton(new QToolButton(m_frame))
    , m_trackBar(new QSlider(Qt::Horizontal, m_frame))
    , m_scrollArea(new QScrollArea(m_frame))
    , m_animation(new QPropertyAnimation(m_frame, "geometry", this))
    , m_leaveTimer(new QTimer(this))
{
    // Guards against the frame being deleted by a foreign parent; the destructor relies on this
    // pointer turning null in that case.
    m_frameGuard = m_frame;
    m_frame->setObjectName(QStringLiteral("SidePanelFrame"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setAutoFillBackground(true);
    m_caption->setObjectName(QStringLiteral("SidePanelCaption"));
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    m_pinButton->setObjectName(QStringLiteral("PinBtn"));
    m_pinButton->setCheckable(true);
    m_pinButton->setChecked(true);
    m_pinButton->setAutoRaise(true);
    m_pinButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
    m_trackBar->setObjectName(QStringLiteral("SideChannelWidthTrackBar"));
    // The track bar reaches below the panel's minimum: position 100 arrives in SetPanelWidth as
    // 100 and becomes 130. The start value is set before the signal is connected, so it does not
    // touch m_width.
    m_trackBar->setRange(100, 500);
    m_trackBar->setValue(274);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 2, 2, 2);
    header->addWidget(m_caption, 1);
    header->addWidget(m_pinButton);

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("SidePanelColumn"));
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    for (const TPanelGroup& data : kGroups) {
        auto* group = new TSidePanelGroup(QString::fromLatin1(data.Name), data.TextNumber, column);
        m_column->addWidget(group);
        m_groups.append(group);
    }
    // The stretch takes the spare height, which keeps closed groups together at the top.
    m_column->addStretch(1);
    m_scrollArea->setObjectName(QStringLiteral("SidePanelScrollArea"));
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setWidget(column);

    auto* frameLayout = new QVBoxLayout(m_frame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->setSpacing(0);
    frameLayout->addLayout(header);
    frameLayout->addWidget(m_trackBar);
    frameLayout->addWidget(m_scrollArea, 1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_strip);
    layout->addWidget(m_frame, 1);
    m_strip->hide();
    setMinimumWidth(MinimumWidth);

    m_animation->setDuration(150);
    // Runs after both slides. Only the end of a slide out hides the frame, which is why SlideIn
    // and SlideOut set m_slidIn before they start the animation.
    connect(m_animation, &QPropertyAnimation::finished, this, [this] {
        if (!m_slidIn && !m_pinned)
            m_frame->hide();
    });
    m_leaveTimer->setSingleShot(true);
    m_leaveTimer->setInterval(400);
    // Checks again after 400 ms where the mouse is, because the pointer may have crossed from
    // strip to frame in the meantime. If it still rests on one of them the panel stays, and the
    // next Leave event starts the timer anew.
    connect(m_leaveTimer, &QTimer::timeout, this, [this] {
        if (m_pinned || !m_slidIn)
            return;
        if (m_frame->underMouse() || m_strip->underMouse() || m_frame->isAncestorOf(QApplication::activePopupWidget()))
            return;
        SlideOut();
    });
    // Uses clicked, not toggled, so only the user's press calls SetPinned, and the setChecked
    // inside SetPinned cannot call it again.
    connect(m_pinButton, &QToolButton::clicked, this, [this](bool checked) { SetPinned(checked); });
    connect(m_trackBar, &QSlider::valueChanged, this, &TSidePanel::SideChannelWidthTrackBarChange);
    m_strip->installEventFilter(this);
    m_frame->installEventFilter(this);
    ApplyTexts();
}

TSidePanel::~TSidePanel()
{
    // A frame that slid over the pages belongs to another parent.
    if (m_frameGuard && m_frameGuard->parentWidget() != this)
        delete m_frameGuard.data();
}

void TSidePanel::Attach(QSplitter* splitter, QWidget* overlayParent)
{
    m_splitter = splitter;
    m_overlayParent = overlayParent;
}

// Looks the group up by its object name, which the constructor took from the table. An unknown
// name gives nullptr; callers in this class that use the result unchecked pass names from the
// table.
TSidePanelGroup* TSidePanel::Group(const char* name) const
{
    for (TSidePanelGroup* group : m_groups) {
        if (group->objectName() == QLatin1String(name))
            return group;
    }
    return nullptr;
}

void TSidePanel::SetGroupBody(const char* name, QWidget* body)
{
    if (TSidePanelGroup* group = Group(name))
        group->SetBody(body);
}

void TSidePanel::LoadSettings(const TXIniClass& settings)
{
    m_clickMode = settings.UseSideChannelClick;
    m_width = std::max(MinimumWidth, settings.LeftPanelSize);
    {
        // Without the blocker the new position would run through SetPanelWidth and replace the
        // width just taken from LeftPanelSize.
        const QSignalBlocker quiet(m_trackBar);
        m_trackBar->setValue(settings.SideChannelWidth);
    }
    Group(ExplorerGroup)->SetAvailable(settings.ShowLocalExplorer);
    SetSplitterSize(settings.BigSplitter);
    ArrangeGroupOpenedSize(settings);
    OpenNecessaryGroups(settings);
    SetPinned(settings.ShowSideChannel);
    SetPanelWidth(m_width);
}

void TSidePanel::SaveSettings(TXIniClass& settings) const
{
    for (const TPanelGroup& data : kGroups) {
        // The full screen group has no key, so its state is not saved.
        if (data.OpenedKey)
            settings.*data.OpenedKey = Group(data.Name)->IsOpen();
    }
    settings.LeftPanelSize = PanelWidth();
    settings.ShowSideChannel = m_pinned;
}

void TSidePanel::OpenNecessaryGroups(const TXIniClass& settings)
{
    for (const TPanelGroup& data : kGroups) {
        TSidePanelGroup* group = Group(data.Name);
        // Closing first means that a group which ends up open sends OpenChanged(true) even if it
        // was open before, so listeners that load their contents on opening run again.
        group->SetOpen(false);
        // A row without a key counts as open; the group still shows nothing until it has a body.
        // The explorer needs both its own key and ShowLocalExplorer.
        bool open = data.OpenedKey ? settings.*data.OpenedKey : true;
        if (group->objectName() == QLatin1String(ExplorerGroup))
            open = open && settings.ShowLocalExplorer;
        group->SetOpen(open);
    }
    m_scrollArea->verticalScrollBar()->setValue(0);
}

void TSidePanel::ArrangeGroupOpenedSize(const TXIniClass& settings)
{
    for (const TPanelGroup& data : kGroups) {
        // Groups with OwnHeight keep an opened height of 0, for which Arrange sets no fixed
        // height. Of the others, the open pages group has a setting of its own and the rest share
        // GroupOpenedSize.
        if (data.OwnHeight)
            continue;
        Group(data.Name)->SetOpenedHeight(data.OpenedKey == &TXIniClass::GroupOpenedOpenPages
                                              ? settings.OpenPagesGroupOpenedSize
                                              : settings.GroupOpenedSize);
    }
}

int TSidePanel::PanelWidth() const
{
    // While pinned and visible the real width counts, because the user may have dragged the
    // splitter handle without m_width hearing of it. Otherwise width() may be just the strip or
    // not laid out, so the remembered value is returned.
    return m_pinned && isVisible() ? width() : m_width;
}

void TSidePanel::SetPaneWidth(int width)
{
    if (!m_splitter)
        return;
    QList<int> sizes = m_splitter->sizes();
    const int index = m_splitter->indexOf(this);
    if (index >= 0 && sizes.size() > 1) {
        const int total = std::accumulate(sizes.begin(), sizes.end(), 0);
        sizes[index] = width;
        // The neighbouring pane absorbs the difference. With panes of 289 and 711 a width of 130
        // gives 130 and 870, and the total stays 1000.
        sizes[index == 0 ? 1 : 0] = std::max(0, total - width);
        m_splitter->setSizes(sizes);
    }
}

// Pinned, the splitter pane changes, and resize covers a panel without a splitter. Slid in, the
// frame is resized at once. Slid out, the value is only kept for the next SlideIn.
void TSidePanel::SetPanelWidth(int width)
{
    m_width = std::max(MinimumWidth, width);
    if (m_pinned) {
        SetPaneWidth(m_width);
        resize(m_width, height());
    } else if (m_slidIn) {
        m_frame->setGeometry(SlidGeometry(m_width));
    }
}

void TSidePanel::SideChannelWidthTrackBarChange(int position)
{
    SetPanelWidth(position);
}

void TSidePanel::SetPinned(bool pinned)
{
    const bool changed = pinned != m_pinned;
    // Has to be read before the strip's fixed width is applied below. A pane dragged to 300 is
    // remembered as 300, and pinning again restores it instead of 22.
    if (m_pinned && !pinned)
        m_width = std::max(MinimumWidth, width());
    m_pinned = pinned;
    // A slide or a leave timer still running from the old state must not move or hide the frame
    // after the switch.
    m_animation->stop();
    m_leaveTimer->stop();
    {
        const QSignalBlocker quiet(m_pinButton);
        m_pinButton->setChecked(pinned);
    }
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    if (pinned) {
        m_slidIn = false;
        if (m_frame->parentWidget() != this) {
            // setParent hides a widget, so the show below is needed even if the frame was visible
            // over the pages.
            m_frame->setParent(this);
            layout->addWidget(m_frame, 1);
        }
        m_frame->show();
        m_strip->hide();
        // Lifts the fixed width of the unpinned state, which had set minimum and maximum to 22. It
        // has to precede SetPanelWidth, or the pane could not grow.
        setMinimumWidth(MinimumWidth);
        setMaximumWidth(QWIDGETSIZE_MAX);
        SetPanelWidth(m_width);
    } else {
        // Out of the layout, the frame's geometry belongs to the animation alone.
        layout->removeWidget(m_frame);
        m_frame->hide();
        if (m_overlayParent)
            m_frame->setParent(m_overlayParent);
        m_strip->show();
        setFixedWidth(StripWidth);
        SetPaneWidth(StripWidth);
        m_slidIn = false;
    }
    // The arrangement above runs even when the state stays the same, but listeners hear only of a
    // real change, and only once it is complete.
    if (changed)
        Q_EMIT PinnedChanged(pinned);
}

// The overlay parent need not be an ancestor of the panel, so the position goes up to the common
// window and down again. The rectangle starts 22 pixels in, just right of the strip, and has the
// panel's height; width 0 is the closed position.
QRect TSidePanel::SlidGeometry(int width) const
{
    QWidget* parent = m_frame->parentWidget();
    const QPoint origin = parent ? mapTo(parent->window(), QPoint(StripWidth, 0)) : QPoint(StripWidth, 0);
    const QPoint local = parent ? parent->mapFrom(parent->window(), origin) : origin;
    return {local, QSize(width, height())};
}

void TSidePanel::SlideIn()
{
    if (m_pinned || m_slidIn)
        return;
    m_slidIn = true;
    m_animation->stop();
    m_frame->setGeometry(SlidGeometry(0));
    m_frame->show();
    m_frame->raise();
    m_animation->setStartValue(SlidGeometry(0));
    m_animation->setEndValue(SlidGeometry(m_width));
    m_animation->start();
}

void TSidePanel::SlideOut()
{
    if (m_pinned || !m_slidIn)
        return;
    m_slidIn = false;
    m_animation->stop();
    // Starts from the present geometry, so a slide in that is interrupted halfway turns back from
    // there without a jump.
    m_animation->setStartValue(m_frame->geometry());
    m_animation->setEndValue(SlidGeometry(0));
    m_animation->start();
}

void TSidePanel::StartSlideOutTimer()
{
    if (!m_pinned && m_slidIn)
        m_leaveTimer->start();
}

void TSidePanel::SetSplitterSize(bool big)
{
    if (m_splitter)
        m_splitter->setHandleWidth(big ? 4 : 2);
}

// Outside click mode, entering the strip slides the panel in; a press toggles it in both modes.
// Leaving strip or frame only starts the timer, and entering either stops it, so the pointer can
// cross between them.
bool TSidePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_strip) {
        switch (event->type()) {
        case QEvent::Enter:
            m_leaveTimer->stop();
            if (!m_clickMode)
                SlideIn();
            break;
        case QEvent::MouseButtonPress:
            if (m_slidIn)
                SlideOut();
            else
                SlideIn();
            return true;
        case QEvent::Leave:
            StartSlideOutTimer();
            break;
        default:
            break;
        }
    } else if (watched == m_frame) {
        if (event->type() == QEvent::Enter)
            m_leaveTimer->stop();
        else if (event->type() == QEvent::Leave)
            StartSlideOutTimer();
    }
    return QWidget::eventFilter(watched, event);
}

void TSidePanel::ApplyTexts()
{
    m_caption->setText(LangText(183));
    // The strip is held as a plain QWidget because its class is local to this file. Caption is a
    // bare member, so update has to request the repaint.
    static_cast<TSideTabStrip*>(m_strip)->Caption = LangText(183);
    m_strip->setToolTip(LangText(182));
    m_strip->update();
    m_pinButton->setToolTip(LangText(191));
    m_trackBar->setToolTip(LangText(185));
    for (TSidePanelGroup* group : std::as_const(m_groups))
        group->ApplyTexts();
}

void TSidePanel::changeEvent(QEvent* event)
{
    // The groups do not react to the language change themselves; ApplyTexts passes it on to them.
    if (event->type() == QEvent::LanguageChange)
        ApplyTexts();
    QWidget::changeEvent(event);
}
