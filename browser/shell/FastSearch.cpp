/*
 * Runs a search from the combo or from a caller's words and remembers what was searched for. Enter
 * and the button go through SearchAtStandardEngine to SearchForThisTopic, which updates the word
 * list, builds the engine's address and opens it through m_open. The word list belongs to the
 * caller and is held by reference; the combo is a copy of it, so a change made to the list
 * elsewhere shows only after LoadFastSearchCombo.
 */
#include "browser/shell/FastSearch.h"

#include "browser/pages/engine/WebView.h"
#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/AddressInput.h"
#include "browser/shell/SearchEngines.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

#include <stdexcept>

TFastSearch::TFastSearch(QStringList& searchWords, const TXIniClass& settings, TOpenAddress open,
                         Kivo::TLogSink log, QWidget* parent)
    : QObject(parent)
    , m_searchWords(searchWords)
    , m_settings(settings)
    , m_open(std::move(open))
    , m_log(std::move(log))
    , m_group(new QGroupBox(QStringLiteral("Schnellsuche"), parent))
    , m_combo(new QComboBox(m_group))
    , m_button(new QToolButton(m_group))
{
    m_group->setObjectName(QStringLiteral("FastSearchGroup"));
    m_combo->setObjectName(QStringLiteral("FastSearchComboBox"));
    m_combo->setEditable(true);
    // The combo must not add typed text by itself; its entries come from m_searchWords.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_combo->setMinimumContentsLength(8);
    // The width follows the eight characters set above, so a long search does not widen the panel.
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The filter sits on the line edit because that is where typed keys arrive.
    m_combo->lineEdit()->installEventFilter(this);
    m_button->setObjectName(QStringLiteral("FastSearchSpeedButton"));
    m_button->setIcon(m_button->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    m_button->setToolTip(LangText(186));
    auto* layout = new QHBoxLayout(m_group);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(m_combo, 1);
    layout->addWidget(m_button);
    connect(m_button, &QToolButton::clicked, this, &TFastSearch::SearchAtStandardEngine);
}

void TFastSearch::SearchForThisTopic(const QString& words, int engine)
{
    Kivo::Guarded(m_log, "TMainForm.SearchForThisTopic", [&] {
        // The words are stored before the engine is checked, so they are kept even if the search
        // fails.
        if (InsertSearchWords(m_searchWords, words))
            LoadFastSearchCombo();
        // Valid indexes run from 0 to size - 1: with three engines, 3 already throws.
        if (engine < 0 || engine >= m_settings.SearchURLs.size())
            throw std::out_of_range("Suchmaschine " + std::to_string(engine) + " gibt es nicht");
        const TSearchUrl search = BuildSearchUrl(m_settings.SearchURLs.at(engine), words);
        if (!search.Error.isEmpty())
            m_log(QStringLiteral("Suche nicht gestartet: ") + search.Error, true);
        if (!search.Ok())
            return;
        if (IWebView* view = m_open(search.Url))
            view->Widget()->setFocus();
    });
}

void TFastSearch::LoadFastSearchCombo()
{
    // Clearing and refilling changes the edit text, so what the user has typed is saved and put
    // back.
    const QString text = m_combo->currentText();
    m_combo->clear();
    m_combo->addItems(m_searchWords);
    m_combo->setEditText(text);
}

void TFastSearch::ClearSearchWords()
{
    m_searchWords.clear();
    LoadFastSearchCombo();
}

void TFastSearch::SearchAtStandardEngine()
{
    const QString words = m_combo->currentText();
    // Trimming serves only the test for blank input; the words are passed on as typed.
    if (!words.trimmed().isEmpty())
        SearchForThisTopic(words, m_settings.StandardSearchEngine);
}

void TFastSearch::Focus()
{
    m_group->show();
    m_combo->setFocus(Qt::ShortcutFocusReason);
    m_combo->lineEdit()->selectAll();
}

bool TFastSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            SearchAtStandardEngine();
            // Returning true stops the key here, so neither the line edit nor the combo handles it
            // as well.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            m_combo->setEditText(QString());
            Q_EMIT Escaped();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
