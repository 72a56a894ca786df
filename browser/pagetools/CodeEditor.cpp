/*
 * Extends the QScintilla editor with a choice of lexers, clickable addresses, a caret display,
 * searching and line counting. A text change restarts a timer; when it runs out, MarkAddresses
 * scans the whole text with FindAddresses and puts an indicator on each range found. A click on
 * such a range comes back through AddressClicked, which reads the range's limits from the
 * indicator and emits UrlClicked. Ranges are byte positions in the UTF-8 text, not character
 * counts. The font is kept in m_font, and lexer changes, font changes and the margin width all
 * work from it.
 */
#include "browser/pagetools/CodeEditor.h"

#include "browser/pagetools/EditorSearchForm.h"
#include "browser/settings/LanguagePack.h"
#include "browser/shell/DialogService.h"


#include <algorithm>

#include <QFontDatabase>
#include <QFontMetrics>

namespace {

// Scintilla leaves the indicators below 8 to lexers, so a lexer's own marks do not collide with
// this one.
constexpr int kAddressIndicator = 8;
// Every change restarts the wait, so a burst of typing costs one scan, 300 ms after the last
// change.
constexpr int kMarkDelayMs = 300;

bool IsAddressEnd(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u <= ' ' || u >= 0x7f)
        return true;
    switch (c) {
    case '"': case '\'': case '<': case '>': case '(': case ')': case '[': case ']':
    case '{': case '}': case '|': case '\\': case '^': case '`':
        return true;
    default:
        return false;
    }
}

bool StartsWithAt(const QByteArray& text, qsizetype at, const char* prefix)
{
    for (qsizetype i = 0; prefix[i]; ++i) {
        if (at + i >= text.size())
            return false;
        const char c = text[at + i];
        if ((c >= 'A' && c <= 'Z' ? char(c + 32) : c) != prefix[i])
            return false;
    }
    return true;
}

}  // namespace

TCodeEditor::TCodeEditor(QWidget* parent)
    : QsciScintilla(parent)
{
    // FindAddresses works on UTF-8 bytes and its results are used directly as editor positions,
    // which relies on this setting.
    setUtf8(true);
    setEolMode(EolWindows);
    setMarginType(0, NumberMargin);
    setMarginWidth(1, 0);
    setFolding(NoFoldStyle);
    indicatorDefine(PlainIndicator, kAddressIndicator);
    setIndicatorForegroundColor(QColor(0, 0, 238), kAddressIndicator);
    setIndicatorHoverStyle(PlainIndicator, kAddressIndicator);
    setIndicatorHoverForegroundColor(QColor(238, 0, 0), kAddressIndicator);
    m_font = EditorFont(QString(), 10);
    setFont(m_font);
    UpdateMargin();
    m_markTimer.setSingleShot(true);
    m_markTimer.setInterval(kMarkDelayMs);
    connect(&m_markTimer, &QTimer::timeout, this, &TCodeEditor::MarkAddresses);
    connect(this, &QsciScintilla::textChanged, this, [this] {
        if (m_highlightURLs)
            m_markTimer.start();
    });
    connect(this, &QsciScintilla::indicatorClicked, this, &TCodeEditor::AddressClicked);
    connect(this, &QsciScintilla::cursorPositionChanged, this, [this] { Q_EMIT CaretMoved(CaretText()); });
}

TCodeEditor::~TCodeEditor()
{
    // The lexer is ours; the editor must let go of it first.
    setLexer(nullptr);
}

// The base class handles the key first, so the caret text describes the new position. A key that
// moves the caret can emit CaretMoved twice, here and from cursorPositionChanged; receivers must
// accept repeats.
void TCodeEditor::keyPressEvent(QKeyEvent* event)
{
    QsciScintilla::keyPressEvent(event);
    Q_EMIT CaretMoved(CaretText());
}

void TCodeEditor::mouseReleaseEvent(QMouseEvent* event)
{
    QsciScintilla::mouseReleaseEvent(event);
    Q_EMIT CaretMoved(CaretText());
}

// Numbers outside 1 to 5 become None, so an unknown tag is never cast to a lexer.
TCodeEditor::TLexer TCodeEditor::LexerOfTag(int tag)
{
    return tag >= 1 && tag <= 5 ? static_cast<TLexer>(tag) : TLexer::None;
}

void TCodeEditor::SetLexer(TLexer kind)
{
    std::unique_ptr<QsciLexer> lexer;
    switch (kind) {
    case TLexer::HTML: lexer = std::make_unique<QsciLexerHTML>(); break;
    case TLexer::SQL: lexer = std::make_unique<QsciLexerSQL>(); break;
    case TLexer::Pascal: lexer = std::make_unique<QsciLexerPascal>(); break;
    case TLexer::JavaScript: lexer = std::make_unique<QsciLexerJavaScript>(); break;
    case TLexer::Cpp: lexer = std::make_unique<QsciLexerCPP>(); break;
    case TLexer::CSS: lexer = std::make_unique<QsciLexerCSS>(); break;
    case TLexer::None: break;
    }
    if (lexer) {
        lexer->setDefaultFont(m_font);
        // Style -1 applies the font to all styles of the lexer.
        lexer->setFont(m_font, -1);
    }
    // The editor must switch to the new lexer before the move below destroys the old one; the
    // other way round it would briefly hold a dangling pointer.
    setLexer(lexer.get());
    m_lexer = std::move(lexer);
    m_lexerKind = kind;
    // QScintilla ignores setFont while a lexer is set, so a font chosen during that time reaches
    // the editor only here.
    if (!m_lexer)
        setFont(m_font);
    UpdateMargin();
}

void TCodeEditor::SetLineNumbers(bool on)
{
    m_lineNumbers = on;
    UpdateMargin();
}

void TCodeEditor::UpdateMargin()
{
    setMarginsFont(m_font);
    // The width is that of six digits in the current font, so it must be worked out again after
    // each font change. Width 0 hides the numbers.
    setMarginWidth(0, m_lineNumbers ? QFontMetrics(m_font).horizontalAdvance(QStringLiteral("000000")) : 0);
}

void TCodeEditor::SetWordWrap(bool on)
{
    setWrapMode(on ? WrapWord : WrapNone);
}

void TCodeEditor::SetSpecialSymbols(bool on)
{
    setEolVisibility(on);
    setWhitespaceVisibility(on ? WsVisible : WsInvisible);
}

// Marks at once instead of waiting for the timer; when switched off, the same call removes the
// existing marks.
void TCodeEditor::SetHighlightURLs(bool on)
{
    m_highlightURLs = on;
    MarkAddresses();
}

// An empty or uninstalled family falls back to the system's fixed-width font. A pointSize of 0 or
// less keeps the size the font comes with.
QFont TCodeEditor::EditorFont(const QString& family, int pointSize)
{
    QFont font;
    if (!family.isEmpty() && QFontDatabase::hasFamily(family))
        font = QFont(family);
    else
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (pointSize > 0)
        font.setPointSize(pointSize);
    return font;
}

void TCodeEditor::SetEditorFont(const QFont& font)
{
    // Stored even while a lexer is active, because SetLexer gives this font to the next one.
    m_font = font;
    if (m_lexer) {
        m_lexer->setDefaultFont(font);
        m_lexer->setFont(font, -1);
        // The styles take the new font only when the lexer is set again.
        setLexer(m_lexer.get());
    } else {
        setFont(font);
    }
    UpdateMargin();
}

// Gives column before line, both counted from 1. The column counts characters, not bytes: behind
// "aé" on the third line, three bytes in, the result is "3:3".
QString TCodeEditor::CaretText() const
{
    const long position = SendScintilla(SCI_GETCURRENTPOS);
    const long line = SendScintilla(SCI_LINEFROMPOSITION, position);
    const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, line);
    const long column = SendScintilla(SCI_COUNTCHARACTERS, lineStart, position);
    return QStringLiteral("%1:%2").arg(column + 1).arg(line + 1);
}

// Counts "\r\n" as one line end, and a lone "\r" or "\n" as one each. A line end at the very end
// opens no further line: "a\r\nb\n" counts up to 3 and is reduced to 2, and "\n" alone gives 1.
int TCodeEditor::VisibleLineCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    int lines = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')))
            ++lines;
    }
    const QChar last = text.back();
    if (last == u'\n' || last == u'\r')
        --lines;
    return lines;
}

int TCodeEditor::VisibleLineCount() const
{
    const int count = lines();
    // The editor reports one line even for an empty document, so the length decides between 0 and
    // 1.
    if (count <= 1)
        return SendScintilla(SCI_GETLENGTH) > 0 ? 1 : 0;
    // The last line is empty when the text ends with a line end.
    return SendScintilla(SCI_GETLINEENDPOSITION, count - 1) == SendScintilla(SCI_POSITIONFROMLINE, count - 1)
               ? count - 1
               : count;
}

qsizetype TCodeEditor::CountWithoutLineEnds(const QString& text)
{
    qsizetype count = 0;
    for (const QChar ch : text) {
        if (ch != u'\n' && ch != u'\r')
            ++count;
    }
    return count;
}

QList<QPair<int, int>> TCodeEditor::FindAddresses(const QByteArray& utf8)
{
    static const char* const prefixes[] = {"https://", "http://", "ftp://", "file://", "mailto:", "www."};
    QList<QPair<int, int>> found;
    const qsizetype size = utf8.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = utf8[i];
        // A quick filter on the first letters of the prefixes; a new prefix with another first
        // letter must be added here as well, or it is never tried.
        if (c != 'h' && c != 'H' && c != 'f' && c != 'F' && c != 'w' && c != 'W' && c != 'm' && c != 'M')
            continue;
        // An address starts a word: not inside "xhttp://".
        if (i > 0) {
            const char before = utf8[i - 1];
            if ((before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z') || (before >= '0' && before <= '9'))
                continue;
        }
        const char* match = nullptr;
        for (const char* prefix : prefixes) {
            if (StartsWithAt(utf8, i, prefix)) {
                match = prefix;
                break;
            }
        }
        if (!match)
            continue;
        const qsizetype prefixLength = qsizetype(qstrlen(match));
        qsizetype end = i + prefixLength;
        while (end < size && !IsAddressEnd(utf8[end]))
            ++end;
        // Trailing punctuation belongs to the sentence.
        while (end > i + prefixLength && QByteArrayView(".,;:!?").contains(utf8[end - 1]))
            --end;
        if (end > i + prefixLength) {
            found.append({int(i), int(end - i)});
            i = end - 1;
        }
    }
    return found;
}

void TCodeEditor::MarkAddresses()
{
    const long length = SendScintilla(SCI_GETLENGTH);
    // The clear and fill calls below act on the current indicator, so it has to be selected first.
    SendScintilla(SCI_SETINDICATORCURRENT, kAddressIndicator);
    // Clearing comes before the early return, which is how switching the marks off removes them.
    SendScintilla(SCI_INDICATORCLEARRANGE, 0L, length);
    if (!m_highlightURLs || length == 0)
        return;
    const auto* text = reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER));
    // Wraps the editor's own buffer without copying. The bytes are valid only while the text is
    // unchanged, and they are read only during FindAddresses, before the first fill.
    const QByteArray bytes = QByteArray::fromRawData(text, length);
    for (const auto& [start, count] : FindAddresses(bytes))
        SendScintilla(SCI_INDICATORFILLRANGE, long(start), long(count));
}

void TCodeEditor::AddressClicked(int line, int index, Qt::KeyboardModifiers)
{
    if (!m_highlightURLs)
        return;
    const long position = positionFromLineIndex(line, index);
    // indicatorClicked carries no indicator number, so the position is checked for the address
    // indicator before its range is read.
    if (!SendScintilla(SCI_INDICATORVALUEAT, kAddressIndicator, position))
        return;
    const long start = SendScintilla(SCI_INDICATORSTART, kAddressIndicator, position);
    const long end = SendScintilla(SCI_INDICATOREND, kAddressIndicator, position);
    const QString address = text(int(start), int(end)).trimmed();
    if (!address.isEmpty())
        Q_EMIT UrlClicked(address);
}

bool TCodeEditor::FindNextMatch(const QString& needle, bool caseSensitive, bool wholeWord, bool backward)
{
    if (needle.isEmpty())
        return false;
    int line = 0;
    int index = 0;
    // A backward search starts at the beginning of the selection, otherwise it would find the
    // selected match again. With a match selected from column 4 to 7 it starts at 4, while a
    // forward search starts from the caret.
    if (backward && hasSelectedText()) {
        int lineTo = 0;
        int indexTo = 0;
        getSelection(&line, &index, &lineTo, &indexTo);
    } else {
        getCursorPosition(&line, &index);
    }
    return findFirst(needle, false, caseSensitive, wholeWord, true, !backward, line, index, true);
}

// Runs once from the start of the text without wrapping, and each findNext continues behind the
// inserted text. Replacing "a" by "aa" in "aba" therefore ends with "aabaa" and a count of 2, even
// though the replacement contains the needle.
int TCodeEditor::ReplaceAll(const QString& needle, const QString& replacement, bool caseSensitive, bool wholeWord)
{
    if (needle.isEmpty())
        return 0;
    int count = 0;
    // Groups all replacements so that a single undo takes them back.
    beginUndoAction();
    bool found = findFirst(needle, false, caseSensitive, wholeWord, false, true, 0, 0, false);
    while (found) {
        replace(replacement);
        ++count;
        found = findNext();
    }
    endUndoAction();
    return count;
}

void TCodeEditor::ShowSearch()
{
    ShowSearchForm(false);
}

void TCodeEditor::ShowReplace()
{
    ShowSearchForm(true);
}

void TCodeEditor::ShowSearchForm(bool replace)
{
    // The form is created on first use and then kept, so later calls only change its mode and
    // bring it forward.
    if (!m_searchForm)
        m_searchForm = new TEditorSearchForm(this, window());
    // A selection within one line becomes the search text; one that spans lines leaves the
    // previous search text in place.
    if (hasSelectedText() && !selectedText().contains(u'\n'))
        m_searchForm->SetSearchText(selectedText());
    m_searchForm->SetReplaceMode(replace);
    m_searchForm->show();
    m_searchForm->raise();
    m_searchForm->activateWindow();
}

void TCodeEditor::GotoLine(IDialogService& dialogs)
{
    const int count = std::max(1, lines());
    int line = 0;
    int index = 0;
    getCursorPosition(&line, &index);
    const auto answer = dialogs.AskText(window(), LangText(731), LanguagePack().Format(732, {QString::number(count)}),
                                        QString::number(line + 1));
    // A cancelled dialog and, further down, an answer that is no whole number both leave the caret
    // where it is.
    if (!answer)
        return;
    bool ok = false;
    const int wanted = answer->trimmed().toInt(&ok);
    if (!ok)
        return;
    // Numbers out of range go to the nearest line, then become zero-based: with 100 lines, "500"
    // gives index 99, and "0" or "-3" gives index 0.
    const int target = std::clamp(wanted, 1, count) - 1;
    setCursorPosition(target, 0);
    ensureLineVisible(target);
    setFocus();
}
