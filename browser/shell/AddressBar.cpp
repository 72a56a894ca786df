#include "browser/shell/AddressBar.h"

#include "browser/shell/AddressInput.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>

namespace {

bool IsEnter(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

}  // namespace

TAddressBar::TAddressBar(QStringList& typedURLs, QWidget* parent)
    : QObject(parent)
    , m_typedURLs(typedURLs)
    , m_combo(new QComboBox(parent))
    , m_model(new QStringListModel(this))
    , m_completer(new QCompleter(this))
{
    m_combo->setObjectName(QStringLiteral("URLEdit"));
    m_combo->setEditable(true);
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(20);
    m_combo->setMaxVisibleItems(24);
    m_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_combo->setModel(m_model);
    m_combo->lineEdit()->setObjectName(QStringLiteral("URLEditLine"));
    m_combo->lineEdit()->setClearButtonEnabled(true);

    m_completer->setModel(m_model);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setMaxVisibleItems(24);
    m_combo->setCompleter(m_completer);

    // Keys of the desktop reach the combo, which has the focus and hands them
    // to its line edit directly, past the line edit's filters; tests and other
    // code may send them to the line edit itself. Both are watched.
    m_combo->installEventFilter(this);
    m_combo->lineEdit()->installEventFilter(this);
    m_completer->popup()->installEventFilter(this);
    ReloadList();
}

QLineEdit* TAddressBar::LineEdit() const
{
    return m_combo->lineEdit();
}

QString TAddressBar::Text() const
{
    return m_combo->currentText();
}

void TAddressBar::SetText(const QString& text)
{
    // A line edit takes every text as new (repaint, cursor to the end); pages
    // show their address again at each change of their loading state.
    if (m_combo->currentText() != text)
        m_combo->setEditText(text);
}

bool TAddressBar::IsBeingEdited() const
{
    return LineEdit()->hasFocus() && LineEdit()->isModified();
}

void TAddressBar::Commit()
{
    LineEdit()->setModified(false);
}

void TAddressBar::ReloadList()
{
    // A new model may change the combo's text: what the field showed, and
    // whether it was typed, stay as they were.
    const QString text = Text();
    const bool typed = LineEdit()->isModified();
    m_model->setStringList(m_typedURLs);
    SetText(text);
    LineEdit()->setModified(typed);
}

void TAddressBar::InsertInURLList(const QString& address, int maxEntries)
{
    if (!::InsertInURLList(m_typedURLs, address, maxEntries))
        return;
    // Row by row, so that the combo keeps what the field shows.
    const QString text = Text();
    const bool typed = LineEdit()->isModified();
    if (m_model->rowCount() == 0 || m_model->index(0).data().toString() != m_typedURLs.value(0)) {
        m_model->insertRows(0, 1);
        m_model->setData(m_model->index(0), m_typedURLs.value(0));
    }
    if (m_model->rowCount() > m_typedURLs.size())
        m_model->removeRows(m_typedURLs.size(), m_model->rowCount() - m_typedURLs.size());
    if (m_model->stringList() != m_typedURLs)
        m_model->setStringList(m_typedURLs);
    SetText(text);
    LineEdit()->setModified(typed);
}

void TAddressBar::ClearList()
{
    m_typedURLs.clear();
    ReloadList();
}

bool TAddressBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (IsEnter(key)) {
        // In the completer's pop-up the chosen entry becomes the text first.
        if (watched == m_completer->popup()) {
            const QModelIndex current = m_completer->popup()->currentIndex();
            if (current.isValid())
                SetText(current.data(m_completer->completionRole()).toString());
            m_completer->popup()->hide();
        }
        Q_EMIT EnterPressed(key->modifiers());
        return true;
    }
    if ((watched == LineEdit() || watched == m_combo) && key->matches(QKeySequence::Copy)
        && !LineEdit()->hasSelectedText())
        QApplication::clipboard()->setText(Text());
    return QObject::eventFilter(watched, event);
}
