#pragma once

// Site groups for the main window: opening a group (by name, menu entry, the
// dialog or at start-up), making one from the open pages, adding the page shown
// to groups, the group dialog, and group files (".kivogroup") for exchange.

#include "browser/settings/GroupData.h"
#include "browser/shell/ExceptionReport.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class IDialogService;
class QWidget;
class TAddSiteToGroupForm;
class TBrowserList;
class TGroupForm;
class TXIniClass;

class TGroups : public QObject {
    Q_OBJECT
public:
    struct TParts {
        QWidget* Window;  // parent of the dialogs and the boxes
        TBrowserList* Pages;
    };

    // refreshMenu rebuilds the group menu; saveSettings writes all settings.
    TGroups(const TParts& parts, TGroupDataArray& groups, TXIniClass& settings, IDialogService& dialogs,
            Kivo::TLogSink log, std::function<void()> refreshMenu, std::function<void()> saveSettings,
            QObject* parent = nullptr);

    bool OpenGroupperName(const QString& name);
    // The handler of the per-group menu entries: opens group index.
    void GroupActionsExecute(int index);
    void OpenGroup(const TGroupData& group);
    // The start-up group: its pages open; an index that names no group is reported.
    void OpenStartUpGroup(int index);

    void ModifyGroupsActionExecute();
    void AddCurrentSitesToGroupActionExecute();
    void AddSiteToGroupActionExecute();
    void ExportGroupActionExecute();
    void ImportGroupActionExecute();

    // Group files: the groups chosen (by index) as the file's text, and the
    // groups of a file's bytes. Reading refuses files larger than
    // kMaxGroupFileSize, text with NUL bytes, and pages of scripts or inline
    // data; none when no group could be read.
    static QByteArray ComposeGroupFile(const TGroupDataArray& groups, const QList<int>& chosen);
    static std::optional<TGroupDataArray> ReadGroupFile(const QByteArray& data);
    static constexpr qint64 kMaxGroupFileSize = 1024 * 1024;
    // Writes the file through a temporary one; the error text when it failed.
    static QString WriteGroupFile(const QString& fileName, const QByteArray& data);
    // "StartUpGroup" after the group at deleted was removed.
    static int StartUpGroupAfterDelete(int startUpGroup, int deleted);

    TGroupForm* Form() const;
    TAddSiteToGroupForm* ChoiceForm() const;

private:
    void Log(const QString& message, bool error = false) const;
    void ShowError(const QString& text);
    void ShowInformation(const QString& text);
    TAddSiteToGroupForm* OpenChoice(const QString& caption, const QString& label, bool allChecked);

    TParts m_parts;
    TGroupDataArray& m_groups;
    TXIniClass& m_settings;
    IDialogService& m_dialogs;
    Kivo::TLogSink m_log;
    std::function<void()> m_refreshMenu;
    std::function<void()> m_saveSettings;
    QPointer<TGroupForm> m_form;
    QPointer<TAddSiteToGroupForm> m_choice;
};
