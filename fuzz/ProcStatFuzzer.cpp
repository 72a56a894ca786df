// The readers of the kernel's process files on arbitrary contents: the
// statistics file as two samples one after the other (split at the first NUL
// byte), and a smaps_rollup file. No crash, no read out of bounds, usage
// always from 0 to 1.

#include "browser/shell/ProcessMemory.h"
#include "browser/shell/ProcessorUsageReader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace {

void Write(const QString& fileName, const QByteArray& data)
{
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = input.indexOf('\0');
    const QByteArray first = split < 0 ? input : input.left(split);
    const QByteArray second = split < 0 ? input : input.mid(split + 1);
    const QString stat = folder.path() + QStringLiteral("/stat");

    TProcessorUsageReader reader(folder.path());
    try {
        Write(stat, first);
        reader.SampleProcessorUsage();
        Write(stat, second);
        reader.SampleProcessorUsage();
        const int count = reader.GetProcessorCount();
        for (int i = 0; i < count && i < 256; ++i) {
            const double usage = reader.GetProcessorUsage(i);
            if (!(usage >= 0.0 && usage <= 1.0))
                std::abort();
        }
        reader.GetProcessorUsage(count);
    } catch (const std::runtime_error&) {
    }

    QDir().mkpath(folder.path() + QStringLiteral("/1"));
    Write(folder.path() + QStringLiteral("/1/smaps_rollup"), input);
    const std::optional<qint64> pss = TProcessMemoryReader(folder.path()).ReadPss(1);
    if (pss && *pss < 0)
        std::abort();
    return 0;
}
