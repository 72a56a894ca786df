#pragma once

// Processor usage from the kernel's statistics file (<proc>/stat). The
// instances are the processors cpu0 … cpuN−1 and, last, the machine total; their
// number is fixed at the first sample. Usage is the busy share of the time that
// passed between the last two samples: busy = all time − idle − iowait over the
// first eight counters (guest time is already inside user time).
//
// The read buffer and the counter arrays are kept between samples, so steady
// sampling allocates nothing. Failures are std::runtime_error with the texts
// the status log shows.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class TProcessorUsageReader {
public:
    // procFolder: the kernel's process information folder ("/proc"; tests give a fixture folder).
    explicit TProcessorUsageReader(const QString& procFolder = QStringLiteral("/proc"));

    // Reads the counters once; the previous reading moves back one place.
    void SampleProcessorUsage();
    // The usage of instance index from 0 to 1 between the last two samples; 0
    // when no time passed or the instance is missing in either sample. Samples
    // first when nothing was read yet. Throws "CPU index out of bounds".
    double GetProcessorUsage(int index);
    // Processors + 1 (the total, last). Samples first when nothing was read yet.
    int GetProcessorCount();
    // The index of the machine total.
    int TotalIndex() { return GetProcessorCount() - 1; }
    // Frees the buffer and the arrays; the next sample starts afresh.
    void StopProcessorUsage();

    // "CPU: n%" of the usage (truncated to a whole number).
    static QString PaneText(double usage);

private:
    void ReadFile();
    void Parse(bool first);

    std::string m_path;
    std::vector<char> m_buffer;
    size_t m_length = 0;
    int m_count = -1;
    std::vector<std::uint64_t> m_busy, m_total, m_previousBusy, m_previousTotal;
    std::vector<unsigned char> m_present, m_previousPresent;
};
