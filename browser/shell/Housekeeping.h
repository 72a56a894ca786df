#pragma once

// The main window's one-second clock. Every tick, unless the window is
// closing: the pages' busy state, automatic refresh and finished progress
// texts, the busy globe, the end of a caption flash, the time or processor
// pane, at each new hour the date pane and the hourly memory trim, and the
// memory pane. The time comes from an injected clock, so tests drive ticks.
//
// The memory reading walks the whole process tree and runs on a worker thread,
// one at a time; its result is shown on the GUI thread.

#include "browser/shell/ExceptionReport.h"
#include "browser/shell/ProcessMemory.h"
#include "browser/shell/ProcessorUsageReader.h"

#include <QDate>
#include <QDateTime>
#include <QFutureWatcher>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class TBrowserList;
class TCaptionFlash;
class TXIniClass;

class THousekeeping : public QObject {
    Q_OBJECT
public:
    static constexpr int TickInterval = 1000;  // ms

    struct TParts {
        TBrowserList* Pages;
        TCaptionFlash* Flash;
        QLabel* TimePane;
        QLabel* DatePane;
        std::function<bool()> Closing;
        // The date pane's text for a day (weekday, "der", date).
        std::function<QString(const QDate&)> DateText;
        // Starts or stops the busy globe; called only when its state changes.
        std::function<void(bool)> SetGlobeRunning;
        // Trims the program's memory (ReorganizeMemory).
        std::function<void()> ReorganizeMemory;
    };
    using TClock = std::function<QDateTime()>;
    using TMemoryRead = std::function<TMemoryReading()>;

    // The timer runs from here to destruction.
    THousekeeping(TParts parts, const TXIniClass& settings, Kivo::TLogSink log, QObject* parent = nullptr);
    ~THousekeeping() override;

    // For tests: the clock, the processor reader's proc folder and the memory
    // reading (which then still runs on a worker thread).
    void SetClock(TClock clock) { m_clock = std::move(clock); }
    void SetProcessorReader(std::unique_ptr<TProcessorUsageReader> reader) { m_processor = std::move(reader); }
    void SetMemoryRead(TMemoryRead read) { m_memoryRead = std::move(read); }
    void StopTimer() { m_timer.stop(); }

    // One tick (ClockTimerTimer).
    void ClockTimerTimer();
    // The memory pane from a reading (GetMemoryUsageForThis, its GUI-thread part).
    void ShowMemoryReading(const TMemoryReading& reading);

    TProcessorUsageReader& ProcessorReader() { return *m_processor; }
    bool MemoryReadingPending() const { return m_memoryWatcher.isRunning(); }
    qint64 PreviousWorkingSet() const { return m_previousWorkingSet; }

Q_SIGNALS:
    // A memory reading reached the pane (also when it failed).
    void MemoryPaneUpdated();

private:
    void Tick();
    void StartMemoryReading();

    TParts m_parts;
    const TXIniClass& m_settings;
    Kivo::TLogSink m_log;
    QTimer m_timer;
    TClock m_clock;
    std::unique_ptr<TProcessorUsageReader> m_processor;
    TMemoryRead m_memoryRead;
    QFutureWatcher<TMemoryReading> m_memoryWatcher;
    std::optional<std::pair<QDate, int>> m_lastHour;
    std::optional<bool> m_globeRunning;
    qint64 m_previousWorkingSet = 0;
};
