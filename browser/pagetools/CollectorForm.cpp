/*
 * Runs a small notepad window around one code editor. The constructor wires the actions to the
 * editor and then fills both from the settings object, which the form uses through a plain pointer
 * and does not own. A parser or font choice goes back to the settings at once, while text, place
 * and the other options wait for FormClose, which closeEvent calls. Work that can fail runs inside
 * Kivo::Guarded under a name for the log. Pages, Settings and Dialogs must stay valid as long as
 * the window lives.
 */
#include "browser/pagetools/CollectorForm.h"

#include "ui_CollectorForm.h"

#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebView.h"
#include "browser/pagetools/CodeEditor.h"
#include "browser/pagetools/TextFile.h"
#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/DialogService.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>

#include <array>

TCollectorForm::TCollectorForm(TParts parts, QWidget* parent)
    : QWidget(parent, Qt::Tool)
    , ui(std::make_unique<Ui::TCollectorForm>())
    , m_parts(std::move(parts))
{
    ui->setupUi(this);
    // Closing destroys the form, so callers must not keep a plain pointer to it past that point.
    setAttribute(Qt::WA_DeleteOnClose);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenu"));
    m_menu->addAction(ui->SaveToolButton);
    m_menu->addSeparator();
    for (QAction* action : {ui->StayOnTopItem, ui->LineNumbersItem, ui->WordWrapItem, ui->FontItem})
        m_menu->addAction(action);
    m_menu->addSeparator();
    // The position in this array is the parser tag handed to ChooseParser, so the order must match
    // TCodeEditor::TLexer and the second array in ChooseParser.
    const std::array<QAction*, 6> parsers{ui->NoParserToolButton, ui->HTMLParserToolButton, ui->SQLParserToolButton,
                                          ui->DelphiToolButton,   ui->JSParserToolButton,   ui->CPPToolButton};
    for (std::size_t tag = 0; tag < parsers.size(); ++tag) {
        m_menu->addAction(parsers[tag]);
        connect(parsers[tag], &QAction::triggered, this, [this, tag] { ChooseParser(int(tag)); });
    }
    m_menu->addSeparator();
    m_menu->addAction(ui->ClearItem);

    TCodeEditor* memo = ui->Memo;
    memo->setContextMenuPolicy(Qt::CustomContextMenu);
    ui->ToolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    // Builds one handler per widget because the requested point is relative to the widget that was
    // clicked and must be mapped from there.
    const auto popup = [this](QWidget* widget) {
        return [this, widget](const QPoint& at) { m_menu->popup(widget->mapToGlobal(at)); };
    };
    connect(memo, &QWidget::customContextMenuRequested, this, popup(memo));
    connect(ui->ToolBar, &QWidget::customContextMenuRequested, this, popup(ui->ToolBar));
    // The filter sees the editor's key presses before the editor does; eventFilter uses this for
    // Escape.
    memo->installEventFilter(this);
    connect(memo, &TCodeEditor::UrlClicked, this, &TCollectorForm::FollowAddress);
    connect(ui->SaveToolButton, &QAction::triggered, this, &TCollectorForm::SaveToolButtonClick);
    connect(ui->ClearItem, &QAction::triggered, this, &TCollectorForm::ClearItemClick);
    connect(ui->FontItem, &QAction::triggered, this, &TCollectorForm::FontItemClick);
    connect(ui->StayOnTopItem, &QAction::toggled, this, &TCollectorForm::SetStayOnTop);
    connect(ui->LineNumbersItem, &QAction::toggled, memo, &TCodeEditor::SetLineNumbers);
    connect(ui->WordWrapItem, &QAction::toggled, memo, &TCodeEditor::SetWordWrap);

    // The connections already exist here, but setChecked emits toggled only when the state
    // changes. The setters are therefore also called directly, so that a stored value equal to the
    // action's initial state still reaches the editor.
    Kivo::Guarded(m_parts.Log, "TCollectorForm.FormCreate", [&] {
        TXIniClass& settings = *m_parts.Settings;
        const QWidget* main = m_parts.MainWindow;
        // The fixed rectangles stand in when there is no main window or no screen, so Placement
        // always has something to work with.
        const QRect mainRect = main ? main->frameGeometry() : QRect(0, 0, 800, 600);
        const QScreen* screen = main && main->screen() ? main->screen() : QGuiApplication::primaryScreen();
        const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 1280, 800);
        setGeometry(Placement(mainRect, screenRect, settings.CollectorLeft, settings.CollectorTop,
                              settings.CollectorWidth, settings.CollectorHeight));
        settings.CollectorWasVisible = true;
        memo->SetEditorFont(TCodeEditor::EditorFont(settings.CollectorFontName, settings.CollectorFontSize));
        memo->setText(settings.CollectorContent);
        ui->StayOnTopItem->setChecked(settings.CollectorStayOnTop);
        SetStayOnTop(settings.CollectorStayOnTop);
        ui->LineNumbersItem->setChecked(settings.CollectorLineNumbers);
        memo->SetLineNumbers(settings.CollectorLineNumbers);
        ui->WordWrapItem->setChecked(settings.CollectorWordWrap);
        memo->SetWordWrap(settings.CollectorWordWrap);
        ChooseParser(settings.CollectorParser);
    });
}

TCollectorForm::~TCollectorForm() = default;

TCodeEditor* TCollectorForm::Memo() const
{
    return ui->Memo;
}

// Works out each axis on its own from the stored value. With a main window at 0,0 of 800x600, a
// left and top of -1 give x = 800 - 200 - 21 = 579 and y = 600 - 150 - 21 = 429. On a screen 1280
// wide, a stored width of 300 allows a left of up to 1180; beyond that less than a third would
// show, and x becomes 980.
QRect TCollectorForm::Placement(const QRect& mainWindow, const QRect& screen, int left, int top, int width,
                                int height)
{
    // Added up by hand because QRect::right() and bottom() return one less than position plus
    // size.
    const int screenRight = screen.x() + screen.width();
    const int screenBottom = screen.y() + screen.height();
    int x = left;
    if (left == -1)
        x = mainWindow.x() + mainWindow.width() - mainWindow.width() / 4 - 21;
    else if (left > screenRight - width / 3)
        x = screenRight - width;
    int y = top;
    if (top == -1)
        y = mainWindow.y() + mainWindow.height() - mainWindow.height() / 4 - 21;
    else if (top > screenBottom - height / 3)
        y = screenBottom - height;
    // The lower limit of 180 also covers a stored size of zero or less.
    return QRect(x, y, std::max(width, 180), std::max(height, 180));
}

// Serves the menu actions as well as the start, where the stored tag comes in. The tag is first
// turned into a lexer and m_parser is taken back from that, so an unknown tag ends as 0 with the
// first action checked and 0 stored.
void TCollectorForm::ChooseParser(int tag)
{
    Kivo::Guarded(m_parts.Log, "TCollectorForm.ParserClick", [&] {
        const std::array<QAction*, 6> parsers{ui->NoParserToolButton, ui->HTMLParserToolButton,
                                              ui->SQLParserToolButton, ui->DelphiToolButton,
                                              ui->JSParserToolButton, ui->CPPToolButton};
        const TCodeEditor::TLexer lexer = TCodeEditor::LexerOfTag(tag);
        m_parser = static_cast<int>(lexer);
        // Unchecks all the others, so one parser at most is marked. setChecked does not emit
        // triggered, so this does not call ChooseParser again.
        for (std::size_t i = 0; i < parsers.size(); ++i)
            parsers[i]->setChecked(int(i) == m_parser);
        ui->Memo->SetLexer(lexer);
        ui->Memo->SetHighlightURLs(lexer == TCodeEditor::TLexer::HTML);
        m_parts.Settings->CollectorParser = m_parser;
    });
}

// Opens a clicked address in a new browser page. Tag 1 is HTML, the same parser for which
// ChooseParser turns address marking on.
void TCollectorForm::FollowAddress(const QString& address)
{
    Kivo::Guarded(m_parts.Log, "TCollectorForm.MemoUrlClick", [&] {
        if (m_parser == 1 && !address.trimmed().isEmpty())
            m_parts.Pages->AddNewBrowserInstance(address.trimmed());
    });
}

// Escape in the editor hands the keyboard back to the active page. The key is consumed even when
// no page is active, so the editor never handles it.
bool TCollectorForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->Memo && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        Kivo::Guarded(m_parts.Log, "TCollectorForm.MemoKeyDown", [&] {
            if (IWebView* view = m_parts.Pages->GetActive())
                view->Widget()->setFocus();
        });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TCollectorForm::SetStayOnTop(bool on)
{
    // Changing a window flag hides a visible window in Qt, so it has to be shown again. During
    // construction it is not yet visible and stays hidden.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown)
        show();
}

void TCollectorForm::FontItemClick()
{
    Kivo::Guarded(m_parts.Log, "TCollectorForm.Schriftart1Click", [&] {
        // An empty result means no font was chosen, and editor and settings stay as they are. A
        // chosen font is stored here because FormClose does not write it.
        const auto font = m_parts.Dialogs->ChooseFont(this, ui->Memo->EditorFont(), 4, 72);
        if (!font)
            return;
        ui->Memo->SetEditorFont(*font);
        m_parts.Settings->CollectorFontName = font->family();
        m_parts.Settings->CollectorFontSize = font->pointSize();
    });
}

void TCollectorForm::SaveToolButtonClick()
{
    Kivo::Guarded(m_parts.Log, "TCollectorForm.SaveToolButtonClick", [&] {
        const QString fileName =
            m_parts.Dialogs->AskFileName(this, TFileQuestion::Save, LangText(800), LangText(801));
        // An empty name means the question was cancelled. A failed write is thrown instead, so
        // that it reaches Kivo::Guarded.
        if (fileName.isEmpty())
            return;
        // 8-bit text as before when it holds every character, else UTF-8.
        if (!TTextFile::Save(fileName, ui->Memo->text(), QStringLiteral("windows-1252")))
            throw std::runtime_error(QStringLiteral("%1 kann nicht geschrieben werden").arg(fileName).toStdString());
    });
}

void TCollectorForm::ClearItemClick()
{
    ui->Memo->clear();
}

// The settings are written first, while the editor and the window still exist.
void TCollectorForm::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TCollectorForm::FormClose()
{
    Kivo::Guarded(m_parts.Log, "TCollectorForm.FormClose", [&] {
        TXIniClass& settings = *m_parts.Settings;
        // The flag set in the constructor is cleared only when the user closes the collector by
        // itself. If the main window is closing it stays true, which records that the collector
        // was open at the end. Without a MainClosing callback the close counts as the user's own.
        if (!m_parts.MainClosing || !m_parts.MainClosing())
            settings.CollectorWasVisible = false;
        settings.CollectorStayOnTop = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        settings.CollectorLineNumbers = ui->Memo->LineNumbers();
        settings.CollectorWordWrap = ui->Memo->WordWrap();
        // geometry() leaves out the window frame and so matches setGeometry in the constructor;
        // frameGeometry() would shift the window by its frame on each run.
        const QRect frame = geometry();
        settings.CollectorTop = frame.top();
        settings.CollectorLeft = frame.left();
        settings.CollectorWidth = frame.width();
        settings.CollectorHeight = frame.height();
        settings.CollectorContent = ui->Memo->text();
    });
}

void TCollectorForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QWidget::changeEvent(event);
}
