/*
 * Shows a filter field above the history tree and ties both to the store and the model. Building
 * is put off: until the tree has been opened or refreshed once, m_built is false, and filter edits
 * and store changes do not reach the model. From then on they go straight to it, and a click hands
 * the visit's address to the callback.
 */
#include "browser/shell/HistoryGroup.h"

#include "browser/settings/LanguagePack.h"
#include "browser/shell/HistoryModel.h"
#include "browser/shell/HistoryStore.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTreeView>
#include <QVBoxLayout>

THistoryGroup::THistoryGroup(THistoryStore& store, TOpenAddress open, Kivo::TLogSink log, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_open(std::move(open))
    , m_log(std::move(log))
    , m_model(new THistoryModel(store, this))
    , m_filter(new QLineEdit(this))
    , m_view(new QTreeView(this))
    , m_refresh(new QAction(this))
{
    setObjectName(QStringLiteral("HistoryBody"));
    m_filter->setObjectName(QStringLiteral("HistoryFilterEdit"));
    m_filter->setClearButtonEnabled(true);
    m_view->setObjectName(QStringLiteral("HistoryTreeView"));
    m_view->setHeaderHidden(true);
    m_view->setUniformRowHeights(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setModel(m_model);
    // With this policy the view shows its own actions as the context menu, so adding the action is
    // all the menu needs.
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_view->addAction(m_refresh);
    m_refresh->setObjectName(QStringLiteral("RefreshHistoryTreeAction"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_filter);
    layout->addWidget(m_view, 1);
    ApplyTexts();

    connect(m_refresh, &QAction::triggered, this, &THistoryGroup::RefreshHistoryTreeActionExecute);
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        Kivo::Guarded(m_log, "TMainForm.HistoryFilterChange", [&] {
            // Text typed before the first build is not lost: the refresh reads the field itself.
            if (m_built)
                m_model->SetFilter(text);
        });
    });
    connect(m_view, &QTreeView::clicked, this, &THistoryGroup::HistoryTreeViewClick);
    connect(&m_store, &THistoryStore::Changed, this, [this](int index) {
        Kivo::Guarded(m_log, "TMainForm.HistoryAddItems", [&] {
            if (m_built)
                m_model->StoreChanged(index);
        });
    });
}

void THistoryGroup::VerlaufGroupOpen()
{
    if (!m_built)
        RefreshHistoryTreeActionExecute();
}

void THistoryGroup::RefreshHistoryTreeActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.PrepareHistoryTree", [&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        m_built = true;
        // Loading comes first because it can compact the file and send Changed(-1); started from
        // inside SetFilter, that would nest one model reset in another.
        m_store.Load();
        // SetFilter returns early when the text is unchanged, so the Rebuild after it is what
        // picks up new store contents.
        m_model->SetFilter(m_filter->text());
        m_model->Rebuild();
    });
}

void THistoryGroup::HistoryTreeViewClick(const QModelIndex& index)
{
    Kivo::Guarded(m_log, "TMainForm.HistoryTreeViewClick", [&] {
        // Day and host rows give no address, so a click on them opens nothing.
        const QString address = index.data(THistoryModel::AddressRole).toString();
        if (!address.isEmpty())
            m_open(address);
    });
}

void THistoryGroup::ApplyTexts()
{
    m_filter->setPlaceholderText(LangText(624));
    m_refresh->setText(LangText(2));
}

void THistoryGroup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ApplyTexts();
    QWidget::changeEvent(event);
}
