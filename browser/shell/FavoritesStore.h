#pragma once

// The user's favorites: a folder of ".url" files ("[InternetShortcut]" with a
// "URL=" line) and subfolders, held as a tree in memory. Every change goes to
// the disk first and to the tree only when it succeeded. Names are one safe
// path component; nothing is ever overwritten, deletes go to the trash.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct TFavorite {
    bool IsFolder = false;
    QString Name;  // a folder's name, an item's file name without ".url"
    QString Path;  // absolute
    QString URL;   // items only
    QList<TFavorite> Children;
};

class TFavoritesStore {
public:
    static constexpr int MaxNameBytes = 255;
    // Folders of an imported file below this depth are merged into their parent.
    static constexpr int MaxImportDepth = 16;
    // Folders below this depth are not read.
    static constexpr int MaxFolderDepth = 64;

    // The outcome of a change: ok, or the number of the error text and its arguments.
    struct TResult {
        bool Ok = false;
        int Text = 0;
        QStringList Args;
        QString Path;  // the new path
    };

    explicit TFavoritesStore(QString root = DefaultFolder());
    // $XDG_DATA_HOME/Larkwood/KivoBrowser/Favorites
    static QString DefaultFolder();
    const QString& Root() const { return m_tree.Path; }

    // Reads the folder anew (creating it when missing); sorted when asked.
    void Load(bool sorted);
    void Sort() { SortTree(m_tree.Children); }
    const TFavorite& Tree() const { return m_tree; }
    const TFavorite* Find(const QString& path) const;
    // The folder a node stands in (the root for top-level nodes).
    QString FolderOf(const QString& path) const;

    // Folders before items; two folders are equal; items by caption,
    // locale-aware and case-sensitive.
    static bool LessThan(const TFavorite& a, const TFavorite& b);
    static void SortTree(QList<TFavorite>& nodes);

    static QString ReadURL(const QString& fileName);
    static QByteArray ComposeURLFile(const QString& url);

    // A name the user typed for a rename: not empty, not "." or "..", no "/" or
    // NUL, at most 255 bytes as a file name (with ".url" for an item).
    static bool IsAcceptableName(const QString& name, bool isItem);
    // Any text made into one safe path component.
    static QString SafeName(const QString& text);
    // "base + suffix", else "base (2) + suffix", ... : a name not yet taken in the folder.
    static QString FreeName(const QString& folder, const QString& base, const QString& suffix);

    // A new favorite in the folder; never overwrites.
    TResult Add(const QString& folder, const QString& title, const QString& url);
    // A new name for an item (without ".url") or a folder.
    TResult Rename(const QString& path, const QString& newName);
    // An item moves into the target folder, or into the folder of the target
    // item and before it there; an existing name is never replaced (text 235).
    TResult Move(const QString& sourcePath, const QString& targetPath);
    // Into the trash.
    TResult Delete(const QString& path);

    // Netscape bookmark files: the favorites found are added below the folder
    // (folders of the same name merge); returns the number of favorites added.
    int Import(const QByteArray& html, const QString& folder);
    QByteArray Export() const;

private:
    TFavorite* FindNode(const QString& path);
    TFavorite* ParentOf(const QString& path);
    void ReadFolder(TFavorite& folder, int depth);

    TFavorite m_tree;
};
