// The cache reader on the engine's own disk cache: it catches a change of the
// entry format.

#include "RecordingDesktop.h"
#include "ScriptedDialogs.h"
#include "support/EventWait.h"
#include "support/HttpServer.h"

#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebEngineView.h"
#include "browser/pagetools/CacheForm.h"
#include "browser/pagetools/CodeEditor.h"
#include "browser/settings/LanguagePack.h"
#include "browser/pagetools/CacheStore.h"
#include "browser/pagetools/SimpleCacheIndex.h"
#include "browser/pagetools/PageTools.h"
#include "browser/pagetools/SimpleCacheEntry.h"
#include "browser/shell/MainForm.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

using KivoTest::Pause;
using KivoTest::WaitUntil;

// Compresses in a single call. The 16 added to the window bits makes zlib write a gzip header and
// trailer, and deflateBound gives a buffer large enough for Z_FINISH to complete at once; the
// unused rest is cut off by total_out.
QByteArray Gzip(const QByteArray& data)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

// Runs the real engine against a local server whose page pulls in a gzipped style sheet, a picture
// and a script that is missing. Each test gets its own factory and window and reads the folder the
// factory names.
class CacheStoreEngineTest : public ::testing::Test {
protected:
    KivoTest::THttpServer Server;
    std::unique_ptr<TWebEngineFactory> Factory = std::make_unique<TWebEngineFactory>();
    TScriptedDialogs Dialogs;
    // Built from *Factory, so Factory has to be declared first.
    std::unique_ptr<TMainForm> Form = std::make_unique<TMainForm>(*Factory, Dialogs);
    QByteArray Css;

    CacheStoreEngineTest()
    {
        Form->resize(1000, 700);
        Form->show();
        // Makes 200 different lines, 5290 bytes in all, so a body that is cut short or still
        // compressed cannot equal the expected text. The colours run from 100000 to 100199 and are
        // all valid six-digit values.
        for (int i = 0; i < 200; ++i)
            Css += "p.k" + QByteArray::number(i) + " { color: #" + QByteArray::number(100000 + i) + "; }\n";
        // Lets the engine reuse each answer for an hour without asking the server. A repeated
        // request for the picture can then be put down to its deleted entry.
        const QByteArray cacheable = "max-age=3600";
        Server.AddRoute("/stil.css", {200, {{"Content-Type", "text/css"}, {"Content-Encoding", "gzip"},
                                            {"Cache-Control", cacheable}}, Gzip(Css)});
        Server.AddRoute("/bild.png", {200, {{"Content-Type", "image/png"}, {"Cache-Control", cacheable}}, kPng});
        // A 404 with a lifetime may be cached too; the test expects an entry with that status.
        Server.AddRoute("/fehlt.js", {404, {{"Content-Type", "text/plain"}, {"Cache-Control", cacheable}}, "fehlt"});
        Server.AddRoute("/seite", {200, {{"Content-Type", "text/html"}, {"Cache-Control", cacheable},
                                         {"Set-Cookie", "sorte=keks; Max-Age=3600; Path=/"}},
                                   "<html><head><title>Seite</title><link rel=stylesheet href='/stil.css'>"
                                   "<script src='/fehlt.js'></script></head>"
                                   "<body><p class=k1>x</p><img src='/bild.png'></body></html>"});
    }

    ~CacheStoreEngineTest() override
    {
        // The window uses the factory and must go first. The pause comes after both are gone,
        // while the server, a member, still exists.
        Form.reset();
        Factory.reset();
        Pause(500);
    }

    // Reads the folder anew on each call, so it can be polled while the engine is still writing.
    QStringList Addresses() const
    {
        QStringList addresses;
        for (const TCacheStore::TRow& row : TCacheStore::ReadFolder(Factory->CacheDataFolder()))
            addresses.append(row.Source);
        return addresses;
    }
};

TEST_F(CacheStoreEngineTest, ListsDecodesDeletesAndClearsTheEnginesEntries)
{
    IWebView* view = Form->BrowserList().AddNewBrowserInstance(Server.Url(QStringLiteral("/seite")).toString());
    // The title alone may be set while the style sheet and the picture are still loading, so the
    // end of loading is awaited as well.
    ASSERT_TRUE(WaitUntil([&] { return view->Title() == QStringLiteral("Seite") && !view->IsLoading(); }));
    const QStringList wanted{Server.Url(QStringLiteral("/seite")).toString(),
                             Server.Url(QStringLiteral("/stil.css")).toString(),
                             Server.Url(QStringLiteral("/bild.png")).toString(),
                             Server.Url(QStringLiteral("/fehlt.js")).toString()};
    // The engine writes its entries from its own threads, a little later.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QStringList listed = Addresses();
            return std::all_of(wanted.begin(), wanted.end(), [&](const QString& a) { return listed.contains(a); });
        },
        20000))
        << Addresses().join(QLatin1Char(' ')).toStdString();

    for (const TCacheStore::TRow& row : TCacheStore::ReadFolder(Factory->CacheDataFolder())) {
        const QString name = QFileInfo(row.LocalPath).fileName();
        QFile file(row.LocalPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto entry = TSimpleCacheEntry::Parse(file);
        ASSERT_TRUE(entry.has_value());
        // Hashing the parsed key must give the name the engine chose for the file. This ties both
        // the key's place in the file and the hash to the engine's own.
        EXPECT_EQ(name.left(16), TSimpleCacheEntry::FileNameOfKey(entry->Key.toUtf8())) << entry->Key.toStdString();
        if (row.Source.endsWith(QStringLiteral("/stil.css"))) {
            EXPECT_EQ(row.ContentEncoding, QStringLiteral("gzip"));
            EXPECT_EQ(row.Suffix, QStringLiteral("css"));
            // The limit of 1 << 20 bytes is far above the 5290 expected, so the comparison covers
            // the whole decoded body.
            EXPECT_EQ(TCacheStore::DecodedBody(row.LocalPath, 1 << 20), Css);
        }
        if (row.Source.endsWith(QStringLiteral("/fehlt.js"))) {
            EXPECT_EQ(row.HttpStatus, 404);
        }
        if (row.Source.endsWith(QStringLiteral("/bild.png"))) {
            EXPECT_EQ(TCacheStore::DecodedBody(row.LocalPath, 1 << 20), kPng);
        }
    }

    bool cookie = false;
    ASSERT_TRUE(WaitUntil([&] {
        // The flag is or-ed with its old value, so a match stays when other cookies follow it in
        // the list.
        for (const QNetworkCookie& c : Factory->Cookies())
            cookie = cookie || (c.name() == "sorte" && c.value() == "keks");
        return cookie;
    }, 10000));

    // A deleted entry is fetched again.
    for (const TCacheStore::TRow& row : TCacheStore::ReadFolder(Factory->CacheDataFolder())) {
        if (row.Source.endsWith(QStringLiteral("/bild.png"))) {
            ASSERT_TRUE(TCacheStore::DeleteEntry(Factory->CacheDataFolder(), QFileInfo(row.LocalPath).fileName()));
        }
    }
    // A name that leads out of the folder must be refused, not resolved.
    EXPECT_FALSE(TCacheStore::DeleteEntry(Factory->CacheDataFolder(), QStringLiteral("../index")));
    // Counted before the second load, so that one request more than this proves the picture was
    // fetched again.
    const int pictures = Server.RequestCount("/bild.png");
    IWebView* second = Form->OpenInNewPage(Server.Url(QStringLiteral("/seite")).toString());
    ASSERT_TRUE(WaitUntil([&] { return second->Title() == QStringLiteral("Seite") && !second->IsLoading(); }));
    EXPECT_TRUE(Server.WaitForRequest("/bild.png", 10000, pictures + 1));

    // Empty until the callback runs, which keeps "not finished yet" apart from "finished, but
    // entries are left".
    std::optional<bool> cleared;
    Form->PageTools().ClearCache([&](bool gone) { cleared = gone; });
    ASSERT_TRUE(WaitUntil([&] { return cleared.has_value(); }, 15000));
    EXPECT_TRUE(*cleared);
    EXPECT_TRUE(Addresses().isEmpty());
}

// The viewer on the engine: the page's entries, its cookie and the visit;
// later the engine's index gives the entries' last-use times.
TEST_F(CacheStoreEngineTest, TheViewerListsEntriesCookieAndVisit)
{
    const QString page = Server.Url(QStringLiteral("/seite")).toString();
    IWebView* view = Form->BrowserList().AddNewBrowserInstance(page);
    ASSERT_TRUE(WaitUntil([&] { return view->Title() == QStringLiteral("Seite") && !view->IsLoading(); }));

    Dialogs.Answers = {QMessageBox::Yes};
    Form->Action(QStringLiteral("ShowCacheAction"))->trigger();
    TCacheForm* cache = Form->PageTools().CacheForm();
    ASSERT_NE(cache, nullptr);
    cache->SetPattern(TCacheForm::TPattern::All);
    // These are prefixes: the cookie's row goes on with the host and path after the @, which the
    // test leaves open.
    const QStringList wanted{page, Server.Url(QStringLiteral("/stil.css")).toString(),
                             Server.Url(QStringLiteral("/bild.png")).toString(), QStringLiteral("Cookie:sorte@")};
    QStringList listed;
    // Each try refreshes the form and collects the rows again; listed lives outside so that the
    // failure message can show the last state.
    const auto allListed = [&] {
        cache->RefreshClick();
        listed.clear();
        int visits = 0;
        for (int i = 0; i < cache->RowCount(); ++i) {
            listed.append(cache->Row(i).Source);
            // The page's address also belongs to its cache entry, so finding it in the list would
            // not prove the visit. The visit is counted by its row type as well.
            visits += cache->Row(i).EntryType == TCacheStore::kHistoryEntry && cache->Row(i).Source == page;
        }
        return visits > 0 && std::all_of(wanted.begin(), wanted.end(), [&](const QString& w) {
                   return std::any_of(listed.begin(), listed.end(), [&](const QString& l) { return l.startsWith(w); });
               });
    };
    ASSERT_TRUE(WaitUntil(allListed, 20000)) << listed.join(QLatin1Char(' ')).toStdString();

    // The engine writes its index some seconds after the last change.
    const QString index = QDir(Factory->CacheDataFolder()).filePath(QString::fromLatin1(TSimpleCacheIndex::kFile));
    // Read gives nothing for an index that is missing or that it rejects, so the wait covers both
    // until 3 entries are there.
    ASSERT_TRUE(WaitUntil([&] { return TSimpleCacheIndex::Read(index).size() >= 3; }, 60000))
        << "index of another format or not written: " << index.toStdString();
    const auto times = TSimpleCacheIndex::Read(index);
    // Leaves only rows with a cache file, whose names carry the hash used below.
    cache->SetPattern(TCacheForm::TPattern::URLs);
    int timed = 0;
    for (int i = 0; i < cache->RowCount(); ++i) {
        const TCacheStore::TRow& row = cache->Row(i);
        const quint64 hash = QFileInfo(row.LocalPath).fileName().left(16).toULongLong(nullptr, 16);
        // An entry may not be in the index yet and is then passed over. The count of at least 3 at
        // the end keeps the loop from passing without having compared anything.
        if (times.contains(hash)) {
            ++timed;
            EXPECT_EQ(row.LastAccessTime, times.value(hash));
            // Read and row could agree on the same wrong conversion, so the time is also held
            // against the clock. Mixing up the epochs 1601 and 1970 would miss by centuries, not
            // by ten minutes.
            EXPECT_LT(std::abs(row.LastAccessTime.secsTo(QDateTime::currentDateTimeUtc())), 600);
        }
    }
    EXPECT_GE(timed, 3);

    // The preview decodes the style sheet; a picture opens as a decoded copy.
    auto* desktop = new TRecordingDesktop;
    Form->SetDesktop(std::unique_ptr<IDesktopServices>(desktop));
    for (int i = 0; i < cache->RowCount(); ++i) {
        if (cache->Row(i).Source.endsWith(QStringLiteral("/stil.css"))) {
            cache->SelectRow(i);
            EXPECT_EQ(cache->findChild<TCodeEditor*>(QStringLiteral("ContentMemo"))->text().toUtf8(), Css);
        }
        if (cache->Row(i).Source.endsWith(QStringLiteral("/bild.png"))) {
            cache->SelectRow(i);
            cache->OpenClick();
        }
    }
    // Only the picture's row calls OpenClick, so more than one opened file would mean a second row
    // for it.
    ASSERT_EQ(desktop->Opened.size(), 1);
    QFile copy(desktop->Opened[0].toLocalFile());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), kPng);

    // Clearing says so only once the entries are gone.
    QSignalSpy cleared(cache, &TCacheForm::Cleared);
    Dialogs.Answers = {QMessageBox::Yes, QMessageBox::Ok};
    cache->ClearCacheClick();
    ASSERT_TRUE(WaitUntil([&] { return cleared.count() == 1; }, 15000));
    // The first argument of the first signal tells whether the entries are gone.
    EXPECT_TRUE(cleared[0][0].toBool());
    EXPECT_EQ(Dialogs.Questions.last(), LangText(814));
    EXPECT_EQ(cache->RowCount(), 0);
}

}  // namespace
