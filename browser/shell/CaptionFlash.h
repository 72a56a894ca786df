#pragma once

// The caption flash of the main window: a report puts its text into the window
// caption for about four seconds (four ticks of the window's one-second
// housekeeping clock). Page captions that arrive meanwhile are kept and shown
// when the flash ends.

#include <QObject>
#include <QString>

class QWidget;

class TCaptionFlash : public QObject {
    Q_OBJECT
public:
    explicit TCaptionFlash(QWidget* window);

    // A page's caption: to the window, or kept in SavedCaption while the flash runs.
    void ShowWindowCaption(const QString& caption);
    // Shows text as the caption. The caption to restore is kept unless the
    // caption already begins with marker (an earlier flash is still showing).
    void Flash(const QString& text, const QString& marker);
    // One tick of the one-second clock: the fourth tick after the last flash
    // restores SavedCaption, provided the caption still is FlashCaption.
    void Tick();
    bool IsRunning() const { return TitleRestoreCountdown != -1; }

    QString SavedCaption;
    QString FlashCaption;
    int TitleRestoreCountdown = -1;

private:
    QWidget* m_window;
};
