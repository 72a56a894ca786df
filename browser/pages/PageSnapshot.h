#pragma once

// A picture of the page shown in a view, saved as a JPEG file. The engine
// paints no hidden view, so the view stays visible: it takes the render size
// for the time of the picture and gets its old size back afterwards.

#include <QSize>
#include <QString>

#include <functional>

class IWebView;

class TPageSnapshot {
public:
    // Sides larger than this are cut to it.
    static constexpr int kMaxSide = 16384;
    // Renders the view at renderSize once the page has painted at that size,
    // scales the picture to outputSize and writes it; done(true) when saved.
    static void Take(IWebView* view, const QString& fileName, QSize outputSize, QSize renderSize,
                     std::function<void(bool ok, const QString& error)> done);
    // The size of the screen as the page's document reports it (invalid when
    // the page did not answer).
    static void ScreenSize(IWebView* view, std::function<void(QSize size)> done);
};
