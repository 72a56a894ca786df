// Parsing of a 100,000-line Unix listing: the parser alone, and the engine's
// whole step from the received bytes to its file and folder lists.

#include "ftpclient/MainFTP.h"
#include "ftpclient/protocol/FtpListParser.h"

#include "common/TextCodec.h"

#include <benchmark/benchmark.h>


namespace {

QByteArray MakeListing(int lines)
{
    QByteArray listing;
    listing.reserve(lines * 70);
    for (int i = 0; i < lines; ++i) {
        if (i % 10 == 0)
            listing += "drwxr-xr-x   2 owner    group        4096 Jan 01 12:00 folder" + QByteArray::number(i) + "\r\n";
        else if (i % 10 == 1)
            listing += "lrwxrwxrwx   1 owner    group           7 Feb 12  2004 link" + QByteArray::number(i)
                     + " -> target\r\n";
        else
            listing += "-rw-r--r--   1 owner    group    " + QByteArray::number(1000000LL * i) + " Mar 23 08:15 file number "
                     + QByteArray::number(i) + ".txt\r\n";
    }
    return listing;
}

const QByteArray& Listing()
{
    static const QByteArray listing = MakeListing(100000);
    return listing;
}

void BM_ParseListingParserOnly(benchmark::State& state)
{
    const QStringList lines = Kivo::DecodeText(Listing()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto _ : state) {
        TFtpListParser parser;
        TFtpListEntry entry;
        int count = 0;
        for (const QString& line : lines)
            count += parser.ParseLine(line, entry) ? 1 : 0;
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_ParseListingParserOnly)->Unit(benchmark::kMillisecond);

// The share of the engine's step that only decodes the received bytes.
void BM_DecodeListing(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Kivo::DecodeText(Listing()));
}
BENCHMARK(BM_DecodeListing)->Unit(benchmark::kMillisecond);

class TNoWindow : public IFTPWindowServices {
public:
    bool Cancelled() const override { return false; }
    QStringList ServerListCaptions() const override { return {}; }
    QString GetSelectedFTPDir() const override { return QStringLiteral("/"); }
    QCoro::Task<void> RefreshFTPTreeList() override { co_return; }
    void RefreshLocalList() override {}
    void ClearTransferPanel() override {}
    void SetProgressRange(qint64) override {}
    void SetProgressPosition(qint64) override {}
    QCoro::Task<TExistingFileReply> AskExistingFile(const QString&) override { co_return TExistingFileReply{}; }
    QCoro::Task<bool> Confirm(const QString&) override { co_return false; }
    QCoro::Task<TReplaceFolderAnswer> AskReplaceFolder(const QString&, bool) override
    {
        co_return TReplaceFolderAnswer::Cancel;
    }
    void ShowError(const QString&) override {}
    void PlaySoundEvent(int) override {}
};

// From the bytes of the LIST reply to FileList/DirList/LinkList, as a
// recursive operation reads them.
void BM_ParseListingEngineCollect(benchmark::State& state)
{
    TNoWindow window;
    TMainKivoFTP engine(&window);
    for (auto _ : state)
        engine.ParseListingBytes(Listing(), false);
    state.SetItemsProcessed(state.iterations() * 100000);
    state.counters["files"] = engine.FileList().size();
}
BENCHMARK(BM_ParseListingEngineCollect)->Unit(benchmark::kMillisecond);

}  // namespace
