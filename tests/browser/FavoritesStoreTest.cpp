// The favorites store on its own: new favorites never overwrite, unsafe names
// are refused, moves never replace a file, deletes go to the trash, and
// bookmark files travel out and back in; the tree group opens favorites.

#include "RecordingDesktop.h"
#include "ScriptedDialogs.h"

#include "browser/settings/XIniClass.h"
#include "browser/shell/FavoritesGroup.h"
#include "browser/shell/FavoritesStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString Root()
{
    return TFavoritesStore::DefaultFolder();
}

void WriteLink(const QString& path, const QString& url)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(TFavoritesStore::ComposeURLFile(url));
}

QStringList Names(const QList<TFavorite>& nodes)
{
    QStringList names;
    for (const TFavorite& node : nodes)
        names.append(node.IsFolder ? node.Name + u'/' : node.Name);
    return names;
}

TEST(FavoritesStore, NewFavoritesGetSafeNamesAndNeverOverwrite)
{
    TFavoritesStore store;
    store.Load(true);
    const struct {
        QString Title;
        const char* File;
    } cases[] = {
        {QStringLiteral("Seite"), "Seite.url"},
        {QStringLiteral("Seite"), "Seite (2).url"},
        {QStringLiteral("../../etc/passwd"), "_.._.._etc_passwd.url"},
        {QStringLiteral(".."), "_...url"},
        {QStringLiteral("  "), "a.test.url"},
        {QString(), "a.test (2).url"},
        {QStringLiteral("Zeile\nzwei"), "Zeile_zwei.url"},
        {QString(300, QLatin1Char('x')), nullptr},
    };
    for (const auto& c : cases) {
        const TFavoritesStore::TResult result = store.Add(Root(), c.Title, QStringLiteral("http://a.test/\r\nX=1"));
        ASSERT_TRUE(result.Ok) << c.Title.toStdString();
        EXPECT_EQ(QFileInfo(result.Path).absolutePath(), Root());
        if (c.File) {
            EXPECT_EQ(QFileInfo(result.Path).fileName(), QString::fromUtf8(c.File));
        }
        EXPECT_LE(QFileInfo(result.Path).fileName().toUtf8().size(), 255);
        // One line: the address cannot add keys of its own.
        EXPECT_EQ(TFavoritesStore::ReadURL(result.Path), QStringLiteral("http://a.test/X=1"));
    }
    EXPECT_EQ(QDir(Root()).entryList(QDir::Files).size(), qsizetype(std::size(cases)));
}

TEST(FavoritesStore, RenameRefusesUnsafeNames)
{
    WriteLink(Root() + QStringLiteral("/Alt.url"), QStringLiteral("http://alt.test/"));
    WriteLink(Root() + QStringLiteral("/Besetzt.url"), QStringLiteral("http://besetzt.test/"));
    QDir().mkpath(Root() + QStringLiteral("/Ordner"));
    TFavoritesStore store;
    store.Load(true);
    const QString item = Root() + QStringLiteral("/Alt.url");
    const struct {
        QString Name;
        int Text;
    } refused[] = {
        {QString(), 625},
        {QStringLiteral("."), 625},
        {QStringLiteral(".."), 625},
        {QStringLiteral("a/b"), 625},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), 625},
        {QString(252, QLatin1Char('n')), 625},  // with ".url" past 255 bytes
        {QString(126, QChar(0xE4)), 625},       // 252 bytes of UTF-8
        {QStringLiteral("Besetzt"), 235},
    };
    for (const auto& c : refused) {
        const TFavoritesStore::TResult result = store.Rename(item, c.Name);
        EXPECT_FALSE(result.Ok) << c.Name.size();
        EXPECT_EQ(result.Text, c.Text) << c.Name.size();
        EXPECT_TRUE(QFile::exists(item));
    }
    EXPECT_EQ(TFavoritesStore::ReadURL(Root() + QStringLiteral("/Besetzt.url")), QStringLiteral("http://besetzt.test/"));
    const TFavoritesStore::TResult renamed = store.Rename(item, QStringLiteral("Neu & <gut>"));
    ASSERT_TRUE(renamed.Ok);
    EXPECT_EQ(renamed.Path, Root() + QStringLiteral("/Neu & <gut>.url"));
    EXPECT_FALSE(QFile::exists(item));
    // A folder keeps its contents, with their paths, under its new name.
    WriteLink(Root() + QStringLiteral("/Ordner/Drin.url"), QStringLiteral("http://drin.test/"));
    store.Load(true);
    ASSERT_TRUE(store.Rename(Root() + QStringLiteral("/Ordner"), QStringLiteral("Mappe")).Ok);
    EXPECT_NE(store.Find(Root() + QStringLiteral("/Mappe/Drin.url")), nullptr);
    EXPECT_TRUE(QFile::exists(Root() + QStringLiteral("/Mappe/Drin.url")));
}

TEST(FavoritesStore, MovesLandBeforeTheTargetAndNeverReplace)
{
    WriteLink(Root() + QStringLiteral("/Wandert.url"), QStringLiteral("http://wandert.test/"));
    WriteLink(Root() + QStringLiteral("/A/Erster.url"), QStringLiteral("http://erster.test/"));
    WriteLink(Root() + QStringLiteral("/A/Zweiter.url"), QStringLiteral("http://zweiter.test/"));
    WriteLink(Root() + QStringLiteral("/B/Wandert.url"), QStringLiteral("http://anderer.test/"));
    TFavoritesStore store;
    store.Load(true);

    // Onto an item of another folder: into that folder, before the target.
    const TFavoritesStore::TResult moved =
        store.Move(Root() + QStringLiteral("/Wandert.url"), Root() + QStringLiteral("/A/Zweiter.url"));
    ASSERT_TRUE(moved.Ok);
    EXPECT_EQ(moved.Path, Root() + QStringLiteral("/A/Wandert.url"));
    EXPECT_FALSE(QFile::exists(Root() + QStringLiteral("/Wandert.url")));
    EXPECT_EQ(Names(store.Find(Root() + QStringLiteral("/A"))->Children),
              (QStringList{QStringLiteral("Erster"), QStringLiteral("Wandert"), QStringLiteral("Zweiter")}));
    EXPECT_EQ(Names(store.Tree().Children), (QStringList{QStringLiteral("A/"), QStringLiteral("B/")}));

    // Onto a folder holding that name already: 235, both files stay.
    const TFavoritesStore::TResult refused =
        store.Move(Root() + QStringLiteral("/A/Wandert.url"), Root() + QStringLiteral("/B"));
    EXPECT_FALSE(refused.Ok);
    EXPECT_EQ(refused.Text, 235);
    EXPECT_EQ(refused.Args,
              (QStringList{Root() + QStringLiteral("/A/Wandert.url"), Root() + QStringLiteral("/B/Wandert.url")}));
    EXPECT_EQ(TFavoritesStore::ReadURL(Root() + QStringLiteral("/A/Wandert.url")), QStringLiteral("http://wandert.test/"));
    EXPECT_EQ(TFavoritesStore::ReadURL(Root() + QStringLiteral("/B/Wandert.url")), QStringLiteral("http://anderer.test/"));

    // Onto a folder: its last child.
    ASSERT_TRUE(store.Move(Root() + QStringLiteral("/A/Erster.url"), Root() + QStringLiteral("/B")).Ok);
    EXPECT_EQ(Names(store.Find(Root() + QStringLiteral("/B"))->Children),
              (QStringList{QStringLiteral("Wandert"), QStringLiteral("Erster")}));

    // Deleting goes to the trash.
    ASSERT_TRUE(store.Delete(Root() + QStringLiteral("/B")).Ok);
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("/B")));
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files");
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/B/Wandert.url")));
    EXPECT_EQ(Names(store.Tree().Children), QStringList{QStringLiteral("A/")});
}

TEST(FavoritesStore, SortedFoldersFirstItemsByCaption)
{
    for (const char* name : {"b", "B", "a", "c"})
        WriteLink(Root() + QStringLiteral("/%1.url").arg(QLatin1String(name)), QStringLiteral("http://x.test/"));
    QDir().mkpath(Root() + QStringLiteral("/zOrdner"));
    QDir().mkpath(Root() + QStringLiteral("/aOrdner"));
    QFile(Root() + QStringLiteral("/kein Link.txt")).open(QIODevice::WriteOnly);
    TFavoritesStore store;
    store.Load(true);
    const QStringList names = Names(store.Tree().Children);
    ASSERT_EQ(names.size(), 6);
    EXPECT_EQ(names.mid(0, 2), (QStringList{QStringLiteral("aOrdner/"), QStringLiteral("zOrdner/")}));
    QStringList items = names.mid(2);
    QStringList sorted = items;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    EXPECT_EQ(items, sorted);
}

TEST(FavoritesStore, BookmarkFileRoundTrip)
{
    TFavoritesStore source(Root() + QStringLiteral("/../Quelle"));
    WriteLink(source.Root() + QStringLiteral("/Oben & unten.url"), QStringLiteral("http://a.test/?x=1&y=<2>"));
    WriteLink(source.Root() + QStringLiteral("/Ordner <1>/Innen.url"), QStringLiteral("http://b.test/"));
    WriteLink(source.Root() + QStringLiteral("/Ordner <1>/Tiefer/Ganz innen.url"), QStringLiteral("http://c.test/\"q\""));
    source.Load(true);
    QByteArray html = source.Export();
    EXPECT_TRUE(html.contains("Oben &amp; unten"));
    EXPECT_TRUE(html.contains("Ordner &lt;1&gt;"));

    // Hostile names and nesting far beyond the cap.
    QByteArray deep;
    for (int i = 0; i < 40; ++i)
        deep += "<DT><H3>Ebene " + QByteArray::number(i) + "</H3>\n<DL><p>\n";
    deep += "<DT><A HREF=\"http://tief.test/\">Tief</A>\n";
    for (int i = 0; i < 40; ++i)
        deep += "</DL><p>\n";
    html.chop(QByteArray("</DL><p>\n").size());  // the last closing tag goes last
    html += "<DT><H3>../../ausbruch</H3>\n<DL><p>\n<DT><A HREF=\"http://x.test/\">../../../x</A>\n</DL><p>\n";
    html += deep;
    html += "<DT><a href='http://klein.test/' ADD_DATE=\"1\">klein &amp; fein</a>\n</DL><p>\n";

    TFavoritesStore target;
    target.Load(true);
    WriteLink(Root() + QStringLiteral("/Oben & unten.url"), QStringLiteral("http://schon-da.test/"));
    target.Load(true);
    EXPECT_EQ(target.Import(html, target.Root()), 6);
    // Nothing was overwritten, nothing left the folder.
    EXPECT_EQ(TFavoritesStore::ReadURL(Root() + QStringLiteral("/Oben & unten.url")), QStringLiteral("http://schon-da.test/"));
    EXPECT_EQ(TFavoritesStore::ReadURL(Root() + QStringLiteral("/Oben & unten (2).url")),
              QStringLiteral("http://a.test/?x=1&y=<2>"));
    EXPECT_EQ(TFavoritesStore::ReadURL(Root() + QStringLiteral("/Ordner <1>/Tiefer/Ganz innen.url")),
              QStringLiteral("http://c.test/\"q\""));
    EXPECT_TRUE(QFile::exists(Root() + QStringLiteral("/_.._.._ausbruch/_.._.._.._x.url")));
    EXPECT_TRUE(QFile::exists(Root() + QStringLiteral("/klein & fein.url")));
    // The deep chain stops at the cap; its favorite lies in the deepest folder.
    QString folder = Root();
    for (int i = 0; i < TFavoritesStore::MaxImportDepth; ++i)
        folder += QStringLiteral("/Ebene %1").arg(i);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/Tief.url"))) << folder.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Ebene %1").arg(TFavoritesStore::MaxImportDepth)));
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("/../x.url")));
}

TEST(FavoritesGroup, OpensItemsButNeverAboutBlank)
{
    WriteLink(Root() + QStringLiteral("/Leer.url"), QStringLiteral("ABOUT:BLANK"));
    WriteLink(Root() + QStringLiteral("/Echt.url"), QStringLiteral("http://echt.test/"));
    WriteLink(Root() + QStringLiteral("/Ohne.url"), QStringLiteral("  "));
    QDir().mkpath(Root() + QStringLiteral("/Ordner"));
    TFavoritesStore store;
    TXIniClass settings;
    TScriptedDialogs dialogs;
    TRecordingDesktop desktop;
    QStringList opened;
    TFavoritesGroup group(store, settings, dialogs, [&]() -> IDesktopServices& { return desktop; },
                          [&](const QString& address) { opened.append(address); }, {});
    group.FavRefreshActionExecute();
    for (const char* name : {"Leer.url", "Echt.url", "Ohne.url", "Ordner"})
        group.Navigate(group.ItemOf(Root() + u'/' + QLatin1String(name)));
    EXPECT_EQ(opened, QStringList{QStringLiteral("http://echt.test/")});

    // Without a selection, deleting says so.
    group.FavTree()->setCurrentItem(nullptr);
    group.DeleteFavActionExecute();
    ASSERT_EQ(dialogs.Questions.size(), 1);
    EXPECT_EQ(dialogs.Questions[0], QStringLiteral("Das geht natürlich nur, wenn auch ein Favorit ausgewählt ist!"));
    // A folder only after the question.
    group.FavTree()->setCurrentItem(group.ItemOf(Root() + QStringLiteral("/Ordner")));
    dialogs.Answers = {QMessageBox::No};
    group.DeleteFavActionExecute();
    EXPECT_TRUE(QFileInfo::exists(Root() + QStringLiteral("/Ordner")));
    dialogs.Answers = {QMessageBox::Yes};
    group.DeleteFavActionExecute();
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("/Ordner")));
    EXPECT_EQ(group.ItemOf(Root() + QStringLiteral("/Ordner")), nullptr);

    // A drop where the name exists: 235 and both files stay.
    QDir().mkpath(Root() + QStringLiteral("/Ziel"));
    WriteLink(Root() + QStringLiteral("/Ziel/Echt.url"), QStringLiteral("http://ziel.test/"));
    group.FavRefreshActionExecute();
    dialogs.Questions.clear();
    group.DropFavorite(group.ItemOf(Root() + QStringLiteral("/Echt.url")), group.ItemOf(Root() + QStringLiteral("/Ziel")));
    ASSERT_EQ(dialogs.Questions.size(), 1);
    EXPECT_TRUE(dialogs.Questions[0].startsWith(QStringLiteral("Die Datei '"))) << dialogs.Questions[0].toStdString();
    EXPECT_TRUE(QFile::exists(Root() + QStringLiteral("/Echt.url")));
    EXPECT_TRUE(QFile::exists(Root() + QStringLiteral("/Ziel/Echt.url")));

    group.OrganizeFavActionExecute();
    EXPECT_EQ(desktop.Opened, QList<QUrl>{QUrl::fromLocalFile(Root())});
}

}  // namespace
