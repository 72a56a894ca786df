#pragma once

// The main window of the browser. It owns the page list, the status log and the
// commands, and keeps the life-cycle entry points (FormCreate, FormShow,
// LoadSettings, FormCloseQuery, FormClose, FormDestroy) as thin methods over
// the components in their own files.

#include "browser/pages/BrowserListHost.h"
#include "browser/shell/CommandLine.h"
#include "browser/shell/DialogService.h"
#include "browser/shell/ExceptionReport.h"
#include "browser/shell/ShellSettings.h"

#include <QDateTime>
#include <QMainWindow>
#include <QStringList>

#include <memory>

class IWebViewFactory;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTemporaryDir;
class TActionRegistry;
class TBrowserList;
class TStatusLog;

namespace Ui {
class MainForm;
}

class TMainForm : public QMainWindow, public IBrowserListHost {
    Q_OBJECT
public:
    static const QString ApplicationTitle;

    // FormCreate. The factory and the dialog service outlive the window.
    TMainForm(IWebViewFactory& factory, IDialogService& dialogs, TStartOptions start = {}, QWidget* parent = nullptr);
    // FormDestroy.
    ~TMainForm() override;

    TBrowserList& BrowserList() { return *m_browserList; }
    TStatusLog& StatusLog() { return *m_statusLog; }
    QAction* Action(const QString& name) const;
    TShellSettings& MutableSettings() { return m_settings; }
    QLineEdit* URLEdit() const { return m_urlEdit; }
    QWidget* StatusPanel() const;
    bool IsStatusPanelShown() const;
    void SetStatusPanelVisible(bool visible);
    int PagesOpenedSinceStart() const { return m_pagesOpened; }

    // The one entry point for status log lines.
    void AddToLittleMemo(const QString& message, bool error) override;
    // Writes the log, newest line first; logs text 218 or 219.
    bool SaveLogAsTXT(const QString& fileName);
    // The log's context menu: "Schriftart" (tag 0), "Schritart als Standard
    // setzen" (tag 1), "als TXT-Datei speichern".
    void SchriftartStatusPopupMenuItemClick(int tag);
    void AlsTXTDateispeichern1Click();
    // The folder of the log files written at exit.
    static QString LogFolder();

    QMessageBox::StandardButton ShowDialogBox(const QString& text, TDialogType type,
                                              QMessageBox::StandardButtons buttons);
    QMessageBox::StandardButton AskWithRemember(const QString& caption, const QString& text, TDialogType type,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultAnswer, bool& remember);

    // An address handed over by a later start; opened by WMOpenURL. Addresses
    // that arrive while one is pending wait their turn.
    void QueueOpenURL(const QString& text);
    // Closes the window in the usual order without asking (termination signals).
    void CloseWithoutAsking();

    // Opens the saved pages in order; with "EnableMaxOpenPages" at most "MaxOpenPages".
    void RestoreURLs(const QStringList& addresses, bool applyLimit);
    void ChangeActivePage(bool down);

    // A new empty file in the program's private temporary folder.
    QString GetTemporaryFileName();
    void DeleteAllTempFiles();

    // IBrowserListHost
    const TShellSettings& Settings() const override { return m_settings; }
    bool IsClosing() const override { return Closing; }
    bool OpenInNewWindowChecked() const override;
    QTabWidget* BrowserPageControl() override;
    QTreeWidget* BrowserItemsListBox() override;
    void BListAddInstance(IWebView* view, const QString& address, TBrowserClass* page) override;
    void BListDeleteInstance(IWebView* view, const QString& title, QWidget* tabSheet) override;
    void ShowWindowCaption(const QString& caption) override;
    void ShowAddress(const QString& address) override;
    void SetToolButtons(TBrowserClass* page) override;
    void ShowProgress(int percent) override;
    bool CheckForBlockedURLs(IWebView* view, const QString& address) override;
    void OpenFTPperURL(const QString& address) override;
    void ShowScriptMessage(TBrowserClass* page, const QString& text) override;

    bool Closing = false;
    QString SavedCaption;
    int TitleRestoreCountdown = -1;

Q_SIGNALS:
    // The first showing has opened its pages (benchmarks and tests wait for it).
    void StartPagesOpened();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Kivo::TLogSink LogSink();
    void FormCreate();
    void FormShow();
    void LoadSettings();
    void SaveSettings();
    bool FormCloseQuery();
    void FormClose();
    void FormDestroy();
    void OpenStartPages();
    void WMOpenURL();
    void BringAppToFront();
    void BindActions();
    void ApplyStatusFont();
    QString DatePaneText(const QDate& date) const;

    void BrowserPageControlChange(int index);
    void SetActiveBrowserItem();
    void CloseCurrentActionExecute();
    void CloseAllActionExecute();
    void MultiCloseActionExecute();
    void ShowStatusPopupMenu(const QPoint& position);

    void OpenLastClosedActionExecute();
    void ShowStatusActionExecute();
    void StatusMemoJumpToUrl(const QString& address);
    void URLEditReturnPressed();
    void UpdateLastClosedAction();

    std::unique_ptr<Ui::MainForm> m_ui;
    IWebViewFactory& m_factory;
    IDialogService& m_dialogs;
    TStartOptions m_start;
    TShellSettings m_settings;
    TStatusLog* m_statusLog = nullptr;
    std::unique_ptr<TActionRegistry> m_actions;
    std::unique_ptr<TBrowserList> m_browserList;
    std::unique_ptr<QTemporaryDir> m_tempDir;
    QLineEdit* m_urlEdit = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_statusText = nullptr;
    QLabel* m_datePane = nullptr;
    qint64 m_startTick = 0;
    int m_pagesOpened = 0;
    bool m_shown = false;
    bool m_closeWithoutAsking = false;
    bool m_destroyed = false;
    bool m_statusPanelSized = false;
    QStringList m_pendingOpenURLs;
};
