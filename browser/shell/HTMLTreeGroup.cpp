/*
 * Fetches the active page's document tree with a script and fills a tree widget from the string it
 * returns. The request is asynchronous: the click handler clears the old tree, locks the button
 * and shows a wait cursor, and the script's callback undoes this and fills the tree or logs the
 * error. m_building spans that time and keeps a second request from starting.
 */
#include "browser/shell/HTMLTreeGroup.h"

#include "browser/pages/PageDocument.h"
#include "browser/pages/engine/WebView.h"
#include "browser/settings/LanguagePack.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

THTMLTreeGroup::THTMLTreeGroup(TActiveView active, Kivo::TLogSink log, QWidget* parent)
    : QWidget(parent)
    , m_active(std::move(active))
    , m_log(std::move(log))
    , m_button(new QToolButton(this))
    , m_tree(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("HTMLTreeBody"));
    m_button->setObjectName(QStringLiteral("RefreshHTMLTreeToolButton"));
    m_button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_tree->setObjectName(QStringLiteral("HTMLTreeView"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    // Equal row heights spare the view from measuring each row, which matters for large trees.
    m_tree->setUniformRowHeights(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_button, 0, Qt::AlignLeft);
    layout->addWidget(m_tree, 1);
    ApplyTexts();
    connect(m_button, &QToolButton::clicked, this, [this] { RefreshHTMLTreeToolButtonClick(); });
}

void THTMLTreeGroup::RefreshHTMLTreeToolButtonClick(std::function<void(bool)> done)
{
    bool started = false;
    Kivo::Guarded(m_log, "TMainForm.RefreshHTMLTreeToolButtonClick", [&] {
        IWebView* view = m_active ? m_active() : nullptr;
        if (!view || m_building)
            return;
        // The old tree goes before the request, so a failed run leaves the view empty instead of
        // showing an outdated document.
        m_tree->clear();
        m_building = true;
        m_button->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        started = true;
        view->RunScript(
            QStringLiteral(":/js/DomTree.js"), TPageDocument::kMaxTreeNodes,
            [this, guard = QPointer<THTMLTreeGroup>(this), done](const TScriptResult& result) {
                // The override cursor belongs to the whole application and is stacked, so it is
                // restored once per request, even when the group has been destroyed. That is why
                // this comes before the guard test; members may be used only after it.
                QApplication::restoreOverrideCursor();
                if (!guard)
                    return;
                m_building = false;
                m_button->setEnabled(true);
                bool ok = false;
                Kivo::Guarded(m_log, "TBrowserClass.BuildTree_DOM", [&] {
                    if (result.Ok && result.Value.isString()) {
                        TPageDocument::FillTree(m_tree, result.Value.toString());
                        ok = true;
                    } else if (result.Error != u"closed") {
                        // A page that closed meanwhile has nothing to report.
                        m_log(Kivo::ExceptionLine("TBrowserClass.GetHTMLTree", result.Error), true);
                    }
                });
                if (done)
                    done(ok);
            });
    });
    // With no active page, or while a build is running, no callback will come, so the failure is
    // reported here. Once started is set, calling done is left to the script's callback.
    if (!started && done)
        done(false);
}

void THTMLTreeGroup::ApplyTexts()
{
    m_button->setText(LangText(9));
}

void THTMLTreeGroup::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ApplyTexts();
    QWidget::changeEvent(event);
}
