#pragma once

// The memory of the browser's process tree: the browser and the engine's own
// processes (zygote, renderers, GPU, network service), found as descendants of
// the browser process. Each process counts its proportional set size (PSS from
// smaps_rollup), so pages shared between them count once in the sum, where the
// resident sizes would count them several times.
//
// A reading costs milliseconds per process: it runs on a worker thread. On a
// kernel without children files the tree comes from the parent ids of all
// processes, read whole once and then only for processes started since.
// One reader serves one reading at a time.

#include <QString>

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

struct TMemoryReading {
    bool Ok = false;           // the browser's own figure could be read
    qint64 BrowserBytes = 0;   // the browser process
    qint64 EngineBytes = 0;    // every descendant together
    int EngineProcesses = 0;   // descendants whose figure was read
    qint64 TotalBytes() const { return BrowserBytes + EngineBytes; }
};

class TProcessMemoryReader {
public:
    // procFolder: the kernel's process information folder ("/proc"; tests give a fixture folder).
    explicit TProcessMemoryReader(const QString& procFolder = QStringLiteral("/proc"));

    // The process and its descendants, the process first. Children come from
    // <pid>/task/*/children; a kernel without those files is answered from the
    // parent ids in every <pid>/stat.
    std::vector<int> ProcessTree(int pid) const;
    // PSS of one process in bytes; none when the process is gone or its file
    // holds no "Pss:" line.
    std::optional<qint64> ReadPss(int pid) const;
    // The whole tree below pid (the browser).
    TMemoryReading Read(int pid) const;

private:
    std::vector<int> ChildrenFromTaskFiles(int pid, bool& supported) const;
    std::vector<int> ProcessIds() const;
    std::vector<int> TreeFromParentIds(int pid, const std::vector<int>& processes) const;
    // (process, parent) of each process still there, in the given order.
    std::vector<std::pair<int, int>> ParentIdsOf(const std::vector<int>& processes) const;

    QString m_procFolder;
    mutable std::mutex m_cacheLock;
    mutable int m_cachedRoot = 0;
    mutable std::vector<int> m_cachedProcesses;
    mutable std::vector<int> m_cachedTree;
};

// The memory pane: "W MB (K KB)", and " [D KB]" when a previous reading (not 0)
// differs: D is the growth since then in whole KB (negative when it shrank).
QString MemoryPaneText(qint64 bytes, qint64 previousBytes);
