/*
 * Fills the data-built menus from the page tree, the settings, the mount table and the login and
 * group lists, and runs the entry a user picks. The constructor ties each TDataMenu to its
 * handler; the build and refresh methods turn a source into entries and hand them to Rebuild. What
 * a method stores in Hint, Data or Tag is what the matching handler reads back, so the two must
 * change together. Sources can change while a menu stands, so handlers that refer to a page or a
 * record check it again before acting.
 */
#include "browser/shell/DataMenus.h"

#include "browser/pages/BrowserList.h"
#include "browser/pages/engine/WebView.h"
#include "browser/settings/GroupData.h"
#include "browser/settings/LoginData.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/DataMenu.h"
#include "browser/shell/MenuCaptions.h"

#include <QFile>
#include <QMenu>
#include <QTreeWidget>
#include <QUrl>

namespace {

QString ReadMountInfo()
{
    // A mount table that cannot be opened gives an empty text, which goes to MenuCaptions::Drives
    // like any other.
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A proc file has no size: read until its end.
    return QString::fromUtf8(file.readAll());
}

}  // namespace

TDataMenus::TDataMenus(TParts parts, Kivo::TLogSink log, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_log(std::move(log))
{
    // Only a caller that brought no reader of its own gets the one for /proc.
    if (!m_parts.MountInfo)
        m_parts.MountInfo = ReadMountInfo;
    // Each list is created as a child of this object, which deletes it; the handlers may therefore
    // capture this.
    m_wins = new TDataMenu(QStringLiteral("WinsAction"), [this](const TDataMenu::TEntry& entry) {
        Kivo::Guarded(QuietLog(), "TMainForm.WinsActionExecute", [&] {
            // The entry names its page; a page closed since is left alone.
            auto* view = entry.Data.value<QPointer<IWebView>>().data();
            // The guarded pointer is null once the page object is deleted; the index test also
            // catches one that still exists but has left the page list.
            if (!view || m_parts.Pages->GetBrowserIndex(view) < 0) {
                Log(QStringLiteral("TMainForm.WinsActionExecute: the page of \"%1\" is closed").arg(entry.Caption),
                    false);
                return;
            }
            m_parts.ActivatePage(view);
        });
    }, this);
    m_lastPages = new TDataMenu(QStringLiteral("LastPageActions"), [this](const TDataMenu::TEntry& entry) {
        // The address comes from Hint, as the caption is a text made for display.
        Kivo::Guarded(m_log, "TMainForm.LastPagesClick", [&] { m_parts.OpenAddress(entry.Hint); });
    }, this);
    m_drives = new TDataMenu(QStringLiteral("Drives"), [this](const TDataMenu::TEntry& entry) {
        Kivo::Guarded(m_log, "TMainForm.DrivePopupExecute",
                      [&] { m_parts.OpenAddress(QUrl::fromLocalFile(entry.Data.toString()).toString()); });
    }, this);
    m_babel = new TDataMenu(QStringLiteral("Babel"), [this](const TDataMenu::TEntry& entry) {
        Kivo::Guarded(m_log, "TMainForm.BabelExecute", [&] { Translate(entry.Hint); });
    }, this);
    m_back = new TDataMenu(QStringLiteral("EnumBack"), [this](const TDataMenu::TEntry& entry) {
        Kivo::Guarded(m_log, "TMainForm.EnumBackExecute", [&] {
            auto* view = entry.Data.value<QPointer<IWebView>>().data();
            // The entries count steps in the history of one page, so they mean nothing once
            // another page is active.
            if (!view || view != m_parts.Pages->GetActive()) {
                Log(QStringLiteral("TMainForm.EnumBackExecute: the page of this back entry is no longer active"), true);
                return;
            }
            // Tags start at 0 for the nearest entry, while GoBack counts steps: the third entry
            // has Tag 2 and goes back 3.
            view->GoBack(entry.Tag + 1);
        });
    }, this);
    m_logins = new TDataMenu(QString(), [this](const TDataMenu::TEntry& entry) {
        Kivo::Guarded(m_log, "TMainForm.AutoLoginActionExecute", [&] {
            const int index = entry.Tag;
            // The position alone is not enough: after a record is removed, the next one moves into
            // its place, and the name tells them apart. The range tests come first because at()
            // must not be given an index outside the list.
            if (index < 0 || index >= m_parts.Logins->size() || m_parts.Logins->at(index).Name != entry.Data.toString()) {
                Log(QStringLiteral("TMainForm.AutoLoginActionExecute: no login record %1 (\"%2\")")
                        .arg(index)
                        .arg(entry.Data.toString()),
                    true);
                return;
            }
            m_parts.OpenLogin(index);
        });
    }, this);
    m_groups = new TDataMenu(QString(), [this](const TDataMenu::TEntry& entry) {
        Kivo::Guarded(m_log, "TMainForm.GroupActionsExecute", [&] {
            const int index = entry.Tag;
            // The same test as for the logins: the group must still stand at its position under
            // the name the entry was built with.
            if (index < 0 || index >= m_parts.Groups->size() || m_parts.Groups->at(index).Name != entry.Data.toString()) {
                Log(QStringLiteral("TMainForm.GroupActionsExecute: no group %1 (\"%2\")").arg(index).arg(entry.Data.toString()),
                    true);
                return;
            }
            m_parts.OpenGroup(index);
        });
    }, this);
}

TDataMenus::~TDataMenus() = default;

void TDataMenus::Log(const QString& message, bool error)
{
    if (m_log)
        m_log(message, error);
}

// Goes through Log, so an empty m_log is tolerated here as well.
Kivo::TLogSink TDataMenus::QuietLog()
{
    // The window list logs its failures without the error flag.
    return [this](const QString& message, bool) { Log(message, false); };
}

// Without fixed heads the whole menu belongs to the list: a foreign entry makes the order check
// fail and is taken out by the next rebuild.
void TDataMenus::AttachWins(QMenu* menu) { m_wins->AddContainer(menu); }
void TDataMenus::AttachLastPages(QMenu* menu) { m_lastPages->AddContainer(menu); }
void TDataMenus::AttachDrives(QMenu* menu) { m_drives->AddContainer(menu); }
void TDataMenus::AttachBabel(QMenu* menu) { m_babel->AddContainer(menu); }
void TDataMenus::AttachBack(QMenu* menu) { m_back->AddContainer(menu); }
// Here fixedHeads has to match the number of entries that stand at the top of the menu, since all
// after them is replaced.
void TDataMenus::AttachAutoLogin(QMenu* menu, int fixedHeads) { m_logins->AddContainer(menu, fixedHeads); }
void TDataMenus::AttachGroups(QMenu* menu, int fixedHeads) { m_groups->AddContainer(menu, fixedHeads); }

void TDataMenus::BuildWinsMenu()
{
    Kivo::Guarded(QuietLog(), "TMainForm.BuildWinsMenu", [&] {
        QList<TDataMenu::TEntry> entries;
        QTreeWidget* tree = m_parts.Tree;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* node = tree->topLevelItem(i);
            TDataMenu::TEntry entry;
            entry.Caption = MenuCaptions::WinsCaption(node->text(0));
            entry.Tag = i;
            // Held as a guarded pointer, so that a page deleted while the menu stands reads as
            // null in the handler and does not dangle.
            entry.Data = QVariant::fromValue(QPointer<IWebView>(TBrowserList::ViewOfNode(node)));
            // At most one node is the current item, so at most one window entry carries the mark.
            entry.Checked = node == tree->currentItem();
            entries.append(entry);
        }
        m_wins->Rebuild(entries);
    });
}

void TDataMenus::RebuildLastPageMenu()
{
    Kivo::Guarded(m_log, "TMainForm.RebuildLastPageMenu", [&] {
        QList<TDataMenu::TEntry> entries;
        for (int n = 1; n <= 10; ++n) {
            const TLastPageInformation last = m_parts.Pages->GetLastPage(n);
            // A place without address or title is left out, but the others keep their numbers:
            // with place 2 empty the menu shows 1 and 3, tagged 1 and 3.
            if (last.URL.isEmpty() || last.Title.isEmpty())
                continue;
            TDataMenu::TEntry entry;
            entry.Caption = MenuCaptions::LastPageCaption(n, last.Title, last.URL);
            entry.Hint = last.URL;
            entry.Tag = n;
            entries.append(entry);
        }
        m_lastPages->Rebuild(entries);
    });
}

void TDataMenus::RefreshDrivePopupList()
{
    Kivo::Guarded(m_log, "TMainForm.RefreshDrivePopupList", [&] {
        QList<TDataMenu::TEntry> entries;
        int tag = 0;
        // The mount table and the labels are read anew at each refresh, so drives that came or
        // went since the last one are taken into account.
        for (const MenuCaptions::TDrive& drive : MenuCaptions::Drives(m_parts.MountInfo(), MenuCaptions::DiskLabels())) {
            TDataMenu::TEntry entry;
            entry.Caption = drive.Caption;
            entry.Hint = drive.Path;
            entry.Data = drive.Path;
            entry.Tag = tag++;
            entries.append(entry);
        }
        m_drives->Rebuild(entries);
    });
}

// The attached menus stay known, so the next RefreshDrivePopupList fills them again.
void TDataMenus::DeleteDriveActions()
{
    m_drives->Clear();
}

void TDataMenus::RefreshBabelPopupList()
{
    Kivo::Guarded(m_log, "TMainForm.RefreshBabelPopupList", [&] {
        QList<TDataMenu::TEntry> entries;
        const TXIniClass& settings = *m_parts.Settings;
        for (qsizetype i = 0; i < settings.TranslationNames.size(); ++i) {
            TDataMenu::TEntry entry;
            entry.Caption = MenuCaptions::BabelCaption(settings.TranslationNames.at(i), settings.TranslationDefault);
            // value() gives an empty template where the address list is shorter than the names;
            // at() would be out of range there.
            entry.Hint = settings.TranslationURLs.value(i);
            entry.Tag = int(i);
            entries.append(entry);
        }
        m_babel->Rebuild(entries);
    });
}

void TDataMenus::Translate(const QString& addressTemplate)
{
    // With no page open there is nothing to translate, and this is not logged as an error.
    IWebView* view = m_parts.Pages->GetActive();
    if (!view)
        return;
    const std::optional<QString> address = MenuCaptions::BabelAddress(addressTemplate, view->Url());
    if (!address) {
        // arg() replaces only numbered places, so the "%s" in the message stays as it is.
        Log(QStringLiteral("TMainForm.BabelExecute: the translation address \"%1\" has no %s and is skipped")
                .arg(addressTemplate),
            true);
        return;
    }
    m_parts.OpenAddress(*address);
}

// A null view is allowed and empties the list.
void TDataMenus::EnumerateBack(IWebView* view)
{
    Kivo::Guarded(m_log, "TMainForm.Enumerate", [&] {
        m_backPage = view;
        QList<TDataMenu::TEntry> entries;
        if (view) {
            int tag = 0;
            for (const TBackEntry& back : view->BackEntries(MaxBackEntries)) {
                TDataMenu::TEntry entry;
                // An untitled page shows its address, so that no entry is blank for lack of a
                // title.
                entry.Caption = back.Title.isEmpty() ? back.Url.toString() : back.Title;
                entry.Hint = back.Url.toString();
                entry.Tag = tag++;
                entry.Data = QVariant::fromValue(QPointer<IWebView>(view));
                entries.append(entry);
            }
        }
        m_back->Rebuild(entries);
    });
}

void TDataMenus::RefreshAutoLoginActions()
{
    Kivo::Guarded(m_log, "TMainForm.RefreshAutoLoginActions", [&] {
        QList<TDataMenu::TEntry> entries;
        for (int i = 0; i < m_parts.Logins->size(); ++i) {
            const QString name = m_parts.Logins->at(i).Name;
            // The order is Caption, Hint, Data, Tag, Checked. The name in Data is what the handler
            // compares with the record at Tag; the empty Hint leaves the status tip empty and
            // makes the caption the tool tip.
            entries.append({name, QString(), name, i, false});
        }
        m_logins->Rebuild(entries);
    });
}

void TDataMenus::RefreshGroupActions()
{
    Kivo::Guarded(m_log, "TMainForm.RefreshGroupActions", [&] {
        QList<TDataMenu::TEntry> entries;
        for (int i = 0; i < m_parts.Groups->size(); ++i) {
            const QString name = m_parts.Groups->at(i).Name;
            // Unlike the logins, groups pass the name as Hint too, so it also appears as the
            // status tip.
            entries.append({name, name, name, i, false});
        }
        m_groups->Rebuild(entries);
    });
}

// The lists themselves live on: a later refresh still builds commands, but they show nowhere until
// a menu is attached again.
void TDataMenus::CleanActions()
{
    for (TDataMenu* list : {m_wins, m_lastPages, m_drives, m_babel, m_back, m_logins, m_groups})
        list->Forget();
}
