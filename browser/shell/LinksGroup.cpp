/*
 * Shows the links of the active page as a three-level tree: title, links, details.
 * FillLinkListAction runs a script in the page and returns at once; the answer arrives in a
 * callback, which checks that it is still wanted and hands it to FillLinks. A double-click passes
 * a link's text to the open callback. The request counter ties an answer to the latest call, so a
 * slow earlier answer cannot replace a newer list.
 */
#include "browser/shell/LinksGroup.h"

#include "browser/pages/engine/WebView.h"
#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// One line of the detail table: the key in the script's answer, the caption put before the value,
// and whether the line is bold.
struct TDetail {
    const char* Key;
    const char* Label;
    bool Bold;
};

// In this order; MIMEType, Urn and Methods have no source in the engine.
const TDetail kDetails[] = {
    {"name", "Name: ", false},         {"mimeType", "MIMEType: ", true}, {"host", "Host: ", false},
    {"hostname", "HostName: ", true},  {"protocol", "Protokoll: ", true}, {"port", "Port: ", true},
    {"nameProp", "NameProp: ", false}, {"target", "Target: ", true},     {"rel", "Rel: ", false},
    {"rev", "Rev: ", false},           {"urn", "Urn: ", false},          {"methods", "Methods: ", false},
    {"pathname", "PathName: ", true},  {"search", "Search: ", false},    {"hash", "Hash: ", false},
    {"accessKey", "AccessKey: ", false},
};

// SetNodeBoldState
void SetNodeBoldState(QTreeWidgetItem* item, bool bold)
{
    // The item's own font is copied, changed and set back, so its other font properties stay as
    // they were.
    QFont font = item->font(0);
    font.setBold(bold);
    item->setFont(0, font);
}

}  // namespace

TLinksGroup::TLinksGroup(TXIniClass& settings, TActiveView active, TOpenAddress open, Kivo::TLogSink log,
                         QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_active(std::move(active))
    , m_open(std::move(open))
    , m_log(std::move(log))
    , m_more(new QCheckBox(this))
    , m_tree(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("LinksBody"));
    m_more->setObjectName(QStringLiteral("MoreLinkInformationCheckBox"));
    m_tree->setObjectName(QStringLiteral("OnlyLinksListBox"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_more);
    layout->addWidget(m_tree, 1);
    ApplyTexts();
    // The choice goes straight into the settings, but a tree already filled keeps its form until
    // the next FillLinks.
    connect(m_more, &QCheckBox::toggled, this, [this](bool on) { m_settings.MoreLinkInformation = on; });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &TLinksGroup::OnlyLinksListBoxDblClick);
}

// Rebuilds the tree from the answer. Missing or wrongly typed JSON values read as empty, so an
// answer that is no object leaves a single untitled root and gives 0.
int TLinksGroup::FillLinks(QTreeWidget* tree, const QJsonValue& answer, bool moreInformation)
{
    const QJsonObject page = answer.toObject();
    const QJsonArray links = page.value(QStringLiteral("links")).toArray();
    // Painting is off while up to MaxLinks nodes and their details are added, and is switched on
    // again at the end.
    tree->setUpdatesEnabled(false);
    tree->clear();
    QStyle* style = tree->style();
    auto* root = new QTreeWidgetItem(tree, QStringList{page.value(QStringLiteral("title")).toString()});
    root->setIcon(0, style->standardIcon(QStyle::SP_FileDialogInfoView));
    const QIcon linkIcon = style->standardIcon(QStyle::SP_FileLinkIcon);
    const QIcon detailIcon = style->standardIcon(QStyle::SP_FileDialogDetailedView);
    int shown = 0;
    for (const QJsonValue& value : links) {
        // The script is given the same limit; this check holds it for a longer answer too.
        if (shown >= MaxLinks)
            break;
        const QJsonObject link = value.toObject();
        auto* node = new QTreeWidgetItem(root, QStringList{link.value(QStringLiteral("href")).toString()});
        node->setIcon(0, linkIcon);
        ++shown;
        if (!moreInformation)
            continue;
        for (const TDetail& detail : kDetails) {
            // toString gives an empty text for a value that is not a JSON string, such as a bare
            // number, and that detail is then left out.
            const QString text = link.value(QLatin1String(detail.Key)).toString();
            if (text.trimmed().isEmpty())
                continue;
            auto* item = new QTreeWidgetItem(node, QStringList{QLatin1String(detail.Label) + text});
            item->setIcon(0, detailIcon);
            if (detail.Bold)
                SetNodeBoldState(item, true);
        }
    }
    root->setExpanded(true);
    tree->setUpdatesEnabled(true);
    return shown;
}

// Reports through done: with false at the end of this method when there is no active page,
// otherwise from the script's callback.
void TLinksGroup::FillLinkListAction(std::function<void(bool)> done)
{
    bool started = false;
    Kivo::Guarded(m_log, "TMainForm.FillLinkListActionExecute", [&] {
        IWebView* view = m_active ? m_active() : nullptr;
        if (!view)
            return;
        m_tree->clear();
        // Numbers the call: after two quick calls the first answer carries 1 while m_request is 2,
        // so it reports false and leaves the tree alone.
        const quint64 request = ++m_request;
        started = true;
        // The callback may run after this group or the page is gone. It tests guard before
        // m_request, because that member may not be read once the group is destroyed.
        view->RunScript(QStringLiteral(":/js/PageLinks.js"), MaxLinks,
                        [this, guard = QPointer<TLinksGroup>(this), page = QPointer<IWebView>(view), request,
                         done](const TScriptResult& result) {
                            // Late answers (the page closed, a newer request) do nothing.
                            if (!guard || !page || request != m_request) {
                                if (guard && done)
                                    done(false);
                                return;
                            }
                            bool ok = false;
                            Kivo::Guarded(m_log, "TMainForm.FillLinkListActionExecute", [&] {
                                if (!result.Ok)
                                    return;
                                FillLinks(m_tree, result.Value, m_more->isChecked());
                                ok = true;
                            });
                            if (done)
                                done(ok);
                        });
    });
    if (!started && done)
        done(false);
}

// The depth tells the kind of node: a title has no parent, a link's parent has none, and a
// detail's parent has one.
void TLinksGroup::OnlyLinksListBoxDblClick(QTreeWidgetItem* item)
{
    Kivo::Guarded(m_log, "TMainForm.OnlyLinksListBoxDblClick", [&] {
        // Only the links themselves, the direct children of the title.
        if (!item || !item->parent() || item->parent()->parent())
            return;
        const QString address = item->text(0).trimmed();
        if (!address.isEmpty())
            m_open(address);
    });
}

void TLinksGroup::ApplyTexts()
{
    m_more->setText(LangText(190));
}

void TLinksGroup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ApplyTexts();
    QWidget::changeEvent(event);
}
