#include "browser/shell/ProcessMemory.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace {

// Guards against a cycle in broken data (a process cannot be its own ancestor).
constexpr size_t kMaxTree = 4096;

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

std::vector<int> TProcessMemoryReader::ChildrenFromTaskFiles(int pid, bool& supported) const
{
    std::vector<int> children;
    const QString taskFolder = m_procFolder + QStringLiteral("/%1/task").arg(pid);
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
            const int child = word.trimmed().toInt(&ok);
            if (ok && child > 0)
                children.push_back(child);
        }
    }
    return children;
}

std::vector<std::pair<int, int>> TProcessMemoryReader::ParentIds() const
{
    std::vector<std::pair<int, int>> parents;  // (pid, parent)
    const QStringList entries = QDir(m_procFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (!ok || pid <= 0)
            continue;
        // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray stat = ReadSmallFile(m_procFolder + QLatin1Char('/') + entry + QStringLiteral("/stat"));
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
        if (fields.size() < 2)
            continue;
        const int parent = fields[1].toInt(&ok);
        if (ok)
            parents.emplace_back(pid, parent);
    }
    return parents;
}

std::vector<int> TProcessMemoryReader::ProcessTree(int pid) const
{
    std::vector<int> tree{pid};
    bool supported = false;
    std::vector<int> firstChildren = ChildrenFromTaskFiles(pid, supported);
    if (supported) {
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
    std::unordered_multimap<int, int> childrenOf;
    for (const auto& [child, parent] : ParentIds())
        childrenOf.emplace(parent, child);
    for (size_t i = 0; i < tree.size() && tree.size() < kMaxTree; ++i) {
        const auto [first, last] = childrenOf.equal_range(tree[i]);
        for (auto it = first; it != last; ++it) {
            if (std::find(tree.begin(), tree.end(), it->second) == tree.end())
                tree.push_back(it->second);
        }
    }
    return tree;
}

std::optional<qint64> TProcessMemoryReader::ReadPss(int pid) const
{
    const QByteArray data = ReadSmallFile(m_procFolder + QStringLiteral("/%1/smaps_rollup").arg(pid));
    for (const QByteArray& line : data.split('\n')) {
        if (!line.startsWith("Pss:"))
            continue;
        QByteArray value = line.mid(4).trimmed();
        if (value.endsWith("kB"))
            value.chop(2);
        bool ok = false;
        const qint64 kb = value.trimmed().toLongLong(&ok);
        if (!ok || kb < 0)
            return std::nullopt;
        return kb * 1024;
    }
    return std::nullopt;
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
    for (size_t i = 1; i < tree.size(); ++i) {
        // A process that ended between listing and reading counts nothing.
        if (const std::optional<qint64> pss = ReadPss(tree[i])) {
            reading.EngineBytes += *pss;
            ++reading.EngineProcesses;
        }
    }
    return reading;
}

QString MemoryPaneText(qint64 bytes, qint64 previousBytes)
{
    QString text = QStringLiteral("%1 MB (%2 KB)").arg(bytes >> 20).arg(bytes >> 10);
    if (previousBytes != 0 && bytes != previousBytes)
        text += QStringLiteral(" [%1 KB]").arg(-((previousBytes - bytes) / 1024));
    return text;
}
