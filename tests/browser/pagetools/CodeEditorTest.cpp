// The code editor and the text files of the page tools.

#include "browser/pagetools/CodeEditor.h"
#include "browser/pagetools/TextFile.h"

#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Pins down the static helpers of TCodeEditor and TTextFile with tables of inputs and expected
// results, and the caret, search and replace with a live editor widget. Line counts are asked once
// from the static function and once from an editor holding the same text, so both have to agree.
// The file cases save a text and read the raw bytes back, because the charset that Save settled on
// shows only there.
TEST(CodeEditor, CountsLinesAndCharactersWithoutLineEnds)
{
    const QString tenChars = QStringLiteral("abcdefghij");
    struct TCase {
        QString Text;
        // A CR, an LF or a CRLF pair ends one line, and text after the last line end counts as one
        // more. So "\r\n\r\n" gives 2, "ä\rö" gives 2 and an empty text 0.
        int Lines;
        qsizetype Characters;
    } cases[] = {
        {tenChars + u"\r\n" + tenChars + u"\r\n" + tenChars + u"\r\n", 3, 30},
        {tenChars + u"\n" + tenChars + u"\n" + tenChars, 3, 30},  // LF only, last line without end
        {tenChars, 1, 10},                                          // no line feed at all
        {QString(), 0, 0},
        {QStringLiteral("\r\n\r\n"), 2, 0},
        {QStringLiteral("ä\rö"), 2, 2},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(TCodeEditor::VisibleLineCount(c.Text), c.Lines) << c.Text.toStdString();
        EXPECT_EQ(TCodeEditor::CountWithoutLineEnds(c.Text), c.Characters) << c.Text.toStdString();
        TCodeEditor editor;
        editor.setText(c.Text);
        EXPECT_EQ(editor.VisibleLineCount(), c.Lines) << c.Text.toStdString();
    }
}

TEST(CodeEditor, FindsAddressesAsWholeWords)
{
    const QByteArray text = "<a href=\"http://a.test/x?y=1\">www.b.test.</a> xhttp://no ftp://c.test/f) mailto:d@e.test";
    QStringList found;
    // Start and length count bytes of the QByteArray, so they are cut from text itself and not
    // from a QString.
    for (const auto& [start, length] : TCodeEditor::FindAddresses(text))
        found.append(QString::fromLatin1(text.mid(start, length)));
    EXPECT_EQ(found, (QStringList{QStringLiteral("http://a.test/x?y=1"), QStringLiteral("www.b.test"),
                                  QStringLiteral("ftp://c.test/f"), QStringLiteral("mailto:d@e.test")}));
}

TEST(CodeEditor, CaretIsOneBasedInCharactersAfterEveryMove)
{
    TCodeEditor editor;
    editor.show();
    editor.setText(QStringLiteral("äöü abc\nzweite"));
    QStringList seen;
    QObject::connect(&editor, &TCodeEditor::CaretMoved, [&](const QString& text) { seen.append(text); });
    editor.setCursorPosition(0, 0);
    // The column stands before the line, and both are one higher than the zero-based position
    // passed to setCursorPosition.
    EXPECT_EQ(editor.CaretText(), QStringLiteral("1:1"));
    editor.setFocus();
    QTest::keyClick(&editor, Qt::Key_End);
    EXPECT_EQ(editor.CaretText(), QStringLiteral("8:1"));  // 7 characters, not 10 bytes
    QTest::keyClick(&editor, Qt::Key_Down);
    // last() must not be called on an empty list, so the test stops here if no move was reported.
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last(), editor.CaretText());
    EXPECT_TRUE(editor.CaretText().endsWith(QStringLiteral(":2")));
}

TEST(CodeEditor, MissingFontFamiliesBecomeTheFixedFont)
{
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const char* family : {"Courier New", "Terminal", "Keine Schrift 123"}) {
        // An installed family would be used as it is, so only names missing on this machine can
        // show the replacement.
        if (QFontDatabase::hasFamily(QString::fromLatin1(family)))
            continue;
        const QFont font = TCodeEditor::EditorFont(QString::fromLatin1(family), 8);
        EXPECT_EQ(font.family(), fixed.family()) << family;
        EXPECT_EQ(font.pointSize(), 8);
    }
}

TEST(CodeEditor, SearchAndReplaceAll)
{
    TCodeEditor editor;
    editor.setText(QStringLiteral("Eins zwei eins\neins"));
    EXPECT_TRUE(editor.FindNextMatch(QStringLiteral("zwei"), false, false, false));
    EXPECT_EQ(editor.selectedText(), QStringLiteral("zwei"));
    EXPECT_FALSE(editor.FindNextMatch(QStringLiteral("drei"), false, false, false));
    // With these flags the capitalised "Eins" is no match; the two lower-case words are replaced,
    // the second of them on the next line.
    EXPECT_EQ(editor.ReplaceAll(QStringLiteral("eins"), QStringLiteral("1"), true, true), 2);
    EXPECT_EQ(editor.text(), QStringLiteral("Eins zwei 1\n1"));
}

TEST(TextFile, SavesInTheDeclaredCharsetOnlyWhenItHoldsEveryCharacter)
{
    struct TCase {
        QString Text;
        QString Charset;
        // Line ends come out as CRLF, and a last line without one gets one: "a\nb\rc" becomes
        // "a\r\nb\r\nc\r\n". Literals are split before "e" because a hex escape swallows each hex
        // digit that follows it.
        QByteArray Bytes;
    } cases[] = {
        {QStringLiteral("Grüße €"), QStringLiteral("windows-1252"), QByteArray("Gr\xfc\xdf" "e \x80\r\n")},
        {QStringLiteral("Grüße"), QStringLiteral("iso-8859-1"), QByteArray("Gr\xfc\xdf" "e\r\n")},
        {QStringLiteral("Grüße €"), QStringLiteral("iso-8859-1"), QStringLiteral("Grüße €\r\n").toUtf8()},
        {QStringLiteral("日本"), QStringLiteral("windows-1252"), QStringLiteral("日本\r\n").toUtf8()},
        {QStringLiteral("a\nb\rc"), QString(), QByteArray("a\r\nb\r\nc\r\n")},
        {QStringLiteral("a"), QStringLiteral("shift_jis"), QByteArray("a\r\n")},
    };
    QTemporaryDir dir;
    for (const TCase& c : cases) {
        // Every round writes to the same name, so Save also has to replace the longer content of
        // an earlier round completely.
        const QString name = dir.filePath(QStringLiteral("t.html"));
        ASSERT_TRUE(TTextFile::Save(name, c.Text, c.Charset));
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.Bytes) << c.Text.toStdString() << " " << c.Charset.toStdString();
    }
    EXPECT_EQ(TTextFile::DeclaredCharset(QStringLiteral("<head><meta charset=\"ISO-8859-1\">")),
              QStringLiteral("iso-8859-1"));
    EXPECT_EQ(TTextFile::DeclaredCharset(
                  QStringLiteral("<META http-equiv=Content-Type content=\"text/html; charset=windows-1252\">")),
              QStringLiteral("windows-1252"));
    // The word charset in ordinary page text is no declaration; it counts in a meta tag.
    EXPECT_EQ(TTextFile::DeclaredCharset(QStringLiteral("<p>charset=x</p>")), QString());
}

}  // namespace
