#pragma once

// The history as a tree by day (newest first), then by host, then the visits
// of that host on that day (newest first). A filter text keeps the visits whose
// address or title contains it, in any letter case.

#include <QAbstractItemModel>
#include <QList>
#include <QString>

#include <vector>

class THistoryStore;

class THistoryModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // The address of a visit (folders: none).
    static constexpr int AddressRole = Qt::UserRole + 1;

    explicit THistoryModel(THistoryStore& store, QObject* parent = nullptr);

    // Rebuilds the tree from the store (reads it when not yet read).
    void Rebuild();
    void SetFilter(const QString& text);
    // The store changed (an entry's index, or -1 for all): the tree follows.
    void StoreChanged(int index);
    const QString& Filter() const { return m_filter; }
    int VisitCount() const { return static_cast<int>(m_items.size()); }

    // The host shown for an address: the part between "://" and the path, without
    // user and port; other addresses show their scheme.
    static QString HostOf(const QString& address);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;

private:
    // Caches what every entry needs for grouping, for entries added since the last call.
    void CacheEntries();
    void Build();

    struct TDay {
        int JulianDay;
        int FirstHost;
        int HostCount;
    };
    struct THost {
        int Day;
        int HostId;
        int FirstItem;
        int ItemCount;
    };

    THistoryStore& m_store;
    QString m_filter;
    // Per entry of the store.
    std::vector<int> m_entryDay;
    std::vector<int> m_entryHost;
    QList<QString> m_haystack;  // address and title, lower case
    // Interned hosts.
    QList<QString> m_hostNames;
    QHash<QString, int> m_hostIds;
    // The tree.
    std::vector<TDay> m_days;
    std::vector<THost> m_hosts;
    std::vector<int> m_items;  // entry indices
    // The entries kept by the last filters, newest filter last: a longer filter
    // narrows the matches of its prefix, and deleting a key finds its filter here.
    struct TMatches {
        QString Filter;
        std::vector<int> Entries;
    };
    QList<TMatches> m_recent;
    bool m_matchesValid = false;
    std::vector<int> Matches();
    void Group(const std::vector<int>& matches);
    void GroupSorted(const std::vector<int>& matches);
};
