/*
 * Measures the memory of a process and its descendants from the proc file system. Read asks
 * ProcessTree for the process numbers, root first, and adds up the Pss value of each. ProcessTree
 * follows the kernel's children files where they exist; otherwise it derives the tree from the
 * parent numbers in the stat files and caches it between calls under a lock. Processes may end at
 * any moment, so a file that cannot be read is skipped, except that a missing value for the root
 * makes the whole reading fail.
 */
#include "browser/shell/ProcessMemory.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Guards against a cycle in broken data (a process cannot be its own ancestor).
constexpr size_t kMaxTree = 4096;

// Reads to the end instead of trusting the size, which proc files report as 0. A missing file and
// an empty one both give an empty array.
QByteArray ReadSmallFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

}  // namespace

TProcessMemoryReader::TProcessMemoryReader(const QString& procFolder)
    : m_procFolder(procFolder)
{
}

// Each thread has its own children file, so the files of all tasks are joined. With supported
// false on entry the main thread's file is probed first; the flag becomes true as soon as one such
// file exists, even if it lists no child.
std::vector<int> TProcessMemoryReader::ChildrenFromTaskFiles(int pid, bool& supported) const
{
    std::vector<int> children;
    const QString taskFolder = m_procFolder + QStringLiteral("/%1/task").arg(pid);
    // The main thread's file tells whether this kernel has children files at all.
    if (!supported && !QFile::exists(taskFolder + QStringLiteral("/%1/children").arg(pid)))
        return children;
    const QStringList tasks = QDir(taskFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile file(taskFolder + QLatin1Char('/') + task + QStringLiteral("/children"));
        if (!file.exists())
            continue;
        supported = true;
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& word : file.readAll().split(' ')) {
            bool ok = false;
            // The list ends with a space, so "12 34 " splits into "12", "34" and an empty word,
            // which fails to convert and is dropped.
            const int child = word.trimmed().toInt(&ok);
            if (ok && child > 0)
                children.push_back(child);
        }
    }
    return children;
}

std::vector<int> TProcessMemoryReader::ProcessIds() const
{
    std::vector<int> pids;
    DIR* folder = ::opendir(QFile::encodeName(m_procFolder).constData());
    if (!folder)
        return pids;
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Only names that are numbers throughout count: "1234" passes, "self" and "12ab" do not.
        if (end != entry->d_name && *end == '\0' && pid > 0 && pid <= INT_MAX)
            pids.push_back(static_cast<int>(pid));
    }
    ::closedir(folder);
    // Sorted because ProcessTree compares two such lists with set_difference, which needs sorted
    // input.
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::vector<int> TProcessMemoryReader::TreeFromParentIds(int pid, const std::vector<int>& processes) const
{
    std::unordered_multimap<int, int> childrenOf;
    for (const auto& [child, parent] : ParentIdsOf(processes))
        childrenOf.emplace(parent, child);
    std::vector<int> tree{pid};
    // The vector grows while it is walked, so the loop uses an index; push_back could invalidate
    // iterators. Each new member is visited in turn, and the search before adding stops a cycle
    // from running on.
    for (size_t i = 0; i < tree.size() && tree.size() < kMaxTree; ++i) {
        const auto [first, last] = childrenOf.equal_range(tree[i]);
        for (auto it = first; it != last; ++it) {
            if (std::find(tree.begin(), tree.end(), it->second) == tree.end())
                tree.push_back(it->second);
        }
    }
    return tree;
}

// The result keeps the order of the input, which ProcessTree relies on when it adds new processes.
std::vector<std::pair<int, int>> TProcessMemoryReader::ParentIdsOf(const std::vector<int>& processes) const
{
    std::vector<std::pair<int, int>> parents;  // (process, parent)
    const QByteArray folder = QFile::encodeName(m_procFolder);
    char path[PATH_MAX];
    char stat[1024];
    for (const int process : processes) {
        std::snprintf(path, sizeof path, "%s/%d/stat", folder.constData(), process);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;  // ended meanwhile
        // One byte stays free for the terminator that strrchr and sscanf need.
        const ssize_t length = ::read(fd, stat, sizeof stat - 1);
        ::close(fd);
        if (length <= 0)
            continue;
        stat[length] = '\0';
        // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
        const char* close = std::strrchr(stat, ')');
        if (!close)
            continue;
        // Example: "42 (a) b) S 7" is read after its last parenthesis, which gives the state S and
        // the parent 7.
        int parent = 0;
        char state = 0;
        if (std::sscanf(close + 1, " %c %d", &state, &parent) == 2)
            parents.emplace_back(process, parent);
    }
    return parents;
}

std::vector<int> TProcessMemoryReader::ProcessTree(int pid) const
{
    std::vector<int> tree{pid};
    bool supported = false;
    std::vector<int> firstChildren = ChildrenFromTaskFiles(pid, supported);
    if (supported) {
        // The children still to visit form a stack. A number already in the tree is skipped, so
        // duplicates and cycles end here.
        std::vector<int> pending = std::move(firstChildren);
        while (!pending.empty() && tree.size() < kMaxTree) {
            const int next = pending.back();
            pending.pop_back();
            if (std::find(tree.begin(), tree.end(), next) != tree.end())
                continue;
            tree.push_back(next);
            bool ignored = false;
            for (const int child : ChildrenFromTaskFiles(next, ignored))
                pending.push_back(child);
        }
        return tree;
    }
    // Only processes that started since the last reading are read again; the
    // whole table only when a member of the tree ended (its children move).
    std::vector<int> processes = ProcessIds();
    // Held until the cached tree has been copied into the return value, since concurrent calls
    // share the three cache members.
    const std::lock_guard lock(m_cacheLock);
    std::vector<int> vanished;
    std::set_difference(m_cachedProcesses.begin(), m_cachedProcesses.end(), processes.begin(), processes.end(),
                        std::back_inserter(vanished));
    const auto inTree = [this](int process) {
        return std::find(m_cachedTree.begin(), m_cachedTree.end(), process) != m_cachedTree.end();
    };
    // Example: the cached tree is {100, 120} and 130, outside it, ended while 140 started. Only
    // the stat file of 140 is read, and it joins if its parent is 100 or 120. Had 120 ended, the
    // tree would be built anew.
    if (m_cachedRoot != pid || std::any_of(vanished.begin(), vanished.end(), inTree)) {
        m_cachedTree = TreeFromParentIds(pid, processes);
    } else {
        std::vector<int> added;
        std::set_difference(processes.begin(), processes.end(), m_cachedProcesses.begin(), m_cachedProcesses.end(),
                            std::back_inserter(added));
        // Oldest first, so that a new child of a new process finds its parent.
        for (const auto& [child, parent] : ParentIdsOf(added)) {
            if (inTree(parent) && !inTree(child) && m_cachedTree.size() < kMaxTree)
                m_cachedTree.push_back(child);
        }
    }
    // Replaced only now, because both comparisons above need the old list.
    m_cachedProcesses = std::move(processes);
    m_cachedRoot = pid;
    return m_cachedTree;
}

std::optional<qint64> TProcessMemoryReader::ReadPss(int pid) const
{
    const QByteArray data = ReadSmallFile(m_procFolder + QStringLiteral("/%1/smaps_rollup").arg(pid));
    // The name must start a line, otherwise "SwapPss:" would match as well. The offset below skips
    // 5 characters with the line break and 4 without.
    qsizetype at = data.startsWith("Pss:") ? 0 : data.indexOf("\nPss:");
    if (at < 0)
        return std::nullopt;
    at += data.at(at) == '\n' ? 5 : 4;
    while (at < data.size() && (data.at(at) == ' ' || data.at(at) == '\t'))
        ++at;
    // At most 12 digits (under a petabyte): the kernel writes far fewer, and a
    // longer number is no figure to count in bytes.
    qint64 kb = 0;
    const qsizetype first = at;
    while (at < data.size() && data.at(at) >= '0' && data.at(at) <= '9' && at - first < 12)
        kb = kb * 10 + (data.at(at++) - '0');
    // No digit at all, or a thirteenth one, gives no value. "Pss: 2048 kB" gives 2097152 bytes.
    if (at == first || (at < data.size() && data.at(at) >= '0' && data.at(at) <= '9'))
        return std::nullopt;
    return kb * 1024;
}

TMemoryReading TProcessMemoryReader::Read(int pid) const
{
    TMemoryReading reading;
    const std::vector<int> tree = ProcessTree(pid);
    const std::optional<qint64> own = ReadPss(pid);
    if (!own)
        return reading;
    reading.Ok = true;
    reading.BrowserBytes = *own;
    // Starts at 1 because the first member is the process itself, counted above. Pss divides
    // shared pages among their users, so the sum does not count them several times.
    for (size_t i = 1; i < tree.size(); ++i) {
        // A process that ended between listing and reading counts nothing.
        if (const std::optional<qint64> pss = ReadPss(tree[i])) {
            reading.EngineBytes += *pss;
            ++reading.EngineProcesses;
        }
    }
    return reading;
}

// Shifts round down to whole units. With 5500000 bytes after 5000000 the text is "5 MB (5371 KB)
// [488 KB]"; the other way round the change reads -488. A previous value of 0 means no comparison,
// and a change below 1024 bytes shows as 0 KB.
QString MemoryPaneText(qint64 bytes, qint64 previousBytes)
{
    QString text = QStringLiteral("%1 MB (%2 KB)").arg(bytes >> 20).arg(bytes >> 10);
    if (previousBytes != 0 && bytes != previousBytes)
        text += QStringLiteral(" [%1 KB]").arg(-((previousBytes - bytes) / 1024));
    return text;
}
