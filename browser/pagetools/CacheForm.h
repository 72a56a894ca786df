#pragma once

// "Cache-Übersicht": the entries of the engine's disk cache, its cookies and
// the browser's history in one list, with a preview of the selected entry
// (text coloured, pictures shown), opening and deleting an entry, and the
// clearing of the cache. The main window keeps at most one.

#include "browser/pagetools/CacheStore.h"
#include "browser/shell/ExceptionReport.h"

#include <QColor>
#include <QIcon>
#include <QMainWindow>

#include <functional>
#include <memory>

class IDesktopServices;
class IDialogService;
class IEngineProfile;
class QAction;
class QLabel;
class QMenu;
class QNetworkCookie;
class QTreeWidgetItem;
class THistoryStore;

namespace Ui {
class TCacheForm;
}

class TCacheForm : public QMainWindow {
    Q_OBJECT
public:
    struct TParts {
        IEngineProfile* Profile = nullptr;
        // The browser's history store; none when it is not there.
        std::function<THistoryStore*()> History;
        std::function<IDesktopServices&()> Desktop;
        // Opens an address in a new page of the browser.
        std::function<void(const QString&)> OpenAddress;
        // Clears the engine's cache; done tells whether the entries are gone.
        std::function<void(std::function<void(bool)>)> ClearCache;
        // A private folder (0700) for decoded copies that the desktop opens.
        std::function<QString()> CopyFolder;
        IDialogService* Dialogs = nullptr;
        Kivo::TLogSink Log;
        // The main window's "Cookies löschen", when it has one.
        QAction* DeleteCookies = nullptr;
    };
    enum class TPattern { All, Cookies, History, URLs };
    // What an entry is, for its preview, colour and icon.
    enum class TKind { Other, Html, Xml, Css, Script, Picture, Text };

    explicit TCacheForm(TParts parts, QWidget* parent = nullptr);
    ~TCacheForm() override;

    void RefreshClick();
    void SetPattern(TPattern pattern);
    TPattern Pattern() const { return m_pattern; }
    void OpenClick();
    void DeleteClick();
    void ClearListClick();
    void ClearCacheClick();
    void SpeichernAlsClick();

    // The rows as listed (in the list's order).
    int RowCount() const;
    const TCacheStore::TRow& Row(int index) const;
    int CurrentRow() const;
    void SelectRow(int index);
    QString StatusText(int panel) const;

    static TKind KindOf(const TCacheStore::TRow& row);
    // The background of a kind's rows while colours are on.
    static QColor KindColor(TKind kind, const QPalette& palette);
    // The extension a decoded copy of this kind may carry; empty when the
    // entry opens by its address instead.
    static QString CopySuffix(const TCacheStore::TRow& row);
    // The decoded copy of an entry's body in the folder (named after the
    // entry's file); empty when it cannot be made.
    static QString MakeCopy(const TCacheStore::TRow& row, const QString& folder);
    // Rows for the cookies and the visits.
    static TCacheStore::TRow CookieRow(const QNetworkCookie& cookie);
    static TCacheStore::TRow VisitRow(const QString& address, const QDateTime& time);

    // The largest body shown in the preview, and the largest picture (pixels).
    static constexpr qint64 kPreviewBytes = 4 * 1024 * 1024;
    static constexpr qint64 kCopyBytes = 64 * 1024 * 1024;
    static constexpr qint64 kMaxPicturePixels = 4096LL * 4096;

Q_SIGNALS:
    // A refresh or a clearing has ended.
    void Refreshed();
    void Cleared(bool gone);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyTexts();
    void AddRow(const TCacheStore::TRow& row);
    void ApplyColors();
    void CacheViewSelectItem();
    void ShowPreview(const TCacheStore::TRow& row);
    void ShowStatusPath();
    void ApplyPatternChecks();
    const TCacheStore::TRow* SelectedRow() const;
    QIcon KindIcon(TKind kind) const;

    std::unique_ptr<Ui::TCacheForm> ui;
    TParts m_parts;
    TPattern m_pattern = TPattern::URLs;
    QList<TCacheStore::TRow> m_rows;
    QMenu* m_patternMenu = nullptr;
    QMenu* m_optionsMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_memoMenu = nullptr;
    QLabel* m_statusPath = nullptr;
    QLabel* m_statusSize = nullptr;
    QString m_statusPathText;
};
