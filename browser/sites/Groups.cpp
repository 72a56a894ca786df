/*
 * Opens, makes, changes, exports and imports named lists of page addresses. The actions work on
 * one group array that is held by reference, so a change made here is made in the caller's array.
 * Dialogs are opened without blocking; what the user chose arrives in a handler of the finished
 * signal, which then changes the array or writes the file. The menu refresh and the saving of
 * settings run through callbacks once the array has changed. File contents are composed and parsed
 * by static functions that need no window.
 */
#include "browser/sites/Groups.h"

#include "browser/pages/BrowserClass.h"
#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebView.h"
#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/DialogService.h"
#include "browser/sites/AddSiteToGroupForm.h"
#include "browser/sites/GroupForm.h"
#include "common/SettingFiles.h"
#include "common/TextCodec.h"

#include <QFile>
#include <QSaveFile>
#include <QUrl>

namespace {

const QString kApplicationTitle = QStringLiteral("Kivo-Browser");
const QString kSection = QStringLiteral("Groups");
const QString kExtension = QStringLiteral(".kivogroup");

QString GroupFileFilter()
{
    return LangText(537);
}

// Pages that would run code or carry their own content are not taken from a file.
bool SafePageAddress(const QString& address)
{
    // Trimming and lower-casing come before the comparison, so " JavaScript:x" is seen as
    // "javascript". An address without a scheme yields an empty one and is accepted.
    const QString scheme = QUrl(address.trimmed()).scheme().toLower();
    return scheme != u"javascript" && scheme != u"data" && scheme != u"vbscript";
}

}  // namespace

// The groups, settings and dialogs are kept as references and must outlive this object. Either
// callback may be empty; each call tests it first.
TGroups::TGroups(const TParts& parts, TGroupDataArray& groups, TXIniClass& settings, IDialogService& dialogs,
                 Kivo::TLogSink log, std::function<void()> refreshMenu, std::function<void()> saveSettings,
                 QObject* parent)
    : QObject(parent)
    , m_parts(parts)
    , m_groups(groups)
    , m_settings(settings)
    , m_dialogs(dialogs)
    , m_log(std::move(log))
    , m_refreshMenu(std::move(refreshMenu))
    , m_saveSettings(std::move(saveSettings))
{
}

// Null when no group dialog exists. A dialog just closed can still be returned until Qt has
// deleted it, so callers who need an open one must check its visibility.
TGroupForm* TGroups::Form() const
{
    return m_form;
}

TAddSiteToGroupForm* TGroups::ChoiceForm() const
{
    return m_choice;
}

void TGroups::Log(const QString& message, bool error) const
{
    if (m_log)
        m_log(message, error);
}

void TGroups::ShowError(const QString& text)
{
    m_dialogs.ShowDialogBox(m_parts.Window, kApplicationTitle, text, TDialogType::Error, QMessageBox::Ok);
}

void TGroups::ShowInformation(const QString& text)
{
    m_dialogs.ShowDialogBox(m_parts.Window, kApplicationTitle, text, TDialogType::Information, QMessageBox::Ok);
}

// ---------------------------------------------------------------- opening

void TGroups::OpenGroup(const TGroupData& group)
{
    // Closing has to come first, or the pages opened for this group would be closed with the rest.
    if (group.CloseAll)
        m_parts.Pages->CloseAll();
    for (const TGroupURLList& page : group.URLs)
        m_parts.Pages->AddNewBrowserInstance(page.URL);
}

bool TGroups::OpenGroupperName(const QString& name)
{
    bool found = false;
    Kivo::Guarded(m_log, "TMainForm.OpenGroupperName", [&] {
        for (const TGroupData& group : m_groups) {
            // Case is ignored, and the first match ends the search, so with equal names the group
            // nearer the front opens. The flag is set before any page opens: the result tells
            // whether the name exists, not how the opening went.
            if (group.Name.compare(name, Qt::CaseInsensitive) == 0) {
                found = true;
                // A copy: opening pages may change the array under the loop.
                OpenGroup(TGroupData(group));
                return;
            }
        }
    });
    return found;
}

void TGroups::GroupActionsExecute(int index)
{
    Kivo::Guarded(m_log, "TMainForm.GroupActionsExecute", [&] {
        // A stale or negative index is ignored without a message, unlike in OpenStartUpGroup.
        if (index >= 0 && index < m_groups.size())
            OpenGroup(TGroupData(m_groups.at(index)));
    });
}

void TGroups::OpenStartUpGroup(int index)
{
    Kivo::Guarded(m_log, "TMainForm.OpenStartUpGroup", [&] {
        if (index < 0 || index >= m_groups.size()) {
            ShowError(LangText(261));
            return;
        }
        // Copied for the same reason as in OpenGroupperName. The group's CloseAll flag is not
        // looked at here, so pages already open stay open.
        const TGroupData group = m_groups.at(index);
        for (const TGroupURLList& page : group.URLs)
            m_parts.Pages->AddNewBrowserInstance(page.URL);
    });
}

// ---------------------------------------------------------------- making and changing groups

void TGroups::AddCurrentSitesToGroupActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.AddCurrentSitesToGroupActionExecute", [&] {
        QString name;
        // Asks again until the name is free or the user cancels. Names that differ only in case
        // count as taken, because OpenGroupperName could not tell them apart.
        for (;;) {
            const std::optional<QString> answer =
                m_dialogs.AskText(m_parts.Window, LangText(253), LangText(254), QString());
            name = answer.value_or(QString());
            const bool taken = std::any_of(m_groups.cbegin(), m_groups.cend(), [&](const TGroupData& group) {
                return group.Name.compare(name, Qt::CaseInsensitive) == 0;
            });
            // A cancelled question leaves the loop even if the empty name should match a group;
            // the test for an empty name below then ends the action.
            if (!answer || !taken)
                break;
            ShowError(LangText(255));
        }
        if (name.trimmed().isEmpty())
            return;
        TGroupData group;
        group.Name = name;
        for (int i = 0; i < m_parts.Pages->Count(); ++i) {
            const TBrowserClass* page = m_parts.Pages->GetList(i);
            // The title kept with the page wins; the view's own title is used only when that one
            // is empty.
            const QString title = page->Title.isEmpty() ? page->WebBrowser()->Title() : page->Title;
            group.URLs.append({title, page->WebBrowser()->Url().toString()});
        }
        m_groups.append(group);
        if (m_refreshMenu)
            m_refreshMenu();
        if (m_saveSettings)
            m_saveSettings();
    });
}

// Builds the check list shared by adding and exporting, so only one of the two can be open at a
// time; null tells the caller that one is showing. The names go in array order, which makes a
// checked index a group index. The caller still has to connect finished and open the form.
TAddSiteToGroupForm* TGroups::OpenChoice(int caption, int label, bool allChecked)
{
    // A dialog closed a moment ago is gone, though not yet deleted.
    if (m_choice && m_choice->isVisible())
        return nullptr;
    QStringList names;
    for (const TGroupData& group : m_groups)
        names.append(group.Name);
    auto* form = new TAddSiteToGroupForm(names, allChecked, m_parts.Window);
    // The form deletes itself after closing, and the QPointer m_choice then turns null by itself.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->SetTexts(caption, label);
    m_choice = form;
    return form;
}

void TGroups::AddSiteToGroupActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.AddSiteToGroupActionExecute", [&] {
        const TBrowserClass* page = m_parts.Pages->GetActiveClass();
        if (!page)
            return;
        const QString title = page->Title.isEmpty() ? page->WebBrowser()->Title() : page->Title;
        // Title and address are taken now, so the page the user saw when starting the action is
        // added even if it has moved on before the dialog closes.
        const TGroupURLList entry{title, page->WebBrowser()->Url().toString()};
        TAddSiteToGroupForm* form = OpenChoice(486, 487, false);
        if (!form)
            return;
        // The groups are named by their place when the dialog opened.
        const int count = static_cast<int>(m_groups.size());
        connect(form, &QDialog::finished, this, [this, form, entry, count](int result) {
            Kivo::Guarded(m_log, "TMainForm.AddSiteToGroupActionExecute", [&] {
                // A different count means the checked positions may name other groups, so the
                // whole choice is dropped.
                if (result != QDialog::Accepted || m_groups.size() != count)
                    return;
                for (const int index : form->CheckedIndices())
                    m_groups[index].URLs.append(entry);
            });
        });
        form->open();
    });
}

void TGroups::ModifyGroupsActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.ModifyGroupsActionExecute", [&] {
        // A second call brings the open dialog forward; another one would edit its own copy, and
        // the last accepted would overwrite the first.
        if (m_form && m_form->isVisible()) {
            m_form->raise();
            m_form->activateWindow();
            return;
        }
        auto* form = new TGroupForm(m_groups, m_settings.StartUpGroup, m_dialogs, m_parts.Window);
        form->setAttribute(Qt::WA_DeleteOnClose);
        m_form = form;
        connect(form, &QDialog::finished, this, [this, form](int result) {
            Kivo::Guarded(m_log, "TMainForm.ModifyGroupsActionExecute", [&] {
                if (result != QDialog::Accepted)
                    return;
                // The form worked on a copy, so cancelling needs no undo. The array is replaced
                // before anything else because the start-up index and OpenIndex both refer to
                // positions in the new one.
                m_groups = form->Groups();
                // The start-up group follows deletions only when the changes are kept.
                m_settings.StartUpGroup = form->StartUpGroup();
                if (m_refreshMenu)
                    m_refreshMenu();
                if (m_saveSettings)
                    m_saveSettings();
                // Comes after saving, so the accepted changes are handed over for saving before
                // any page is closed or opened.
                if (form->OpenIndex() >= 0)
                    OpenGroup(m_groups.at(form->OpenIndex()));
            });
        });
        form->open();
    });
}

int TGroups::StartUpGroupAfterDelete(int startUpGroup, int deleted)
{
    // With start-up group 3, deleting 1 gives 2, deleting 5 leaves 3, and deleting 3 gives -1,
    // meaning none. A start-up group of -1 stays -1 for any valid deleted index.
    if (startUpGroup == deleted)
        return -1;
    return startUpGroup > deleted ? startUpGroup - 1 : startUpGroup;
}

// ---------------------------------------------------------------- group files

QByteArray TGroups::ComposeGroupFile(const TGroupDataArray& groups, const QList<int>& chosen)
{
    TSettingFile file{QString()};
    for (const int index : chosen) {
        // The key carries the position in the array, not in the choice: choosing 0 and 2 writes
        // Group0 and Group2. Indices outside the array are skipped.
        if (index >= 0 && index < groups.size())
            file.PutString(kSection, QStringLiteral("Group") + QString::number(index), groups.at(index).ToLine());
    }
    return file.ComposeData();
}

std::optional<TGroupDataArray> TGroups::ReadGroupFile(const QByteArray& data)
{
    if (data.size() > kMaxGroupFileSize || data.contains('\0'))
        return std::nullopt;
    TSettingFile file{QString()};
    file.LoadFromData(data);
    TGroupDataArray groups;
    for (const QString& line : file.GetSectionLines(kSection)) {
        // Only the first "=" separates key and value, so "Group0=A|||B=C" gives "A|||B=C" and
        // addresses with a query stay whole. The key itself is not checked.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString value = line.mid(eq + 1);
        // A group line holds at least its name and its flag.
        if (!value.contains(QStringLiteral("|||")))
            continue;
        TGroupData group = TGroupData::FromLine(value);
        // Only the refused pages go; the group is kept, even when no page is left in it.
        group.URLs.removeIf([](const TGroupURLList& page) { return !SafePageAddress(page.URL); });
        groups.append(group);
    }
    if (groups.isEmpty())
        return std::nullopt;
    return groups;
}

QString TGroups::WriteGroupFile(const QString& fileName, const QByteArray& data)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The result need not be tested here: QSaveFile remembers a failed write and commit then
    // fails, leaving an existing file as it was.
    file.write(data);
    if (!file.commit())
        return file.errorString();
    return {};
}

void TGroups::ExportGroupActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.ExportGroupActionExecute", [&] {
        TAddSiteToGroupForm* form = OpenChoice(165, 270, true);
        if (!form)
            return;
        // The checked indices belong to the list as shown, so the export uses a snapshot from that
        // moment. Later changes to m_groups cannot shift them, and no count check is needed.
        const TGroupDataArray groups = m_groups;
        connect(form, &QDialog::finished, this, [this, form, groups](int result) {
            Kivo::Guarded(m_log, "TMainForm.ExportGroupActionExecute", [&] {
                const QList<int> chosen = form->CheckedIndices();
                if (result != QDialog::Accepted || chosen.isEmpty())
                    return;
                QString fileName = m_dialogs.AskFileName(m_parts.Window, TFileQuestion::Save,
                                                         LangText(535), GroupFileFilter());
                if (fileName.isEmpty())
                    return;
                // "news" becomes "news.kivogroup". A name that already contains the extension, at
                // whatever place, is left alone.
                if (!fileName.contains(kExtension))
                    fileName += kExtension;
                const QString error = WriteGroupFile(fileName, ComposeGroupFile(groups, chosen));
                if (!error.isEmpty()) {
                    ShowError(error);
                    return;
                }
                ShowInformation(LanguagePack().Format(271, {fileName}));
            });
        });
        form->open();
    });
}

void TGroups::ImportGroupActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.ImportGroupActionExecute", [&] {
        const QString fileName = m_dialogs.AskFileName(m_parts.Window, TFileQuestion::Open,
                                                       LangText(536), GroupFileFilter());
        if (fileName.isEmpty())
            return;
        QFile file(fileName);
        std::optional<TGroupDataArray> groups;
        // The size is tested before reading. Reading is capped at one byte over the limit, so a
        // file that grows meanwhile still arrives too long and ReadGroupFile refuses it.
        if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxGroupFileSize)
            groups = ReadGroupFile(file.read(kMaxGroupFileSize + 1));
        // A file that cannot be opened, is too large or holds no group ends in the same message.
        if (!groups) {
            ShowError(LangText(268));
            return;
        }
        // Appending keeps the existing positions, so the start-up index still names the same
        // group.
        m_groups.append(*groups);
        ShowInformation(LangText(269));
        if (m_refreshMenu)
            m_refreshMenu();
    });
}
