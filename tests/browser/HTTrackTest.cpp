// HTTrack's arguments, the project folder from a page title, and the overview
// page with hostile folder names.

#include "browser/systools/HTTrack.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(HTTrack, ArgumentsUseOptionsWithDashes)
{
    THTTrackOptions options;
    options.Address = QStringLiteral("https://example.test/a b?x=1");
    struct TCase {
        int Action;
        const char* Option;
    };
    for (const TCase c : {TCase{0, "-w"}, TCase{1, "-W"}, TCase{2, "-g"}, TCase{3, "-i"}, TCase{4, "-Y"}}) {
        options.Action = c.Action;
        const auto arguments = THTTrack::Arguments(options);
        ASSERT_TRUE(arguments);
        EXPECT_EQ(*arguments, (QStringList{"https://example.test/a%20b?x=1", c.Option, "-c8", "-R1", "-o", "-b1",
                                           "-s2", "-z", "-v"}));
    }
    options.NoRelativeLinks = true;
    options.ErrorPage = options.Cookies = options.MetaTags = options.Verbose = false;
    options.StayOnAddress = true;
    options.ParallelDownloads = 100;
    EXPECT_EQ(*THTTrack::Arguments(options),
              (QStringList{"https://example.test/a%20b?x=1", "-Y", "-c64", "-R1", "-K", "-b0", "-s0", "-a"}));
    for (const char* bad : {"-O/etc", "file:///etc/passwd", "javascript:alert(1)", ""}) {
        options.Address = QString::fromLatin1(bad);
        EXPECT_FALSE(THTTrack::Arguments(options)) << bad;
    }
}

TEST(HTTrack, ProjectFolderStaysInsideTheBase)
{
    QTemporaryDir base;
    struct TCase {
        const char* Title;
        const char* Name;
    };
    const TCase cases[] = {
        {"Foo", "Foo"},  {"../../x", "_.._x"}, {"/etc/passwd", "_etc_passwd"}, {"..", "Projekt"},
        {"", "Projekt"}, {" .hidden", "hidden"}, {"a\nb\tc", "abc"},
    };
    for (const TCase& c : cases) {
        const QString name = THTTrack::ProjectFolderName(QString::fromLatin1(c.Title));
        EXPECT_EQ(name, QString::fromLatin1(c.Name)) << c.Title;
        const QString folder = THTTrack::ProjectFolder(base.path(), name);
        EXPECT_EQ(folder, QDir(base.path()).filePath(name)) << c.Title;
    }
    EXPECT_EQ(THTTrack::ProjectFolder(base.path(), QStringLiteral("../x")), QString());
    EXPECT_EQ(THTTrack::ProjectFolderName(QString(300, QLatin1Char('a'))).size(), 100);
}

TEST(HTTrack, IndexEscapesFolderNames)
{
    QTemporaryDir base;
    QDir dir(base.path());
    for (const char* folder : {"<img src=x onerror=alert(1)>", "mit index", "ohne index", "aktuell"})
        ASSERT_TRUE(dir.mkdir(QString::fromLatin1(folder)));
    for (const char* page : {"<img src=x onerror=alert(1)>/index.html", "mit index/index.html"}) {
        QFile file(dir.filePath(QString::fromLatin1(page)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(THTTrack::WriteIndex(base.path(), QStringLiteral("aktuell"), QStringLiteral("Lokal <gespeichert>")));
    QFile index(dir.filePath(QStringLiteral("index.html")));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(index.readAll());
    EXPECT_FALSE(html.contains(QStringLiteral("<img")));
    EXPECT_TRUE(html.contains(QStringLiteral(">&lt;img src=x onerror=alert(1)&gt;</a>")));
    EXPECT_TRUE(html.contains(QStringLiteral("%3Cimg%20src=x%20onerror=alert(1)%3E/index.html")));
    EXPECT_TRUE(html.contains(QStringLiteral(">mit index</a>")));
    EXPECT_TRUE(html.contains(QStringLiteral(">aktuell</a>")));
    EXPECT_FALSE(html.contains(QStringLiteral("ohne index")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Lokal &lt;gespeichert&gt;</title>")));
}

}  // namespace
