#pragma once

// The splash window: 436 x 295, white, stay-on-top, centred, no border, a thin
// outer ring around the picture; it closes itself after 2420 ms.

#include <QWidget>

class TSplashForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int ShowMilliseconds = 2420;
    TSplashForm();

protected:
    void paintEvent(QPaintEvent* event) override;
};
