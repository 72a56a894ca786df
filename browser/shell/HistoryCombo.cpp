/*
 * Keeps a capped list of visited addresses with their times and emits a request when the user
 * picks one. Add puts entries on top in the form made by EntryText, and EntryAddress takes that
 * text apart again on a choice, so the two must be changed together.
 */
#include "browser/shell/HistoryCombo.h"

#include "browser/settings/LanguagePack.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

THistoryCombo::THistoryCombo(QWidget* parent)
    : QObject(parent)
    , m_panel(new QWidget(parent))
    , m_combo(new QComboBox(m_panel))
{
    m_panel->setObjectName(QStringLiteral("BrowserPathPanel"));
    m_combo->setObjectName(QStringLiteral("BrowserPathEdit"));
    m_combo->setEditable(false);
    m_combo->setMaxVisibleItems(24);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(30);
    m_combo->installEventFilter(this);
    auto* layout = new QHBoxLayout(m_panel);
    layout->setContentsMargins(4, 1, 4, 1);
    auto* label = new QLabel(LangText(527), m_panel);
    label->setObjectName(QStringLiteral("HistoryLabel"));
    layout->addWidget(label);
    layout->addWidget(m_combo, 1);
    // activated comes from a user's choice, not from setCurrentIndex, so Add can select the new
    // entry without opening it.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        const QString address = EntryAddress(m_combo->itemText(index));
        if (!address.isEmpty())
            Q_EMIT OpenRequested(address);
    });
    m_panel->hide();
}

QString THistoryCombo::EntryText(const QDateTime& when, const QString& address)
{
    return when.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + QStringLiteral(";  ") + address;
}

QString THistoryCombo::EntryAddress(const QString& entry)
{
    // The time stamp is 19 characters long, so the first ";" is at index 19 and the address starts
    // at 22. A ";" inside the address does no harm; text without any gives an empty address, which
    // opens nothing.
    const qsizetype separator = entry.indexOf(QLatin1Char(';'));
    return separator < 0 ? QString() : entry.mid(separator + 3).trimmed();
}

void THistoryCombo::Add(const QDateTime& when, const QString& address)
{
    m_combo->insertItem(0, EntryText(when, address));
    while (m_combo->count() > MaxEntries)
        m_combo->removeItem(m_combo->count() - 1);
    // Inserting above the selected entry moves the selection down with it, so the newest one is
    // selected again.
    m_combo->setCurrentIndex(0);
}

bool THistoryCombo::eventFilter(QObject* watched, QEvent* event)
{
    // Read-only: keys neither change the entry nor open one.
    if (watched == m_combo && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease))
        return true;
    return QObject::eventFilter(watched, event);
}
