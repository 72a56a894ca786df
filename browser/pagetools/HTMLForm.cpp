/*
 * Shows the source of the active page in an editor, from which it can be saved or written back
 * into the page. Loading is asynchronous: showEvent or the refresh button starts a request, and
 * its callback fills the editor and the status bar if the answer is still wanted. The window
 * deletes itself on close, so callbacks hold it through a QPointer and test that first. Options
 * are read from the settings in the constructor and written back in FormClose, which closeEvent
 * calls.
 */
#include "browser/pagetools/HTMLForm.h"

#include "ui_HTMLForm.h"

#include "browser/pages/BrowserList.h"
#include "browser/pages/PageDocument.h"
#include "browser/pages/engine/WebView.h"
#include "browser/pagetools/CodeEditor.h"
#include "browser/pagetools/TextFile.h"
#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/DialogService.h"

#include <algorithm>
#include <QCloseEvent>
#include <QJsonValue>
#include <QLabel>
#include <QStatusBar>

namespace {
// Left and top position used when the settings hold -1.
constexpr int kDefaultPosition = 200;
}

THTMLForm::THTMLForm(TParts parts, QWidget* parent)
    : QMainWindow(parent, Qt::Window)
    , ui(std::make_unique<Ui::THTMLForm>())
    , m_parts(std::move(parts))
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    m_caretPanel = new QLabel(this);
    m_caretPanel->setObjectName(QStringLiteral("CaretPanel"));
    m_caretPanel->setMinimumWidth(80);
    m_sizePanel = new QLabel(this);
    m_sizePanel->setObjectName(QStringLiteral("SizePanel"));
    m_sizePanel->setTextFormat(Qt::PlainText);
    ui->StatusBar->addWidget(m_caretPanel);
    ui->StatusBar->addWidget(m_sizePanel, 1);

    TCodeEditor* memo = ui->HTMLMemo;
    memo->SetLexer(TCodeEditor::TLexer::HTML);
    // The editor reports each caret move with its text ready made, so the panel needs no code of
    // its own.
    connect(memo, &TCodeEditor::CaretMoved, m_caretPanel, &QLabel::setText);
    connect(memo, &TCodeEditor::UrlClicked, this, &THTMLForm::FollowAddress);

    connect(ui->RefreshToolButton, &QAction::triggered, this, &THTMLForm::RefreshToolButtonClick);
    connect(ui->SaveToolButton, &QAction::triggered, this, &THTMLForm::SaveToolButtonClick);
    connect(ui->HTMLInBrowserToolButton, &QAction::triggered, this, &THTMLForm::HTMLInBrowserToolButtonClick);
    connect(ui->StayOnTopToolButton, &QAction::toggled, this, &THTMLForm::StayOnTopToolButtonClick);
    connect(ui->ZeilenumbruchToolButton, &QAction::toggled, memo, &TCodeEditor::SetWordWrap);
    connect(ui->NummernToolButton, &QAction::toggled, memo, &TCodeEditor::SetLineNumbers);
    connect(ui->ShowURLsToolButton, &QAction::toggled, memo, &TCodeEditor::SetHighlightURLs);
    connect(ui->SpecialSymbolsToolButton, &QAction::toggled, memo, &TCodeEditor::SetSpecialSymbols);
    connect(ui->SchriftartToolButton, &QAction::triggered, this, &THTMLForm::SchriftartToolButtonClick);
    connect(ui->SearchToolButton, &QAction::triggered, memo, &TCodeEditor::ShowSearch);
    connect(ui->ReplaceToolButton, &QAction::triggered, memo, &TCodeEditor::ShowReplace);
    connect(ui->GotoLineToolButton, &QAction::triggered, this, [this] {
        Kivo::Guarded(m_parts.Log, "THTMLForm.GotoLineToolButtonClick",
                      [&] { ui->HTMLMemo->GotoLine(*m_parts.Dialogs); });
    });
    // The window's own shortcuts reach the editor too, wherever the focus is.
    for (QAction* action : ui->ToolBar->actions())
        action->setShortcutContext(Qt::WindowShortcut);

    // Runs after the connections. As toggled is emitted only on a real change, each setter is also
    // called directly, so that a stored value equal to the button's initial state is applied too.
    Kivo::Guarded(m_parts.Log, "THTMLForm.FormCreate", [&] {
        TXIniClass& settings = *m_parts.Settings;
        const int left = settings.HTMLCodeLeft == -1 ? kDefaultPosition : settings.HTMLCodeLeft;
        const int top = settings.HTMLCodeTop == -1 ? kDefaultPosition : settings.HTMLCodeTop;
        // Set before the maximized state, so that the window has a normal size to return to. The
        // lower limits keep a tiny or negative stored size usable.
        setGeometry(left, top, std::max(200, settings.HTMLCodeWidth), std::max(150, settings.HTMLCodeHeight));
        if (settings.HTMLCodeMaximized)
            setWindowState(windowState() | Qt::WindowMaximized);
        settings.HTMLCodeWasVisible = true;
        memo->SetEditorFont(TCodeEditor::EditorFont(settings.HTMLCodeFontName, settings.HTMLCodeFontSize));
        ui->StayOnTopToolButton->setChecked(settings.HTMLCodeStayOnTop);
        StayOnTopToolButtonClick(settings.HTMLCodeStayOnTop);
        ui->NummernToolButton->setChecked(settings.HTMLCodeLineNumbers);
        memo->SetLineNumbers(settings.HTMLCodeLineNumbers);
        ui->ZeilenumbruchToolButton->setChecked(settings.HTMLCodeWordWrap);
        memo->SetWordWrap(settings.HTMLCodeWordWrap);
        ui->ShowURLsToolButton->setChecked(settings.HTMLCodeShowURLs);
        memo->SetHighlightURLs(settings.HTMLCodeShowURLs);
        // No setter follows here because the button itself holds this option; RefreshOnPageChange
        // and FormClose read it from there.
        ui->RefreshOnPageChangeToolButton->setChecked(settings.HTMLCodeRefreshOnPageChange);
        ui->SpecialSymbolsToolButton->setChecked(settings.HTMLCodeSpecialSymbols);
        memo->SetSpecialSymbols(settings.HTMLCodeSpecialSymbols);
    });
}

THTMLForm::~THTMLForm() = default;

TCodeEditor* THTMLForm::Editor() const
{
    return ui->HTMLMemo;
}

QString THTMLForm::CaretPanelText() const
{
    return m_caretPanel->text();
}

QString THTMLForm::SizePanelText() const
{
    return m_sizePanel->text();
}

bool THTMLForm::RefreshOnPageChange() const
{
    return ui->RefreshOnPageChangeToolButton->isChecked();
}

void THTMLForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored. They must not reload, as that would discard edits in the editor.
    if (!event->spontaneous())
        RefreshToolButtonClick();
}

// A page title that is empty or only spaces gives the plain caption instead of one with a gap.
void THTMLForm::ApplyCaption()
{
    setWindowTitle(m_locationName.trimmed().isEmpty() ? LangText(238)
                                                      : LanguagePack().Format(735, {m_locationName}));
}

// Clears the editor and asks for the active page's source. Refreshed is emitted when there is no
// page, when the answer arrives and when the start fails, so a listener is not left waiting by any
// of these.
void THTMLForm::RefreshToolButtonClick()
{
    // Numbers the requests. If a second refresh starts while the first is pending, the member is 2
    // and the first answer, which carries 1, no longer matches and is dropped.
    const quint64 serial = ++m_refreshSerial;
    const bool started = Kivo::Guarded(m_parts.Log, "THTMLForm.RefreshToolButtonClick", [&] {
        ui->HTMLMemo->clear();
        IWebView* view = m_parts.Pages->GetActive();
        if (!view) {
            Q_EMIT Refreshed();
            return;
        }
        m_locationName = view->Title();
        ApplyCaption();
        m_sizePanel->clear();
        // The answer may come after the window or the page is gone. Both are captured as
        // QPointers, which then read as null.
        const QPointer<THTMLForm> self(this);
        const QPointer<IWebView> page(view);
        m_parts.Pages->GetHTMLCode(view, [self, page, serial](bool ok, const QString& text) {
            if (!self)
                return;
            Kivo::Guarded(self->m_parts.Log, "THTMLForm.RefreshToolButtonClick", [&] {
                // Only the latest request fills the editor, and only while its
                // page is still the active one.
                if (serial != self->m_refreshSerial || !page || self->m_parts.Pages->GetActive() != page)
                    return;
                TCodeEditor* memo = self->ui->HTMLMemo;
                // On failure the text is the reason, not source, so it goes to the status bar and
                // the editor stays empty.
                if (!ok) {
                    memo->clear();
                    self->m_sizePanel->setText(text);
                    return;
                }
                memo->setText(text);
                // Puts the caret at the start of the text; the panel is then set directly, without
                // relying on a CaretMoved signal.
                memo->setCursorPosition(0, 0);
                self->m_caretPanel->setText(memo->CaretText());
                // Counts the text as delivered, not what the editor made of it, and leaves line
                // ends out of the character count.
                self->m_sizePanel->setText(LanguagePack().Format(
                    747, {QString::number(TCodeEditor::VisibleLineCount(text)),
                          QString::number(TCodeEditor::CountWithoutLineEnds(text))}));
            });
            // Stands outside the guarded block, so an outdated or failed answer is reported as
            // well.
            Q_EMIT self->Refreshed();
        });
    });
    // Covers a failure before the request was under way, when no callback can be expected.
    if (!started)
        Q_EMIT Refreshed();
}

void THTMLForm::SaveToolButtonClick()
{
    Kivo::Guarded(m_parts.Log, "THTMLForm.SaveToolButtonClick", [&] {
        const QString fileName =
            m_parts.Dialogs->AskFileName(this, TFileQuestion::Save, QString(), LangText(748));
        if (fileName.isEmpty())
            return;
        // Saves what the editor holds, edits included, in the character set that this text itself
        // declares.
        const QString text = ui->HTMLMemo->text();
        if (!TTextFile::Save(fileName, text, TTextFile::DeclaredCharset(text)))
            throw std::runtime_error(QStringLiteral("%1 kann nicht geschrieben werden").arg(fileName).toStdString());
    });
}

namespace {
// The page parses and lays out the whole text before the script returns: a
// source of some megabytes takes seconds on a busy machine, so the wait grows
// with the text instead of reporting a written page as failed.
int WriteTimeoutMs(qsizetype characters)
{
    constexpr qsizetype kPerMegabyte = 10000;
    // The division drops the remainder: 3.5 million characters count as 3 and give 10000 + 3 *
    // 10000 = 40000 ms. Anything below 1048576 characters gets 10 seconds, and the cap of 50
    // limits the wait to 510 seconds, which also keeps the result well within int.
    return static_cast<int>(10000 + std::min<qsizetype>(characters / (1024 * 1024), 50) * kPerMegabyte);
}
}  // namespace

// Replaces the content of the active page with the editor's text by way of a script.
// ShownInBrowser reports the result of the script, good or bad; without an active page nothing
// happens and no signal is sent.
void THTMLForm::HTMLInBrowserToolButtonClick()
{
    Kivo::Guarded(m_parts.Log, "THTMLForm.HTMLInBrowserToolButtonClick", [&] {
        IWebView* view = m_parts.Pages->GetActive();
        if (!view)
            return;
        // The timeout below is measured on this converted text, which is what the script receives.
        const QString html = TTextFile::WithCRLF(ui->HTMLMemo->text());
        const QPointer<THTMLForm> self(this);
        view->RunScript(QStringLiteral(":/js/WriteDocument.js"), QJsonValue(html), [self](const TScriptResult& result) {
            if (!self)
                return;
            // The log callback may be unset, and calling an empty one would throw.
            if (!result.Ok && self->m_parts.Log)
                self->m_parts.Log(Kivo::ExceptionLine("THTMLForm.HTMLInBrowserToolButtonClick", result.Error), true);
            Q_EMIT self->ShownInBrowser(result.Ok);
        }, WriteTimeoutMs(html.size()));
    });
}

// Changes only the editor; the font reaches the settings when FormClose reads it back.
void THTMLForm::SchriftartToolButtonClick()
{
    Kivo::Guarded(m_parts.Log, "THTMLForm.SchriftartToolButtonClick", [&] {
        const auto font = m_parts.Dialogs->ChooseFont(this, ui->HTMLMemo->EditorFont(), 4, 72);
        if (font)
            ui->HTMLMemo->SetEditorFont(*font);
    });
}

void THTMLForm::FollowAddress(const QString& address)
{
    Kivo::Guarded(m_parts.Log, "THTMLForm.HTMLMemoUrlClick",
                  [&] { m_parts.Pages->AddNewBrowserInstance(address); });
}

void THTMLForm::StayOnTopToolButtonClick(bool on)
{
    // Qt hides a window whose flags change, so a visible one must be shown again. The constructor
    // calls this before the first show, and the window then stays hidden.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown)
        show();
}

void THTMLForm::closeEvent(QCloseEvent* event)
{
    FormClose();
    QMainWindow::closeEvent(event);
}

void THTMLForm::FormClose()
{
    Kivo::Guarded(m_parts.Log, "THTMLForm.FormClose", [&] {
        TXIniClass& settings = *m_parts.Settings;
        // Closing this window by itself clears the flag set in the constructor. While the main
        // window is closing it stays true and records that the window was open.
        if (!m_parts.MainClosing || !m_parts.MainClosing())
            settings.HTMLCodeWasVisible = false;
        const TCodeEditor* memo = ui->HTMLMemo;
        settings.HTMLCodeStayOnTop = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        settings.HTMLCodeFontName = memo->EditorFont().family();
        settings.HTMLCodeFontSize = memo->EditorFont().pointSize();
        settings.HTMLCodeMaximized = isMaximized();
        settings.HTMLCodeLineNumbers = memo->LineNumbers();
        settings.HTMLCodeShowURLs = memo->HighlightURLs();
        settings.HTMLCodeRefreshOnPageChange = ui->RefreshOnPageChangeToolButton->isChecked();
        settings.HTMLCodeSpecialSymbols = memo->SpecialSymbols();
        settings.HTMLCodeWordWrap = memo->WordWrap();
        // A maximized window would store the size of the screen as its own. The place stored
        // earlier is kept instead, and only HTMLCodeMaximized records the state.
        if (!isMaximized()) {
            const QRect frame = geometry();
            settings.HTMLCodeTop = frame.top();
            settings.HTMLCodeLeft = frame.left();
            settings.HTMLCodeWidth = frame.width();
            settings.HTMLCodeHeight = frame.height();
        }
    });
}

void THTMLForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // Must follow retranslateUi, which may reset the title and drop the page name from it.
        ApplyCaption();
    }
    QMainWindow::changeEvent(event);
}
