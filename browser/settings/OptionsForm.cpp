/*
 * Shows a TOptionsData in the widgets of the options dialog and builds a new one from them when OK
 * is accepted. Ask() creates the form, SetData() keeps the opened values in m_data and fills the
 * pages, and Data() starts from m_data and overwrites what the widgets edit. OK first runs
 * SearchEditorExit(), which may change the default engine, and then CheckValues(), which validates
 * the result of Data(). The script debugger and shortcut rows and several buttons act at once
 * through the callbacks in m_actions, so Cancel does not undo them. Code that changes the check
 * list, the proxy grid or the tree blocks their signals where the handlers would otherwise take it
 * for user input.
 */
#include "browser/settings/OptionsForm.h"

#include "ui_OptionsForm.h"

#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/DialogService.h"
#include "common/WaitCursor.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>

#include <memory>

namespace {

// The check list of page "Allgemein": row, setting, shown inverted.
struct TCheckItem {
    // Index into MainCheckList with the "//" heading rows counted, so inserting or moving a row in
    // the form shifts the numbers in this table and in the row constants below.
    int Row;
    bool TOptionsData::*Field;
    // With true, the box shows the opposite of the stored value: a stored true for
    // HideStatusBarInFullScreenMode leaves its row unchecked.
    bool Inverted;
};

// clang-format off
constexpr TCheckItem kCheckItems[] = {
    {1, &TOptionsData::AskForClose, false},         {2, &TOptionsData::UseSideChannelClick, false},
    {4, &TOptionsData::BlockPopups, false},         {5, &TOptionsData::BlockPopupSound, false},
    {7, &TOptionsData::UseNotify, false},           {8, &TOptionsData::BigSplitter, false},
    {9, &TOptionsData::ShowToolPanelBorder, false}, {10, &TOptionsData::SortFav, false},
    {11, &TOptionsData::ShowLinesInTrees, false},   {13, &TOptionsData::DeleteCookiesWhenExit, false},
    {14, &TOptionsData::ClearHistoryOnExit, false}, {15, &TOptionsData::DontSaveSearchWords, false},
    {16, &TOptionsData::DontSaveURLs, false},       {18, &TOptionsData::StartMaximized, false},
    {19, &TOptionsData::ShowLocalExplorer, false},  {20, &TOptionsData::ShowHistCombo, false},
    {21, &TOptionsData::ShowDrivesInPopup, false},  {23, &TOptionsData::HideStatusBarInFullScreenMode, true},
    {24, &TOptionsData::ShowButtonsInFullScreen, false}, {26, &TOptionsData::DisableScriptErrorWins, false},
    {27, &TOptionsData::AutoGenerateLinks, false},  {29, &TOptionsData::UseNumToZoom, false},
    {30, &TOptionsData::UseInternalFTP, false},     {31, &TOptionsData::UseUserAgent, false},
    {32, &TOptionsData::SaveOpenLinksOften, false}, {33, &TOptionsData::LoadFavIcon, false},
    {35, &TOptionsData::CheckForStandard, false},   {43, &TOptionsData::ExceptionBeep, false},
    {44, &TOptionsData::SaveLog, false},            {45, &TOptionsData::DisableAllStatusInformation, false},
    {46, &TOptionsData::Verbose, false},            {47, &TOptionsData::ShowMemInStatusBar, false},
    {48, &TOptionsData::ShowCPUInStatusBar, false}, {49, &TOptionsData::ShowLogOnException, false},
};
// clang-format on

constexpr int kScriptDebuggerRow = 28;
// Also listed in kCheckItems; it has a name of its own because SetData() switches the row off
// without an FTP client and Data() must then ignore its box.
constexpr int kInternalFTPRow = 30;
// This row and kSendToRow are disabled in ApplyCodeTexts() whatever callbacks exist, and no
// setting is read from them.
constexpr int kQuickLaunchRow = 39;
constexpr int kSendToRow = 41;
// The rows of the program's shortcuts.
constexpr struct {
    // These rows are not in kCheckItems: their state comes from ShortcutExists() and not from the
    // settings, and a click acts at once in MainCheckListClick().
    int Row;
    TOptionsForm::TShortcutPlace Place;
} kShortcutRows[] = {
    {37, TOptionsForm::TShortcutPlace::StartMenu},
    {38, TOptionsForm::TShortcutPlace::Autostart},
    {40, TOptionsForm::TShortcutPlace::Desktop},
};
// The combo box index is the stored HotKey, so the valid range is 0 to 10: 0 stands for F1 and 10
// for F11.
constexpr int kHotKeyCount = 11;  // Ctrl + Alt + F1 to F11

const char* const kMarkedStyle = "border: 2px solid #c00000;";

// The first list sets the number of rows. A shorter second list gives empty cells, because value()
// returns an empty string past the end, and a grid with one column ignores the second list.
void FillGrid(QTableWidget* grid, const QStringList& first, const QStringList& second)
{
    // Going through zero rows deletes the old items and drops the selection and current cell with
    // them, so nothing of the former content survives a refill.
    grid->setRowCount(0);
    grid->setRowCount(int(first.size()));
    for (int row = 0; row < grid->rowCount(); ++row) {
        grid->setItem(row, 0, new QTableWidgetItem(first[row]));
        if (grid->columnCount() > 1)
            grid->setItem(row, 1, new QTableWidgetItem(second.value(row)));
    }
}

// A row made by insertRow() has no items until something is typed, so a missing item must read as
// empty text instead of being dereferenced.
QString Cell(const QTableWidget* grid, int row, int column)
{
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

// Cells holding nothing but blanks count as empty, which matches the trimming done when the rows
// are read.
bool IsEmptyRow(const QTableWidget* grid, int row)
{
    for (int column = 0; column < grid->columnCount(); ++column) {
        if (!Cell(grid, row, column).trimmed().isEmpty())
            return false;
    }
    return true;
}

// The rows of a grid editor, empty rows left out.
void ReadGrid(const QTableWidget* grid, QStringList& first, QStringList* second)
{
    // Both lists get an entry for each row that is kept, so they stay the same length and one
    // index fits both. A row with a name but no address is kept as the name and an empty string;
    // only a row with all cells empty is skipped.
    first.clear();
    if (second)
        second->clear();
    for (int row = 0; row < grid->rowCount(); ++row) {
        if (IsEmptyRow(grid, row))
            continue;
        first.append(Cell(grid, row, 0).trimmed());
        if (second)
            second->append(Cell(grid, row, 1).trimmed());
    }
}

}  // namespace

// The widgets get their fixed setup first and the signals are connected afterwards, so the initial
// unchecking of the list reaches no handler. The values arrive later through SetData(); until then
// the form shows what the form description and ApplyCodeTexts() give it.
TOptionsForm::TOptionsForm(IDialogService& dialogs, TActions actions, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TOptionsForm>())
    , m_dialogs(dialogs)
    , m_actions(std::move(actions))
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    ui->NavigationTree->expandAll();
    // An entry starting with "//" is a heading: it becomes bold and can be neither checked nor
    // selected. The other entries get an explicit check state, since a list item shows a box only
    // once it has one.
    for (int row = 0; row < ui->MainCheckList->count(); ++row) {
        QListWidgetItem* item = ui->MainCheckList->item(row);
        if (item->text().startsWith(QStringLiteral("//"))) {
            item->setFlags(Qt::ItemIsEnabled);
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
        } else {
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            item->setCheckState(Qt::Unchecked);
        }
    }
    // eventFilter() gives these grids the Insert and Ctrl+Delete keys, and for SearchEditor it
    // also watches the loss of focus.
    for (QTableWidget* grid : QList<QTableWidget*>{ui->AliasEditor, ui->SearchEditor, ui->BlockedURLsEditor, ui->NewsEditor,
                               ui->TranslationEditor, ui->ProxyGrid})
        grid->installEventFilter(this);

    connect(ui->NavigationTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { NavigationTreeChange(item); });
    // itemChanged also fires when code alters the check state, flags or tooltip of an item, so
    // each such change after this point needs a QSignalBlocker or it runs MainCheckListClick().
    connect(ui->MainCheckList, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { MainCheckListClick(ui->MainCheckList->row(item)); });
    // Switching between two radio buttons emits toggled twice, once for the one going off and once
    // for the one going on. UpdateEnabledStates() recomputes everything from the widgets, so the
    // extra call changes nothing.
    for (QAbstractButton* button : QList<QAbstractButton*>{ui->UseTabsCheckBox, ui->UseProxyCheckBox,
                                    ui->HotKeyEnableCheckBox, ui->EnableMaxOpenPagesCheckBox, ui->StartHomeRadio,
                                    ui->StartRestoreRadio, ui->StartNothingRadio, ui->StartBlankRadio,
                                    ui->StartChooseRadio, ui->StartGroupRadio})
        connect(button, &QAbstractButton::toggled, this, &TOptionsForm::UpdateEnabledStates);
    connect(ui->ProxyHostEdit, &QLineEdit::textChanged, this, &TOptionsForm::UpdateEnabledStates);
    connect(ui->ProxyPortEdit, &QLineEdit::textChanged, this, &TOptionsForm::UpdateEnabledStates);
    connect(ui->ProxyGrid, &QTableWidget::itemSelectionChanged, this, &TOptionsForm::UpdateEnabledStates);
    // Editing a host or port in the grid changes the "host:port" texts of the choice below it, so
    // the choice is rebuilt after each edit.
    connect(ui->ProxyGrid, &QTableWidget::itemChanged, this, &TOptionsForm::RefreshProxyChoice);
    connect(ui->AddProxyBtn, &QPushButton::clicked, this, &TOptionsForm::AddProxyBtnClick);
    connect(ui->DeleteProxyBtn, &QPushButton::clicked, this, &TOptionsForm::DeleteProxyBtnClick);
    connect(ui->DeleteAllProxiesBtn, &QPushButton::clicked, this, &TOptionsForm::DeleteAllProxiesBtnClick);
    connect(ui->SavePicsToDirBtn, &QToolButton::clicked, this,
            [this] { ChooseFolder(358, false, ui->SavePicsToDirEdit); });
    // Only this folder is stored with a closing slash; the other two are taken as chosen.
    connect(ui->HTTrackDirBtn, &QToolButton::clicked, this, [this] { ChooseFolder(359, true, ui->HTTrackDirEdit); });
    connect(ui->HTBaseDirBtn, &QToolButton::clicked, this, [this] { ChooseFolder(360, false, ui->HTBaseDirEdit); });
    connect(ui->OKButton, &QPushButton::clicked, this, &TOptionsForm::OKButtonClick);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // An empty std::function throws when it is called, so a button without an action is disabled
    // and not connected at all.
    const auto bindAction = [](QPushButton* button, const std::function<void()>& action) {
        button->setEnabled(bool(action));
        if (action)
            connect(button, &QPushButton::clicked, button, action);
    };
    bindAction(ui->DelSearchWordsBtn, m_actions.DeleteSearchWords);
    bindAction(ui->DelURLListBtn, m_actions.DeleteTypedURLs);
    ui->SetAsStandardBrowserBtn->setEnabled(bool(m_actions.RegisterAsStandardBrowser));
    connect(ui->SetAsStandardBrowserBtn, &QPushButton::clicked, this, [this] {
        if (!m_actions.RegisterAsStandardBrowser)
            return;
        // The answer may arrive after the dialog has been closed and deleted. The QPointer is null
        // by then and the result is dropped without a message.
        m_actions.RegisterAsStandardBrowser([form = QPointer<TOptionsForm>(this)](bool registered) {
            if (form)
                form->m_dialogs.ShowDialogBox(form, form->windowTitle(), LangText(registered ? 357 : 364),
                                              registered ? TDialogType::Information : TDialogType::Error,
                                              QMessageBox::Ok);
        });
    });
    connect(ui->RebuildIconCacheBtn, &QPushButton::clicked, this, &TOptionsForm::RebuildIconCacheBtnClick);
    connect(ui->SetStandardEditorBtn, &QPushButton::clicked, this, [this] {
        if (m_actions.SetStandardEditor)
            m_actions.SetStandardEditor();
    });
    // Needs the widgets of setupUi() and the callbacks in m_actions, and fills in what the form
    // description cannot know.
    ApplyCodeTexts();
    ShowPage(QStringLiteral("AllgemeinPage"));
}

// The grids are child widgets, deleted by the base class after ui is already gone. With the
// filters removed here, events they still receive while being torn down are not passed to this
// object.
TOptionsForm::~TOptionsForm()
{
    for (QTableWidget* grid : findChildren<QTableWidget*>())
        grid->removeEventFilter(this);
}

// Sets the texts and states that depend on the program and not on the form description. It runs
// from the constructor, at the end of SetData() and after each language change, so it must be
// repeatable: it keeps the chosen hot key and does not touch edited values.
void TOptionsForm::ApplyCodeTexts()
{
    // The changes below emit itemChanged. Unblocked, setting the debugger row would end in
    // MainCheckListClick() and call SetScriptDebugger() without any click.
    const QSignalBlocker quiet(ui->MainCheckList);
    ui->VersionPanel->setText(LangText(342) + TXIniClass::CurrentVersion());
    // Without a counterpart on this system: visibly off, with the reason.
    const bool scriptDebugger = m_actions.ScriptDebuggerOn && m_actions.SetScriptDebugger;
    // The debugger row stays usable only when its state can be both read and set; the other two
    // rows are always switched off.
    for (const int row : {kScriptDebuggerRow, kQuickLaunchRow, kSendToRow}) {
        if (row == kScriptDebuggerRow && scriptDebugger)
            continue;
        QListWidgetItem* item = ui->MainCheckList->item(row);
        item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        item->setToolTip(LangText(344));
    }
    // The row is worded as "disable", so its box is the reverse of the callback: a debugger that
    // is on shows unchecked.
    if (scriptDebugger)
        ui->MainCheckList->item(kScriptDebuggerRow)->setCheckState(m_actions.ScriptDebuggerOn() ? Qt::Unchecked
                                                                                               : Qt::Checked);
    ui->maxConnSpinEdit->setEnabled(false);
    ui->maxConnSpinEdit->setToolTip(LangText(344));
    const bool editor = bool(m_actions.SetStandardEditor);
    ui->SetStandardEditorBtn->setEnabled(editor);
    ui->SetStandardEditorBtn->setToolTip(editor ? QString() : LangText(344));
    const bool iconCache = bool(m_actions.RebuildIconCache);
    // A language change can come while the rebuild is still running; without the flag this line
    // would enable the button again too early.
    ui->RebuildIconCacheBtn->setEnabled(iconCache && !m_iconCacheRunning);
    ui->RebuildIconCacheBtn->setToolTip(iconCache ? QString() : LangText(344));
    // clear() loses the selection, and the first item added to an empty combo box selects itself.
    // The remembered index is therefore put back after the refill, including -1 for no choice.
    const int hotKey = ui->HotKeyComboBox->currentIndex();
    ui->HotKeyComboBox->clear();
    for (int key = 1; key <= kHotKeyCount; ++key)
        ui->HotKeyComboBox->addItem(LangText(361) + QStringLiteral("F%1").arg(key));
    ui->HotKeyComboBox->setCurrentIndex(hotKey);
    // The count comes from m_data, which is why SetData() stores its argument before it calls this
    // method.
    ui->BlockedCountLabel->setText(LanguagePack().Format(227, {QString::number(m_data.BlockedCount)}));
}

// Loads all pages from one set of values. Numbers that serve as an index are checked against their
// list where the list is variable, and an index that does not fit shows as no selection.
void TOptionsForm::SetData(const TOptionsData& data, const QStringList& groupNames, bool ftpClientPresent)
{
    // Kept for three later uses: Data() takes from it whatever has no widget, CheckValues() passes
    // it to Validate() as the opened values, and ApplyCodeTexts() shows its blocked count.
    m_data = data;
    {
        // Without the blocker, setting the shortcut rows would call SetShortcut() and so create or
        // remove shortcuts just by opening the dialog.
        const QSignalBlocker quiet(ui->MainCheckList);
        // The != works as an exclusive or. A plain setting with true gives true != false, checked;
        // an inverted one with true gives true != true, unchecked.
        for (const TCheckItem& check : kCheckItems)
            ui->MainCheckList->item(check.Row)->setCheckState((data.*check.Field != check.Inverted) ? Qt::Checked
                                                                                                 : Qt::Unchecked);
        QListWidgetItem* ftp = ui->MainCheckList->item(kInternalFTPRow);
        // The row then shows unchecked even if the setting is on. Data() recognises the missing
        // enabled flag and returns the stored value.
        if (!ftpClientPresent) {
            ftp->setCheckState(Qt::Unchecked);
            ftp->setFlags(ftp->flags() & ~Qt::ItemIsEnabled);
        }
        for (const auto& shortcut : kShortcutRows) {
            QListWidgetItem* item = ui->MainCheckList->item(shortcut.Row);
            // Both callbacks are required: one to show the present state, the other to change it.
            // The test also keeps ShortcutExists() from being called when it is empty.
            const bool known = bool(m_actions.ShortcutExists) && bool(m_actions.SetShortcut);
            if (!known)
                item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
            item->setCheckState(known && m_actions.ShortcutExists(shortcut.Place) ? Qt::Checked : Qt::Unchecked);
        }
    }
    // "Programmstart"
    const QList<QRadioButton*> starts{ui->StartHomeRadio,  ui->StartRestoreRadio, ui->StartNothingRadio,
                                      ui->StartBlankRadio, ui->StartChooseRadio,  ui->StartGroupRadio};
    // The stored number is the position in the list above, so 0 is the home page and 5 the group.
    // For a number outside 0 to 5 value() returns null and the radio buttons stay as they are.
    if (QRadioButton* start = starts.value(data.RestoreOpenSites))
        start->setChecked(true);
    ui->StartUpGroupComboBox->clear();
    ui->StartUpGroupComboBox->addItems(groupNames);
    ui->StartUpGroupComboBox->setCurrentIndex(data.StartUpGroup >= 0 && data.StartUpGroup < groupNames.size()
                                                  ? data.StartUpGroup
                                                  : -1);
    ui->EnableMaxOpenPagesCheckBox->setChecked(data.EnableMaxOpenPages);
    ui->MaxOpenPagesSpinEdit->setValue(data.MaxOpenPages);
    // "Registerkarten", "Speichermanagement", "Weitere Einstellungen"
    ui->UseTabsCheckBox->setChecked(data.UseTabs);
    const QList<QRadioButton*> looks{ui->TabsRadio, ui->TabButtonsRadio, ui->FlatTabButtonsRadio};
    if (QRadioButton* look = looks.value(data.UseTabButtons))
        look->setChecked(true);
    ui->TabCaptionSizeSpinEdit->setValue(data.TabCaptionSize);
    ui->MemManComboBox->setCurrentIndex(data.MemMan);
    ui->OpenPagesGroupOpenedSizeSpinEdit->setValue(data.OpenPagesGroupOpenedSize);
    ui->GroupOpenedSizeSpinEdit->setValue(data.GroupOpenedSize);
    ui->WindowsUpdateRememberIntervallComboBox->setCurrentIndex(data.WindowsUpdateRememberIntervall);
    ui->ToolbarWrapControlsCheckBox->setChecked(data.ToolbarWrapControls);
    ui->CoolbarFixedOrderCheckBox->setChecked(data.CoolbarFixedOrder);
    // "Extras": the list sizes are shown one higher than stored.
    ui->HotKeyEnableCheckBox->setChecked(data.HotKeyEnabled);
    // An index outside 0 to 10 selects nothing, and Data() then leaves the stored HotKey alone.
    ui->HotKeyComboBox->setCurrentIndex(data.HotKey >= 0 && data.HotKey < kHotKeyCount ? data.HotKey : -1);
    // A stored 24 appears as 25, and Data() subtracts the 1 again; both places must change
    // together.
    ui->MaxURLListSpinEdit->setValue(data.MaxURLEditList + 1);
    ui->MaxSearchWordsSpinEdit->setValue(data.MaxSearchWords + 1);
    ui->SavePicsToDirEdit->setText(data.SavePicsToDir);
    // "Autovervollständigung", "HTTrack"
    ui->ComplCtrl1Edit->setText(data.ComplCtrl1);
    ui->ComplCtrl2Edit->setText(data.ComplCtrl2);
    ui->ComplShift1Edit->setText(data.ComplShift1);
    ui->ComplShift2Edit->setText(data.ComplShift2);
    ui->ComplCtrlShift1Edit->setText(data.ComplCtrlShift1);
    ui->ComplCtrlShift2Edit->setText(data.ComplCtrlShift2);
    ui->HTTrackDirEdit->setText(data.HTTrackDir);
    ui->HTBaseDirEdit->setText(data.HTBaseDir);
    // "Geblockte Seiten"
    ui->BlockedURLsCheckBox->setChecked(data.BlockURLs);
    ui->BlockSoundCheckBox->setChecked(data.BlockSound);
    FillGrid(ui->BlockedURLsEditor, data.BlockedURLs, {});
    // "Proxy"
    ui->UseProxyCheckBox->setChecked(data.UseProxy);
    {
        // Each setItem() would emit itemChanged and rebuild the choice from a half-filled grid.
        // One RefreshProxyChoice() after the block replaces these calls.
        const QSignalBlocker quiet(ui->ProxyGrid);
        QStringList hosts;
        QStringList ports;
        for (const TProxies& proxy : data.Proxies) {
            hosts.append(proxy.Host);
            ports.append(proxy.Port);
        }
        FillGrid(ui->ProxyGrid, hosts, ports);
    }
    RefreshProxyChoice();
    // Must follow RefreshProxyChoice(), which creates the entries that this index refers to.
    ui->SelectedProxyComboBox->setCurrentIndex(
        data.SelectedProxy >= 0 && data.SelectedProxy < data.Proxies.size() ? data.SelectedProxy : -1);
    // "Suchmaschinen", "Übersetzung", "Nachrichten", "Alias"
    FillGrid(ui->SearchEditor, data.SearchNames, data.SearchURLs);
    ui->SearchEngineComboBox->clear();
    ui->SearchEngineComboBox->addItems(data.SearchNames);
    ui->SearchEngineComboBox->setCurrentIndex(
        data.StandardSearchEngine >= 0 && data.StandardSearchEngine < data.SearchNames.size() ? data.StandardSearchEngine
                                                                                              : -1);
    // An unknown stored value gives -1 and an empty choice; Data() then keeps the stored text.
    ui->TranslationDefaultComboBox->setCurrentIndex(int(TOptionsData::TranslationDefaults().indexOf(data.TranslationDefault)));
    FillGrid(ui->TranslationEditor, data.TranslationNames, data.TranslationURLs);
    FillGrid(ui->NewsEditor, data.NewsNames, data.NewsURLs);
    FillGrid(ui->AliasEditor, data.AliasNames, data.AliasAddresses);
    ApplyCodeTexts();
    // Called explicitly because toggled is emitted only when a button really changes, so values
    // equal to the form's defaults would leave the enabled states untouched.
    UpdateEnabledStates();
}

// Builds the edited values without changing the form, so it can be called for checking and again
// after OK. Starting from a copy of m_data keeps every setting that no widget here edits.
TOptionsData TOptionsForm::Data() const
{
    TOptionsData data = m_data;
    // The same exclusive or as in SetData() turns the box back into the setting: an unchecked
    // inverted row gives false != true, so true is stored.
    for (const TCheckItem& check : kCheckItems)
        data.*check.Field = (ui->MainCheckList->item(check.Row)->checkState() == Qt::Checked) != check.Inverted;
    // A disabled row was unchecked by SetData() for display only; storing that would switch the
    // setting off just because the FTP client is absent.
    if (!(ui->MainCheckList->item(kInternalFTPRow)->flags() & Qt::ItemIsEnabled))
        data.UseInternalFTP = m_data.UseInternalFTP;
    const QList<QRadioButton*> starts{ui->StartHomeRadio,  ui->StartRestoreRadio, ui->StartNothingRadio,
                                      ui->StartBlankRadio, ui->StartChooseRadio,  ui->StartGroupRadio};
    // If none of the buttons is checked, the number from m_data stays.
    for (int i = 0; i < starts.size(); ++i) {
        if (starts[i]->isChecked())
            data.RestoreOpenSites = i;
    }
    data.StartUpGroup = ui->StartUpGroupComboBox->currentIndex();
    data.EnableMaxOpenPages = ui->EnableMaxOpenPagesCheckBox->isChecked();
    data.MaxOpenPages = ui->MaxOpenPagesSpinEdit->value();
    data.UseTabs = ui->UseTabsCheckBox->isChecked();
    // 1 and 2 are the positions in the list used by SetData(); the first look, or no look at all,
    // gives 0.
    data.UseTabButtons = ui->TabButtonsRadio->isChecked() ? 1 : ui->FlatTabButtonsRadio->isChecked() ? 2 : 0;
    data.TabCaptionSize = ui->TabCaptionSizeSpinEdit->value();
    data.MemMan = ui->MemManComboBox->currentIndex();
    data.OpenPagesGroupOpenedSize = ui->OpenPagesGroupOpenedSizeSpinEdit->value();
    data.GroupOpenedSize = ui->GroupOpenedSizeSpinEdit->value();
    data.WindowsUpdateRememberIntervall = ui->WindowsUpdateRememberIntervallComboBox->currentIndex();
    data.ToolbarWrapControls = ui->ToolbarWrapControlsCheckBox->isChecked();
    data.CoolbarFixedOrder = ui->CoolbarFixedOrderCheckBox->isChecked();
    data.HotKeyEnabled = ui->HotKeyEnableCheckBox->isChecked();
    // -1 means that the stored number had no entry in the list, and such a number is passed
    // through unchanged.
    if (ui->HotKeyComboBox->currentIndex() >= 0)
        data.HotKey = ui->HotKeyComboBox->currentIndex();
    data.MaxURLEditList = ui->MaxURLListSpinEdit->value() - 1;
    data.MaxSearchWords = ui->MaxSearchWordsSpinEdit->value() - 1;
    data.SavePicsToDir = ui->SavePicsToDirEdit->text();
    data.ComplCtrl1 = ui->ComplCtrl1Edit->text();
    data.ComplCtrl2 = ui->ComplCtrl2Edit->text();
    data.ComplShift1 = ui->ComplShift1Edit->text();
    data.ComplShift2 = ui->ComplShift2Edit->text();
    data.ComplCtrlShift1 = ui->ComplCtrlShift1Edit->text();
    data.ComplCtrlShift2 = ui->ComplCtrlShift2Edit->text();
    data.HTTrackDir = ui->HTTrackDirEdit->text();
    data.HTBaseDir = ui->HTBaseDirEdit->text();
    data.BlockURLs = ui->BlockedURLsCheckBox->isChecked();
    data.BlockSound = ui->BlockSoundCheckBox->isChecked();
    ReadGrid(ui->BlockedURLsEditor, data.BlockedURLs, nullptr);
    data.UseProxy = ui->UseProxyCheckBox->isChecked();
    data.Proxies.clear();
    // Follows the rules of ReadGrid(), with empty rows skipped and cells trimmed, but puts host
    // and port into one entry instead of two lists.
    for (int row = 0; row < ui->ProxyGrid->rowCount(); ++row) {
        if (!IsEmptyRow(ui->ProxyGrid, row))
            data.Proxies.append({Cell(ui->ProxyGrid, row, 0).trimmed(), Cell(ui->ProxyGrid, row, 1).trimmed()});
    }
    data.SelectedProxy = ui->SelectedProxyComboBox->currentIndex();
    // A proxy switched on without a chosen one stays off.
    if (data.SelectedProxy < 0)
        data.UseProxy = false;
    ReadGrid(ui->SearchEditor, data.SearchNames, &data.SearchURLs);
    // Without any engine the index is stored as 0, whatever the combo box holds.
    data.StandardSearchEngine = data.SearchNames.isEmpty() ? 0 : ui->SearchEngineComboBox->currentIndex();
    // value() returns an empty string for index -1, so with nothing chosen the text from m_data
    // stays.
    if (const QString translation = TOptionsData::TranslationDefaults().value(ui->TranslationDefaultComboBox->currentIndex());
        !translation.isEmpty())
        data.TranslationDefault = translation;
    ReadGrid(ui->TranslationEditor, data.TranslationNames, &data.TranslationURLs);
    ReadGrid(ui->NewsEditor, data.NewsNames, &data.NewsURLs);
    ReadGrid(ui->AliasEditor, data.AliasNames, &data.AliasAddresses);
    return data;
}

// Derives every enabled state from the current widgets and m_actions and keeps no state of its
// own. It can run at any time and in any order with the other handlers; it only enables or
// disables, which triggers none of the signals connected to it.
void TOptionsForm::UpdateEnabledStates()
{
    const bool restore = ui->StartRestoreRadio->isChecked();
    const bool group = ui->StartGroupRadio->isChecked();
    ui->EnableMaxOpenPagesCheckBox->setEnabled(restore);
    // Needs both conditions: the restore start must be chosen and its limit switched on. The
    // limit's own box stays checked while another start is chosen, so coming back restores the
    // former state.
    ui->MaxOpenPagesSpinEdit->setEnabled(restore && ui->EnableMaxOpenPagesCheckBox->isChecked());
    ui->StartUpGroupComboBox->setEnabled(group);
    ui->StartUpGroupLabel->setEnabled(group);
    const bool tabs = ui->UseTabsCheckBox->isChecked();
    for (QWidget* control : QList<QWidget*>{ui->TabsRadio, ui->TabButtonsRadio, ui->FlatTabButtonsRadio,
                             ui->TabCaptionSizeSpinEdit, ui->TabCaptionSizeLabel})
        control->setEnabled(tabs);
    const bool proxy = ui->UseProxyCheckBox->isChecked();
    for (QWidget* control : QList<QWidget*>{ui->ProxyGrid, ui->ProxyHostEdit, ui->ProxyPortEdit, ui->ProxyHostLabel,
          ui->ProxyPortLabel, ui->DeleteAllProxiesBtn, ui->SelectedProxyComboBox, ui->SelectedProxyLabel})
        control->setEnabled(proxy);
    // Depends on the grid's selection, so it is recomputed on selection changes and also after
    // each change to the rows.
    ui->DeleteProxyBtn->setEnabled(proxy && !ui->ProxyGrid->selectedItems().isEmpty());
    ui->AddProxyBtn->setEnabled(proxy && !ui->ProxyHostEdit->text().isEmpty() && !ui->ProxyPortEdit->text().isEmpty());
    // HotKeyUnavailable is both flag and text: empty means that the hot key can be used, otherwise
    // it holds the reason shown as the tooltip.
    const bool hotKey = m_actions.HotKeyUnavailable.isEmpty();
    ui->HotKeyEnableCheckBox->setEnabled(hotKey);
    ui->HotKeyEnableCheckBox->setToolTip(m_actions.HotKeyUnavailable);
    ui->HotKeyComboBox->setEnabled(hotKey && ui->HotKeyEnableCheckBox->isChecked());
}

// Runs for each change of a list item. Ordinary setting rows match neither branch and are read
// only by Data(); the debugger and shortcut rows take effect immediately.
void TOptionsForm::MainCheckListClick(int row)
{
    // "Deaktiviere Script Debugger" acts at once and shows what the pages now have.
    if (row == kScriptDebuggerRow && m_actions.ScriptDebuggerOn && m_actions.SetScriptDebugger) {
        // Checked means "disable", so an unchecked box asks for the debugger to be on.
        m_actions.SetScriptDebugger(ui->MainCheckList->item(row)->checkState() != Qt::Checked);
        // The box is set from what the callback reports and not from the click, so a change that
        // did not succeed flips it back. The blocker stops this correction from starting the
        // handler again.
        const QSignalBlocker quiet(ui->MainCheckList);
        ui->MainCheckList->item(row)->setCheckState(m_actions.ScriptDebuggerOn() ? Qt::Unchecked : Qt::Checked);
        return;
    }
    for (const auto& shortcut : kShortcutRows) {
        if (shortcut.Row != row || !m_actions.SetShortcut)
            continue;
        const bool wanted = ui->MainCheckList->item(row)->checkState() == Qt::Checked;
        // As with the debugger, the request is followed by reading the real state back into the
        // box with signals blocked.
        m_actions.SetShortcut(shortcut.Place, wanted);
        const QSignalBlocker quiet(ui->MainCheckList);
        ui->MainCheckList->item(row)->setCheckState(m_actions.ShortcutExists(shortcut.Place) ? Qt::Checked
                                                                                             : Qt::Unchecked);
    }
}

// Starts the rebuild and returns; the rest happens in the callback. m_iconCacheRunning guards
// against a second start and is reset only when the result arrives.
void TOptionsForm::RebuildIconCacheBtnClick()
{
    if (!m_actions.RebuildIconCache || m_iconCacheRunning)
        return;
    // One refresh at a time; the busy cursor until the tool has ended.
    m_iconCacheRunning = true;
    ui->RebuildIconCacheBtn->setEnabled(false);
    // Shared ownership lets the callback be copied, as std::function requires, and keeps the busy
    // cursor alive after this method has returned.
    auto wait = std::make_shared<Kivo::TWaitCursor>();
    m_actions.RebuildIconCache([form = QPointer<TOptionsForm>(this), wait](bool ok) {
        // Released before the test for the form, so the normal cursor comes back even when the
        // dialog was closed in the meantime.
        wait->Release();
        if (!form)
            return;
        form->m_iconCacheRunning = false;
        form->ui->RebuildIconCacheBtn->setEnabled(true);
        if (!ok)
            form->m_dialogs.ShowDialogBox(form, form->windowTitle(), LangText(558) + QLatin1Char('\n') + LangText(559),
                                          TDialogType::Error, QMessageBox::Ok);
    });
}

// Brings the tree and the page stack to the page with this object name. The two are linked only by
// order: the n-th tree item without children belongs to the n-th page, so both must be kept in the
// same sequence. An unknown name changes nothing.
void TOptionsForm::ShowPage(const QString& pageName)
{
    const int index = ui->PageStack->indexOf(ui->PageStack->findChild<QWidget*>(pageName));
    if (index < 0)
        return;
    int leaf = 0;
    for (QTreeWidgetItemIterator it(ui->NavigationTree); *it; ++it) {
        if ((*it)->childCount() > 0)
            continue;
        // Group items are not counted. With a group holding two items followed by a single item,
        // these three have the numbers 0, 1 and 2.
        if (leaf++ == index) {
            ui->NavigationTree->setCurrentItem(*it);
            break;
        }
    }
    // Selecting the tree item normally switches the page already, but not when the item was
    // current before or when the tree's signals are blocked, as in NavigationTreeChange().
    ui->PageStack->setCurrentIndex(index);
}

// Returns the object name of the page, the same kind of name that ShowPage() takes.
QString TOptionsForm::CurrentPage() const
{
    return ui->PageStack->currentWidget()->objectName();
}

// Shows the page for the newly selected tree item. Group items have no page, so selecting one
// leaves the stack as it is. The tree has already moved at this point while the stack has not, so
// CurrentPage() still names the page being left.
void TOptionsForm::NavigationTreeChange(QTreeWidgetItem* item)
{
    if (!item || item->childCount() > 0)
        return;
    // Leaving the proxy page with a proxy switched on but none chosen.
    if (CurrentPage() == QStringLiteral("ProxyPage") && ui->UseProxyCheckBox->isChecked()
        && ui->SelectedProxyComboBox->currentIndex() < 0) {
        m_dialogs.ShowDialogBox(this, windowTitle(), LangText(354), TDialogType::Error, QMessageBox::Ok);
        // Puts the tree back on the proxy item. Unblocked, that move would call this handler again
        // from within itself.
        const QSignalBlocker quiet(ui->NavigationTree);
        ShowPage(QStringLiteral("ProxyPage"));
        return;
    }
    int leaf = 0;
    for (QTreeWidgetItemIterator it(ui->NavigationTree); *it; ++it) {
        if ((*it)->childCount() > 0)
            continue;
        if (*it == item)
            break;
        ++leaf;
    }
    ui->PageStack->setCurrentIndex(leaf);
}

// Keeps the default engine valid after the engine list was edited. It is looked up by name,
// ignoring case, because its position may have moved. True means the choice still exists; false
// means that it was replaced and the user was told, which also stops OK.
bool TOptionsForm::SearchEditorExit()
{
    QStringList names;
    ReadGrid(ui->SearchEditor, names, nullptr);
    const QString current = ui->SearchEngineComboBox->currentText().toUpper();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i].toUpper() == current) {
            // Example: with B chosen from A and B, a new X on top gives X, A, B. B is found at 2,
            // where the old list has no item and itemText() is empty, so the box is refilled and
            // index 2 selected.
            if (ui->SearchEngineComboBox->itemText(int(i)).toUpper() != current) {
                ui->SearchEngineComboBox->clear();
                ui->SearchEngineComboBox->addItems(names);
            }
            ui->SearchEngineComboBox->setCurrentIndex(int(i));
            return true;
        }
    }
    // Having no engines is accepted as long as the box was empty as well; otherwise the chosen
    // engine has been deleted and the message below follows.
    if (names.isEmpty() && ui->SearchEngineComboBox->count() == 0)
        return true;
    m_dialogs.ShowDialogBox(this, windowTitle(), LangText(355), TDialogType::Information, QMessageBox::Ok);
    ui->SearchEngineComboBox->clear();
    ui->SearchEngineComboBox->addItems(names);
    // The first engine becomes the new default, so a second OK finds it and goes on.
    ui->SearchEngineComboBox->setCurrentIndex(names.isEmpty() ? -1 : 0);
    ShowPage(QStringLiteral("SearchPage"));
    return false;
}

void TOptionsForm::AddProxyBtnClick()
{
    const int row = ui->ProxyGrid->rowCount();
    // The new row gets its two items one after the other; without the blocker the choice would be
    // rebuilt while the port is still missing.
    const QSignalBlocker quiet(ui->ProxyGrid);
    ui->ProxyGrid->insertRow(row);
    ui->ProxyGrid->setItem(row, 0, new QTableWidgetItem(ui->ProxyHostEdit->text().trimmed()));
    ui->ProxyGrid->setItem(row, 1, new QTableWidgetItem(ui->ProxyPortEdit->text().trimmed()));
    RefreshProxyChoice();
}

void TOptionsForm::DeleteProxyBtnClick()
{
    const QList<QTableWidgetItem*> selected = ui->ProxyGrid->selectedItems();
    if (selected.isEmpty())
        return;
    // Only the row of the first selected item is removed, even if the selection covers several
    // rows.
    ui->ProxyGrid->removeRow(selected.first()->row());
    RefreshProxyChoice();
}

void TOptionsForm::DeleteAllProxiesBtnClick()
{
    if (m_dialogs.ShowDialogBox(this, windowTitle(), LangText(356), TDialogType::Question,
                                QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    ui->ProxyGrid->setRowCount(0);
    // With no rows left the choice falls back to -1. If the proxy stays switched on,
    // NavigationTreeChange() then refuses to leave the page.
    RefreshProxyChoice();
}

// Rebuilds the "host:port" entries from the grid and keeps the choice by row number, not by text.
// With entry 2 chosen and only two rows left, 2 < 2 fails and nothing is chosen, so a proxy must
// be picked again.
void TOptionsForm::RefreshProxyChoice()
{
    const int selected = ui->SelectedProxyComboBox->currentIndex();
    ui->SelectedProxyComboBox->clear();
    for (int row = 0; row < ui->ProxyGrid->rowCount(); ++row)
        ui->SelectedProxyComboBox->addItem(Cell(ui->ProxyGrid, row, 0) + QLatin1Char(':') + Cell(ui->ProxyGrid, row, 1));
    ui->SelectedProxyComboBox->setCurrentIndex(selected < ui->SelectedProxyComboBox->count() ? selected : -1);
    // Callers may have blocked the grid's signals, so the buttons that depend on its rows and
    // selection are updated here.
    UpdateEnabledStates();
}

// Starts from the folder now in the field and replaces the text only if a folder comes back; an
// empty answer leaves it alone.
void TOptionsForm::ChooseFolder(int captionNumber, bool addSeparator, QLineEdit* edit)
{
    QString folder = m_dialogs.AskFolder(this, LangText(captionNumber), edit->text());
    if (folder.isEmpty())
        return;
    // "/opt/httrack" becomes "/opt/httrack/", while a folder that already ends in a slash does not
    // get a second one.
    if (addSeparator && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    edit->setText(folder);
}

// Finds the text by which the user knows a control, for the message in CheckValues(). A name
// without a matching widget is returned as it is, so the message still names something.
QString TOptionsForm::FieldCaption(const QString& controlName) const
{
    auto* control = findChild<QWidget*>(controlName);
    if (!control)
        return controlName;
    // The label of its form row, else the caption of the control itself, else
    // the page's navigation item.
    for (QFormLayout* form : findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
            QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
            if (!field || !label)
                continue;
            // The field of a form row is either the control itself or a layout holding it, for
            // instance an edit next to its folder button; both count as a match.
            const bool holds = field->widget() == control || (field->layout() && field->layout()->indexOf(control) >= 0);
            if (!holds)
                continue;
            if (auto* text = qobject_cast<QLabel*>(label->widget()))
                return text->text();
            if (auto* button = qobject_cast<QAbstractButton*>(label->widget()))
                return button->text();
        }
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text();
    // Relies on the page of the control having been opened before, so that the current tree item
    // belongs to it.
    const QTreeWidgetItem* item = ui->NavigationTree->currentItem();
    return item ? item->text(0) : QString();
}

// At most one control is marked at a time: the former one is cleared first, and null only clears.
// Clearing empties the whole style sheet of the widget, so a control that can be marked must not
// have one of its own.
void TOptionsForm::MarkControl(QWidget* control)
{
    if (m_marked)
        m_marked->setStyleSheet(QString());
    m_marked = control;
    if (control) {
        control->setStyleSheet(QString::fromLatin1(kMarkedStyle));
        control->setFocus();
    }
}

// Validates what the widgets hold now, with m_data as the opened values. Only the first problem is
// shown; the next one appears at the next OK. A successful check also removes the mark left by an
// earlier one.
bool TOptionsForm::CheckValues()
{
    const TOptionsData data = Data();
    const QList<TOptionsError> errors = data.Validate(&m_data);
    if (errors.isEmpty()) {
        MarkControl(nullptr);
        return true;
    }
    const TOptionsError& first = errors.first();
    // The page must be opened before the control is marked, since a widget on a hidden page cannot
    // take the focus, and before the captions are read from the tree.
    ShowPage(first.Page);
    MarkControl(findChild<QWidget*>(first.Control));
    QString page;
    for (QTreeWidgetItemIterator it(ui->NavigationTree); *it; ++it) {
        if ((*it)->isSelected() || *it == ui->NavigationTree->currentItem())
            page = (*it)->text(0);
    }
    m_dialogs.ShowDialogBox(this, windowTitle(),
                            LanguagePack().Format(353, {page, FieldCaption(first.Control), first.Message}),
                            TDialogType::Error, QMessageBox::Ok);
    return false;
}

void TOptionsForm::OKButtonClick()
{
    // The default engine is checked here too: OK by keyboard leaves no focus to lose.
    if (SearchEditorExit() && CheckValues())
        accept();
}

bool TOptionsForm::eventFilter(QObject* watched, QEvent* event)
{
    // Handled keys return true and do not reach the grid; everything else goes on to the base
    // class.
    auto* grid = qobject_cast<QTableWidget*>(watched);
    if (grid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Insert) {
            // The new row goes below the current one, so with row 2 current it becomes row 3;
            // without a current row it goes to the end. If it stays empty, it is left out when the
            // values are read.
            const int row = grid->currentRow() < 0 ? grid->rowCount() : grid->currentRow() + 1;
            grid->insertRow(row);
            grid->setCurrentCell(row, 0);
            return true;
        }
        // Requires Ctrl as the only modifier, so plain Delete keeps its usual meaning in the grid.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier && grid->currentRow() >= 0) {
            grid->removeRow(grid->currentRow());
            // Removing a row does not emit itemChanged, so the proxy choice has to be rebuilt by
            // hand.
            if (grid == ui->ProxyGrid)
                RefreshProxyChoice();
            return true;
        }
    }
    // The result is not needed here, as nothing is being accepted. The event is not swallowed, so
    // the grid still handles its loss of focus.
    if (watched == ui->SearchEditor && event->type() == QEvent::FocusOut)
        SearchEditorExit();
    return QDialog::eventFilter(watched, event);
}

void TOptionsForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Resets the texts to those of the form description, so ApplyCodeTexts() has to come after
        // it to add the version, hot keys, tooltips and blocked count again.
        ui->retranslateUi(this);
        ApplyCodeTexts();
    }
    QDialog::changeEvent(event);
}

// Opens the dialog without waiting for it: the call returns at once, and done is called later with
// the edited values, only after OK. The form deletes itself when closed, so the returned pointer
// must not be used after that.
TOptionsForm* TOptionsForm::Ask(QWidget* parent, IDialogService& dialogs, TActions actions, const TOptionsData& data,
                                const QStringList& groupNames, bool ftpClientPresent,
                                std::function<void(const TOptionsData&)> done)
{
    auto* form = new TOptionsForm(dialogs, std::move(actions), parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->SetData(data, groupNames, ftpClientPresent);
    // On close the deletion is deferred, so the widgets still exist when finished is emitted and
    // Data() can read them. The form is also the context object, which ends the connection
    // together with it.
    connect(form, &QDialog::finished, form, [form, done = std::move(done)](int result) {
        if (result == QDialog::Accepted)
            done(form->Data());
    });
    form->open();
    return form;
}
