/*
 * Turns the store's flat list of visits into a three-level tree for a Qt view. CacheEntries keeps
 * day, host id and lower-case text per entry, Matches picks the entries that pass the filter, and
 * Build groups them into m_days, m_hosts and m_items, where a day points to a run of hosts and a
 * host to a run of items. The tree changes between beginResetModel and endResetModel, since index
 * ids are computed from the current day count. Titles and times to show are fetched from the store
 * when data is called.
 */
#include "browser/shell/HistoryModel.h"

#include "browser/settings/LanguagePack.h"
#include "browser/shell/HistoryStore.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <numeric>

THistoryModel::THistoryModel(THistoryStore& store, QObject* parent)
    : QAbstractItemModel(parent)
    , m_store(store)
{
}

QString THistoryModel::HostOf(const QString& address)
{
    const qsizetype scheme = address.indexOf(QStringLiteral("://"));
    if (scheme < 0) {
        const qsizetype colon = address.indexOf(u':');
        return colon > 0 ? address.left(colon).toLower() : address;
    }
    qsizetype begin = scheme + 3;
    qsizetype end = begin;
    while (end < address.size() && address.at(end) != u'/' && address.at(end) != u'?' && address.at(end) != u'#')
        ++end;
    // Searching backwards from the end of this part leaves an @ in the path alone and takes the
    // last one, so a user name may itself hold an @.
    const qsizetype at = address.lastIndexOf(u'@', end - 1);
    if (at >= begin)
        begin = at + 1;
    qsizetype hostEnd = end;
    // A bracketed IPv6 host has colons of its own, so it ends at the bracket and not at the first
    // colon.
    if (begin < end && address.at(begin) == u'[') {
        const qsizetype close = address.indexOf(u']', begin);
        if (close >= 0 && close < end)
            hostEnd = close + 1;
    } else {
        const qsizetype colon = address.indexOf(u':', begin);
        if (colon >= 0 && colon < end)
            hostEnd = colon;
    }
    const QString host = address.mid(begin, hostEnd - begin).toLower();
    return host.isEmpty() ? address.left(scheme).toLower() : host;
}

// Entries are cached by position, so the loop starts at the number already cached and does only
// the rest. A changed title of a cached entry is not noticed here; StoreChanged updates it.
void THistoryModel::CacheEntries()
{
    const qsizetype count = m_store.Count();
    if (static_cast<qsizetype>(m_entryDay.size()) > count) {
        // The store was cleared or compacted: cache anew.
        m_entryDay.clear();
        m_entryHost.clear();
        m_haystack.clear();
        m_matchesValid = false;
    }
    m_entryDay.reserve(count);
    m_entryHost.reserve(count);
    m_haystack.reserve(count);
    // Day boundaries in local time, computed once per day met.
    qint64 dayStart = 0;
    // An end before the start marks an empty day, so the first entry computes its own bounds.
    qint64 dayEnd = -1;
    int julian = 0;
    if (static_cast<qsizetype>(m_entryDay.size()) < count)
        m_matchesValid = false;  // the kept matches lack the new entries
    for (qsizetype i = static_cast<qsizetype>(m_entryDay.size()); i < count; ++i) {
        const THistoryEntry entry = m_store.Entry(int(i));
        if (entry.Time < dayStart || entry.Time >= dayEnd) {
            const QDate date = QDateTime::fromMSecsSinceEpoch(entry.Time).date();
            julian = static_cast<int>(date.toJulianDay());
            // startOfDay follows daylight saving, so a day may last 23 or 25 hours.
            dayStart = date.startOfDay().toMSecsSinceEpoch();
            dayEnd = date.addDays(1).startOfDay().toMSecsSinceEpoch();
        }
        m_entryDay.push_back(julian);
        const QString host = HostOf(entry.Address);
        // Ids are handed out once and stay for the life of the model, even after the store is
        // cleared, so m_hostNames can hold hosts without a visit.
        auto id = m_hostIds.constFind(host);
        if (id == m_hostIds.cend()) {
            id = m_hostIds.insert(host, static_cast<int>(m_hostNames.size()));
            m_hostNames.append(host);
        }
        m_entryHost.push_back(*id);
        m_haystack.append((entry.Address + u'\n' + entry.Title).toLower());
    }
}

void THistoryModel::Rebuild()
{
    beginResetModel();
    // The kept matches go even when no entry was added, because a new title can change which
    // filters an entry passes.
    m_matchesValid = false;
    CacheEntries();
    Build();
    endResetModel();
}

void THistoryModel::StoreChanged(int index)
{
    // After -1 the same index can stand for another visit, so no cached value may stay.
    if (index < 0) {
        m_entryDay.clear();
        m_entryHost.clear();
        m_haystack.clear();
    } else if (index < m_haystack.size()) {
        // Only the title of a cached visit changes, so its day and host stay right. A new visit
        // lies past the end and is cached by Rebuild.
        const THistoryEntry entry = m_store.Entry(index);
        m_haystack[index] = (entry.Address + u'\n' + entry.Title).toLower();
    }
    Rebuild();
}

void THistoryModel::SetFilter(const QString& text)
{
    const QString filter = text.trimmed().toLower();
    // An unchanged filter needs no reset, which would fold up the view's open branches.
    if (filter == m_filter && m_matchesValid)
        return;
    beginResetModel();
    // Must come before Build: it may find new entries and mark the kept matches as stale.
    CacheEntries();
    m_filter = filter;
    Build();
    endResetModel();
}

// Returns entry indices in ascending order: from the kept list of the same filter, by narrowing
// the list of a prefix, or by a full scan. With "ki" and "kivo" kept, "kivob" tests just the
// entries of "kivo", since a text that lacks "kivo" cannot contain "kivob". A hit is not moved to
// the end, so past 32 lists the one computed first goes.
std::vector<int> THistoryModel::Matches()
{
    if (!m_matchesValid)
        m_recent.clear();
    m_matchesValid = true;
    for (const TMatches& recent : std::as_const(m_recent)) {
        if (recent.Filter == m_filter)
            return recent.Entries;
    }
    const int count = static_cast<int>(m_entryDay.size());
    std::vector<int> matches;
    // The longest earlier filter that this one extends.
    const TMatches* base = nullptr;
    for (const TMatches& recent : std::as_const(m_recent)) {
        if (!recent.Filter.isEmpty() && m_filter.startsWith(recent.Filter)
            && (!base || recent.Filter.size() > base->Filter.size()))
            base = &recent;
    }
    if (base) {
        matches.reserve(base->Entries.size());
        for (const int e : base->Entries) {
            if (m_haystack.at(e).contains(m_filter))
                matches.push_back(e);
        }
    } else {
        matches.reserve(count);
        for (int e = 0; e < count; ++e) {
            if (m_filter.isEmpty() || m_haystack.at(e).contains(m_filter))
                matches.push_back(e);
        }
    }
    // base points into m_recent, so the append, which may move the list, comes after its last use.
    m_recent.append({m_filter, matches});
    if (m_recent.size() > 32)
        m_recent.removeFirst();
    return matches;
}

void THistoryModel::Build()
{
    const std::vector<int> matches = Matches();
    m_days.clear();
    m_hosts.clear();
    m_items.clear();
    m_items.reserve(matches.size());
    // Visits are stored oldest first: newest first, the days come in runs.
    bool ordered = true;
    // Days can step back, for example after the clock was set back. One such step sends all
    // matches to the sorting path, which orders days, hosts and visits by the same rules.
    for (size_t i = 1; i < matches.size() && ordered; ++i)
        ordered = m_entryDay[matches[i - 1]] <= m_entryDay[matches[i]];
    if (ordered)
        Group(matches);
    else
        GroupSorted(matches);
}

// A counting sort per day run, which needs the days in ascending order: one backward walk counts,
// a second one places. For visits 7, 8 and 9 of hosts b, a and b on one day, the counts are a 1
// and b 2, the first places a 0 and b 1, and m_items becomes 8, 9, 7.
void THistoryModel::Group(const std::vector<int>& matches)
{
    // Hosts in alphabetical order within a day.
    std::vector<int> seen(m_hostNames.size(), -1);  // the day run a host was last met in
    std::vector<int> slot(m_hostNames.size(), 0);
    std::vector<int> dayHosts;
    qsizetype end = static_cast<qsizetype>(matches.size());
    int run = 0;
    while (end > 0) {
        const int day = m_entryDay[matches[end - 1]];
        qsizetype begin = end - 1;
        while (begin > 0 && m_entryDay[matches[begin - 1]] == day)
            --begin;
        dayHosts.clear();
        for (qsizetype i = end - 1; i >= begin; --i) {
            const int host = m_entryHost[matches[i]];
            // Comparing run numbers resets a host's count at its first visit in a day, without
            // clearing the whole array for every day.
            if (seen[host] != run) {
                seen[host] = run;
                slot[host] = 0;
                dayHosts.push_back(host);
            }
            ++slot[host];
        }
        std::sort(dayHosts.begin(), dayHosts.end(),
                  [&](int a, int b) { return m_hostNames.at(a) < m_hostNames.at(b); });
        m_days.push_back({day, static_cast<int>(m_hosts.size()), static_cast<int>(dayHosts.size())});
        int offset = static_cast<int>(m_items.size());
        for (const int host : dayHosts) {
            // The count must be read before the slot is reused as a position.
            const int items = slot[host];
            m_hosts.push_back({static_cast<int>(m_days.size()) - 1, host, offset, items});
            slot[host] = offset;  // from here on: the next free place of the host
            offset += items;
        }
        m_items.resize(offset);
        for (qsizetype i = end - 1; i >= begin; --i) {
            const int e = matches[i];
            m_items[slot[m_entryHost[e]]++] = e;
        }
        end = begin;
        ++run;
    }
}

// Packs the sort order into one number: day from bit 44, host rank from bit 24, entry in the low
// 24 bits. Day and entry are subtracted from a maximum so that later ones sort first: entry 5
// gives 16777210 and comes before entry 4 with 16777211.
void THistoryModel::GroupSorted(const std::vector<int>& matches)
{
    // Hosts in alphabetical order within a day.
    std::vector<int> hostRank(m_hostNames.size());
    {
        std::vector<int> order(m_hostNames.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int a, int b) { return m_hostNames.at(a) < m_hostNames.at(b); });
        for (int r = 0; r < static_cast<int>(order.size()); ++r)
            hostRank[order[r]] = r;
    }
    // Newest day first, then host, then newest visit first.
    std::vector<std::pair<quint64, int>> keys;
    keys.reserve(matches.size());
    for (const int e : matches) {
        // Day 2460000 gives 1048575 - 60000 = 988575 and the next day 988574. The clamp keeps the
        // result within its 20 bits.
        const quint64 day = static_cast<quint64>(std::clamp(0xFFFFF - (m_entryDay[e] - 2400000), 0, 0xFFFFF));
        const quint64 key = (day << 44) | (static_cast<quint64>(hostRank[m_entryHost[e]] & 0xFFFFF) << 24)
                            | static_cast<quint64>(0xFFFFFF - (e & 0xFFFFFF));
        keys.emplace_back(key, e);
    }
    std::sort(keys.begin(), keys.end());
    for (const auto& [key, e] : keys) {
        const int day = m_entryDay[e];
        if (m_days.empty() || m_days.back().JulianDay != day)
            m_days.push_back({day, static_cast<int>(m_hosts.size()), 0});
        const int host = m_entryHost[e];
        // The test for a zero host count opens a new host on a new day, even when that day starts
        // with the host the last one ended with.
        if (m_hosts.empty() || m_days.back().HostCount == 0 || m_hosts.back().HostId != host) {
            m_hosts.push_back({static_cast<int>(m_days.size()) - 1, host, static_cast<int>(m_items.size()), 0});
            ++m_days.back().HostCount;
        }
        m_items.push_back(e);
        ++m_hosts.back().ItemCount;
    }
}

// The internal id names the parent: 0 for a day row, 1 + day for a host row, 1 + days + host for a
// visit row. With 2 days and 3 hosts, host rows carry 1 or 2 and visit rows 3 to 5. Such ids hold
// only until the next reset.
QModelIndex THistoryModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < static_cast<int>(m_days.size()) ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    const quintptr id = parent.internalId();
    const quintptr days = m_days.size();
    if (id == 0) {
        const TDay& day = m_days[parent.row()];
        return row < day.HostCount ? createIndex(row, 0, quintptr(1 + parent.row())) : QModelIndex();
    }
    if (id <= days) {
        const int host = m_days[id - 1].FirstHost + parent.row();
        return row < m_hosts[host].ItemCount ? createIndex(row, 0, quintptr(1 + days + host)) : QModelIndex();
    }
    return {};
}

QModelIndex THistoryModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const quintptr id = child.internalId();
    const quintptr days = m_days.size();
    if (id == 0)
        return {};
    if (id <= days)
        return createIndex(static_cast<int>(id - 1), 0, quintptr(0));
    // Undoes the id of a visit row. The parent's row is the host's place within its day, not its
    // place in m_hosts.
    const int host = static_cast<int>(id - 1 - days);
    const int day = m_hosts[host].Day;
    return createIndex(host - m_days[day].FirstHost, 0, quintptr(1 + day));
}

int THistoryModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return static_cast<int>(m_days.size());
    const quintptr id = parent.internalId();
    if (id == 0)
        return m_days[parent.row()].HostCount;
    if (id <= m_days.size())
        return m_hosts[m_days[id - 1].FirstHost + parent.row()].ItemCount;
    return 0;
}

int THistoryModel::columnCount(const QModelIndex&) const
{
    return 1;
}

// A day or host is created only for a matching visit, so neither is ever empty and no count is
// needed. The root says yes even for an empty tree.
bool THistoryModel::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid() || parent.internalId() <= m_days.size();
}

QVariant THistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const quintptr id = index.internalId();
    const quintptr days = m_days.size();
    if (id == 0) {
        if (role != Qt::DisplayRole)
            return {};
        // dayOfWeek gives 1 for Monday to 7 for Sunday; the remainder by 7 turns Sunday into 0 and
        // so into text 210.
        const QDate date = QDate::fromJulianDay(m_days[index.row()].JulianDay);
        // Texts 210 to 216: Sunday to Saturday.
        return QString(LangText(210 + date.dayOfWeek() % 7) + QStringLiteral(", ")
                       + date.toString(QStringLiteral("dd.MM.yyyy")));
    }
    if (id <= days) {
        if (role != Qt::DisplayRole)
            return {};
        return m_hostNames.at(m_hosts[m_days[id - 1].FirstHost + index.row()].HostId);
    }
    const THost& host = m_hosts[id - 1 - days];
    const int entryIndex = m_items[host.FirstItem + index.row()];
    // The store can shrink before the tree has been rebuilt, and an old entry index would then lie
    // past its end.
    if (entryIndex >= m_store.Count())
        return {};
    const THistoryEntry entry = m_store.Entry(entryIndex);
    switch (role) {
    case Qt::DisplayRole:
        return entry.Title.isEmpty() ? entry.Address : entry.Title;
    case Qt::ToolTipRole:
        return QString(entry.Address + u'\n'
                       + QDateTime::fromMSecsSinceEpoch(entry.Time).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
    case AddressRole:
        return entry.Address;
    default:
        return {};
    }
}
