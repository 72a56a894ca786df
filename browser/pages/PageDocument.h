#pragma once

// Services on the document a page shows: its HTML source, a tree of its DOM,
// the fields of its forms, highlighting of a text, its edit mode, and the
// address of a site's root. Each works through one page script (or the
// engine's serializer) and answers once; an answer that belongs to a load the
// page has left is not delivered as a result.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class IWebView;
class QJsonValue;
class QTreeWidget;

class TPageDocument {
public:
    static QString NotLoadedText();
    using TTextDone = std::function<void(bool ok, const QString& text)>;
    // The source of a completely loaded document; else NotLoadedText and false.
    static void GetHTMLCode(IWebView* view, TTextDone done);

    struct TField {
        int Form = 0;
        int Element = 0;
        QString Name;
        QString Type;
        QString Value;
    };
    // One reading of the fields of the top document's forms.
    struct TFieldSnapshot {
        bool Read = false;     // the page answered
        bool HasForm = false;  // the document has a FORM element
        QList<TField> Fields;  // form by form, element by element

        // Names of the text and password fields (and email fields when asked),
        // in order; names may repeat.
        QStringList EnumFields(bool withEmail = false) const;
        // (form, element) of the first field of that name.
        std::optional<QPair<int, int>> FindField(const QString& name) const;
        std::optional<QString> GetEditField(const QString& name) const;
    };
    static TFieldSnapshot FieldSnapshot(const QJsonValue& value);
    static void ReadFields(IWebView* view, std::function<void(const TFieldSnapshot&)> done);

    // done gets the number of elements coloured (-1 when the page did not answer).
    static void SearchAndHighlightText(IWebView* view, const QString& text, std::function<void(int)> done = {});
    static void GetDesignMode(IWebView* view, std::function<void(bool on)> done);
    static void SetDesignMode(IWebView* view, bool on, std::function<void(bool on)> done = {});

    // The DOM tree: node texts as the side panel shows them.
    static constexpr int kMaxTreeNodes = 20000;
    static QString TreeNodeText(int nodeType, const QString& name, const QString& value,
                                const QStringList& attributes);
    // Adds the nodes of a DomTree.js answer to the tree; the number of nodes added.
    static int FillTree(QTreeWidget* tree, const QString& json);
    static void GetHTMLTree(IWebView* view, QTreeWidget* tree, std::function<void(bool ok)> done = {});

    // The address of the server root of an address: scheme, "://", host and "/".
    static QString GetRootURL(const QString& address);
};
