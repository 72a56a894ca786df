/*
 * Runs a text search in whichever page is active when a request is made. Typing, the case box, the
 * arrow buttons and Enter all lead to FindNext, which numbers the request and asks the view; the
 * answer comes back through a callback to ShowResult, and ShowResultText turns the stored pair
 * into the label text. m_serial ties answers to requests, and m_searched remembers which view
 * carries marks, so that they can be removed when the active page changes or the bar closes.
 */
#include "browser/shell/FindBar.h"

#include "browser/settings/LanguagePack.h"

#include "browser/pages/engine/WebView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

TFindBar::TFindBar(std::function<IWebView*()> activeView, QWidget* parent)
    : QWidget(parent)
    , m_activeView(std::move(activeView))
    , m_edit(new QLineEdit(this))
    , m_caseSensitive(new QCheckBox(this))
    , m_result(new QLabel(this))
{
    setObjectName(QStringLiteral("FindBar"));
    m_edit->setObjectName(QStringLiteral("FindEdit"));
    m_edit->setClearButtonEnabled(true);
    // The filter sees Enter and Esc before the line edit does, so both work while the focus stays
    // in the text.
    m_edit->installEventFilter(this);
    m_caseSensitive->setObjectName(QStringLiteral("CaseSensitiveCheckBox"));
    m_result->setObjectName(QStringLiteral("FindResultLabel"));
    m_result->setTextFormat(Qt::PlainText);
    auto* previous = m_previous = new QToolButton(this);
    previous->setObjectName(QStringLiteral("FindPreviousButton"));
    previous->setArrowType(Qt::UpArrow);
    auto* next = m_next = new QToolButton(this);
    next->setObjectName(QStringLiteral("FindNextButton"));
    next->setArrowType(Qt::DownArrow);
    auto* close = m_close = new QToolButton(this);
    close->setObjectName(QStringLiteral("FindCloseButton"));
    close->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    close->setAutoRaise(true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    m_label = new QLabel(this);
    // ApplyTexts writes to the label and the three buttons without a null test, so it must run
    // after they have been created.
    ApplyTexts();
    layout->addWidget(m_label);
    layout->addWidget(m_edit, 1);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(m_caseSensitive);
    layout->addWidget(m_result);
    layout->addWidget(close);

    connect(previous, &QToolButton::clicked, this, [this] { FindNext(true); });
    connect(next, &QToolButton::clicked, this, [this] { FindNext(false); });
    connect(close, &QToolButton::clicked, this, &TFindBar::CloseBar);
    // textEdited fires for user input but not for setText, so filling the field from code starts
    // no search.
    connect(m_edit, &QLineEdit::textEdited, this, [this] { FindNext(false); });
    connect(m_caseSensitive, &QCheckBox::toggled, this, [this] { FindNext(false); });
    hide();
}

void TFindBar::Open()
{
    show();
    m_edit->setFocus(Qt::ShortcutFocusReason);
    m_edit->selectAll();
}

void TFindBar::FindNext(bool backward)
{
    IWebView* view = m_activeView ? m_activeView() : nullptr;
    // The marks sit in the view searched last; if another page is active now, an empty search
    // there removes them first. m_searched is a QPointer, so a view destroyed meanwhile reads as
    // null and is skipped.
    if (m_searched && m_searched != view)
        m_searched->FindText({}, false, false, {});
    m_searched = view;
    const int serial = ++m_serial;
    if (!view) {
        ShowResult(serial, 0, 0, false);
        return;
    }
    const QString text = m_edit->text();
    // Only the answer to the newest search is shown.
    view->FindText(text, backward, m_caseSensitive->isChecked(),
                   [bar = QPointer<TFindBar>(this), serial, empty = text.isEmpty()](const TFindResult& result) {
                       // The answer may arrive after the bar is gone, hence the QPointer. An empty
                       // search text counts as no result, which blanks the label instead of
                       // showing numbers.
                       if (bar)
                           bar->ShowResult(serial, result.Active, result.Count, result.Ok && !empty);
                   });
}

void TFindBar::ShowResult(int serial, int active, int count, bool ok)
{
    if (serial != m_serial)
        return;
    m_shownResult = ok ? std::optional<std::pair<int, int>>({active, count}) : std::nullopt;
    ShowResultText();
}

void TFindBar::ShowResultText()
{
    m_result->setText(m_shownResult ? LanguagePack().Format(543, {QString::number(m_shownResult->first),
                                                                  QString::number(m_shownResult->second)})
                                    : QString());
}

void TFindBar::CloseBar()
{
    // Moving the serial on makes pending answers stale: if search 5 is still running, closing sets
    // 6 and ShowResult drops answer 5, so the cleared label stays empty.
    ++m_serial;
    if (m_searched)
        m_searched->FindText({}, false, false, {});
    m_searched = nullptr;
    m_shownResult.reset();
    m_result->clear();
    hide();
    // The focus goes to the page active now, which need not be the one whose marks were just
    // cleared.
    if (IWebView* view = m_activeView ? m_activeView() : nullptr)
        view->Widget()->setFocus();
}

bool TFindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            FindNext(key->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            CloseBar();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFindBar::ApplyTexts()
{
    m_edit->setPlaceholderText(LangText(521));
    m_caseSensitive->setText(LangText(522));
    m_previous->setToolTip(LangText(523));
    m_next->setToolTip(LangText(524));
    m_close->setToolTip(LangText(525));
    m_label->setText(LangText(526));
    // Reserves room for two four-digit numbers in the current language, so the label need not
    // widen while ordinary counts change.
    const QString widest = QStringLiteral("0000");
    m_result->setMinimumWidth(m_result->fontMetrics().horizontalAdvance(LanguagePack().Format(543, {widest, widest})));
    ShowResultText();
}

void TFindBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ApplyTexts();
    QWidget::changeEvent(event);
}
