/*
 * Reads and changes the document of a page by running scripts from the resources in its view and
 * turning their JSON answers into Qt values. The methods that take a view return at once, and the
 * result comes through the done callback, which may already run inside the call when there is no
 * view. Form fields are read once into a TFieldSnapshot, which is then searched without asking the
 * page again. The DOM tree arrives as a flat list of nodes with depths, from which FillTree
 * rebuilds the hierarchy. GetRootURL works on the address text alone.
 */
#include "browser/pages/PageDocument.h"

#include "browser/pages/engine/WebView.h"
#include "browser/settings/LanguagePack.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTreeWidget>
#include <QUrl>

namespace {

// Longer texts are cut to their first 250 characters and "...".
QString CutNodeText(const QString& text)
{
    // The limit and the cut differ: 255 characters stay whole, while 256 become 250 plus the dots,
    // 253 in all.
    return text.size() > 255 ? text.left(250) + QStringLiteral("...") : text;
}

}  // namespace

const QString& TPageDocument::NotLoadedText()
{
    static const QString text = QStringLiteral("Seite ist noch nicht komplett geladen - Quellcode nicht verfügbar!");
    return text;
}

void TPageDocument::GetHTMLCode(IWebView* view, TTextDone done)
{
    // Answers before returning, without asking the view. Both failure paths pass the same German
    // notice as text, so a caller must test the bool before using the text as source code.
    if (!view || view->IsLoading()) {
        done(false, NotLoadedText());
        return;
    }
    view->ToHtml([done](const TScriptResult& result) {
        if (result.Ok && result.Value.isString())
            done(true, result.Value.toString());
        else
            done(false, NotLoadedText());
    });
}

// ---------------------------------------------------------------- fields

TPageDocument::TFieldSnapshot TPageDocument::FieldSnapshot(const QJsonValue& value)
{
    TFieldSnapshot snapshot;
    const QJsonObject document = value.toObject();
    // Stays false when the answer is no object or an empty one, which tells a failed read from a
    // page that has no fields.
    snapshot.Read = !document.isEmpty();
    snapshot.HasForm = document.value(QStringLiteral("hasForm")).toBool();
    const QJsonArray forms = document.value(QStringLiteral("forms")).toArray();
    // Form and Element are the positions in the script's nested arrays, both counted from 0: the
    // second element of the first form becomes (0, 1).
    for (int f = 0; f < forms.size(); ++f) {
        const QJsonArray elements = forms.at(f).toArray();
        for (int e = 0; e < elements.size(); ++e) {
            const QJsonObject element = elements.at(e).toObject();
            snapshot.Fields.append({f, e, element.value(QStringLiteral("name")).toString(),
                                    element.value(QStringLiteral("type")).toString(),
                                    element.value(QStringLiteral("value")).toString()});
        }
    }
    return snapshot;
}

QStringList TPageDocument::TFieldSnapshot::EnumFields(bool withEmail) const
{
    QStringList names;
    for (const TField& field : Fields) {
        // Types are compared exactly, in lower case. Names are neither checked for being empty nor
        // made unique, so the list can hold duplicates.
        if (field.Type == u"text" || field.Type == u"password" || (withEmail && field.Type == u"email"))
            names.append(field.Name);
    }
    return names;
}

std::optional<QPair<int, int>> TPageDocument::TFieldSnapshot::FindField(const QString& name) const
{
    // Searches fields of every type, not just those EnumFields lists. With duplicate names the
    // first in document order wins, and GetEditField follows the same rule, so position and value
    // belong to the same field.
    for (const TField& field : Fields) {
        if (field.Name == name)
            return QPair<int, int>(field.Form, field.Element);
    }
    return std::nullopt;
}

std::optional<QString> TPageDocument::TFieldSnapshot::GetEditField(const QString& name) const
{
    for (const TField& field : Fields) {
        if (field.Name == name)
            return field.Value;
    }
    return std::nullopt;
}

void TPageDocument::ReadFields(IWebView* view, std::function<void(const TFieldSnapshot&)> done)
{
    // A missing view and a failed script both give a default snapshot, so done has one kind of
    // result to handle.
    if (!view) {
        done({});
        return;
    }
    view->RunScript(QStringLiteral(":/js/FormFields.js"), QJsonValue(), [done](const TScriptResult& result) {
        done(result.Ok ? FieldSnapshot(result.Value) : TFieldSnapshot());
    });
}

// ---------------------------------------------------------------- highlighting, edit mode

void TPageDocument::SearchAndHighlightText(IWebView* view, const QString& text, std::function<void(int)> done)
{
    if (!view)
        return;
    // The script's number is passed on; -1 means that it failed, which keeps a failure apart from
    // an answer of 0.
    view->RunScript(QStringLiteral(":/js/Highlight.js"), text, [done](const TScriptResult& result) {
        if (done)
            done(result.Ok ? result.Value.toInt() : -1);
    });
}

void TPageDocument::GetDesignMode(IWebView* view, std::function<void(bool)> done)
{
    if (!view) {
        done(false);
        return;
    }
    // The same script serves reading and setting: a null argument here, a bool in SetDesignMode. A
    // failed script counts as off.
    view->RunScript(QStringLiteral(":/js/DesignMode.js"), QJsonValue(),
                    [done](const TScriptResult& result) { done(result.Ok && result.Value.toBool()); });
}

void TPageDocument::SetDesignMode(IWebView* view, bool on, std::function<void(bool)> done)
{
    if (!view)
        return;
    view->RunScript(QStringLiteral(":/js/DesignMode.js"), on, [done](const TScriptResult& result) {
        if (done)
            done(result.Ok && result.Value.toBool());
    });
}

// ---------------------------------------------------------------- DOM tree

QString TPageDocument::TreeNodeText(int nodeType, const QString& name, const QString& value,
                                    const QStringList& attributes)
{
    // DOM node types 3 (text) and 8 (comment) show their content; other nodes show their name and
    // attributes.
    if (nodeType == 3 || nodeType == 8)
        return CutNodeText(value);
    QString text = name;
    if (attributes.size() >= 2) {
        text += QStringLiteral(" (");
        // The list alternates name and value, and i + 1 keeps a last name without value from being
        // read past the end. Name A with href and x gives "A (href = x )".
        for (qsizetype i = 0; i + 1 < attributes.size(); i += 2)
            text += attributes.at(i) + QStringLiteral(" = ") + attributes.at(i + 1) + QLatin1Char(' ');
        text += QLatin1Char(')');
    }
    return CutNodeText(text);
}

int TPageDocument::FillTree(QTreeWidget* tree, const QString& json)
{
    // Unreadable JSON gives an empty object, so no nodes are added and the result is 0.
    const QJsonObject answer = QJsonDocument::fromJson(json.toUtf8()).object();
    const QJsonArray nodes = answer.value(QStringLiteral("nodes")).toArray();
    QList<QTreeWidgetItem*> topLevel;
    QList<QTreeWidgetItem*> parents;  // the last item of each depth
    int added = 0;
    for (const QJsonValue& entry : nodes) {
        const QJsonArray node = entry.toArray();
        const int depth = node.at(0).toInt();
        const int type = node.at(1).toInt();
        const QString value = node.at(3).toString();
        QStringList attributes;
        for (const QJsonValue& attribute : node.at(4).toArray())
            attributes.append(attribute.toString());
        const QString text = TreeNodeText(type, node.at(2).toString(), value, attributes);
        // A lone blank between elements is no node of its own.
        if ((type == 3 || type == 8) && text == u" ")
            continue;
        if (depth > parents.size())
            continue;  // under a node that was left out
        auto* item = new QTreeWidgetItem(QStringList{text});
        // Forgets the items at this depth and below, so that the last one left is the parent.
        // After depths 0, 1, 2 a node of depth 1 shrinks the list to one entry, hangs under that
        // item and becomes the new entry 1.
        parents.resize(depth);
        if (depth == 0)
            topLevel.append(item);
        else
            parents.at(depth - 1)->addChild(item);
        parents.append(item);
        ++added;
    }
    // The closing note names the number of entries received, including skipped blanks, and is not
    // counted in the return value.
    if (answer.value(QStringLiteral("truncated")).toBool()) {
        topLevel.append(
            new QTreeWidgetItem(QStringList{LanguagePack().Format(642, {QString::number(nodes.size())})}));
    }
    // The items are built outside the widget and inserted in one go, without repainting in
    // between. Items already in the tree stay, so a caller that wants a fresh tree must clear it
    // first.
    tree->setUpdatesEnabled(false);
    tree->addTopLevelItems(topLevel);
    tree->setUpdatesEnabled(true);
    return added;
}

void TPageDocument::GetHTMLTree(IWebView* view, QTreeWidget* tree, std::function<void(bool)> done)
{
    if (!view || !tree) {
        if (done)
            done(false);
        return;
    }
    view->RunScript(QStringLiteral(":/js/DomTree.js"), kMaxTreeNodes,
                    [tree = QPointer<QTreeWidget>(tree), done](const TScriptResult& result) {
                        // The tree may be destroyed before the script answers; the QPointer is
                        // then null and done gets false.
                        const bool ok = result.Ok && result.Value.isString() && tree;
                        if (ok)
                            FillTree(tree, result.Value.toString());
                        if (done)
                            done(ok);
                    });
}

// ---------------------------------------------------------------- site root

QString TPageDocument::GetRootURL(const QString& address)
{
    // Cut back segment by segment until only scheme and host are left; text
    // without "://" has no root and stays as it is.
    const qsizetype scheme = address.indexOf(QStringLiteral("://"));
    if (scheme < 0)
        return address;
    qsizetype end = scheme + 3;
    while (end < address.size() && address.at(end) != u'/' && address.at(end) != u'?' && address.at(end) != u'#')
        ++end;
    if (end < address.size() && address.at(end) == u'/')
        return address.left(end + 1);
    return address.left(end);
}
