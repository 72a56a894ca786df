#include "browser/shell/OpenPagesGroup.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebView.h"
#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/NewNameForm.h"

#include <QActionGroup>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

struct TMenuEntry {
    const char* Name;
    int TextNumber;
    int Seconds;  // refresh entries: the interval; -1 off, 0 the page options
};

const TMenuEntry kRefreshEntries[] = {
    {"Refresh5SecPopup", 149, 5},     {"Refresh15SecPopup", 150, 15}, {"Refresh30SecPopup", 151, 30},
    {"Refresh1MinPopup", 147, 60},    {"Refresh5MinPopup", 148, 300}, {"NoRefreshPopup", 152, -1},
    {"CustomRefreshPopup", 199, 0},
};

const TMenuEntry kOtherEntries[] = {
    {"RenamePage", 196, 0},
    {"NamebeineuerNavigationbeibehalten1", 197, 0},
    {"Bildvorschauanzeigen1", 200, 0},
};

}  // namespace

TOpenPagesGroup::TOpenPagesGroup(QTreeWidget* tree, TBrowserList& list, TXIniClass& settings, Kivo::TLogSink log,
                                 QWidget* parent)
    : QWidget(parent)
    , m_tree(tree)
    , m_list(list)
    , m_settings(settings)
    , m_log(std::move(log))
    , m_menu(new QMenu(tree))
    , m_refreshMenu(new QMenu(m_menu))
    , m_refreshGroup(new QActionGroup(this))
{
    setObjectName(QStringLiteral("OpenPagesBody"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tree);
    tree->installEventFilter(this);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);

    m_menu->setObjectName(QStringLiteral("BrowserPopupMenu"));
    m_refreshMenu->setObjectName(QStringLiteral("RefreshPopupMenu"));
    m_refreshGroup->setExclusive(true);
    for (const TMenuEntry& entry : kRefreshEntries) {
        QAction* action = m_refreshMenu->addAction(QString());
        action->setObjectName(QString::fromLatin1(entry.Name));
        action->setCheckable(true);
        action->setData(entry.Seconds);
        m_refreshGroup->addAction(action);
    }
    m_menu->addMenu(m_refreshMenu);
    m_menu->addSeparator();
    for (const TMenuEntry& entry : kOtherEntries) {
        QAction* action = m_menu->addAction(QString());
        action->setObjectName(QString::fromLatin1(entry.Name));
    }
    Entry("NamebeineuerNavigationbeibehalten1")->setCheckable(true);
    Entry("Bildvorschauanzeigen1")->setCheckable(true);
    ApplyTexts();

    connect(m_refreshGroup, &QActionGroup::triggered, this, &TOpenPagesGroup::RefreshPopupClick);
    connect(Entry("RenamePage"), &QAction::triggered, this, &TOpenPagesGroup::RenamePageClick);
    connect(Entry("NamebeineuerNavigationbeibehalten1"), &QAction::triggered, this, [this](bool keep) {
        Kivo::Guarded(m_log, "TMainForm.NamebeineuerNavigationbeibehalten1Click", [&] {
            if (TBrowserClass* page = m_list.GetActiveClass())
                page->KeepName = keep;
        });
    });
    connect(Entry("Bildvorschauanzeigen1"), &QAction::triggered, this, [this](bool on) {
        Kivo::Guarded(m_log, "TMainForm.Bildvorschauanzeigen1Click", [&] {
            m_settings.ShowPreviewInList = on;
            ApplyPreview();
        });
    });
    connect(tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        Kivo::Guarded(m_log, "TMainForm.BrowserPopupMenuPopup", [&] {
            if (!m_list.GetActiveClass())
                return;
            BrowserPopupMenuPopup();
            m_menu->popup(m_tree->viewport()->mapToGlobal(position));
        });
    });
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] { Q_EMIT PageOptionsRequested(); });
    ApplyPreview();
}

QAction* TOpenPagesGroup::Entry(const char* name) const
{
    return m_menu->findChild<QAction*>(QString::fromLatin1(name));
}

const char* TOpenPagesGroup::RefreshEntryFor(int seconds)
{
    for (const TMenuEntry& entry : kRefreshEntries) {
        if (entry.Seconds == seconds && seconds != 0)
            return entry.Name;
    }
    return "CustomRefreshPopup";
}

void TOpenPagesGroup::BrowserPopupMenuPopup()
{
    Kivo::Guarded(m_log, "TMainForm.BrowserPopupMenuPopup", [&] {
        const int seconds = m_list.GetActiveRefreshInterval();
        Entry(RefreshEntryFor(seconds))->setChecked(true);
        const TBrowserClass* page = m_list.GetActiveClass();
        Entry("NamebeineuerNavigationbeibehalten1")->setChecked(page && page->KeepName);
        Entry("Bildvorschauanzeigen1")->setChecked(m_settings.ShowPreviewInList);
    });
}

void TOpenPagesGroup::RefreshPopupClick(QAction* entry)
{
    Kivo::Guarded(m_log, "TMainForm.RefreshPopupClick", [&] {
        const int seconds = entry->data().toInt();
        if (seconds > 0)
            m_list.SetActiveRefreshInterval(true, seconds);
        else if (seconds < 0)
            m_list.SetActiveRefreshInterval(false, 30);
        else
            Q_EMIT PageOptionsRequested();
        // The tick follows the page, also when the page options are not there.
        BrowserPopupMenuPopup();
    });
}

void TOpenPagesGroup::RenamePageClick()
{
    Kivo::Guarded(m_log, "TMainForm.RenamePageClick", [&] {
        TBrowserClass* page = m_list.GetActiveClass();
        if (!page)
            return;
        QPointer<IWebView> view = page->WebBrowser();
        TNewNameForm::Ask(window(), page->Title, [this, view](const QString& name, bool keepName) {
            Kivo::Guarded(m_log, "TMainForm.RenamePageClick", [&] {
                const int index = view ? m_list.GetBrowserIndex(view) : -1;
                if (index < 0)
                    return;
                TBrowserClass* renamed = m_list.GetList(index);
                renamed->Title = name;
                renamed->KeepName = keepName;
                if (QTreeWidgetItem* item = m_tree->topLevelItem(m_list.GetBrowserPageControlIndex(view)))
                    item->setText(0, name);
                renamed->SetTabName();
            });
        });
    });
}

void TOpenPagesGroup::ApplyPreview()
{
    const int size = m_settings.ShowPreviewInList ? 32 : 16;
    m_tree->setIconSize(QSize(size, size));
}

bool TOpenPagesGroup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter activates the page (the tree's own activation); every other key
        // is swallowed, so that moving the selection never switches pages.
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Tab && key != Qt::Key_Backtab)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TOpenPagesGroup::ApplyTexts()
{
    m_refreshMenu->setTitle(LangText(198));
    for (const TMenuEntry& entry : kRefreshEntries)
        Entry(entry.Name)->setText(LangText(entry.TextNumber));
    for (const TMenuEntry& entry : kOtherEntries)
        Entry(entry.Name)->setText(LangText(entry.TextNumber));
}

void TOpenPagesGroup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ApplyTexts();
    QWidget::changeEvent(event);
}
