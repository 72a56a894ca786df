#pragma once

// The group "Links der aktuellen Seite": the links of the active page as a
// tree under the page's title, with their details when "nähere Information"
// is ticked. A double-click on a link opens it.

#include "browser/shell/ExceptionReport.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class IWebView;
class QCheckBox;
class QJsonValue;
class QTreeWidget;
class QTreeWidgetItem;
class TXIniClass;

class TLinksGroup : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxLinks = 10000;
    using TActiveView = std::function<IWebView*()>;
    using TOpenAddress = std::function<void(const QString& address)>;

    TLinksGroup(TXIniClass& settings, TActiveView active, TOpenAddress open, Kivo::TLogSink log,
                QWidget* parent = nullptr);

    QTreeWidget* OnlyLinksListBox() const { return m_tree; }
    QCheckBox* MoreInformationCheckBox() const { return m_more; }

    // FillLinkListAction: the links of the active page; done (for tests) once filled or failed.
    void FillLinkListAction(std::function<void(bool)> done = {});
    // Fills the tree from a PageLinks.js answer; the number of links shown.
    static int FillLinks(QTreeWidget* tree, const QJsonValue& answer, bool moreInformation);
    void OnlyLinksListBoxDblClick(QTreeWidgetItem* item);

protected:
    void changeEvent(QEvent* event) override;

private:
    void ApplyTexts();

    TXIniClass& m_settings;
    TActiveView m_active;
    TOpenAddress m_open;
    Kivo::TLogSink m_log;
    QCheckBox* m_more;
    QTreeWidget* m_tree;
    quint64 m_request = 0;
};
