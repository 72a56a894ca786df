/*
 * Collects one server listing into two staging vectors and publishes it to a Qt table view in a
 * single model reset. BeginListing empties the staging lists, the Add calls append folders and
 * links to one and files to the other, and EndListing sorts the files, joins both lists and swaps
 * the result into the rows on display. The view's queries read the published rows, so a half-read
 * listing does not show. File icons are found by extension and cached in a mutable hash that the
 * const query path fills.
 */
#include "ftpclient/FTPListModel.h"

#include "ftpclient/TransferText.h"

#include <QApplication>
#include <QCollator>
#include <QMimeDatabase>
#include <QStyle>

#include <algorithm>
#include <numeric>

TFTPListModel::TFTPListModel(QObject* parent) : QAbstractTableModel(parent) {}

void TFTPListModel::BeginListing()
{
    // Also drops what an earlier listing left if its EndListing did not come; the rows on display
    // stay as they are.
    m_folders.clear();
    m_files.clear();
}

void TFTPListModel::AddDir(const QString& name)
{
    m_folders.push_back(TEntry{name, TKind::Folder, {}, {}, {}, {}, 0});
}

void TFTPListModel::AddLink(const QString& name)
{
    // Links go into the folder list, so they keep their place among the folders.
    m_folders.push_back(TEntry{name, TKind::Link, {}, {}, {}, {}, 0});
}

void TFTPListModel::AddFile(const QString& name, const QString& permissions, qint64 size, const QString& date,
                            const QString& owner, const QString& group)
{
    m_files.push_back(TEntry{name, TKind::File, permissions, date, owner, group, size});
}

void TFTPListModel::EndListing()
{
    // Each name is turned into a sort key once, so the sort compares ready keys instead of
    // collating two strings per comparison.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseSensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(m_files.size());
    for (const TEntry& file : m_files)
        keys.push_back(collator.sortKey(file.Name));
    // Indices are sorted rather than entries, because keys[i] belongs to m_files[i] and the two
    // must stay matched. For the names b, a, c the order becomes 1, 0, 2.
    std::vector<size_t> order(m_files.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) { return keys[a].compare(keys[b]) < 0; });

    std::vector<TEntry> entries;
    entries.reserve(m_folders.size() + m_files.size());
    std::move(m_folders.begin(), m_folders.end(), std::back_inserter(entries));
    for (size_t i : order)
        entries.push_back(std::move(m_files[i]));
    // Moved-from entries still count as elements, so both lists are cleared before the next
    // listing.
    m_folders.clear();
    m_files.clear();

    beginResetModel();
    m_entries.swap(entries);
    endResetModel();
}

void TFTPListModel::Clear()
{
    m_folders.clear();
    m_files.clear();
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

QStringList TFTPListModel::Captions() const
{
    QStringList captions;
    captions.reserve(static_cast<qsizetype>(m_entries.size()));
    for (const TEntry& entry : m_entries)
        captions << entry.Name;
    return captions;
}

QIcon TFTPListModel::FileIcon(const QString& name) const
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    // The dot stays in the key: "a.tar.gz" gives ".gz", and ".profile" counts as an extension as a
    // whole.
    const QString extension = name.mid(dot);
    const auto found = m_icons.constFind(extension);
    if (found != m_icons.constEnd())
        return found.value();
    static const QMimeDatabase database;
    // MatchExtension judges the name alone, so no such file has to exist.
    const QMimeType type = database.mimeTypeForFile(QStringLiteral("x") + extension, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    // A fallback icon is cached too, so an unknown extension costs the search once.
    m_icons.insert(extension, icon);
    return icon;
}

QIcon TFTPListModel::FolderIcon()
{
    QIcon icon = QIcon::fromTheme(QStringLiteral("folder"));
    return icon.isNull() ? QApplication::style()->standardIcon(QStyle::SP_DirIcon) : icon;
}

QIcon TFTPListModel::LinkIcon()
{
    return QApplication::style()->standardIcon(QStyle::SP_DirLinkIcon);
}

int TFTPListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int TFTPListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TFTPListModel::data(const QModelIndex& index, int role) const
{
    // Entry() does not check its row, so an index past the end must stop here.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TEntry& entry = Entry(index.row());
    if (role == KindRole)
        return static_cast<int>(entry.Kind);
    if (role == BytesRole)
        return entry.Size;
    if (role == Qt::DecorationRole && index.column() == NameColumn) {
        static const QIcon folder = FolderIcon();
        static const QIcon link = LinkIcon();
        if (entry.Kind == TKind::Folder)
            return folder;
        if (entry.Kind == TKind::Link)
            return link;
        return FileIcon(entry.Name);
    }
    if (role == Qt::TextAlignmentRole && (index.column() == SizeColumn || index.column() == BytesColumn))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    if (index.column() == NameColumn)
        return entry.Name;
    if (entry.Kind != TKind::File)
        return {};  // folders and links have no details
    switch (index.column()) {
    case SizeColumn: return Kivo::FormatFileSize(entry.Size);
    case RightsColumn: return entry.Permissions;
    case DateColumn: return entry.Date;
    case OwnerColumn: return entry.Owner;
    case GroupColumn: return entry.Group;
    case BytesColumn: return QString::number(entry.Size);
    default: return {};
    }
}

QVariant TFTPListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Indexed by TColumn, so the order must follow that enum.
    static const char* const names[] = {"Name", "Größe", "Rechte", "Zuletzt geändert", "Besitzer", "Gruppe",
                                         "Größe in Bytes"};
    if (section < 0 || section >= ColumnCount)
        return {};
    return QString::fromUtf8(names[section]);
}

Qt::ItemFlags TFTPListModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the empty area of the view, where a drop is accepted too.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (Entry(index.row()).Kind != TKind::File)
        f |= Qt::ItemIsDropEnabled;
    return f;
}
