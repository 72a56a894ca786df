// The cache viewer over entry files made here, a profile's cookies and the
// history store; the cache's index of last-use times.

#include "CacheEntryBytes.h"
#include "PreparedSettings.h"
#include "RecordingDesktop.h"
#include "ScriptedDialogs.h"

#include "browser/pages/engine/EngineProfile.h"
#include "browser/pages/engine/FakeWebView.h"
#include "browser/pagetools/CacheForm.h"
#include "browser/pagetools/CacheStore.h"
#include "browser/pagetools/SimpleCacheIndex.h"
#include "browser/pagetools/CodeEditor.h"
#include "browser/pagetools/PageTools.h"
#include "browser/settings/LanguagePack.h"
#include "browser/shell/HistoryStore.h"
#include "browser/shell/MainForm.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

using KivoTest::Put32;
using KivoTest::Put64;
using KivoTest::TEntryBytes;

// Has to be a picture Qt can load, since the preview test expects a pixmap from it; the same bytes
// are compared with the opened copy.
const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

// Stands in for the engine's profile with a folder and cookies the test sets. ClearHttpCache only
// counts its calls and leaves the files alone, so a test that needs an emptied cache must delete
// them itself.
class TFolderProfile : public IEngineProfile {
public:
    QString CacheDataFolder() override { return Folder; }
    void ClearHttpCache() override { ++Clears; }
    QList<QNetworkCookie> Cookies() override { return CookieList; }
    QString Folder;
    QList<QNetworkCookie> CookieList;
    int Clears = 0;
};

// Writes an entry file for the address; its file name.
QString WriteEntry(const QString& folder, const QByteArray& address, const QByteArray& type, const QByteArray& body)
{
    TEntryBytes made;
    made.Key = "1/0/" + address;
    made.Body = body;
    // Each '\0' is appended as a char, which adds a real NUL byte; a "\0" literal would add
    // nothing. The last one is the empty line that ends the header list.
    made.Headers = QByteArray("HTTP/1.1 200 OK") + '\0' + "Content-Type: " + type + '\0' + '\0';
    // The name is derived from the key, so the same address written twice into a folder replaces
    // its first file.
    const QString name = TSimpleCacheEntry::FileNameOfKey(made.Key) + QStringLiteral("_0");
    QFile file(QDir(folder).filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(made.Make());
    return name;
}

// The index the engine writes: the entries' hashes with their last-use times.
QByteArray IndexBytes(const QList<QPair<quint64, qint64>>& entries, quint32 version = TSimpleCacheIndex::kVersion)
{
    QByteArray payload;
    Put64(payload, TSimpleCacheIndex::kMagic);
    Put32(payload, version);
    Put64(payload, quint64(entries.size()));
    Put64(payload, 12345);  // cache size
    Put32(payload, 1);      // reason
    for (const auto& [hash, unixSeconds] : entries) {
        Put64(payload, hash);
        // Times are microseconds since 1601; 11644473600 is the number of seconds from there to
        // the Unix epoch.
        Put64(payload, quint64(11644473600LL + unixSeconds) * 1000000ULL);
        Put64(payload, 0x100);
    }
    Put64(payload, 0);  // time of the write
    QByteArray file;
    // Size and checksum cover the payload alone, so they can be written only once it is complete.
    Put32(file, quint32(payload.size()));
    Put32(file, quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(payload.constData()),
                              uInt(payload.size()))));
    return file + payload;
}

// Gives each test a form over three entry files, one cookie and one visit. The form's callbacks
// point back into the fixture: opened pages land in Opened, files handed to the desktop in
// Desktop, and the end of a clearing waits in PendingClear.
class CacheFormTest : public ::testing::Test {
protected:
    QTemporaryDir Home;
    TFolderProfile Profile;
    TScriptedDialogs Dialogs;
    TRecordingDesktop Desktop;
    QTemporaryDir Copies;
    // Takes its path from Home, so Home has to stay declared above it.
    THistoryStore History{Home.filePath(QStringLiteral("History.txt"))};
    QStringList Opened;
    // The callback of a clearing in progress. The test calls it with true or false and so decides
    // when the clearing ends and how.
    std::function<void(bool)> PendingClear;
    TCacheForm* Form = nullptr;
    QString CssFile, PngFile, HtmlFile;

    CacheFormTest()
    {
        Profile.Folder = Home.filePath(QStringLiteral("Cache_Data"));
        QDir().mkpath(Profile.Folder);
        CssFile = WriteEntry(Profile.Folder, "http://a.test/stil.css", "text/css", "p { color: red }");
        PngFile = WriteEntry(Profile.Folder, "http://a.test/bild.png", "image/png", kPng);
        HtmlFile = WriteEntry(Profile.Folder, "http://a.test/seite.html", "text/html", "<p>Hallo</p>");
        QNetworkCookie cookie("sorte", "keks");
        cookie.setDomain(QStringLiteral("a.test"));
        cookie.setPath(QStringLiteral("/"));
        Profile.CookieList.append(cookie);
        History.AddToHistory(QStringLiteral("http://a.test/seite.html"), QStringLiteral("Seite"));

        TCacheForm::TParts parts;
        parts.Profile = &Profile;
        parts.History = [this] { return &History; };
        parts.Desktop = [this]() -> IDesktopServices& { return Desktop; };
        parts.OpenAddress = [this](const QString& address) { Opened.append(address); };
        parts.ClearCache = [this](std::function<void(bool)> done) {
            Profile.ClearHttpCache();
            PendingClear = std::move(done);
        };
        parts.CopyFolder = [this] { return Copies.path(); };
        parts.Dialogs = &Dialogs;
        Form = new TCacheForm(std::move(parts));
        Form->resize(900, 500);
        Form->show();
    }
    // The form goes before the members are destroyed, because its parts hold pointers and lambdas
    // into this object.
    ~CacheFormTest() override { delete Form; }

    QStringList Sources() const
    {
        QStringList sources;
        for (int i = 0; i < Form->RowCount(); ++i)
            sources.append(Form->Row(i).Source);
        return sources;
    }
    // Finds a row by the name WriteEntry returned, so tests do not depend on the order of the
    // rows; -1 when no row has that file.
    int RowOf(const QString& fileName) const
    {
        for (int i = 0; i < Form->RowCount(); ++i) {
            if (QFileInfo(Form->Row(i).LocalPath).fileName() == fileName)
                return i;
        }
        return -1;
    }
};

TEST_F(CacheFormTest, PatternsListEntriesCookiesAndVisits)
{
    // The fixture's data fixes the counts: 3 files, 1 cookie and 1 visit, together 5. The page
    // seite.html counts twice under All, once as a file and once as a visit.
    struct TCase {
        TCacheForm::TPattern Pattern;
        int Rows;
        quint32 Types;  // the entry types listed, or-ed
    } cases[] = {
        {TCacheForm::TPattern::URLs, 3, TCacheStore::kContentEntry},
        {TCacheForm::TPattern::Cookies, 1, TCacheStore::kCookieEntry},
        {TCacheForm::TPattern::History, 1, TCacheStore::kHistoryEntry},
        {TCacheForm::TPattern::All, 5,
         TCacheStore::kContentEntry | TCacheStore::kCookieEntry | TCacheStore::kHistoryEntry},
    };
    for (const TCase& c : cases) {
        Form->SetPattern(c.Pattern);
        EXPECT_EQ(Form->RowCount(), c.Rows) << int(c.Pattern);
        quint32 types = 0;
        for (int i = 0; i < Form->RowCount(); ++i)
            types |= Form->Row(i).EntryType;
        // Comparing the or-ed types for equality finds both a missing kind and a row of a kind the
        // pattern should leave out.
        EXPECT_EQ(types, c.Types) << int(c.Pattern);
        EXPECT_EQ(Form->StatusText(0), QStringLiteral("%1 Einträge").arg(c.Rows));
    }
    // The loop ends on the pattern All, so the checks from here on see every kind of row.
    EXPECT_TRUE(Sources().contains(QStringLiteral("Cookie:sorte@a.test/")));
    EXPECT_TRUE(Sources().contains(QStringLiteral("http://a.test/seite.html")));
    // Counts the engine does not keep show a greyed dash.
    auto* view = Form->findChild<QTreeWidget*>(QStringLiteral("CacheView"));
    EXPECT_EQ(view->topLevelItem(0)->text(3), QStringLiteral("\u2013"));
    // toUInt gives 0 for text that is no number, so the comparison holds only when the column
    // shows a plain unsigned number.
    EXPECT_EQ(view->topLevelItem(0)->text(2), QString::number(view->topLevelItem(0)->text(2).toUInt()));
}

TEST_F(CacheFormTest, KindsColoursAndCopies)
{
    // An empty Copy means the row has no suffix for a copy. That is so for pages, for kinds not
    // known here such as svg and exe, and for cookies.
    struct TCase {
        const char* Suffix;
        quint32 Type;
        TCacheForm::TKind Kind;
        const char* Copy;
    } cases[] = {
        {"css", TCacheStore::kContentEntry, TCacheForm::TKind::Css, "css"},
        {"html", TCacheStore::kContentEntry, TCacheForm::TKind::Html, ""},
        {"js", TCacheStore::kContentEntry, TCacheForm::TKind::Script, "js"},
        {"png", TCacheStore::kContentEntry, TCacheForm::TKind::Picture, "png"},
        {"txt", TCacheStore::kContentEntry, TCacheForm::TKind::Text, "txt"},
        {"xml", TCacheStore::kContentEntry, TCacheForm::TKind::Xml, "xml"},
        {"svg", TCacheStore::kContentEntry, TCacheForm::TKind::Other, ""},
        {"exe", TCacheStore::kContentEntry, TCacheForm::TKind::Other, ""},
        {"", TCacheStore::kCookieEntry, TCacheForm::TKind::Text, ""},
    };
    for (const TCase& c : cases) {
        TCacheStore::TRow row;
        row.Suffix = QString::fromLatin1(c.Suffix);
        row.EntryType = c.Type;
        // Only cache entries have a file behind them; the cookie row keeps an empty path.
        row.LocalPath = c.Type == TCacheStore::kContentEntry ? QStringLiteral("/x/0123456789abcdef_0") : QString();
        EXPECT_EQ(TCacheForm::KindOf(row), c.Kind) << c.Suffix;
        EXPECT_EQ(TCacheForm::CopySuffix(row), QString::fromLatin1(c.Copy)) << c.Suffix;
    }
    const QPalette palette;
    EXPECT_EQ(TCacheForm::KindColor(TCacheForm::TKind::Css, palette), QColor(234, 234, 234));
    EXPECT_EQ(TCacheForm::KindColor(TCacheForm::TKind::Html, palette), QColor(218, 218, 218));
    EXPECT_EQ(TCacheForm::KindColor(TCacheForm::TKind::Other, palette), QColor(Qt::white));

    // Colours only while the check box is on.
    Form->RefreshClick();
    auto* view = Form->findChild<QTreeWidget*>(QStringLiteral("CacheView"));
    const int css = RowOf(CssFile);
    EXPECT_EQ(view->topLevelItem(css)->background(0).style(), Qt::NoBrush);
    Form->findChild<QCheckBox*>(QStringLiteral("ColorCheckBox"))->setChecked(true);
    // The row is looked up again after the switch, so the check holds even if the list was filled
    // anew in another order.
    EXPECT_EQ(view->topLevelItem(RowOf(CssFile))->background(0).color(), QColor(234, 234, 234));
    EXPECT_FALSE(view->topLevelItem(RowOf(CssFile))->icon(0).isNull());
}

TEST_F(CacheFormTest, PreviewOpenAndDelete)
{
    Form->RefreshClick();
    auto* memo = Form->findChild<TCodeEditor*>(QStringLiteral("ContentMemo"));
    auto* image = Form->findChild<QLabel*>(QStringLiteral("ShowImage"));
    Form->SelectRow(RowOf(CssFile));
    EXPECT_EQ(memo->text(), QStringLiteral("p { color: red }"));
    EXPECT_EQ(memo->Lexer(), TCodeEditor::TLexer::CSS);
    Form->SelectRow(RowOf(PngFile));
    // A pixmap that is not null shows the bytes were decoded as a picture, not merely read.
    EXPECT_FALSE(image->pixmap().isNull());
    // The editor gives way to the picture. isHidden asks for the widget's own hidden state,
    // whatever its parents show.
    EXPECT_TRUE(memo->isHidden());

    // A picture opens as a decoded copy in the private folder, never as the cache file.
    Form->OpenClick();
    // Stops the test here when nothing was opened, since the next line reads the first element.
    ASSERT_EQ(Desktop.Opened.size(), 1);
    const QString copy = Desktop.Opened[0].toLocalFile();
    EXPECT_EQ(QFileInfo(copy).absolutePath(), QFileInfo(Copies.path()).absoluteFilePath());
    EXPECT_TRUE(copy.endsWith(QStringLiteral(".png")));
    QFile copied(copy);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), kPng);
    // The copy must not be readable by the group or by others.
    EXPECT_EQ(QFileInfo(copy).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    // A page opens by its address.
    Form->SelectRow(RowOf(HtmlFile));
    Form->OpenClick();
    // Still the one opened file from the picture: the page went to the OpenAddress callback and
    // not to the desktop.
    EXPECT_EQ(Desktop.Opened.size(), 1);
    EXPECT_EQ(Opened, QStringList{QStringLiteral("http://a.test/seite.html")});

    // Deleting the last row's file selects the row before it.
    const int last = Form->RowCount() - 1;
    // Taken before the deletion, because the row is gone afterwards. Of the rows 0 to 2 the last
    // is deleted, which leaves 2 rows and the selection on row 1.
    const QString lastFile = Form->Row(last).LocalPath;
    Form->SelectRow(last);
    Form->DeleteClick();
    EXPECT_FALSE(QFileInfo::exists(lastFile));
    EXPECT_EQ(Form->RowCount(), 2);
    EXPECT_EQ(Form->CurrentRow(), 1);
    // A cookie has no file: nothing to open or delete.
    Form->SetPattern(TCacheForm::TPattern::Cookies);
    // Selecting the cookie matters: the button is then off because of the kind of row, not for
    // want of a selection.
    Form->SelectRow(0);
    EXPECT_FALSE(Form->findChild<QAction*>(QStringLiteral("OpenButton"))->isEnabled());
    Form->DeleteClick();
    EXPECT_EQ(Form->RowCount(), 1);
}

TEST_F(CacheFormTest, ClearingAsksAndReportsOnlyWhatHappened)
{
    Form->RefreshClick();
    // One answer is used up by each dialog. With No, the profile is not asked to clear and the
    // list stays as it was.
    Dialogs.Answers = {QMessageBox::No};
    Form->ClearCacheClick();
    EXPECT_EQ(Profile.Clears, 0);
    EXPECT_EQ(Form->RowCount(), 3);

    // Entries still there: the failure, not the success.
    Dialogs.Answers = {QMessageBox::Yes, QMessageBox::Ok};
    Form->ClearCacheClick();
    // Calling an empty std::function would throw, so the test makes sure the form has started the
    // clearing.
    ASSERT_TRUE(PendingClear);
    EXPECT_EQ(Profile.Clears, 1);
    PendingClear(false);
    EXPECT_EQ(Dialogs.Questions.last(),
              QStringLiteral("Der Cache konnte nicht geleert werden: 3 Einträge sind nach 10 Sekunden noch da."));

    // The profile here does not delete anything, so the test empties the folder before it reports
    // success.
    for (const QString& name : QDir(Profile.Folder).entryList(QDir::Files))
        QFile::remove(QDir(Profile.Folder).filePath(name));
    Dialogs.Answers = {QMessageBox::Yes, QMessageBox::Ok};
    Form->ClearCacheClick();
    PendingClear(true);
    EXPECT_EQ(Dialogs.Questions.last(), QStringLiteral("Alles bestens ... Der Cache ist Geschichte!"));
    EXPECT_EQ(Form->RowCount(), 0);
}

TEST(CacheIndex, LastUseTimesFromTheIndex)
{
    QTemporaryDir dir;
    const QString entry = WriteEntry(dir.path(), "http://a.test/x.css", "text/css", "x");
    // The first 16 characters of the file name are the entry's hash in hex, which is the key the
    // index uses.
    const quint64 hash = entry.left(16).toULongLong(nullptr, 16);
    // The hash 0x42 has no file in the folder. Read returns it all the same, hence 2 times, while
    // ReadFolder lists just the 1 entry that has a file.
    const QByteArray good = IndexBytes({{hash, 1'000'000'000}, {0x42, 1'000'000'100}});
    // Opening a file for writing does not create its folder.
    QDir().mkpath(dir.filePath(QStringLiteral("index-dir")));
    const QString indexFile = dir.filePath(QString::fromLatin1(TSimpleCacheIndex::kFile));
    const auto write = [&](const QByteArray& bytes) {
        QFile file(indexFile);
        // Truncating keeps the tail of a longer index from staying behind when a shorter case is
        // written.
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    };
    write(good);
    const auto times = TSimpleCacheIndex::Read(indexFile);
    EXPECT_EQ(times.size(), 2);
    EXPECT_EQ(times.value(hash), QDateTime::fromSecsSinceEpoch(1'000'000'000, Qt::UTC));
    const auto rows = TCacheStore::ReadFolder(dir.path());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].LastAccessTime, QDateTime::fromSecsSinceEpoch(1'000'000'000, Qt::UTC));

    // Anything off and the index is not used: the entries keep their file times.
    const auto patched = [&](int at, char value, bool fixChecksum) {
        QByteArray bytes = good;
        bytes[at] = value;
        if (fixChecksum) {
            const quint32 crc = quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.constData() + 8),
                                              uInt(bytes.size() - 8)));
            qToLittleEndian(crc, bytes.data() + 4);
        }
        return bytes;
    };
    // Offsets are 8 for the head plus the place in the payload. Byte 30 lies in the reason, where
    // only the checksum shows the change. Bytes 12 and 15 belong to the count of 2: they turn it
    // into 3, 1 or 2 + 0x80000000 = 2147483650, a number that must be rejected without overflowing
    // the size arithmetic. Raising byte 0 by 24 claims 112 bytes where 88 follow.
    const QByteArray cases[] = {
        good.left(good.size() - 1),
        good.left(7),
        patched(8 + 30, 'x', false),               // checksum
        patched(8 + 12, 3, true),                  // more entries than bytes
        patched(8 + 12, 1, true),                  // fewer entries than bytes
        patched(8 + 15, char(0x80), true),         // a huge count
        patched(0, char(good[0] + 24), false),     // payload past the end
        patched(8, 'x', true),                     // magic
        IndexBytes({{hash, 5}}, 8),                // another version
        QByteArray(),
    };
    for (const QByteArray& bytes : cases) {
        write(bytes);
        EXPECT_TRUE(TSimpleCacheIndex::Read(indexFile).isEmpty()) << bytes.size();
    }
    // The last case leaves an empty index on disk. The entry was written moments ago, so its file
    // time cannot be the index's time, which lies in 2001.
    EXPECT_NE(TCacheStore::ReadFolder(dir.path())[0].LastAccessTime,
              QDateTime::fromSecsSinceEpoch(1'000'000'000, Qt::UTC));
}

TEST(CacheFormCommand, AsksFirstAndKeepsOneWindow)
{
    KivoTest::PrepareSettings({{"Options", "RestoreOpenSites", QStringLiteral("2")}});
    // The main window takes both by reference, so they are declared before it and outlive it.
    TFakeWebViewFactory factory;
    TScriptedDialogs dialogs;
    TMainForm main(factory, dialogs);
    main.show();
    QAction* command = main.Action(QStringLiteral("ShowCacheAction"));
    dialogs.Answers = {QMessageBox::No};
    command->trigger();
    // Refusing leaves no window behind, not even a hidden one.
    EXPECT_EQ(main.PageTools().CacheForm(), nullptr);
    EXPECT_EQ(dialogs.Questions.last(), LangText(226));

    dialogs.Answers = {QMessageBox::Yes};
    command->trigger();
    TCacheForm* form = main.PageTools().CacheForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->StatusText(0), QStringLiteral("0 Einträge"));  // refreshed once made
    // The second time the same window shows, without a refresh.
    QSignalSpy refreshed(form, &TCacheForm::Refreshed);
    dialogs.Answers = {QMessageBox::Yes};
    command->trigger();
    EXPECT_EQ(main.PageTools().CacheForm(), form);
    EXPECT_EQ(refreshed.count(), 0);
    main.CloseWithoutAsking();
}

}  // namespace
