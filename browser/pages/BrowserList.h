#pragma once

// The open pages of the main window. Page i of the list is tab i of the page
// control and node i of the open-pages tree; the active page is the page of the
// selected node. Every address that is to be shown goes through
// AddNewBrowserInstance.

#include "browser/shell/ExceptionReport.h"

#include <QList>
#include <QSize>
#include <QStringList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class IBrowserListHost;
class IWebView;
class IWebViewFactory;
class QTreeWidgetItem;
class TBrowserClass;

struct TLastPageInformation {
    QString URL;
    QString Title;
};

class TBrowserList : public QObject {
    Q_OBJECT
public:
    TBrowserList(IBrowserListHost& host, IWebViewFactory& factory, QObject* parent = nullptr);
    ~TBrowserList() override;

    // Opens the address in a new page (with "In neuem Fenster öffnen" checked or
    // when no page exists) or in the active page. Returns the view, or none when
    // the address was blocked, went to the FTP client, or failed.
    IWebView* AddNewBrowserInstance(const QString& address, bool autoLogin = false, int autoLoginIndex = -1,
                                    bool skipBlockCheck = false);
    void Go(IWebView* view, const QString& address);
    void DeleteSelectedBrowserInstance(int index);
    // Closes the page after the current event has returned; a page is named by
    // itself, so that closing other pages meanwhile cannot hit the wrong one.
    void ClosePageLater(TBrowserClass* page);
    void CloseAll();

    int Count() const { return static_cast<int>(m_pages.size()); }
    TBrowserClass* GetList(int index) const;
    IWebView* GetActive() const;
    TBrowserClass* GetActiveClass() const;
    bool IsActive(const IWebView* view) const;
    int GetBrowserIndex(const IWebView* view) const;
    int GetBrowserPageControlIndex(const IWebView* view) const;
    void SetSelectedBrowserInstance(IWebView* view);
    // The single place where the main window follows the active page.
    void Update(IWebView* view);
    void OrderAdd(IWebView* view);
    const QList<IWebView*>& ActivationOrder() const { return m_activationOrder; }

    // n from 1 to 9: the n-th most recently closed page; otherwise an empty record.
    TLastPageInformation GetLastPage(int n) const;
    void InsertInLastPage(const QString& url, const QString& title);
    void ClearLastPageArray();
    int CloseCount() const { return m_closeCount; }

    void RefreshAll();
    // Automatic refresh of the active page; -1 when it is off or no page is open.
    void SetActiveRefreshInterval(bool enabled, int seconds);
    int GetActiveRefreshInterval() const;

    // Services on a page's document (see TPageDocument); each answers once.
    void GetHTMLCode(IWebView* view, std::function<void(bool ok, const QString& text)> done);
    void EnumFields(IWebView* view, std::function<void(bool ok, const QStringList& names)> done);
    void FindField(IWebView* view, const QString& name, std::function<void(bool ok, int form, int element)> done);
    void GetEditField(IWebView* view, const QString& name, std::function<void(bool ok, const QString& value)> done);
    void SearchAndHighlightText(IWebView* view, const QString& text);
    void GetDesignMode(IWebView* view, std::function<void(bool on)> done);
    void SetDesignMode(IWebView* view, bool on);
    // A picture of the page at renderSize, scaled to outputSize, as a JPEG file.
    void generateJPegFromBrowser(IWebView* view, const QString& fileName, QSize outputSize, QSize renderSize,
                                 std::function<void(bool ok)> done);

    // Text as typed to an address for the engine.
    static QUrl AddressToUrl(const QString& address);
    // The view an open-pages node stands for, and the node data for a view.
    static IWebView* ViewOfNode(const QTreeWidgetItem* node);
    static QVariant NodeData(IWebView* view);

Q_SIGNALS:
    // The last-closed list changed (the main window rebuilds its menu and hint).
    void LastPagesChanged();
    // The main window followed the page now active (Update has run).
    void Updated(IWebView* view);

private:
    Kivo::TLogSink LogSink() const;
    void ReorganizeMemoryIfDue();

    IBrowserListHost& m_host;
    IWebViewFactory& m_factory;
    std::vector<std::unique_ptr<TBrowserClass>> m_pages;
    QList<IWebView*> m_activationOrder;
    std::array<TLastPageInformation, 10> m_lastPages;
    int m_closeCount = 0;
};
