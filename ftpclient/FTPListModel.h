#pragma once

// The server list of the FTP client window: the entries of one listing,
// folders and links first in listing order, then the files in the locale's
// order (case-sensitive). A listing is collected while it is parsed and shown
// in one reset at its end.

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <vector>

class QStyle;

class TFTPListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class TKind { Folder = 0, Link = 1, File = 2 };
    enum TColumn { NameColumn, SizeColumn, RightsColumn, DateColumn, OwnerColumn, GroupColumn, BytesColumn,
                   ColumnCount };
    static constexpr int KindRole = Qt::UserRole + 1;
    static constexpr int BytesRole = Qt::UserRole + 2;

    struct TEntry {
        QString Name;
        TKind Kind = TKind::File;
        QString Permissions;
        QString Date;
        QString Owner;
        QString Group;
        qint64 Size = 0;
    };

    explicit TFTPListModel(QObject* parent = nullptr);

    // Collecting one listing; the view changes only at EndListing.
    void BeginListing();
    void AddDir(const QString& name);
    void AddLink(const QString& name);
    void AddFile(const QString& name, const QString& permissions, qint64 size, const QString& date,
                 const QString& owner, const QString& group);
    void EndListing();
    void Clear();

    const TEntry& Entry(int row) const { return m_entries[static_cast<size_t>(row)]; }
    QStringList Captions() const;

    // The icon of a file: by the extension from the last "." on, looked up once
    // per extension; none without an extension.
    QIcon FileIcon(const QString& name) const;
    static QIcon FolderIcon();
    static QIcon LinkIcon();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<TEntry> m_entries;
    std::vector<TEntry> m_folders;  // folders and links of the listing in progress
    std::vector<TEntry> m_files;
    mutable QHash<QString, QIcon> m_icons;
};
