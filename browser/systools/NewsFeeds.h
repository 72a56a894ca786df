#pragma once

// The news feeds of the side panel group "Nachrichten": one root per feed of
// the settings' list, its items below once it was fetched, and a preview of
// the item under the pointer. Feeds are fetched in the background, into
// memory; a feed replaces its items only when it was read completely.

#include "browser/shell/ExceptionReport.h"
#include "browser/systools/FeedParser.h"

#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QNetworkAccessManager;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TXIniClass;

class TNewsFeeds : public QWidget {
    Q_OBJECT
public:
    static constexpr int LinkRole = Qt::UserRole;
    static constexpr int DescriptionRole = Qt::UserRole + 1;
    static constexpr int FeedRole = Qt::UserRole + 2;  // roots: the feed's index
    static constexpr qint64 MaxFeedBytes = 5 * 1024 * 1024;
    static constexpr int DefaultTimeoutMs = 20000;

    using TOpenAddress = std::function<void(const QString& address)>;

    TNewsFeeds(const TXIniClass& settings, TOpenAddress open, Kivo::TLogSink log, QWidget* parent = nullptr);

    QTreeWidget* NewsTreeView() const { return m_tree; }
    QPlainTextEdit* NewsMemo() const { return m_memo; }
    QMenu* NewsPopupActionBarEx() const { return m_menu; }
    void SetTimeout(int ms) { m_timeoutMs = ms; }

    // One root per feed of the list; nothing is fetched.
    void RefreshRootNews();
    // Fetches the feed of the root; done (for tests) once it ended, with success.
    void RefreshNews(QTreeWidgetItem* root, const QString& address, std::function<void(bool)> done = {});
    void AlleNachrichtenaktualisieren1Click();
    // A click on a node: an item opens its link, a root fetches its feed.
    void NewsTreeViewClick(QTreeWidgetItem* item);
    // The preview for the node under the pointer (none: empty).
    void ShowPreview(QTreeWidgetItem* item);
    // Links that may open from a feed: http, https and ftp.
    static bool IsOpenableLink(const QString& link);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyTexts();

    const TXIniClass& m_settings;
    TOpenAddress m_open;
    Kivo::TLogSink m_log;
    QTreeWidget* m_tree;
    QPlainTextEdit* m_memo;
    QMenu* m_menu;
    QAction* m_refreshAll;
    QNetworkAccessManager* m_network = nullptr;
    int m_timeoutMs = DefaultTimeoutMs;
    // Counts the rebuilds of the roots: an answer for an older root is dropped.
    quint64 m_generation = 0;
};
