#pragma once

// "Favoriten überprüfen": every favorite with its address, file and the
// result of the last check; failed favorites are marked and can be moved to
// the trash together. The window stays open beside the main window.

#include "browser/pagetools/LinkChecker.h"
#include "browser/shell/ExceptionReport.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TLinkCheckForm;
}

class IDialogService;
class QLabel;
class QMenu;
class QProgressBar;
class QTreeWidgetItem;
class TFavoritesStore;
struct TFavorite;

class TLinkCheckForm : public QWidget {
    Q_OBJECT
public:
    struct TParts {
        TFavoritesStore* Favorites = nullptr;
        IDialogService* Dialogs = nullptr;
        Kivo::TLogSink Log;
        // Opens an address in a page (not activated, with the block check).
        std::function<void(const QString&)> Open;
        // The main window reads its favorites tree anew.
        std::function<void()> RefreshFavorites;
        // Gives the checker what pages send (user agent, cookies) before a run.
        std::function<void(TLinkChecker&)> Prepare;
        // The download-control flags a page would take (shown, not used).
        quint32 CheckFlags = 0;
    };

    enum Column { NameColumn, URLColumn, FileColumn, ResultColumn };

    explicit TLinkCheckForm(TParts parts, QWidget* parent = nullptr);
    ~TLinkCheckForm() override;

    // One row per favorite of the store, in tree order.
    void FillList();

    void CheckButtonClick();
    void StopButtonClick();
    void MarkAllBtnClick();
    void DemarkButtonClick();
    void DelButtonClick();

    TLinkChecker& Checker() { return *m_checker; }
    bool IsChecking() const { return m_checking; }
    int RowCount() const;
    bool IsMarked(int row) const;
    QString ResultText(int row) const;
    QString RowCountText() const;
    QString ActivityText() const;
    QMenu* OptionsMenu() const { return m_optionsMenu; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplyTexts();
    void AddRows(const TFavorite& folder);
    void ShowRowCount();
    void RowChecked(int index, const TLinkResult& result);
    void EndRun(bool stopped);
    void SetRunning(bool running);
    QTreeWidgetItem* Row(int row) const;

    std::unique_ptr<Ui::TLinkCheckForm> ui;
    TParts m_parts;
    TLinkChecker* m_checker = nullptr;
    QLabel* m_rowCountPanel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_activityPanel = nullptr;
    QMenu* m_optionsMenu = nullptr;
    QList<std::optional<TLinkResult>> m_results;
    bool m_checking = false;
    int m_total = 0;
    int m_invalid = 0;
    // The last activity text: its number and arguments, shown again on a language change.
    int m_activityText = 0;
    QStringList m_activityArgs;
};
