/*
 * Does the window's periodic upkeep from one QTimer on the GUI thread and passes the results to
 * the labels and callbacks handed over in TParts. A timeout runs through ClockTimerTimer into
 * Tick, which may start a memory reading on a worker thread; the future watcher's finished signal
 * brings that reading back to ShowMemoryReading. The last hour, the last globe state and the last
 * memory total are kept between ticks, so that a tick can act on a change instead of on the bare
 * value.
 */
#include "browser/shell/Housekeeping.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/CaptionFlash.h"

#include <QCoreApplication>
#include <QLabel>
#include <QtConcurrent/QtConcurrentRun>

#include <unistd.h>

THousekeeping::THousekeeping(TParts parts, const TXIniClass& settings, Kivo::TLogSink log, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_settings(settings)
    , m_log(std::move(log))
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_processor(std::make_unique<TProcessorUsageReader>())
    , m_memoryRead([reader = std::make_shared<TProcessMemoryReader>(), pid = static_cast<int>(::getpid())] {
        // The lambda owns the reader through a shared_ptr and the process id by value. That keeps
        // it copyable for std::function, and the copy given to the worker can outlive this object.
        return reader->Read(pid);
    })
{
    connect(&m_memoryWatcher, &QFutureWatcher<TMemoryReading>::finished, this, [this] {
        // A run that ended with an exception has no result, and result() would throw it again
        // here; such a reading is dropped and the pane keeps its text.
        const QFuture<TMemoryReading> future = m_memoryWatcher.future();
        if (future.isValid() && future.resultCount() > 0)
            ShowMemoryReading(future.result());
    });
    m_timer.setInterval(TickInterval);
    connect(&m_timer, &QTimer::timeout, this, &THousekeeping::ClockTimerTimer);
    m_timer.start();
}

THousekeeping::~THousekeeping()
{
    m_timer.stop();
    // Without this, a reading that finishes during teardown could still call into an object being
    // destroyed.
    m_memoryWatcher.disconnect(this);
    // The reading owns copies of all it uses; it ends on its own.
}

void THousekeeping::ClockTimerTimer()
{
    if (m_parts.Closing && m_parts.Closing())
        return;
    Kivo::Guarded(m_log, "TMainForm.ClockTimerTimer", [this] { Tick(); });
}

void THousekeeping::Tick()
{
    // 1. The pages.
    if (TBrowserList* pages = m_parts.Pages) {
        bool anyBusy = false;
        for (int i = 0; i < pages->Count(); ++i) {
            TBrowserClass* page = pages->GetList(i);
            if (!page)
                continue;
            // Sampled once, before ShouldWeRefresh, so the globe and the call below judge the page
            // by the same state.
            const bool busy = page->IsBusy();
            anyBusy = anyBusy || busy;
            page->ShouldWeRefresh();
            if (!busy)
                page->ThrowDisableListEntryCounterEvent();
        }
        // m_globeRunning starts empty, which differs from both values, so the first tick reports
        // the state even when no page is busy.
        if (m_globeRunning != anyBusy) {
            m_globeRunning = anyBusy;
            if (m_parts.SetGlobeRunning)
                m_parts.SetGlobeRunning(anyBusy);
        }
    }
    // 2. The end of a caption flash.
    if (m_parts.Flash)
        m_parts.Flash->Tick();
    // 3. A new hour since the last tick (also when a tick skipped the full
    // second): the date pane and the hourly trim.
    const QDateTime now = m_clock();
    // Date and hour are compared together: 14:59:59 to 15:00:01 is a new hour, and so is 15:00 on
    // the next day. The first tick has nothing to compare with and triggers nothing.
    const std::pair<QDate, int> hour{now.date(), now.time().hour()};
    const bool newHour = m_lastHour && *m_lastHour != hour;
    m_lastHour = hour;
    if (newHour) {
        if (!m_settings.ShowMemInStatusBar && m_parts.DatePane && m_parts.DateText)
            m_parts.DatePane->setText(m_parts.DateText(now.date()));
        if (m_settings.MemMan == 3 && m_parts.ReorganizeMemory)
            m_parts.ReorganizeMemory();
    }
    // 4. Time or processor pane; a reader failure ends the tick here.
    if (m_parts.TimePane) {
        if (m_settings.ShowCPUInStatusBar) {
            m_processor->SampleProcessorUsage();
            m_parts.TimePane->setText(
                TProcessorUsageReader::PaneText(m_processor->GetProcessorUsage(m_processor->TotalIndex())));
        } else {
            m_parts.TimePane->setText(now.time().toString(QStringLiteral("hh:mm:ss")));
        }
    }
    // 5. The memory pane.
    if (m_settings.ShowMemInStatusBar)
        StartMemoryReading();
}

void THousekeeping::StartMemoryReading()
{
    // A reading slower than one tick makes later ticks pass without queueing more.
    if (m_memoryWatcher.isRunning())
        return;
    m_memoryWatcher.setFuture(QtConcurrent::run(m_memoryRead));
}

void THousekeeping::ShowMemoryReading(const TMemoryReading& reading)
{
    Kivo::Guarded(m_log, "TMainForm.GetMemoryUsageForThis", [&] {
        // Asked again because time has passed since the start: the window may be closing or the
        // pane may show the date again.
        if ((m_parts.Closing && m_parts.Closing()) || !m_parts.DatePane || !m_settings.ShowMemInStatusBar)
            return;
        if (!reading.Ok) {
            m_parts.DatePane->setText(LangText(233));
            m_parts.DatePane->setToolTip(QString());
        } else {
            const qint64 bytes = reading.TotalBytes();
            m_parts.DatePane->setText(MemoryPaneText(bytes, m_previousWorkingSet));
            // Shifting by 20 turns bytes into whole MiB, rounded down: 157286400 becomes 150.
            m_parts.DatePane->setToolTip(LanguagePack().Format(
                820, {QString::number(reading.BrowserBytes >> 20), QString::number(reading.EngineProcesses),
                      QString::number(reading.EngineBytes >> 20)}));
            m_previousWorkingSet = bytes;
        }
        Q_EMIT MemoryPaneUpdated();
    });
}
