// The history store on its own: records with tabs, line breaks and
// backslashes read back from disk, later titles, the owner-only file,
// compaction, clearing, and the tree by day and host with its filter.

#include "browser/shell/HistoryModel.h"
#include "browser/shell/HistoryStore.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A local time in March 2026. Fixed dates keep the order and the grouping by day independent of
// when the tests run.
QDateTime At(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute));
}

TEST(HistoryStore, RecordsReadBackFromDisk)
{
    const QString file = THistoryStore::DefaultFileName();
    // Tabs separate the fields of a record and a line break ends it, so both must be escaped in a
    // title. The backslash case has a real backslash before an n, which must not come back as a
    // line break, and one at the very end.
    const struct {
        const char* Name;
        QString Address;
        QString Title;
    } cases[] = {
        {"plain", QStringLiteral("http://a.test/"), QStringLiteral("Seite A")},
        {"tab and line breaks", QStringLiteral("http://b.test/?q=1"), QStringLiteral("Zeile 1\nZeile 2\r\n\tEnde")},
        {"backslashes", QStringLiteral("http://c.test/a\\b"), QStringLiteral("C:\\temp\\n nicht umbrochen\\")},
        {"empty title", QStringLiteral("http://d.test/"), QString()},
        {"unicode", QStringLiteral("http://xn--mnchen-3ya.test/"), QStringLiteral("München – Ümlaut 😀")},
    };
    {
        // The inner scope destroys this store before the second one opens the file, so the entries
        // compared below come from disk and not from memory.
        THistoryStore store(file);
        int minute = 0;
        for (const auto& c : cases)
            ASSERT_TRUE(store.AddToHistory(c.Address, c.Title, At(1, 10, minute++))) << c.Name;
    }
    // Masks out the read and write bits of group and others; an empty remainder means that neither
    // may open the file.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    THistoryStore again(file);
    const QList<THistoryEntry>& entries = again.Entries();
    // An ASSERT, because the loop below uses the same index for the entries and the cases.
    ASSERT_EQ(entries.size(), std::size(cases));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].Address, cases[i].Address) << cases[i].Name;
        EXPECT_EQ(entries[i].Title, cases[i].Title) << cases[i].Name;
        // Record i was added at 10:00 plus i minutes, so this checks the order as well as the
        // time.
        EXPECT_EQ(entries[i].Time, At(1, 10, int(i)).toMSecsSinceEpoch()) << cases[i].Name;
    }
    // One record is one line.
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // Five records give five line breaks in the file, although one title contains two of its own.
    EXPECT_EQ(raw.readAll().count('\n'), qsizetype(std::size(cases)));
}

// The same address is visited twice with the same title, to show which of the visits a later title
// changes.
TEST(HistoryStore, LaterTitleAndBrokenLines)
{
    const QString file = THistoryStore::DefaultFileName();
    {
        THistoryStore store(file);
        store.AddToHistory(QStringLiteral("http://a.test/"), QStringLiteral("alt"), At(2, 9));
        store.AddToHistory(QStringLiteral("http://b.test/"), QStringLiteral("B"), At(2, 10));
        store.AddToHistory(QStringLiteral("http://a.test/"), QStringLiteral("alt"), At(2, 11));
        EXPECT_TRUE(store.UpdateTitle(QStringLiteral("http://a.test/"), QStringLiteral("neu")));
        // The new title goes to the latest visit of the address, index 2; the visit at index 0
        // keeps the old one.
        EXPECT_EQ(store.Entries()[2].Title, QStringLiteral("neu"));
        EXPECT_EQ(store.Entries()[0].Title, QStringLiteral("alt"));
    }
    // Garbage and a line cut short by a crash are passed over.
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::Append));
    // The first line is no record and the second has no number as its time, so both are dropped.
    // The third lacks the title and the line end but is still read as an entry, which makes four
    // with the three stored before.
    raw.write("kein Eintrag\nV\tzeit\thttp://x.test/\tX\nV\t5\thttp://halb.test/");
    raw.close();
    THistoryStore again(file);
    ASSERT_EQ(again.Entries().size(), 4);
    EXPECT_EQ(again.Entries()[0].Title, QStringLiteral("alt"));
    // The changed title was read back from the file, so UpdateTitle also writes to disk.
    EXPECT_EQ(again.Entries()[2].Title, QStringLiteral("neu"));
    EXPECT_EQ(again.Entries()[3].Address, QStringLiteral("http://halb.test/"));

    EXPECT_TRUE(again.Clear());
    EXPECT_TRUE(again.Entries().isEmpty());
    // A fresh store finds nothing either, so Clear() empties the file and not just the list in
    // memory.
    EXPECT_TRUE(THistoryStore(file).Entries().isEmpty());
}

TEST(HistoryStore, CompactedPastTheLimitKeepingTheNewest)
{
    const QString file = THistoryStore::DefaultFileName();
    // The file is written here without a store, so its folder has to be made first.
    QDir().mkpath(QFileInfo(file).absolutePath());
    {
        QByteArray data;
        // The number i serves as both the time and the host name, so the address of a record tells
        // its position in the file.
        for (int i = 0; i < THistoryStore::MaxRecords; ++i)
            data += THistoryStore::EncodeRecord('V', {i, QStringLiteral("http://h%1.test/").arg(i), QString()});
        QFile raw(file);
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
        raw.write(data);
    }
    THistoryStore store(file);
    // Exactly MaxRecords entries are still kept whole; the next one added goes past the limit.
    ASSERT_EQ(store.Entries().size(), THistoryStore::MaxRecords);
    store.AddToHistory(QStringLiteral("http://neu.test/"), QStringLiteral("Neu"));
    ASSERT_EQ(store.Entries().size(), THistoryStore::KeptAfterCompaction);
    EXPECT_EQ(store.Entries().last().Address, QStringLiteral("http://neu.test/"));
    THistoryStore again(file);
    ASSERT_EQ(again.Entries().size(), THistoryStore::KeptAfterCompaction);
    // There are MaxRecords + 1 entries before the cut and the last KeptAfterCompaction of them
    // stay. With a limit of 10 and 4 kept, 11 entries leave h7, h8, h9 and the new one, and 10 + 1
    // - 4 = 7.
    EXPECT_EQ(again.Entries().first().Address,
              QStringLiteral("http://h%1.test/").arg(THistoryStore::MaxRecords + 1 - THistoryStore::KeptAfterCompaction));
}

TEST(HistoryModel, ByDayAndHostWithFilter)
{
    THistoryStore store(THistoryStore::DefaultFileName());
    store.AddToHistory(QStringLiteral("http://www.heise.de/a"), QStringLiteral("Heise A"), At(3, 9));
    store.AddToHistory(QStringLiteral("https://user@example.test:8080/x"), QStringLiteral("Beispiel"), At(3, 10));
    store.AddToHistory(QStringLiteral("http://www.heise.de/b"), QStringLiteral("Heise B"), At(3, 11));
    store.AddToHistory(QStringLiteral("http://www.heise.de/c"), QStringLiteral("Heise C"), At(4, 8));
    store.AddToHistory(QStringLiteral("file:///tmp/x.html"), QStringLiteral("Datei"), At(4, 9));
    THistoryModel model(store);
    // The model is not connected to the store yet, so the tree is built by hand.
    model.Rebuild();
    ASSERT_EQ(model.rowCount(), 2);
    // Newest day first, hosts in alphabetical order, newest visit first.
    const QModelIndex newest = model.index(0, 0);
    EXPECT_TRUE(newest.data().toString().endsWith(QStringLiteral("04.03.2026")));
    ASSERT_EQ(model.rowCount(newest), 2);
    // An address without a host is grouped under its scheme.
    EXPECT_EQ(model.index(0, 0, newest).data().toString(), QStringLiteral("file"));
    const QModelIndex older = model.index(1, 0);
    ASSERT_EQ(model.rowCount(older), 2);
    const QModelIndex example = model.index(0, 0, older);
    // User name and port are not part of the group name.
    EXPECT_EQ(example.data().toString(), QStringLiteral("example.test"));
    const QModelIndex heise = model.index(1, 0, older);
    EXPECT_EQ(heise.data().toString(), QStringLiteral("www.heise.de"));
    ASSERT_EQ(model.rowCount(heise), 2);
    const QModelIndex visit = model.index(0, 0, heise);
    // Both visits are on the same day, and the one at 11:00 stands before the one at 9:00.
    EXPECT_EQ(visit.data().toString(), QStringLiteral("Heise B"));
    EXPECT_EQ(visit.data(THistoryModel::AddressRole).toString(), QStringLiteral("http://www.heise.de/b"));
    EXPECT_EQ(model.parent(visit), heise);
    EXPECT_EQ(model.parent(heise), older);
    // Rows for hosts carry no address; that role is filled for visits.
    EXPECT_TRUE(heise.data(THistoryModel::AddressRole).toString().isEmpty());

    // The filter ignores case and looks in address and title: "HEISE.DE/C" finds one address,
    // "beispiel" one title. "h" finds all five, the local file through its .html, and an empty
    // filter lets everything through.
    const struct {
        const char* Filter;
        int Visits;
    } filters[] = {{"h", 5}, {"heise.d", 3}, {"HEISE.DE/C", 1}, {"heise.dx", 0}, {"heise", 3}, {"", 5}, {"beispiel", 1}};
    for (const auto& f : filters) {
        model.SetFilter(QString::fromUtf8(f.Filter));
        EXPECT_EQ(model.VisitCount(), f.Visits) << f.Filter;
    }

    // A later title shows in the tree and is found by the filter.
    model.SetFilter(QStringLiteral("umbenannt"));
    EXPECT_EQ(model.VisitCount(), 0);
    QObject::connect(&store, &THistoryStore::Changed, &model, &THistoryModel::StoreChanged);
    store.UpdateTitle(QStringLiteral("file:///tmp/x.html"), QStringLiteral("Umbenannt"));
    // The filter is not set again: the Changed signal makes the model apply the current one to the
    // new title.
    EXPECT_EQ(model.VisitCount(), 1);
}

// The cases cover the parts around a host: user data and port are cut off, capitals become small
// letters, and a query ends the host even without a slash. An IPv6 address keeps its brackets, so
// its own colons are not taken for a port, and without a host the scheme is returned.
TEST(HistoryModel, HostOfAddresses)
{
    const struct {
        const char* Address;
        const char* Host;
    } cases[] = {
        {"http://www.a.test/x", "www.a.test"},   {"https://u:p@B.test:81/", "b.test"}, {"http://[::1]:8080/", "[::1]"},
        {"about:blank", "about"},                {"file:///etc/x", "file"},          {"http://h.test?q", "h.test"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(THistoryModel::HostOf(QString::fromLatin1(c.Address)), QString::fromLatin1(c.Host)) << c.Address;
}

}  // namespace
