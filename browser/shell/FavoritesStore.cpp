/*
 * Keeps a folder of link files on disk and a tree of TFavorite nodes in memory in step, with the
 * node's path as the key between them. Load must run first, as it builds the tree that lookups,
 * changes and Export work on. Add, Rename, Move and Delete find their node by path, act on the
 * disk and then patch the tree, while Import writes to the disk alone and reloads. Node pointers
 * lead into nested lists, so they hold only until a list on their way changes.
 */
#include "browser/shell/FavoritesStore.h"

#include "common/PrivateFolder.h"
#include "common/SettingFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <functional>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>

namespace {

// Reading accepts the suffix in any letter case; Add, Rename and Import write it in lower case.
const QString kSuffix = QStringLiteral(".url");

// Renames without ever replacing an existing file or folder.
bool RenameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // These two codes mean that the file system or the kernel lacks the flag. Any other error,
    // such as EEXIST for a taken name, is final and must not reach the plain rename below.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // A file system without the flag: the check and the rename are close together.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        return false;
    // Plain rename would replace an existing file. The check above also asks for links because
    // exists() follows them and reports false for a dangling one.
    return ::rename(source.constData(), target.constData()) == 0;
}

// The text cut to at most maxBytes of UTF-8, at a character boundary.
QString CutToBytes(const QString& text, int maxBytes)
{
    QString cut = text;
    while (cut.toUtf8().size() > maxBytes) {
        cut.chop(1);
        // A character beyond the BMP takes two UTF-16 units. When its low half has been cut off,
        // the high half left at the end must go too, or the text would end in half a character.
        if (!cut.isEmpty() && cut.back().isHighSurrogate())
            cut.chop(1);
    }
    return cut;
}

QString Escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// Decodes in a single pass, so "&amp;lt;" becomes "&lt;" and not "<". Unknown, overlong or
// unterminated entities stay in the text as they were written.
QString DecodeEntities(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'&') {
            plain += text.at(i);
            continue;
        }
        const qsizetype end = text.indexOf(u';', i);
        // Bounds the distance to the semicolon, so that a bare "&" in running text does not pair
        // with one far behind it. The longest plain form, "&#x10FFFF;", has a distance of 9 and
        // fits.
        if (end < 0 || end - i > 10) {
            plain += text.at(i);
            continue;
        }
        const QString name = text.mid(i + 1, end - i - 1);
        char32_t code = 0;
        if (name == u"amp")
            code = '&';
        else if (name == u"lt")
            code = '<';
        else if (name == u"gt")
            code = '>';
        else if (name == u"quot")
            code = '"';
        else if (name == u"apos")
            code = '\'';
        else if (name == u"nbsp")
            code = 0xA0;
        else if (name.startsWith(u'#')) {
            bool ok = false;
            const uint value = name.startsWith(QStringLiteral("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                                          : name.mid(1).toUInt(&ok, 10);
            // Zero, surrogates and values above 0x10FFFF are no characters; code then stays 0 and
            // the entity is kept as text.
            if (ok && value > 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
                code = value;
        }
        if (code == 0) {
            // Only the "&" is copied here; the loop then copies the rest of the unknown entity
            // character by character.
            plain += text.at(i);
            continue;
        }
        plain += QString::fromUcs4(&code, 1);
        // Continues behind the semicolon, as the loop's own step moves past it.
        i = end;
    }
    return plain;
}

// The value of an attribute in the text of a start tag.
QString Attribute(const QString& tag, const QString& name)
{
    qsizetype at = 0;
    while ((at = tag.indexOf(name, at, Qt::CaseInsensitive)) >= 0) {
        // Whitespace must precede the name, so looking for HREF does not stop at "DATA-HREF".
        const bool wordStart = at > 0 && tag.at(at - 1).isSpace();
        qsizetype pos = at + name.size();
        // Moved on before the checks, so that each "continue" searches behind this match instead
        // of finding it again.
        at = pos;
        if (!wordStart)
            continue;
        while (pos < tag.size() && tag.at(pos).isSpace())
            ++pos;
        if (pos >= tag.size() || tag.at(pos) != u'=')
            continue;
        ++pos;
        while (pos < tag.size() && tag.at(pos).isSpace())
            ++pos;
        if (pos >= tag.size())
            return {};
        const QChar quote = tag.at(pos);
        if (quote == u'"' || quote == u'\'') {
            const qsizetype end = tag.indexOf(quote, pos + 1);
            // Without a closing quote the value runs to the end of the tag, as mid() with -1 takes
            // the rest.
            return DecodeEntities(tag.mid(pos + 1, end < 0 ? -1 : end - pos - 1));
        }
        qsizetype end = pos;
        while (end < tag.size() && !tag.at(end).isSpace() && tag.at(end) != u'>')
            ++end;
        return DecodeEntities(tag.mid(pos, end - pos));
    }
    return {};
}

// Keeps the slash of an end tag, so "/dl" gives "/DL" and can be told from "DL".
QString TagName(const QString& tag)
{
    qsizetype end = 0;
    while (end < tag.size() && !tag.at(end).isSpace() && tag.at(end) != u'>')
        ++end;
    return tag.left(end).toUpper();
}

}  // namespace

// The root should be absolute: ReadFolder stores absolute child paths, and FindNode compares them
// with paths it builds from this one. Nothing is read yet.
TFavoritesStore::TFavoritesStore(QString root)
{
    m_tree.IsFolder = true;
    m_tree.Path = QDir::cleanPath(root);
    m_tree.Name = QFileInfo(m_tree.Path).fileName();
}

QString TFavoritesStore::DefaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Larkwood/KivoBrowser/Favorites");
}

// ---------------------------------------------------------------- reading

void TFavoritesStore::Load(bool sorted)
{
    Kivo::EnsurePrivateFolder(m_tree.Path);
    // Drops the old nodes, so pointers and references to them taken before a Load are no longer
    // valid.
    m_tree.Children.clear();
    ReadFolder(m_tree, 0);
    if (sorted)
        Sort();
}

void TFavoritesStore::ReadFolder(TFavorite& folder, int depth)
{
    // The root is read at depth 0. A folder met at the limit still gets its node, but without
    // children.
    if (depth >= MaxFolderDepth)
        return;
    const QFileInfoList entries =
        QDir(folder.Path).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsFirst);
    for (const QFileInfo& info : entries) {
        TFavorite node;
        node.Path = info.absoluteFilePath();
        if (info.isDir()) {
            // A link to a folder could lead back up: it is not followed.
            if (info.isSymLink())
                continue;
            node.IsFolder = true;
            node.Name = info.fileName();
            ReadFolder(node, depth + 1);
        } else if (info.fileName().endsWith(kSuffix, Qt::CaseInsensitive)) {
            node.Name = info.fileName().chopped(kSuffix.size());
            // A link file that can't be opened gives an empty address and still appears in the
            // tree.
            node.URL = ReadURL(node.Path);
        } else {
            continue;
        }
        folder.Children.append(std::move(node));
    }
}

QString TFavoritesStore::ReadURL(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Link files are small; anything larger is no link file.
    const QByteArray data = file.read(64 * 1024);
    // A larger file is cut at 65536 bytes, not refused.
    TSettingFile settings{QString()};
    settings.LoadFromData(data);
    return settings.GetString(QStringLiteral("InternetShortcut"), QStringLiteral("URL"), QString()).trimmed();
}

QByteArray TFavoritesStore::ComposeURLFile(const QString& url)
{
    QString line = url;
    line.remove(u'\r');
    line.remove(u'\n');
    line.remove(QChar(0));
    return "[InternetShortcut]\r\nURL=" + line.toUtf8() + "\r\n";
}

bool TFavoritesStore::LessThan(const TFavorite& a, const TFavorite& b)
{
    if (a.IsFolder != b.IsFolder)
        return a.IsFolder;
    // Two folders compare as equal, so the stable sort in SortTree leaves them in the order they
    // had, which after a Load is that of the directory listing.
    if (a.IsFolder)
        return false;
    return QString::localeAwareCompare(a.Name, b.Name) < 0;
}

void TFavoritesStore::SortTree(QList<TFavorite>& nodes)
{
    std::stable_sort(nodes.begin(), nodes.end(), &TFavoritesStore::LessThan);
    for (TFavorite& node : nodes) {
        if (node.IsFolder)
            SortTree(node.Children);
    }
}

const TFavorite* TFavoritesStore::Find(const QString& path) const
{
    // FindNode does not change the tree; the cast lets both share one lookup, and the result is
    // const again for the caller.
    return const_cast<TFavoritesStore*>(this)->FindNode(path);
}

TFavorite* TFavoritesStore::FindNode(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    if (clean == m_tree.Path)
        return &m_tree;
    // The slash belongs to the test: with the root "/f", the path "/f2/x.url" must not count as
    // lying below it.
    if (!clean.startsWith(m_tree.Path + u'/'))
        return nullptr;
    TFavorite* node = &m_tree;
    // Walks down one path component at a time. For the root "/f" and "/f/a/b.url" the parts are
    // "a" and "b.url", compared as "/f/a" and then "/f/a/b.url". A part without a matching child
    // ends the search with null.
    const QStringList parts = clean.mid(m_tree.Path.size() + 1).split(u'/');
    QString walked = m_tree.Path;
    for (const QString& part : parts) {
        walked += u'/' + part;
        TFavorite* next = nullptr;
        for (TFavorite& child : node->Children) {
            if (child.Path == walked) {
                next = &child;
                break;
            }
        }
        if (!next)
            return nullptr;
        node = next;
    }
    return node;
}

TFavorite* TFavoritesStore::ParentOf(const QString& path)
{
    // Gives the root for a top-level node, but null for the root itself, whose parent lies outside
    // the tree.
    return FindNode(QFileInfo(QDir::cleanPath(path)).absolutePath());
}

QString TFavoritesStore::FolderOf(const QString& path) const
{
    // Only the root answers with itself. Another folder gives the folder that contains it, and the
    // path need not be in the tree.
    const TFavorite* node = Find(path);
    if (node && node->IsFolder && node->Path == m_tree.Path)
        return m_tree.Path;
    return QFileInfo(QDir::cleanPath(path)).absolutePath();
}

// ---------------------------------------------------------------- names

bool TFavoritesStore::IsAcceptableName(const QString& name, bool isItem)
{
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(QChar(0)))
        return false;
    // The limit counts bytes of UTF-8, not characters: an item has 255 - 4 = 251 bytes for its
    // name, and an umlaut takes two of them.
    return (name + (isItem ? kSuffix : QString())).toUtf8().size() <= MaxNameBytes;
}

QString TFavoritesStore::SafeName(const QString& text)
{
    QString name;
    name.reserve(text.size());
    for (const QChar c : text)
        name += (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F) ? QChar(u'_') : c;
    // Trimming follows the replacement, so a lone tab has already become "_" while a text of
    // spaces ends up empty and gets the default name.
    name = name.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Favorit");
    // ReadFolder lists without hidden entries, so a favorite with a leading dot would be missing
    // after the next Load. This also turns ".." into "_..".
    if (name.startsWith(u'.'))
        name.prepend(u'_');
    // Room for ".url" and a number " (99999)".
    return CutToBytes(name, MaxNameBytes - kSuffix.size() - 8);
}

QString TFavoritesStore::FreeName(const QString& folder, const QString& base, const QString& suffix)
{
    QString name = base + suffix;
    // Asks the disk, not the tree, and counts from 2: "Kivo.url", then "Kivo (2).url". The name is
    // not reserved, which is why Add and Import open the file with NewOnly.
    for (int n = 2; QFileInfo::exists(folder + u'/' + name) || QFileInfo(folder + u'/' + name).isSymLink(); ++n)
        name = base + QStringLiteral(" (%1)").arg(n) + suffix;
    return name;
}

// ---------------------------------------------------------------- changes

TFavoritesStore::TResult TFavoritesStore::Add(const QString& folder, const QString& title, const QString& url)
{
    TResult result;
    TFavorite* parent = FindNode(folder);
    // An unknown folder, or the path of an item, falls back to the root.
    if (!parent || !parent->IsFolder)
        parent = &m_tree;
    Kivo::EnsurePrivateFolder(parent->Path);
    // A blank title is replaced by the host of the address; if that is empty too, SafeName
    // supplies its default.
    const QString base = SafeName(title.trimmed().isEmpty() ? QUrl(url).host() : title);
    const QString path = parent->Path + u'/' + FreeName(parent->Path, base, kSuffix);
    // Made new and exclusively: a file of that name that appeared meanwhile stays.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        result.Text = 235;
        result.Args = {title, path};
        return result;
    }
    const QByteArray data = ComposeURLFile(url);
    if (file.write(data) != data.size() || !file.flush()) {
        file.close();
        // Removes the partly written file, which the next Load would otherwise show as a favorite.
        file.remove();
        result.Text = 235;
        result.Args = {title, path};
        return result;
    }
    file.close();
    TFavorite node;
    node.Name = QFileInfo(path).fileName().chopped(kSuffix.size());
    node.Path = path;
    // Read back from the file, so the node holds the same address that a later Load would give it.
    node.URL = ReadURL(path);
    parent->Children.append(std::move(node));
    result.Ok = true;
    result.Path = path;
    return result;
}

TFavoritesStore::TResult TFavoritesStore::Rename(const QString& path, const QString& newName)
{
    TResult result;
    TFavorite* node = FindNode(path);
    // An unknown path or the root is refused with Ok false and Text 0, so there is no error text
    // to show.
    if (!node || node == &m_tree)
        return result;
    if (!IsAcceptableName(newName, !node->IsFolder)) {
        result.Text = 625;
        result.Args = {newName};
        return result;
    }
    const QString target = QFileInfo(node->Path).absolutePath() + u'/' + newName + (node->IsFolder ? QString() : kSuffix);
    // An unchanged name counts as success; passed on, it would fail because the target exists,
    // being the file itself.
    if (target == node->Path) {
        result.Ok = true;
        result.Path = target;
        return result;
    }
    if (!RenameNoReplace(node->Path, target)) {
        result.Text = 235;
        result.Args = {node->Path, target};
        return result;
    }
    // The paths below a renamed folder change with it.
    const QString oldPath = node->Path;
    // Swaps the old prefix for the new one in the whole subtree. With "/f/a" renamed to "/f/b",
    // "/f/a/x.url" keeps "/x.url" and becomes "/f/b/x.url". The old path is a copy because the
    // first call already overwrites the node's own.
    std::function<void(TFavorite&)> repath = [&](TFavorite& n) {
        n.Path = target + n.Path.mid(oldPath.size());
        for (TFavorite& child : n.Children)
            repath(child);
    };
    repath(*node);
    node->Name = newName;
    result.Ok = true;
    result.Path = target;
    return result;
}

TFavoritesStore::TResult TFavoritesStore::Move(const QString& sourcePath, const QString& targetPath)
{
    TResult result;
    TFavorite* source = FindNode(sourcePath);
    TFavorite* target = FindNode(targetPath);
    // Folders can't be moved, and an item dropped on itself is left alone; both return without an
    // error text.
    if (!source || !target || source->IsFolder || source == target)
        return result;
    TFavorite* folder = target->IsFolder ? target : ParentOf(target->Path);
    if (!folder)
        return result;
    const QString destination = folder->Path + u'/' + QFileInfo(source->Path).fileName();
    if (destination == source->Path) {
        // Within its folder only the place in the tree changes.
    } else if (!RenameNoReplace(source->Path, destination)) {
        result.Text = 235;
        result.Args = {source->Path, destination};
        return result;
    }
    TFavorite moved = *source;
    moved.Path = destination;
    // The target is remembered by path, as its pointer may no longer fit after the removal. It
    // stays empty for a folder, and the item then goes to the end.
    const QString before = target->IsFolder ? QString() : target->Path;
    TFavorite* oldParent = ParentOf(sourcePath);
    oldParent->Children.removeIf([&](const TFavorite& n) { return n.Path == QDir::cleanPath(sourcePath); });
    // The pointers may have moved with the removal.
    folder = FindNode(QFileInfo(destination).absolutePath());
    // Looked up after the removal, so the index fits the shortened list. In a, b, c, moving a onto
    // c leaves b, c, finds index 1 and gives b, a, c. This order lives in memory alone and is lost
    // at the next Load.
    qsizetype at = folder->Children.size();
    for (qsizetype i = 0; !before.isEmpty() && i < folder->Children.size(); ++i) {
        if (folder->Children[i].Path == before) {
            at = i;
            break;
        }
    }
    folder->Children.insert(at, std::move(moved));
    result.Ok = true;
    result.Path = destination;
    return result;
}

TFavoritesStore::TResult TFavoritesStore::Delete(const QString& path)
{
    TResult result;
    TFavorite* node = FindNode(path);
    if (!node || node == &m_tree)
        return result;
    if (!QFile::moveToTrash(node->Path)) {
        result.Text = 626;
        result.Args = {node->Path};
        return result;
    }
    // A copy, as the node itself lies in the list that is filtered next.
    const QString clean = node->Path;
    ParentOf(clean)->Children.removeIf([&](const TFavorite& n) { return n.Path == clean; });
    result.Ok = true;
    return result;
}

// ---------------------------------------------------------------- bookmark files

int TFavoritesStore::Import(const QByteArray& html, const QString& folder)
{
    // Reads the tags in one pass and keeps a stack of target folders: a heading is held until the
    // next DL opens its list, and links go into the folder on top of the stack.
    TFavorite* top = FindNode(folder);
    if (!top || !top->IsFolder)
        top = &m_tree;
    Kivo::EnsurePrivateFolder(top->Path);
    const QString text = QString::fromUtf8(html);
    QStringList folders{top->Path};  // the folder of each open list
    QString pendingFolder;            // the heading of the next list
    bool havePending = false;
    int depth = 0;                    // lists open, also those merged away
    int added = 0;
    qsizetype pos = 0;
    while ((pos = text.indexOf(u'<', pos)) >= 0) {
        const qsizetype close = text.indexOf(u'>', pos);
        if (close < 0)
            break;
        const QString tag = text.mid(pos + 1, close - pos - 1);
        const QString name = TagName(tag);
        pos = close + 1;
        if (name == u"DL") {
            ++depth;
            QString current = folders.last();
            // The outermost list stands for the target folder itself, so a heading before it
            // creates nothing. Depths 2 to 17 may create folders, which makes 16 levels; deeper
            // lists keep the folder of their parent.
            if (havePending && depth > 1 && depth <= MaxImportDepth + 1) {
                const QString base = SafeName(pendingFolder);
                const QString existing = current + u'/' + base;
                const QFileInfo info(existing);
                QString path = existing;
                if (!(info.isDir() && !info.isSymLink()))
                    path = current + u'/' + FreeName(current, base, QString());
                // A real folder of that name is reused. A file or a link in its place leads to a
                // numbered name, as ReadFolder would not follow the link.
                if (QDir().mkpath(path))
                    current = path;
            }
            havePending = false;
            // Pushed even when no folder was made, so that each closing tag takes off the entry of
            // its own list.
            folders.append(current);
        } else if (name == u"/DL") {
            // The first entry stays, so surplus closing tags can't empty the stack that last()
            // reads from.
            if (folders.size() > 1)
                folders.removeLast();
            depth = std::max(0, depth - 1);
        } else if (name == u"H3") {
            const qsizetype end = text.indexOf(QStringLiteral("</H3"), pos, Qt::CaseInsensitive);
            // Entities are decoded before simplified(), which also folds line breaks inside a
            // heading into single spaces.
            pendingFolder = DecodeEntities(text.mid(pos, end < 0 ? -1 : end - pos)).simplified();
            havePending = true;
            if (end >= 0)
                pos = end;
        } else if (name == u"A") {
            const QString url = Attribute(tag, QStringLiteral("HREF")).trimmed();
            const qsizetype end = text.indexOf(QStringLiteral("</A"), pos, Qt::CaseInsensitive);
            const QString title = DecodeEntities(text.mid(pos, end < 0 ? -1 : end - pos)).simplified();
            if (end >= 0)
                pos = end;
            if (url.isEmpty())
                continue;
            const QString current = folders.last();
            QFile file(current + u'/' + FreeName(current, SafeName(title.isEmpty() ? url : title), kSuffix));
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                continue;
            file.write(ComposeURLFile(url));
            ++added;
        }
    }
    // The tree knows nothing of the new files until now. Reloading unsorted also gives up any
    // earlier sorting, so a caller that wants it must sort again.
    Load(false);
    return added;
}

QByteArray TFavoritesStore::Export() const
{
    QString out = QStringLiteral(
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
        "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n");
    // Writes the tree as it stands in memory, in its current order. A folder's heading comes right
    // before its list, as Import expects, and the escaping of names and addresses is undone there
    // by DecodeEntities.
    std::function<void(const QList<TFavorite>&, int)> write = [&](const QList<TFavorite>& nodes, int level) {
        const QString indent(level * 4, u' ');
        for (const TFavorite& node : nodes) {
            if (node.IsFolder) {
                out += indent + QStringLiteral("<DT><H3>") + Escaped(node.Name) + QStringLiteral("</H3>\n");
                out += indent + QStringLiteral("<DL><p>\n");
                write(node.Children, level + 1);
                out += indent + QStringLiteral("</DL><p>\n");
            } else {
                out += indent + QStringLiteral("<DT><A HREF=\"") + Escaped(node.URL) + QStringLiteral("\">")
                       + Escaped(node.Name) + QStringLiteral("</A>\n");
            }
        }
    };
    // Starts with the root's children; the outer list stands for the root, whose own name is not
    // written.
    write(m_tree.Children, 1);
    out += QStringLiteral("</DL><p>\n");
    return out.toUtf8();
}
