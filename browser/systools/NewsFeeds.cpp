/*
 * Shows news feeds as a tree, with feeds as roots and their items below, and a preview of the item
 * under the mouse. RefreshRootNews builds the roots from the settings; RefreshNews fetches one
 * feed, parses it and replaces its children. A press in the tree is caught by eventFilter and
 * queued to NewsTreeViewClick, which refreshes a feed or opens an item's link. Fetches and queued
 * presses remember m_generation and a position instead of a node pointer, since a rebuild deletes
 * the nodes.
 */
#include "browser/systools/NewsFeeds.h"

#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"
#include "browser/systools/SmallDownload.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QMenu>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

// The settings are held by reference and read anew at each use, so they have to outlive the
// widget.
TNewsFeeds::TNewsFeeds(const TXIniClass& settings, TOpenAddress open, Kivo::TLogSink log, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_open(std::move(open))
    , m_log(std::move(log))
    , m_tree(new QTreeWidget(this))
    , m_memo(new QPlainTextEdit(this))
    , m_menu(new QMenu(m_tree))
    , m_refreshAll(new QAction(m_menu))
{
    setObjectName(QStringLiteral("NewsBody"));
    m_tree->setObjectName(QStringLiteral("NewsTreeView"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without tracking, itemEntered would come only while a button is held down, and the preview
    // would not follow the mouse.
    m_tree->setMouseTracking(true);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse events of the tree arrive at its viewport, so the filter has to sit there.
    m_tree->viewport()->installEventFilter(this);
    auto* preview = new QFrame(this);
    preview->setObjectName(QStringLiteral("NewsPreviewPanel"));
    preview->setFrameShape(QFrame::StyledPanel);
    preview->setFrameShadow(QFrame::Sunken);
    preview->setFixedHeight(107);
    m_memo->setObjectName(QStringLiteral("NewsMemo"));
    m_memo->setReadOnly(true);
    m_memo->setFrameShape(QFrame::NoFrame);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* previewLayout = new QVBoxLayout(preview);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->addWidget(m_memo);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_tree, 1);
    layout->addWidget(preview);

    m_menu->setObjectName(QStringLiteral("NewsPopupActionBarEx"));
    m_refreshAll->setObjectName(QStringLiteral("AlleNachrichtenaktualisieren1"));
    m_menu->addAction(m_refreshAll);
    ApplyTexts();
    connect(m_refreshAll, &QAction::triggered, this, &TNewsFeeds::AlleNachrichtenaktualisieren1Click);
    // The position is relative to the viewport, not to the tree widget.
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { m_menu->popup(m_tree->viewport()->mapToGlobal(position)); });
    connect(m_tree, &QTreeWidget::itemEntered, this, &TNewsFeeds::ShowPreview);
}

// Links come from the feed, so just these three schemes are passed on. A relative link has no
// scheme and is refused, as is a "file" or "javascript" one.
bool TNewsFeeds::IsOpenableLink(const QString& link)
{
    const QString scheme = QUrl(link.trimmed()).scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"ftp";
}

void TNewsFeeds::RefreshRootNews()
{
    Kivo::Guarded(m_log, "TMainForm.RefreshRootNews", [&] {
        // Makes answers and presses still under way stale before their nodes are deleted.
        ++m_generation;
        m_tree->setUpdatesEnabled(false);
        m_tree->clear();
        const QIcon icon = style()->standardIcon(QStyle::SP_DriveNetIcon);
        for (int i = 0; i < m_settings.NewsNames.size(); ++i) {
            auto* root = new QTreeWidgetItem(m_tree, QStringList{m_settings.NewsNames.at(i)});
            root->setIcon(0, icon);
            // The position in NewsNames, which is also the position of the root in the tree and of
            // its address in NewsURLs.
            root->setData(0, FeedRole, i);
        }
        m_tree->setUpdatesEnabled(true);
        m_memo->clear();
    });
}

// Takes a root; for null or an item, done gets false at once. Otherwise done waits for the answer
// and tells whether the items were replaced.
void TNewsFeeds::RefreshNews(QTreeWidgetItem* root, const QString& address, std::function<void(bool)> done)
{
    Kivo::Guarded(m_log, "TMainForm.RefreshNews", [&] {
        if (!root || root->parent()) {
            if (done)
                done(false);
            return;
        }
        if (!m_network)
            m_network = new QNetworkAccessManager(this);
        // Read now, because the root may no longer exist when the answer comes.
        const int feed = root->data(0, FeedRole).toInt();
        // If feed 2 is asked for at generation 5 and the roots are rebuilt, the answer finds
        // generation 6, changes nothing and reports false.
        FetchSmallFile(*m_network, QUrl(address.trimmed()), MaxFeedBytes, m_timeoutMs, this,
                       [this, feed, generation = m_generation, done](const TDownloadResult& download) {
                           // Set to true as the last step, so each early return below counts as a
                           // failure.
                           bool ok = false;
                           Kivo::Guarded(m_log, "TMainForm.RefreshNews", [&] {
                               // The roots were rebuilt meanwhile: the answer belongs to none of them.
                               QTreeWidgetItem* root = generation == m_generation ? m_tree->topLevelItem(feed) : nullptr;
                               if (!root || !download.Ok)
                                   return;
                               // Parsed first: a feed that cannot be read keeps the items it had.
                               const TFeedResult parsed = TFeedParser::Parse(download.Data);
                               if (!parsed.Ok) {
                                   m_log(Kivo::ExceptionLine("TMainForm.RefreshNews", parsed.Error), true);
                                   return;
                               }
                               m_tree->setUpdatesEnabled(false);
                               // takeChildren hands over ownership, so the old items must be
                               // deleted here. Removing them first keeps a repeated refresh from
                               // doubling the list.
                               qDeleteAll(root->takeChildren());
                               const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
                               for (const TFeedItem& item : parsed.Items) {
                                   auto* node = new QTreeWidgetItem(root, QStringList{item.Title});
                                   node->setIcon(0, icon);
                                   node->setData(0, LinkRole, item.Link);
                                   node->setData(0, DescriptionRole, item.Description);
                               }
                               root->setExpanded(true);
                               m_tree->setUpdatesEnabled(true);
                               ok = true;
                           });
                           // Stands after the guarded block, so the early returns inside it still
                           // reach the caller.
                           if (done)
                               done(ok);
                       });
    });
}

void TNewsFeeds::AlleNachrichtenaktualisieren1Click()
{
    Kivo::Guarded(m_log, "TMainForm.AlleNachrichtenaktualisieren1Click", [&] {
        // Starts the fetches without waiting for one another. value() gives an empty address when
        // there are fewer addresses than names.
        for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
            RefreshNews(m_tree->topLevelItem(i), m_settings.NewsURLs.value(i));
    });
}

// A feed is fetched again, an item opens its link. An item without a link does nothing, while a
// link of another scheme is refused with a line in the log.
void TNewsFeeds::NewsTreeViewClick(QTreeWidgetItem* item)
{
    Kivo::Guarded(m_log, "TMainForm.NewsTreeViewClick", [&] {
        if (!item)
            return;
        if (!item->parent()) {
            RefreshNews(item, m_settings.NewsURLs.value(m_tree->indexOfTopLevelItem(item)));
            return;
        }
        const QString link = item->data(0, LinkRole).toString().trimmed();
        if (link.isEmpty())
            return;
        if (!IsOpenableLink(link)) {
            m_log(LanguagePack().Format(632, {link}), true);
            return;
        }
        m_open(link);
    });
}

// A feed has no description, so entering one empties the preview.
void TNewsFeeds::ShowPreview(QTreeWidgetItem* item)
{
    Kivo::Guarded(m_log, "TMainForm.NewsTreeViewMouseMove", [&] {
        if (!item || !item->parent()) {
            m_memo->clear();
            return;
        }
        const QString description = item->data(0, DescriptionRole).toString();
        // Set as plain text, so markup in a description is shown literally and not interpreted.
        m_memo->setPlainText(description.isEmpty() ? LangText(272) : description);
    });
}

bool TNewsFeeds::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tree->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Any button on the icon or the text of the selected node acts on it.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            QTreeWidgetItem* item = m_tree->itemAt(mouse->position().toPoint());
            // The left button selects first and so acts on any node it hits; the other buttons act
            // just on a node that was already selected.
            if (item && mouse->button() == Qt::LeftButton)
                m_tree->setCurrentItem(item);
            if (item && item == m_tree->currentItem()) {
                // The rectangle starts after the indentation, so a press on the expand arrow does
                // not start a refresh.
                const QRect text = m_tree->visualItemRect(item);
                if (text.contains(mouse->position().toPoint())) {
                    // Handled after the press; the node is found again by its place.
                    QTreeWidgetItem* root = item->parent() ? item->parent() : item;
                    const int top = m_tree->indexOfTopLevelItem(root);
                    // The second item of the third feed is kept as 2 and 1; a feed itself has -1
                    // as its child.
                    const int child = item->parent() ? root->indexOfChild(item) : -1;
                    // Queued because the filter runs before the tree has handled the press, and
                    // acting now could delete nodes the tree is about to use.
                    QMetaObject::invokeMethod(
                        this,
                        [this, top, child, generation = m_generation] {
                            QTreeWidgetItem* node = generation == m_generation ? m_tree->topLevelItem(top) : nullptr;
                            // Gives null when a refresh has meanwhile left fewer items, and the
                            // press is then dropped.
                            if (node && child >= 0)
                                node = node->child(child);
                            if (node)
                                NewsTreeViewClick(node);
                        },
                        Qt::QueuedConnection);
                }
            }
        } else if (event->type() == QEvent::MouseMove) {
            // itemEntered is not emitted for the empty area below the nodes, so the preview is
            // cleared here.
            if (!m_tree->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint()))
                m_memo->clear();
        } else if (event->type() == QEvent::Leave) {
            m_memo->clear();
        }
    }
    // The press is not swallowed; the tree still handles it for selecting and expanding.
    return QWidget::eventFilter(watched, event);
}

void TNewsFeeds::ApplyTexts()
{
    m_refreshAll->setText(LangText(207));
}

// Just the menu entry is worded anew: feed names come from the settings and item titles from the
// feeds.
void TNewsFeeds::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ApplyTexts();
    QWidget::changeEvent(event);
}
