/*
 * Resizes a live view, waits until its page has painted at that size, grabs the widget and writes
 * the scaled picture to a file. Take builds one shared TSnapshotJob, which the script callbacks
 * and retry timers of WaitForFrames hand on until Finish reports the outcome. The job owns the
 * TFixedSize guard, so letting go of the job or finishing it gives the view its old limits back.
 */
#include "browser/pages/PageSnapshot.h"

#include "browser/pages/JpegWriter.h"
#include "browser/pages/engine/WebView.h"

#include <QImage>
#include <QJsonObject>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

// Holds the view at a fixed size; its old limits come back when the last
// step of the picture lets go of it.
class TFixedSize {
public:
    // The old limits and the window size are read before setFixedSize overwrites them. For a view
    // without a parent, window() is the widget itself.
    TFixedSize(QWidget* widget, QSize size)
        : m_widget(widget)
        , m_window(widget->window())
        , m_minimum(widget->minimumSize())
        , m_maximum(widget->maximumSize())
        , m_windowSize(widget->window()->size())
    {
        widget->setFixedSize(size);
    }
    // The view or its window may be deleted during the wait; the QPointers are then null and that
    // part is skipped.
    ~TFixedSize()
    {
        if (m_widget) {
            m_widget->setMinimumSize(m_minimum);
            m_widget->setMaximumSize(m_maximum);
        }
        // The layouts may have grown the window around the larger view.
        if (m_window && m_window != m_widget && m_window->size() != m_windowSize)
            m_window->resize(m_windowSize);
    }
    TFixedSize(const TFixedSize&) = delete;
    TFixedSize& operator=(const TFixedSize&) = delete;

private:
    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_window;
    QSize m_minimum;
    QSize m_maximum;
    QSize m_windowSize;
};

struct TSnapshotJob {
    QPointer<IWebView> View;
    QString FileName;
    QSize Output;
    QSize Render;
    std::function<void(bool, const QString&)> Done;
    std::unique_ptr<TFixedSize> Size;
    int Attempts = 0;

    // The size is restored before the callback runs, so the callback meets the view with its old
    // limits. Done is emptied as it is called, so a second Finish reports nothing.
    void Finish(bool ok, const QString& error)
    {
        Size.reset();
        if (Done)
            std::exchange(Done, nullptr)(ok, error);
    }
};

// Keeps both sides inside 1..kMaxSide: 0 x 20000 becomes 1 x 16384.
QSize Limited(QSize size)
{
    return {qBound(1, size.width(), TPageSnapshot::kMaxSide), qBound(1, size.height(), TPageSnapshot::kMaxSide)};
}

void WaitForFrames(const std::shared_ptr<TSnapshotJob>& job)
{
    if (!job->View) {
        job->Finish(false, QStringLiteral("page closed"));
        return;
    }
    // Counts rounds, not time: 150 rounds with pauses of 20 ms make about three seconds, plus the
    // time the scripts take.
    if (++job->Attempts > 150) {
        job->Finish(false, QStringLiteral("the page was not painted"));
        return;
    }
    const QJsonObject size{{QStringLiteral("width"), job->Render.width()},
                           {QStringLiteral("height"), job->Render.height()}};
    job->View->RunScript(QStringLiteral(":/js/NextFrames.js"), size, [job](const TScriptResult& result) {
        if (!result.Ok || !job->View) {
            job->Finish(false, result.Error.isEmpty() ? QStringLiteral("page closed") : result.Error);
            return;
        }
        if (!result.Value.toBool()) {
            QTimer::singleShot(20, job->View, [job] { WaitForFrames(job); });
            return;
        }
        QWidget* widget = job->View->Widget();
        // The proportions are not kept: a 1000 x 500 render saved at 100 x 100 looks squeezed to
        // half its width.
        const QImage picture = widget->grab().toImage().scaled(job->Output, Qt::IgnoreAspectRatio,
                                                               Qt::SmoothTransformation);
        // Frees the view before the file is written; the reset in Finish then finds nothing left
        // to do.
        job->Size.reset();
        QString error;
        const bool ok = TJpegWriter::Save(picture, job->FileName, &error);
        job->Finish(ok, error);
    });
}

}  // namespace

void TPageSnapshot::Take(IWebView* view, const QString& fileName, QSize outputSize, QSize renderSize,
                         std::function<void(bool, const QString&)> done)
{
    if (!view || !view->Widget()) {
        done(false, QStringLiteral("no page"));
        return;
    }
    auto job = std::make_shared<TSnapshotJob>();
    job->View = view;
    job->FileName = fileName;
    job->Render = Limited(renderSize);
    job->Output = Limited(outputSize);
    job->Done = std::move(done);
    job->Size = std::make_unique<TFixedSize>(view->Widget(), job->Render);
    WaitForFrames(job);
}

void TPageSnapshot::ScreenSize(IWebView* view, std::function<void(QSize)> done)
{
    if (!view) {
        done({});
        return;
    }
    view->RunScript(QStringLiteral(":/js/ScreenSize.js"), QJsonValue(), [done](const TScriptResult& result) {
        const QJsonObject size = result.Value.toObject();
        done(result.Ok ? QSize(size.value(QStringLiteral("width")).toInt(), size.value(QStringLiteral("height")).toInt())
                       : QSize());
    });
}
