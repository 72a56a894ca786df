#pragma once

// "Optionen": every option of the browser on fourteen pages behind a
// navigation tree. The dialog edits a copy of the values (TOptionsData); OK
// checks it as a whole and hands it back only when nothing is wrong. A few
// controls act at once, outside OK and Cancel, through TActions.

#include "browser/settings/OptionsData.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class IDialogService;
class QTableWidget;
class QTreeWidgetItem;

namespace Ui {
class TOptionsForm;
}

class TOptionsForm : public QDialog {
    Q_OBJECT
public:
    // Places of the program's shortcut ("Startmenü", "Autostart", "Desktop").
    enum class TShortcutPlace { StartMenu, Autostart, Desktop };

    // What the dialog does at once; an action left empty disables its control.
    struct TActions {
        std::function<bool(TShortcutPlace)> ShortcutExists;
        std::function<void(TShortcutPlace, bool)> SetShortcut;
        // Calls its argument with the result once the registration has ended.
        std::function<void(std::function<void(bool)>)> RegisterAsStandardBrowser;
        std::function<void()> DeleteSearchWords;
        std::function<void()> DeleteTypedURLs;
        // Refreshes the desktop's menu and icon cache; calls its argument with
        // the result once the refresh has ended.
        std::function<void(std::function<void(bool)>)> RebuildIconCache;
        // The engine's developer tools in the pages: whether they are on, and
        // switching them (both or neither).
        std::function<bool()> ScriptDebuggerOn;
        std::function<void(bool)> SetScriptDebugger;
        // Chooses the program that shows page sources.
        std::function<void()> SetStandardEditor;
        // Why this desktop has no global hot key; empty where it has one.
        QString HotKeyUnavailable;
    };

    TOptionsForm(IDialogService& dialogs, TActions actions, QWidget* parent = nullptr);
    ~TOptionsForm() override;

    // Fills the controls. groupNames: the site groups for the start group;
    // ftpClientPresent: "KivoFTP" lies beside the program.
    void SetData(const TOptionsData& data, const QStringList& groupNames, bool ftpClientPresent);
    // The values of the controls.
    TOptionsData Data() const;
    // The check of OK: shows the first problem (its page, its control marked, a
    // box naming field and problem) and returns false; true when all is well.
    bool CheckValues();
    // Shows the page of that object name and selects its navigation item.
    void ShowPage(const QString& pageName);
    QString CurrentPage() const;

    // Shows the dialog modal to its window without waiting for it; `done` gets
    // the checked values after OK. The dialog deletes itself when it closes.
    static TOptionsForm* Ask(QWidget* parent, IDialogService& dialogs, TActions actions, const TOptionsData& data,
                             const QStringList& groupNames, bool ftpClientPresent,
                             std::function<void(const TOptionsData&)> done);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyCodeTexts();
    void NavigationTreeChange(QTreeWidgetItem* item);
    void UpdateEnabledStates();
    void MainCheckListClick(int row);
    void RebuildIconCacheBtnClick();
    // The default engine looked up among the editor's names; false when the
    // choice had to be made anew (the user was told).
    bool SearchEditorExit();
    void AddProxyBtnClick();
    void DeleteProxyBtnClick();
    void DeleteAllProxiesBtnClick();
    void RefreshProxyChoice();
    void ChooseFolder(int captionNumber, bool addSeparator, class QLineEdit* edit);
    void OKButtonClick();
    void MarkControl(QWidget* control);
    QString FieldCaption(const QString& controlName) const;

    std::unique_ptr<Ui::TOptionsForm> ui;
    IDialogService& m_dialogs;
    TActions m_actions;
    TOptionsData m_data;
    QPointer<QWidget> m_marked;
    bool m_iconCacheRunning = false;
};
