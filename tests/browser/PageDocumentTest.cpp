// The parts of the document services that need no engine: node texts of the
// DOM tree, the site root of an address, the field snapshot and the JPEG writer.

#include "browser/pages/JpegWriter.h"
#include "browser/pages/PageDocument.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The type numbers are those of the DOM: 1 for an element, 3 for text, 8 for a comment. Attributes
// come as a flat list in which names and values alternate.
TEST(PageDocumentTest, NodeTexts)
{
    const QString long300(300, QLatin1Char('x'));
    // 255 characters stay whole although a cut text keeps only 250, so the limit for cutting and
    // the length kept are two different numbers.
    const QString long255(255, QLatin1Char('y'));
    const struct {
        int Type;
        QString Name;
        QString Value;
        QStringList Attributes;
        QString Expected;
    } cases[] = {
        {1, "A", {}, {"href", "x", "target", "_blank"}, "A (href = x target = _blank )"},
        {1, "BODY", {}, {}, "BODY"},
        {3, "#text", "Hallo", {}, "Hallo"},
        {8, "#comment", " Kommentar ", {}, " Kommentar "},
        {3, "#text", long300, {}, long300.left(250) + "..."},
        {3, "#text", long255, {}, long255},
        {1, "DIV", {}, {"title", long300}, QString("DIV (title = " + long300).left(250) + "..."},
    };
    // In the last case the cut applies to the finished text, not to the attribute value: "DIV
    // (title = " takes 13 characters, 237 of the x's remain, and the closing bracket is lost.
    for (const auto& c : cases)
        EXPECT_EQ(TPageDocument::TreeNodeText(c.Type, c.Name, c.Value, c.Attributes), c.Expected) << c.Expected.left(40).toStdString();
}

TEST(PageDocumentTest, TreeFromTheScriptAnswer)
{
    // Each entry holds depth, node type, name, value and attributes. The nodes come in document
    // order, so a node's parent is the nearest earlier one that is a level higher.
    const QJsonArray nodes{QJsonArray{0, 1, "HTML", "", QJsonArray{}},
                           QJsonArray{1, 1, "BODY", "", QJsonArray{"class", "k"}},
                           QJsonArray{2, 3, "#text", " ", QJsonArray{}},
                           QJsonArray{2, 1, "P", "", QJsonArray{}},
                           QJsonArray{3, 3, "#text", "Text", QJsonArray{}},
                           QJsonArray{1, 8, "#comment", "Ende", QJsonArray{}}};
    const QJsonObject answer{{"nodes", nodes}, {"truncated", true}};
    QTreeWidget tree;
    // Six nodes go in and five are counted: the blank text is dropped, and the notice about the
    // truncated tree is not included.
    EXPECT_EQ(TPageDocument::FillTree(&tree, QString::fromUtf8(QJsonDocument(answer).toJson())), 5);
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    const QTreeWidgetItem* html = tree.topLevelItem(0);
    ASSERT_EQ(html->childCount(), 2);
    EXPECT_EQ(html->child(0)->text(0), QStringLiteral("BODY (class = k )"));
    ASSERT_EQ(html->child(0)->childCount(), 1);  // the lone blank is left out
    // The path runs HTML, BODY, P, text; with the blank gone, P is the first child of BODY.
    EXPECT_EQ(html->child(0)->child(0)->child(0)->text(0), QStringLiteral("Text"));
    // The comment has depth 1 but follows a node of depth 3, so filling must climb back to HTML.
    EXPECT_EQ(html->child(1)->text(0), QStringLiteral("Ende"));
    EXPECT_TRUE(tree.topLevelItem(1)->text(0).contains(QStringLiteral("abgebrochen")));
}

TEST(PageDocumentTest, RootOfAnAddress)
{
    // The root ends with the first slash after the host, and a port stays in it. Where no path
    // follows, no slash is added, and slashes inside a query do not count.
    const struct {
        const char* Address;
        const char* Root;
    } cases[] = {
        {"http://example.org/a/b", "http://example.org/"},
        {"https://example.org/a/b/c/", "https://example.org/"},
        {"http://example.org/", "http://example.org/"},
        {"http://example.org", "http://example.org"},
        {"http://example.org:8080/x", "http://example.org:8080/"},
        {"http://example.org?next=/a/b", "http://example.org"},
        {"example", "example"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TPageDocument::GetRootURL(QString::fromLatin1(c.Address)), QString::fromLatin1(c.Root)) << c.Address;
}

TEST(PageDocumentTest, FieldSnapshot)
{
    // The name "user" occurs twice in the second form, to show how duplicates are treated.
    const QJsonObject answer{
        {"hasForm", true},
        {"forms", QJsonArray{QJsonArray{QJsonObject{{"name", "q"}, {"type", "search"}, {"value", "s"}}},
                             QJsonArray{QJsonObject{{"name", "user"}, {"type", "text"}, {"value", "anna"}},
                                        QJsonObject{{"name", "mail"}, {"type", "email"}, {"value", "a@b"}},
                                        QJsonObject{{"name", "pass"}, {"type", "password"}, {"value", "g"}},
                                        QJsonObject{{"name", "user"}, {"type", "text"}, {"value", "zwei"}}}}}};
    const TPageDocument::TFieldSnapshot snapshot = TPageDocument::FieldSnapshot(answer);
    // The email field is listed only when the argument is true, while duplicates are kept in both
    // lists.
    EXPECT_EQ(snapshot.EnumFields(), (QStringList{"user", "pass", "user"}));
    EXPECT_EQ(snapshot.EnumFields(true), (QStringList{"user", "mail", "pass", "user"}));
    // The pair is form index and field index, both from zero. The position counts the mail field
    // too, although the plain list omits it.
    EXPECT_EQ(snapshot.FindField("pass"), (QPair<int, int>(1, 2)));
    // With two fields of the same name the first one wins, so "anna" is returned and not "zwei".
    EXPECT_EQ(snapshot.GetEditField("user"), QStringLiteral("anna"));
    EXPECT_FALSE(snapshot.FindField("fehlt").has_value());
    EXPECT_TRUE(TPageDocument::FieldSnapshot(QJsonObject{{"hasForm", false}, {"forms", QJsonArray{}}}).EnumFields().isEmpty());
}

TEST(JpegWriterTest, WritesWhatQImageReadsAndFailsWithoutEndingTheProgram)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 0, 0));
    // The square covers whole 8 by 8 JPEG blocks, so its colour does not mix with the red around
    // it, and the sampled points lie well away from the edge.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixelColor(x, y, QColor(0, 0, 255));
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("bild.jpg"));
    ASSERT_TRUE(TJpegWriter::Save(image, fileName));
    const QImage back(fileName);
    // An unreadable file gives a null image, so the size is asserted before any pixel is read.
    ASSERT_EQ(back.size(), image.size());
    EXPECT_LT(qAbs(back.pixelColor(4, 4).blue() - 255), 30);
    EXPECT_LT(qAbs(back.pixelColor(40, 30).red() - 200), 30);

    // A device that takes nothing: libjpeg's error comes back as false.
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    QString error;
    // By default libjpeg ends the process on a fatal error, so getting back here at all is part of
    // the test. The image is left unfilled because only the failure counts.
    EXPECT_FALSE(TJpegWriter::Write(QImage(800, 600, QImage::Format_RGB32), readOnly, &error));
    EXPECT_FALSE(error.isEmpty());
    // The subfolder does not exist, and Save is expected to report that instead of creating it.
    EXPECT_FALSE(TJpegWriter::Save(image, folder.filePath(QStringLiteral("fehlt/bild.jpg"))));
}

}  // namespace
