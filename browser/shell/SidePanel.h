#pragma once

// The side panel "Browser-Inhalt" on the left of the pages: a column of
// collapsible groups in a scroll area, with a pin button and a width track bar.
// Pinned, it is a pane of the page splitter; otherwise only its tab strip stays
// in the splitter and the panel slides in over the pages.

#include <QPointer>
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QPropertyAnimation;
class QScrollArea;
class QSlider;
class QSplitter;
class QToolButton;
class QVBoxLayout;
class TXIniClass;

// One group of the panel: a header button that opens and closes it, and its body.
class TSidePanelGroup : public QWidget {
    Q_OBJECT
public:
    TSidePanelGroup(const QString& name, int textNumber, QWidget* parent);

    QToolButton* Header() const { return m_header; }
    QWidget* Body() const { return m_body; }
    // The body of a slot; a group without one stays hidden.
    void SetBody(QWidget* body);
    bool IsOpen() const { return m_open; }
    void SetOpen(bool open);
    // The body's height while open; 0 keeps its natural height.
    void SetOpenedHeight(int height);
    int OpenedHeight() const { return m_openedHeight; }
    // Hidden groups (slots without a body, the explorer when switched off).
    void SetAvailable(bool available);
    bool IsAvailable() const { return m_available; }
    void ApplyTexts();

Q_SIGNALS:
    void OpenChanged(bool open);

private:
    void Arrange();

    int m_textNumber;
    QToolButton* m_header;
    QWidget* m_body = nullptr;
    bool m_open = false;
    bool m_available = true;
    int m_openedHeight = 0;
};

class TSidePanel : public QWidget {
    Q_OBJECT
public:
    // The groups in their order down the panel.
    static constexpr const char* FullScreenGroup = "FullScreenGroup";
    static constexpr const char* OpenPagesGroup = "OpenPagesGroup";
    static constexpr const char* QuickSearchGroup = "QuickSearchGroup";
    static constexpr const char* FavoritesGroup = "FavoritesGroup";
    static constexpr const char* NewsGroup = "NewsGroup";
    static constexpr const char* HistoryGroup = "HistoryGroup";
    static constexpr const char* ExplorerGroup = "ExplorerGroup";
    static constexpr const char* HTMLTreeGroup = "HTMLTreeGroup";
    static constexpr const char* LinksGroup = "LinksGroup";

    static constexpr int MinimumWidth = 130;
    static constexpr int StripWidth = 22;

    explicit TSidePanel(QWidget* parent = nullptr);
    ~TSidePanel() override;

    // The splitter the panel is a pane of, and the widget over which it slides.
    void Attach(QSplitter* splitter, QWidget* overlayParent);

    TSidePanelGroup* Group(const char* name) const;
    // Fills a group's slot.
    void SetGroupBody(const char* name, QWidget* body);

    // Start-up: pinned state, click mode, width, track bar, opened groups and heights.
    void LoadSettings(const TXIniClass& settings);
    // The opened groups, the width and the pinned state back into the settings.
    void SaveSettings(TXIniClass& settings) const;
    // Every group closed, then those opened by their keys; scrolled to the top.
    void OpenNecessaryGroups(const TXIniClass& settings);
    void ArrangeGroupOpenedSize(const TXIniClass& settings);

    bool IsPinned() const { return m_pinned; }
    // PinBtnClick: pinned beside the pages or sliding over them.
    void SetPinned(bool pinned);
    void SetClickMode(bool click) { m_clickMode = click; }
    int PanelWidth() const;
    void SetPanelWidth(int width);
    QSlider* WidthTrackBar() const { return m_trackBar; }
    QToolButton* PinButton() const { return m_pinButton; }
    QWidget* TabStrip() const { return m_strip; }
    QFrame* Frame() const { return m_frame; }

    // ShowSidePanelManualAction: the sliding panel comes in (pinned: nothing to do).
    void SlideIn();
    void SlideOut();
    bool IsSlidIn() const { return m_slidIn; }
    // Splitters 4 pixels thick instead of 2 ("BigSplitter").
    void SetSplitterSize(bool big);

Q_SIGNALS:
    void PinnedChanged(bool pinned);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyTexts();
    void SideChannelWidthTrackBarChange(int position);
    QRect SlidGeometry(int width) const;
    // The panel's pane of the splitter, the pages taking the rest.
    void SetPaneWidth(int width);
    void StartSlideOutTimer();

    QPointer<QSplitter> m_splitter;
    QPointer<QWidget> m_overlayParent;
    QWidget* m_strip;
    QFrame* m_frame;
    QPointer<QFrame> m_frameGuard;  // the frame may live under another parent
    QLabel* m_caption;
    QToolButton* m_pinButton;
    QSlider* m_trackBar;
    QScrollArea* m_scrollArea;
    QVBoxLayout* m_column;
    QPropertyAnimation* m_animation;
    QList<TSidePanelGroup*> m_groups;
    bool m_pinned = true;
    bool m_clickMode = false;
    bool m_slidIn = false;
    int m_width = 289;
    class QTimer* m_leaveTimer;
};
