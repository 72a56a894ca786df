#pragma once

// The syntax-colouring editor of the source window, the collector and the
// cache viewer's preview: one QScintilla editor with the lexers these windows
// offer, line numbers, word wrap, visible line ends and tabs, clickable
// addresses, and our own search, replace and go-to-line dialogs.

#include "browser/pagetools/QsciHeaders.h"

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class IDialogService;
class QsciLexer;
class TEditorSearchForm;

class TCodeEditor : public QsciScintilla {
    Q_OBJECT
public:
    // The order is the collector's parser tag (0 to 5); CSS is the preview's.
    enum class TLexer { None = 0, HTML = 1, SQL = 2, Pascal = 3, JavaScript = 4, Cpp = 5, CSS = 6 };

    explicit TCodeEditor(QWidget* parent = nullptr);
    ~TCodeEditor() override;

    void SetLexer(TLexer lexer);
    TLexer Lexer() const { return m_lexerKind; }
    // A collector tag to a lexer; unknown tags give none.
    static TLexer LexerOfTag(int tag);

    void SetLineNumbers(bool on);
    bool LineNumbers() const { return m_lineNumbers; }
    void SetWordWrap(bool on);
    bool WordWrap() const { return wrapMode() != WrapNone; }
    // Line ends and tabs shown as symbols.
    void SetSpecialSymbols(bool on);
    bool SpecialSymbols() const { return eolVisibility(); }
    // Addresses in the text are underlined and report a click (UrlClicked).
    void SetHighlightURLs(bool on);
    bool HighlightURLs() const { return m_highlightURLs; }

    // The font for the editor and its lexer. A family the system lacks (the
    // old defaults "Courier New" and "Terminal") becomes the system's fixed font.
    static QFont EditorFont(const QString& family, int pointSize);
    void SetEditorFont(const QFont& font);
    QFont EditorFont() const { return m_font; }

    // The caret as "column:line", both counted from 1 and in characters.
    QString CaretText() const;
    // Lines as the user sees them: a line end at the very end opens no line.
    int VisibleLineCount() const;
    static int VisibleLineCount(const QString& text);
    // The characters of the text that are not part of a line end.
    static qsizetype CountWithoutLineEnds(const QString& text);
    // Byte ranges (start, length) of the addresses in UTF-8 text.
    static QList<QPair<int, int>> FindAddresses(const QByteArray& utf8);

    // The search, replace and go-to-line dialogs; the dialog service asks the line.
    void ShowSearch();
    void ShowReplace();
    void GotoLine(IDialogService& dialogs);
    // Next match of the text from the caret; false when there is none.
    bool FindNextMatch(const QString& text, bool caseSensitive, bool wholeWord, bool backward);
    // Replaces every match; the number replaced.
    int ReplaceAll(const QString& text, const QString& replacement, bool caseSensitive, bool wholeWord);

Q_SIGNALS:
    void UrlClicked(const QString& address);
    // The caret moved (CaretText).
    void CaretMoved(const QString& text);

protected:
    // The caret pane follows every key and click at once, not only at the next paint.
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void MarkAddresses();
    void AddressClicked(int line, int index, Qt::KeyboardModifiers state);
    void ShowSearchForm(bool replace);
    void UpdateMargin();

    TLexer m_lexerKind = TLexer::None;
    std::unique_ptr<QsciLexer> m_lexer;
    QFont m_font;
    bool m_lineNumbers = false;
    bool m_highlightURLs = false;
    QTimer m_markTimer;
    QPointer<TEditorSearchForm> m_searchForm;
};
