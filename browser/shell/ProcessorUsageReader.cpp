/*
 * Turns the running counters of the kernel's statistics file into a usage share for each processor
 * and for the machine. A sample reads the file into a kept buffer, checks it, swaps the current
 * counters into the previous arrays and fills the current ones anew. The share is worked out only
 * when asked for, from the difference of the two sets. The first sample fixes the number of slots,
 * the total taking the last one. Usage reads 0 until a second sample exists, so a caller has to
 * sample at least twice with time in between.
 */
#include "browser/shell/ProcessorUsageReader.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t kInitialBuffer = 8192;
constexpr size_t kBufferStep = 4096;
// More processors than this in one file is taken for a broken file.
constexpr int kMaxProcessors = 8192;
constexpr int kCountersUsed = 8;  // user nice system idle iowait irq softirq steal
constexpr int kIdle = 3;
constexpr int kIOWait = 4;

const char* const kNoProcessorObject = "Unable to locate the \"Processor\" performance object";
const char* const kNoUsageCounter = "Unable to locate the \"% of CPU usage\" performance counter";
const char* const kCannotRead = "Unable to read performance data";
const char* const kIndexOutOfBounds = "CPU index out of bounds";

// Busy and Total are sums of the raw counters, not shares; Fields tells how many counters were
// read and so whether the line can be used.
struct TLine {
    bool IsProcessor = false;  // a "cpu" line
    bool IsTotal = false;      // "cpu" without a number
    long Index = -1;
    int Fields = 0;
    std::uint64_t Busy = 0;
    std::uint64_t Total = 0;
};

// One line of the file from p to end (without the line break).
TLine ParseLine(const char* p, const char* end)
{
    TLine line;
    if (end - p < 3 || p[0] != 'c' || p[1] != 'p' || p[2] != 'u')
        return line;
    p += 3;
    if (p < end && *p >= '0' && *p <= '9') {
        long index = 0;
        // The index stops growing once it passes kMaxProcessors, so a long run of digits cannot
        // overflow. "cpu12345" still parses and fails the count check of the first sample;
        // "cpu123456" leaves a digit over and is no processor line.
        while (p < end && *p >= '0' && *p <= '9' && index <= kMaxProcessors)
            index = index * 10 + (*p++ - '0');
        line.Index = index;
    } else {
        line.IsTotal = true;
    }
    if (p < end && *p != ' ' && *p != '\t')
        return line;  // "cpufreq" and the like: not a processor line
    line.IsProcessor = true;
    std::uint64_t idle = 0;
    while (line.Fields < kCountersUsed) {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
        if (p >= end || *p < '0' || *p > '9')
            break;
        std::uint64_t value = 0;
        while (p < end && *p >= '0' && *p <= '9')
            value = value * 10 + static_cast<std::uint64_t>(*p++ - '0');
        // Zero Fields makes the line count as broken in the sample's checks, instead of "12x"
        // passing as the counter 12.
        if (p < end && *p != ' ' && *p != '\t')
            return TLine{true, line.IsTotal, line.Index, 0, 0, 0};  // "12x": not a counter
        line.Total += value;
        if (line.Fields == kIdle || line.Fields == kIOWait)
            idle += value;
        ++line.Fields;
    }
    // With "cpu 100 0 50 800 50 0 0 0" Total is 1000, idle 800 + 50 = 850 and Busy 150.
    line.Busy = line.Total - idle;
    return line;
}

template <typename Visit>
void ForEachLine(const char* data, size_t length, Visit&& visit)
{
    const char* p = data;
    const char* end = data + length;
    while (p < end) {
        const char* lineEnd = std::find(p, end, '\n');
        visit(ParseLine(p, lineEnd));
        // A last line without a break ends at end, and p steps one past it. That is still inside
        // the buffer, because ReadFile accepts a file only when at least one byte stays free.
        p = lineEnd + 1;
    }
}

}  // namespace

TProcessorUsageReader::TProcessorUsageReader(const QString& procFolder)
    : m_path(QString(procFolder + QStringLiteral("/stat")).toStdString())
{
}

// Reads the file in one pass from the start. When the buffer turns out too small it grows and the
// file is opened and read again, so the counters never mix two passes.
void TProcessorUsageReader::ReadFile()
{
    if (m_buffer.empty())
        m_buffer.resize(kInitialBuffer);
    for (;;) {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw std::runtime_error(kCannotRead);
        size_t length = 0;
        // Only noted inside the loop, so that the descriptor is closed before the exception
        // leaves.
        bool failed = false;
        while (length < m_buffer.size()) {
            const ssize_t got = ::read(fd, m_buffer.data() + length, m_buffer.size() - length);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                failed = true;
            if (got <= 0)
                break;
            length += static_cast<size_t>(got);
        }
        ::close(fd);
        if (failed)
            throw std::runtime_error(kCannotRead);
        // Free room at the end proves that the end of the file was reached. A file of exactly 8192
        // bytes fills the first buffer and is read again with 12288.
        if (length < m_buffer.size()) {
            m_length = length;
            return;
        }
        // The file may hold more: a bigger buffer, kept for the next samples.
        m_buffer.resize(m_buffer.size() + kBufferStep);
    }
}

void TProcessorUsageReader::SampleProcessorUsage()
{
    ReadFile();
    // A negative m_count marks a reader that has no slots yet, whether new or stopped.
    const bool first = m_count < 0;
    if (first) {
        bool total = false;
        long processors = 0;
        bool broken = false;
        ForEachLine(m_buffer.data(), m_length, [&](const TLine& line) {
            if (!line.IsProcessor)
                return;
            // The fourth counter is idle; with fewer, busy time could not be told from the total.
            if (line.Fields < 4)
                broken = true;
            if (line.IsTotal)
                total = true;
            else
                processors = std::max(processors, line.Index + 1);
        });
        if (!total)
            throw std::runtime_error(kNoProcessorObject);
        // Thrown before m_count is set, so the next call starts again as a first sample.
        if (broken || processors > kMaxProcessors)
            throw std::runtime_error(kNoUsageCounter);
        // Sized by the highest index, not by the number of lines: cpu0 and cpu2 alone give
        // processors = 3 and four slots, where slot 1 stays absent and slot 3 is the total.
        const auto count = static_cast<size_t>(processors + 1);
        m_busy.assign(count, 0);
        m_total.assign(count, 0);
        m_previousBusy.assign(count, 0);
        m_previousTotal.assign(count, 0);
        m_present.assign(count, 0);
        m_previousPresent.assign(count, 0);
        m_count = static_cast<int>(count);
    }
    Parse(first);
}

void TProcessorUsageReader::Parse(bool first)
{
    // Check the whole file before any counter changes, so that a broken file
    // leaves the last good sample in place.
    bool total = false;
    bool broken = false;
    ForEachLine(m_buffer.data(), m_length, [&](const TLine& line) {
        if (!line.IsProcessor)
            return;
        total = total || line.IsTotal;
        broken = broken || line.Fields < 4;
    });
    if (!total)
        throw std::runtime_error(kNoProcessorObject);
    if (broken)
        throw std::runtime_error(kNoUsageCounter);

    // The arrays trade places without copying. The current ones now hold values from two samples
    // ago, which the cleared m_present hides until a line overwrites them.
    m_previousBusy.swap(m_busy);
    m_previousTotal.swap(m_total);
    m_previousPresent.swap(m_present);
    std::fill(m_present.begin(), m_present.end(), 0);
    const long totalSlot = m_count - 1;
    ForEachLine(m_buffer.data(), m_length, [&](const TLine& line) {
        if (!line.IsProcessor)
            return;
        const long slot = line.IsTotal ? totalSlot : line.Index;
        // A processor that came online after the first sample has no place.
        if (slot < 0 || slot > totalSlot || (!line.IsTotal && slot == totalSlot))
            return;
        const auto i = static_cast<size_t>(slot);
        m_busy[i] = line.Busy;
        m_total[i] = line.Total;
        m_present[i] = 1;
    });
    if (first)
        std::fill(m_previousPresent.begin(), m_previousPresent.end(), 0);
}

double TProcessorUsageReader::GetProcessorUsage(int index)
{
    if (m_count < 0)
        SampleProcessorUsage();
    if (index < 0 || index >= m_count)
        throw std::runtime_error(kIndexOutOfBounds);
    const auto i = static_cast<size_t>(index);
    if (!m_present[i] || !m_previousPresent[i])
        return 0;
    // Counters that went back (a processor taken offline and on again) give 0.
    if (m_total[i] <= m_previousTotal[i] || m_busy[i] < m_previousBusy[i])
        return 0;
    // The checks above keep these unsigned differences from wrapping. From Busy 150 and Total 1000
    // to 230 and 1200 the usage is 80 / 200 = 0.4.
    const double total = static_cast<double>(m_total[i] - m_previousTotal[i]);
    const double busy = static_cast<double>(m_busy[i] - m_previousBusy[i]);
    // The kernel's iowait may fall between samples: 10 less iowait with 30 more user time gives 30
    // / 20, which is cut to 1.
    return std::clamp(busy / total, 0.0, 1.0);
}

int TProcessorUsageReader::GetProcessorCount()
{
    if (m_count < 0)
        SampleProcessorUsage();
    return m_count;
}

void TProcessorUsageReader::StopProcessorUsage()
{
    m_count = -1;
    m_length = 0;
    // Swapping with an empty temporary gives the memory back, where clear() would keep the
    // capacity.
    for (auto* values : {&m_busy, &m_total, &m_previousBusy, &m_previousTotal})
        std::vector<std::uint64_t>().swap(*values);
    std::vector<unsigned char>().swap(m_present);
    std::vector<unsigned char>().swap(m_previousPresent);
    std::vector<char>().swap(m_buffer);
}

QString TProcessorUsageReader::PaneText(double usage)
{
    // Truncated, not rounded: 0.999 is 99%. The small allowance keeps 0.29 at 29.
    const int percent = static_cast<int>(std::clamp(usage, 0.0, 1.0) * 100.0 + 1e-9);
    return QStringLiteral("CPU: %1%").arg(percent);
}
