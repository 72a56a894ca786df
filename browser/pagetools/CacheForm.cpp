/*
 * Shows in one table what the engine's profile holds: cache entries read from its folder, cookies,
 * and the visited addresses of the history. RefreshClick turns each source into row records and
 * fills m_rows and the tree together; every tree item carries the index of its record, so sorting
 * the tree or taking an item out does not break the link. A change of the current item runs
 * CacheViewSelectItem, which sets the actions, the preview and the status bar from that record.
 * Opening and deleting start from the same record, and services reached through m_parts are tested
 * before use where they may be absent.
 */
#include "browser/pagetools/CacheForm.h"

#include "ui_CacheForm.h"

#include "browser/pages/engine/EngineProfile.h"
#include "browser/pagetools/CodeEditor.h"
#include "browser/pagetools/SimpleCacheEntry.h"
#include "browser/pagetools/TextFile.h"
#include "browser/settings/LanguagePack.h"
#include "browser/shell/DialogService.h"
#include "browser/shell/HistoryStore.h"
#include "common/DesktopServices.h"
#include "common/WaitCursor.h"

#include <QBuffer>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QNetworkCookie>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QScrollArea>
#include <QSet>
#include <QStatusBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <iterator>

namespace {

// The values are the tree's column numbers. kColumnCount must stay last, because AddRow loops up
// to it to colour a whole row.
enum TColumn {
    kSource, kLocalPath, kEntryType, kUseCount, kHitrate, kSize, kLastModified, kExpire, kLastAccess, kLastSync,
    kHeaderInfo, kExemptDelta, kSuffix, kColumnCount
};
// Kept on column 0 of each item: the index of its record in m_rows, not its position on screen.
constexpr int kRowRole = Qt::UserRole + 1;
const QString kNotKept = QStringLiteral("\u2013");

// An invalid time, such as the expiry of a session cookie, gives an empty cell.
QString TimeText(const QDateTime& time)
{
    return time.isValid() ? QLocale().toString(time.toLocalTime(), QLocale::ShortFormat) : QString();
}

}  // namespace

// Builds the menus and connections; the list stays empty until RefreshClick or SetPattern runs.
TCacheForm::TCacheForm(TParts parts, QWidget* parent)
    : QMainWindow(parent, Qt::Window)
    , ui(std::make_unique<Ui::TCacheForm>())
    , m_parts(std::move(parts))
{
    ui->setupUi(this);
    // The window deletes itself when closed, so it must live on the heap, and work that finishes
    // later has to check that it still exists, as ClearCacheClick does.
    setAttribute(Qt::WA_DeleteOnClose);
    m_statusPath = new QLabel(this);
    m_statusPath->setObjectName(QStringLiteral("StatusPathPanel"));
    // Addresses and cookie names come from web sites; without this the label could take one that
    // looks like markup for rich text.
    m_statusPath->setTextFormat(Qt::PlainText);
    m_statusSize = new QLabel(this);
    m_statusSize->setObjectName(QStringLiteral("StatusSizePanel"));
    m_statusSize->setMinimumWidth(90);
    ui->StatusBar->addWidget(m_statusPath, 1);
    ui->StatusBar->addPermanentWidget(m_statusSize);
    ui->ContentMemo->setReadOnly(true);
    ui->ImageScrollArea->hide();
    // These are the first six columns, kSource to kSize; the later ones keep their default width.
    const int widths[] = {300, 220, 80, 70, 60, 80};
    for (int column = 0; column < int(std::size(widths)); ++column)
        ui->CacheView->setColumnWidth(column, widths[column]);
    ui->Splitter->setStretchFactor(0, 3);
    ui->Splitter->setStretchFactor(1, 2);

    m_patternMenu = new QMenu(this);
    m_patternMenu->setObjectName(QStringLiteral("PatternMenu"));
    m_optionsMenu = new QMenu(this);
    m_optionsMenu->setObjectName(QStringLiteral("Optionen1"));
    // Both menus share the same four actions, so a tick set once shows in both.
    for (QAction* item : {ui->AllesItem, ui->CookiesItem, ui->VerlaufItem, ui->URLsItem}) {
        m_patternMenu->addAction(item);
        m_optionsMenu->addAction(item);
    }
    ui->PropertiesButton->setMenu(m_patternMenu);
    // The tool bar makes the button for the action itself; InstantPopup opens the menu on a plain
    // click instead of triggering the action.
    if (auto* button = qobject_cast<QToolButton*>(ui->ToolBar->widgetForAction(ui->PropertiesButton)))
        button->setPopupMode(QToolButton::InstantPopup);
    m_viewMenu = new QMenu(this);
    m_viewMenu->setObjectName(QStringLiteral("CacheViewPopup"));
    m_viewMenu->addAction(ui->Oeffnen1);
    m_viewMenu->setDefaultAction(ui->Oeffnen1);
    m_viewMenu->addAction(ui->DateiLoeschen1);
    m_viewMenu->addSeparator();
    m_viewMenu->addAction(ui->Refresh1);
    m_viewMenu->addMenu(m_optionsMenu);
    m_viewMenu->addSeparator();
    m_viewMenu->addAction(ui->ListeLeeren1);
    if (m_parts.DeleteCookies)
        m_viewMenu->addAction(m_parts.DeleteCookies);
    m_viewMenu->addAction(ui->CacheLoeschen1);
    m_memoMenu = new QMenu(this);
    m_memoMenu->setObjectName(QStringLiteral("MemoPopup"));
    m_memoMenu->addAction(ui->Zeilenumbruch1);
    m_memoMenu->addAction(ui->SpeichernAls1);

    // The cookie label uses the Text icon because KindOf puts cookie rows under Text.
    const std::pair<QLabel*, TKind> legend[] = {{ui->CssIcon, TKind::Css}, {ui->HtmlIcon, TKind::Html},
                                                {ui->PictureIcon, TKind::Picture}, {ui->CookieIcon, TKind::Text},
                                                {ui->ScriptIcon, TKind::Script}};
    for (const auto& [label, kind] : legend)
        label->setPixmap(KindIcon(kind).pixmap(16, 16));

    connect(ui->RefreshButton, &QAction::triggered, this, &TCacheForm::RefreshClick);
    connect(ui->Refresh1, &QAction::triggered, this, &TCacheForm::RefreshClick);
    connect(ui->OpenButton, &QAction::triggered, this, &TCacheForm::OpenClick);
    connect(ui->Oeffnen1, &QAction::triggered, this, &TCacheForm::OpenClick);
    connect(ui->DeleteButton, &QAction::triggered, this, &TCacheForm::DeleteClick);
    connect(ui->DateiLoeschen1, &QAction::triggered, this, &TCacheForm::DeleteClick);
    connect(ui->ClearListButton, &QAction::triggered, this, &TCacheForm::ClearListClick);
    connect(ui->ListeLeeren1, &QAction::triggered, this, &TCacheForm::ClearListClick);
    connect(ui->ClearCacheButton, &QAction::triggered, this, &TCacheForm::ClearCacheClick);
    connect(ui->CacheLoeschen1, &QAction::triggered, this, &TCacheForm::ClearCacheClick);
    connect(ui->SpeichernAls1, &QAction::triggered, this, &TCacheForm::SpeichernAlsClick);
    // Bound to toggled, not triggered, so a setChecked from code reaches the editor too; the
    // context menu below only ever sets the state the editor already has.
    connect(ui->Zeilenumbruch1, &QAction::toggled, ui->ContentMemo, &TCodeEditor::SetWordWrap);
    const std::pair<QAction*, TPattern> patterns[] = {{ui->AllesItem, TPattern::All},
                                                      {ui->CookiesItem, TPattern::Cookies},
                                                      {ui->VerlaufItem, TPattern::History},
                                                      {ui->URLsItem, TPattern::URLs}};
    for (const auto& [item, pattern] : patterns) {
        connect(item, &QAction::triggered, this, [this, pattern = pattern](bool checked) {
            // A click that unticks an item leaves m_pattern alone and just reads the list again;
            // the ticks are put right when a menu next opens.
            if (checked)
                m_pattern = pattern;
            RefreshClick();
        });
    }
    // The ticks follow m_pattern, which is the one place the choice is kept.
    for (QMenu* menu : {m_patternMenu, m_optionsMenu})
        connect(menu, &QMenu::aboutToShow, this, &TCacheForm::ApplyPatternChecks);
    connect(ui->CacheView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        m_viewMenu->popup(ui->CacheView->viewport()->mapToGlobal(at));
    });
    connect(ui->ContentMemo, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        ui->Zeilenumbruch1->setChecked(ui->ContentMemo->WordWrap());
        m_memoMenu->popup(ui->ContentMemo->mapToGlobal(at));
    });
    connect(ui->CacheView, &QTreeWidget::currentItemChanged, this, &TCacheForm::CacheViewSelectItem);
    connect(ui->CacheView, &QTreeWidget::itemActivated, this, &TCacheForm::OpenClick);
    connect(ui->CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        // Changing a window flag hides a visible window, so the state is read first and the window
        // shown again afterwards.
        const bool shown = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
        if (shown)
            show();
    });
    connect(ui->ColorCheckBox, &QCheckBox::toggled, this, &TCacheForm::RefreshClick);
    connect(ui->CheckBox2, &QCheckBox::toggled, ui->LegendPanel, &QWidget::setVisible);
    // Selecting anew loads the preview when the panel comes back and empties it when the panel
    // goes.
    connect(ui->ContentCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        ui->ContentPanel->setVisible(on);
        CacheViewSelectItem();
    });
    // Switching sorting off leaves the rows in the order they have; only a refresh brings back the
    // order of reading.
    connect(ui->SortCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        ui->CacheView->setSortingEnabled(on);
        if (on)
            ui->CacheView->sortItems(kSource, Qt::AscendingOrder);
    });
    ApplyTexts();
    CacheViewSelectItem();
}

// Defined here because destroying the unique_ptr to Ui::TCacheForm needs the complete type from
// ui_CacheForm.h.
TCacheForm::~TCacheForm() = default;

// Sets the texts that retranslateUi does not cover. The row count replaces the path in the status
// bar, and m_statusPathText is emptied with it so that a resize does not bring an old path back; a
// selected row then puts its path there again.
void TCacheForm::ApplyTexts()
{
    m_optionsMenu->setTitle(LangText(343));
    m_statusPath->setText(LanguagePack().Format(858, {QString::number(m_rows.size())}));
    m_statusPathText.clear();
    if (QTreeWidgetItem* current = ui->CacheView->currentItem(); current && current->isSelected())
        CacheViewSelectItem();
}

// Draws a 16 by 16 badge with one letter. Xml and Other have no entry in the table and get a null
// icon.
QIcon TCacheForm::KindIcon(TKind kind) const
{
    struct TLook {
        TKind Kind;
        QColor Color;
        char Letter;
    };
    static const TLook looks[] = {{TKind::Css, QColor(70, 110, 200), 'C'}, {TKind::Html, QColor(220, 120, 30), 'H'},
                                  {TKind::Picture, QColor(40, 150, 70), 'B'}, {TKind::Text, QColor(150, 110, 60), 'T'},
                                  {TKind::Script, QColor(200, 170, 20), 'J'}};
    for (const TLook& look : looks) {
        if (look.Kind != kind)
            continue;
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(look.Color);
        painter.setPen(look.Color.darker(140));
        // The half-pixel offset puts the one-pixel outline on pixel centres, which keeps it sharp
        // under antialiasing.
        painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
        QFont font = painter.font();
        font.setPixelSize(11);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(QLatin1Char(look.Letter)));
        return QIcon(pixmap);
    }
    return {};
}

TCacheForm::TKind TCacheForm::KindOf(const TCacheStore::TRow& row)
{
    // Tested before the path: cookie rows have no LocalPath and would otherwise end as Other, as
    // history rows do.
    if (row.EntryType == TCacheStore::kCookieEntry)
        return TKind::Text;
    if (row.LocalPath.isEmpty())
        return TKind::Other;
    // Suffixes are compared in lower case, so "JPG" counts as a picture just like "jpg".
    const QString suffix = row.Suffix.toLower();
    static const QSet<QString> html{QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("xhtml"),
                                    QStringLiteral("shtml")};
    static const QSet<QString> pictures{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                        QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("webp"),
                                        QStringLiteral("ico")};
    if (html.contains(suffix))
        return TKind::Html;
    if (suffix == QLatin1String("xml"))
        return TKind::Xml;
    if (suffix == QLatin1String("css"))
        return TKind::Css;
    if (suffix == QLatin1String("js") || suffix == QLatin1String("mjs"))
        return TKind::Script;
    if (pictures.contains(suffix))
        return TKind::Picture;
    if (suffix == QLatin1String("txt"))
        return TKind::Text;
    return TKind::Other;
}

// Only pictures take their colour from the palette; the other kinds have fixed greys, whatever the
// theme.
QColor TCacheForm::KindColor(TKind kind, const QPalette& palette)
{
    switch (kind) {
    case TKind::Picture: return palette.color(QPalette::ToolTipBase);
    case TKind::Css: return QColor(234, 234, 234);
    case TKind::Script: return QColor(236, 236, 236);
    case TKind::Html: return QColor(218, 218, 218);
    case TKind::Text: return QColor(217, 217, 217);
    default: return QColor(Qt::white);
    }
}

// An empty result means the entry must not be copied out. The html suffixes are not in the list,
// so OpenClick opens such a page by its address instead.
QString TCacheForm::CopySuffix(const TCacheStore::TRow& row)
{
    if (row.LocalPath.isEmpty())
        return {};
    // Only pictures and plain text leave as files; their extension comes from
    // the stored type, never from the address.
    static const QSet<QString> allowed{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                       QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("webp"),
                                       QStringLiteral("ico"), QStringLiteral("txt"), QStringLiteral("css"),
                                       QStringLiteral("js"),  QStringLiteral("json"), QStringLiteral("xml")};
    const QString suffix = row.Suffix.toLower();
    return allowed.contains(suffix) ? suffix : QString();
}

// Writes the decoded body of a cache entry into the folder and returns the path of the copy, or an
// empty string on any failure, which OpenClick takes as the sign to use the address. The name must
// be an entry name ending in "_0", and this is checked before anything is read.
QString TCacheForm::MakeCopy(const TCacheStore::TRow& row, const QString& folder)
{
    const QString suffix = CopySuffix(row);
    const QString name = QFileInfo(row.LocalPath).fileName();
    if (suffix.isEmpty() || folder.isEmpty() || !TSimpleCacheEntry::IsEntryFileName(name) || !name.endsWith(QLatin1String("_0")))
        return {};
    const auto body = TCacheStore::DecodedBody(row.LocalPath, kCopyBytes);
    if (!body)
        return {};
    // The first 16 characters of the entry name are kept: "0123456789abcdef_0" with suffix "png"
    // becomes "0123456789abcdef.png". Opening the same entry again replaces its earlier copy.
    const QString target = QDir(folder).filePath(name.left(16) + QLatin1Char('.') + suffix);
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves no
    // half-written copy under the target name.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(*body) != body->size() || !file.commit())
        return {};
    // The copy is readable and writable for its owner alone and is not executable.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
}

// Describes a cookie without its value: only the value's length goes into the row. LocalPath stays
// empty, which keeps the open and delete actions off for it.
TCacheStore::TRow TCacheForm::CookieRow(const QNetworkCookie& cookie)
{
    TCacheStore::TRow row;
    row.EntryType = TCacheStore::kCookieEntry;
    // A cookie "sid" of ".example.org" with path "/" reads "Cookie:sid@.example.org/". The three
    // texts go in with a single arg call, so a "%2" inside a cookie name is not taken for a
    // placeholder.
    row.Source = QStringLiteral("Cookie:%1@%2%3").arg(QString::fromUtf8(cookie.name()), cookie.domain(), cookie.path());
    row.Size = cookie.value().size();
    row.ExpireTime = cookie.expirationDate();
    QStringList flags;
    if (cookie.isSecure())
        flags.append(QStringLiteral("Secure"));
    if (cookie.isHttpOnly())
        flags.append(QStringLiteral("HttpOnly"));
    if (cookie.isSessionCookie())
        flags.append(QStringLiteral("Session"));
    row.HeaderInfo = flags.join(QStringLiteral("; "));
    return row;
}

// A visit has one time, which fills both the access and the sync column; with no LocalPath it
// cannot be opened or deleted from here.
TCacheStore::TRow TCacheForm::VisitRow(const QString& address, const QDateTime& time)
{
    TCacheStore::TRow row;
    row.EntryType = TCacheStore::kHistoryEntry;
    row.Source = address;
    row.LastAccessTime = time;
    row.LastSyncTime = time;
    return row;
}

// Rebuilds the list from the sources that m_pattern selects; All reads all three. A missing
// profile or history just adds no rows.
void TCacheForm::RefreshClick()
{
    Kivo::Guarded(m_parts.Log, "TCacheForm.RefreshClick", [&] {
        const Kivo::TWaitCursor wait;
        QTreeWidget* view = ui->CacheView;
        view->setUpdatesEnabled(false);
        // Sorting is off while rows are added, since the tree would otherwise sort each new item
        // into place one at a time.
        const bool sorting = view->isSortingEnabled();
        view->setSortingEnabled(false);
        // The items go before the records, because each item holds an index into m_rows.
        view->clear();
        m_rows.clear();
        const bool all = m_pattern == TPattern::All;
        if (m_parts.Profile && (all || m_pattern == TPattern::URLs)) {
            const QString folder = m_parts.Profile->CacheDataFolder();
            if (!folder.isEmpty()) {
                for (const TCacheStore::TRow& row : TCacheStore::ReadFolder(folder))
                    AddRow(row);
            }
        }
        if (m_parts.Profile && (all || m_pattern == TPattern::Cookies)) {
            for (const QNetworkCookie& cookie : m_parts.Profile->Cookies())
                AddRow(CookieRow(cookie));
        }
        // The store is asked for anew at every refresh, and the getter as well as its result may
        // be null.
        if (THistoryStore* history = m_parts.History ? m_parts.History() : nullptr;
            history && (all || m_pattern == TPattern::History)) {
            const int count = history->Count();
            for (int i = 0; i < count; ++i)
                AddRow(VisitRow(history->Address(i), QDateTime::fromMSecsSinceEpoch(history->Time(i), Qt::UTC)));
        }
        view->setSortingEnabled(sorting);
        // Sorts by source again, so a column the user picked in the header does not survive a
        // refresh.
        if (sorting)
            view->sortItems(kSource, Qt::AscendingOrder);
        view->setUpdatesEnabled(true);
        m_statusPath->setText(LanguagePack().Format(858, {QString::number(m_rows.size())}));
        m_statusPathText.clear();
        m_statusSize->clear();
        CacheViewSelectItem();
    });
    // Emitted last, so that a slot reading RowCount and Row meets the rebuilt list.
    Q_EMIT Refreshed();
}

void TCacheForm::AddRow(const TCacheStore::TRow& row)
{
    auto* item = new QTreeWidgetItem;
    // Read before the append, the size is exactly the index the new record gets: the first row
    // stores 0.
    item->setData(0, kRowRole, int(m_rows.size()));
    m_rows.append(row);
    item->setText(kSource, row.Source);
    item->setText(kLocalPath, row.LocalPath);
    item->setText(kEntryType, QString::number(row.EntryType));
    item->setText(kSize, TCacheStore::SizeText(row.Size));
    item->setText(kLastModified, TimeText(row.LastModifiedTime));
    item->setText(kExpire, TimeText(row.ExpireTime));
    item->setText(kLastAccess, TimeText(row.LastAccessTime));
    item->setText(kLastSync, TimeText(row.LastSyncTime));
    // replace changes its string in place, so it works on a copy; the cell shows the header lines
    // joined by " | " while the tool tip keeps them apart.
    item->setText(kHeaderInfo, QString(row.HeaderInfo).replace(QLatin1Char('\n'), QStringLiteral(" | ")));
    item->setToolTip(kHeaderInfo, row.HeaderInfo);
    item->setText(kSuffix, row.Suffix);
    // The engine keeps no use counts, hit rates or exemptions.
    const QBrush greyed = palette().brush(QPalette::Disabled, QPalette::Text);
    for (const int column : {kUseCount, kHitrate, kExemptDelta}) {
        item->setText(column, kNotKept);
        item->setForeground(column, greyed);
        item->setTextAlignment(column, Qt::AlignCenter);
    }
    // Colours and icons are fixed when a row is made, which is why toggling the check box runs a
    // whole refresh.
    if (ui->ColorCheckBox->isChecked()) {
        const TKind kind = KindOf(row);
        if (kind != TKind::Other && kind != TKind::Xml) {
            for (int column = 0; column < kColumnCount; ++column)
                item->setBackground(column, KindColor(kind, palette()));
            item->setIcon(kSource, KindIcon(kind));
        }
    }
    ui->CacheView->addTopLevelItem(item);
}

// Counts the tree's items, not m_rows: DeleteClick removes an item but leaves its record.
int TCacheForm::RowCount() const
{
    return ui->CacheView->topLevelItemCount();
}

// The index is a position on screen from 0 to RowCount() - 1; anything else has no item and must
// not be passed. After sorting, the top item may carry 7, and Row(0) then returns m_rows[7].
const TCacheStore::TRow& TCacheForm::Row(int index) const
{
    return m_rows.at(ui->CacheView->topLevelItem(index)->data(0, kRowRole).toInt());
}

// Gives the position on screen, or -1 when there is no current item.
int TCacheForm::CurrentRow() const
{
    QTreeWidgetItem* item = ui->CacheView->currentItem();
    return item ? ui->CacheView->indexOfTopLevelItem(item) : -1;
}

// An index outside the list is ignored.
void TCacheForm::SelectRow(int index)
{
    if (QTreeWidgetItem* item = ui->CacheView->topLevelItem(index)) {
        ui->CacheView->setCurrentItem(item);
        item->setSelected(true);
    }
}

// Panel 0 returns the full path, even where the label shows it shortened, or the row count when no
// path is set; any other number returns the size text.
QString TCacheForm::StatusText(int panel) const
{
    if (panel == 0)
        return m_statusPathText.isEmpty() ? m_statusPath->text() : m_statusPathText;
    return m_statusSize->text();
}

// The pointer leads into m_rows and holds only until the list is next filled or cleared, so
// callers use it at once and do not keep it.
const TCacheStore::TRow* TCacheForm::SelectedRow() const
{
    QTreeWidgetItem* item = ui->CacheView->currentItem();
    if (!item)
        return nullptr;
    return &m_rows.at(item->data(0, kRowRole).toInt());
}

// Puts actions, preview and status bar in step with the current item. It also runs when nothing is
// selected, so the old preview is cleared before the test for a row.
void TCacheForm::CacheViewSelectItem()
{
    Kivo::Guarded(m_parts.Log, "TCacheForm.CacheViewSelectItem", [&] {
        const TCacheStore::TRow* row = SelectedRow();
        const bool file = row && !row->LocalPath.isEmpty();
        // Cookies and visits have no file behind them, so opening and deleting are off for them.
        for (QAction* action : {ui->OpenButton, ui->Oeffnen1, ui->DeleteButton, ui->DateiLoeschen1})
            action->setEnabled(file);
        ui->ContentPanel->setVisible(ui->ContentCheckBox->isChecked());
        ui->ContentMemo->clear();
        ui->ShowImage->clear();
        ui->ImageScrollArea->hide();
        ui->ContentMemo->show();
        if (!row)
            return;
        if (ui->ContentCheckBox->isChecked() && file)
            ShowPreview(*row);
        m_statusPathText = row->LocalPath.isEmpty() ? row->Source : row->LocalPath;
        ShowStatusPath();
        m_statusSize->setText(TCacheStore::SizeText(row->Size));
    });
}

// Shows a picture as an image and html, xml, css, scripts and text in the editor. When the body
// cannot be had, the panel stays empty as CacheViewSelectItem left it.
void TCacheForm::ShowPreview(const TCacheStore::TRow& row)
{
    const TKind kind = KindOf(row);
    TCodeEditor* memo = ui->ContentMemo;
    if (kind == TKind::Picture) {
        const auto body = TCacheStore::DecodedBody(row.LocalPath, kCopyBytes);
        if (!body)
            return;
        QBuffer buffer;
        buffer.setData(*body);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        // A small file may claim a huge picture: its size is checked before decoding.
        if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPicturePixels)
            return;
        const QImage image = reader.read();
        if (image.isNull())
            return;
        memo->hide();
        ui->ImageScrollArea->show();
        ui->ShowImage->setPixmap(QPixmap::fromImage(image));
        return;
    }
    TCodeEditor::TLexer lexer = TCodeEditor::TLexer::None;
    switch (kind) {
    case TKind::Html:
    case TKind::Xml: lexer = TCodeEditor::TLexer::HTML; break;
    case TKind::Css: lexer = TCodeEditor::TLexer::CSS; break;
    case TKind::Script: lexer = TCodeEditor::TLexer::JavaScript; break;
    case TKind::Text: break;
    default: return;  // other kinds show nothing
    }
    const auto body = TCacheStore::DecodedBody(row.LocalPath, kPreviewBytes);
    if (!body)
        return;
    memo->SetLexer(lexer);
    // Bytes that are not valid UTF-8 appear as replacement characters.
    memo->setText(QString::fromUtf8(*body));
}

// Fits m_statusPathText into the label. The cut is made in the middle, so both the start of an
// address and the file name at its end stay readable. With no path set, the row count in the label
// is left alone.
void TCacheForm::ShowStatusPath()
{
    if (m_statusPathText.isEmpty())
        return;
    // Eight pixels are kept free, and 40 is the least width used: a label of 300 gives 292, one
    // not laid out yet still gives 40.
    const int width = std::max(40, m_statusPath->width() - 8);
    m_statusPath->setText(m_statusPath->fontMetrics().elidedText(m_statusPathText, Qt::ElideMiddle, width));
}

void TCacheForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Shortened afresh from the full text, so a wider window brings back what a narrow one cut.
    ShowStatusPath();
}

// setChecked emits toggled but not triggered, so setting the ticks here does not start a refresh.
void TCacheForm::ApplyPatternChecks()
{
    ui->AllesItem->setChecked(m_pattern == TPattern::All);
    ui->CookiesItem->setChecked(m_pattern == TPattern::Cookies);
    ui->VerlaufItem->setChecked(m_pattern == TPattern::History);
    ui->URLsItem->setChecked(m_pattern == TPattern::URLs);
}

// Reads the list again even when the pattern is the one already set.
void TCacheForm::SetPattern(TPattern pattern)
{
    m_pattern = pattern;
    ApplyPatternChecks();
    RefreshClick();
}

void TCacheForm::OpenClick()
{
    Kivo::Guarded(m_parts.Log, "TCacheForm.OpenClick", [&] {
        const TCacheStore::TRow* row = SelectedRow();
        // The engine may have removed the file since the list was read, so its presence is checked
        // again here and in DeleteClick.
        if (!row || row->LocalPath.isEmpty() || !QFileInfo::exists(row->LocalPath))
            return;
        // The cache file itself never leaves: a picture or text goes out as a
        // decoded copy in a private folder, anything else opens by its address.
        const QString copy = m_parts.CopyFolder ? MakeCopy(*row, m_parts.CopyFolder()) : QString();
        if (!copy.isEmpty()) {
            if (m_parts.Desktop)
                m_parts.Desktop().OpenUrl(QUrl::fromLocalFile(copy));
            // Once a copy exists the address is not tried, even when there is no desktop service
            // to open the copy.
            return;
        }
        const QUrl address(row->Source);
        if (m_parts.OpenAddress
            && (address.scheme() == QLatin1String("http") || address.scheme() == QLatin1String("https")))
            m_parts.OpenAddress(row->Source);
    });
}

// Deletes the cache entry first and drops its row only when that worked, so a refused or failed
// delete leaves the list as it was.
void TCacheForm::DeleteClick()
{
    Kivo::Guarded(m_parts.Log, "TCacheForm.DeleteClick", [&] {
        QTreeWidgetItem* item = ui->CacheView->currentItem();
        const TCacheStore::TRow* row = SelectedRow();
        if (!item || !row || row->LocalPath.isEmpty() || !m_parts.Profile || !QFileInfo::exists(row->LocalPath))
            return;
        const QFileInfo file(row->LocalPath);
        // Only a file of the cache's own folder, under a name of its own form.
        const QString folder = m_parts.Profile->CacheDataFolder();
        if (folder.isEmpty() || QFileInfo(folder).absoluteFilePath() != file.absolutePath()
            || !TCacheStore::DeleteEntry(folder, file.fileName()))
            return;
        const int index = ui->CacheView->indexOfTopLevelItem(item);
        // The row below is chosen, or the one above for the last row: of five rows, deleting 1
        // selects 2 and deleting 4 selects 3. With a single row the result is -1 and nothing is
        // selected.
        const int next = index + 1 < RowCount() ? index + 1 : index - 1;
        if (next >= 0)
            SelectRow(next);
        // takeTopLevelItem hands the item over, so it is deleted here. Its record stays in m_rows,
        // since removing it would shift the indexes stored in the other items.
        delete ui->CacheView->takeTopLevelItem(index);
        m_statusPath->setText(LanguagePack().Format(858, {QString::number(RowCount())}));
        CacheViewSelectItem();
    });
}

// Empties only the window; no file, cookie or visit is touched, and a refresh brings the rows
// back.
void TCacheForm::ClearListClick()
{
    ui->CacheView->clear();
    m_rows.clear();
    m_statusPathText.clear();
    m_statusPath->setText(LanguagePack().Format(858, {QStringLiteral("0")}));
    m_statusSize->clear();
    CacheViewSelectItem();
}

// Asks first, then lets m_parts.ClearCache work and reports in its callback, which may run after
// the window has closed.
void TCacheForm::ClearCacheClick()
{
    Kivo::Guarded(m_parts.Log, "TCacheForm.ClearCacheClick", [&] {
        if (!m_parts.Dialogs || !m_parts.ClearCache)
            return;
        if (m_parts.Dialogs->ShowDialogBox(this, QStringLiteral("Kivo-Browser"),
                                           LangText(859) + QLatin1Char('\n') + LangText(860),
                                           TDialogType::Information, QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return;
        // The override cursor belongs to the whole program and is stacked, so each set needs one
        // restore; the callback does it before looking at the window, so that a closed window does
        // not leave the wait cursor behind.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        ClearListClick();
        const QPointer<TCacheForm> self(this);
        m_parts.ClearCache([self](bool gone) {
            QGuiApplication::restoreOverrideCursor();
            if (!self)
                return;
            Kivo::Guarded(self->m_parts.Log, "TCacheForm.ClearCacheClick", [&] {
                // The list is read again before counting, so the number reported comes from the
                // folder as it is now; cookies and visits in the list are not counted.
                self->RefreshClick();
                // Told only once the entries are really gone.
                const int left = int(std::count_if(self->m_rows.cbegin(), self->m_rows.cend(), [](const auto& row) {
                    return row.EntryType == TCacheStore::kContentEntry;
                }));
                if (gone)
                    self->m_parts.Dialogs->ShowDialogBox(self, QStringLiteral("Kivo-Browser"), LangText(814),
                                                         TDialogType::Information, QMessageBox::Ok);
                else
                    self->m_parts.Dialogs->ShowDialogBox(self, QStringLiteral("Kivo-Browser"),
                                                         LanguagePack().Format(815, {QString::number(left)}),
                                                         TDialogType::Error, QMessageBox::Ok);
            });
            Q_EMIT self->Cleared(gone);
        });
    });
}

// Saves the text shown in the editor, not the cache file, in the character set that the text
// itself declares. An empty name means the user gave up the dialog.
void TCacheForm::SpeichernAlsClick()
{
    Kivo::Guarded(m_parts.Log, "TCacheForm.SpeichernAlsClick", [&] {
        if (!m_parts.Dialogs)
            return;
        const QString fileName = m_parts.Dialogs->AskFileName(this, TFileQuestion::Save, QString(), LangText(801));
        if (fileName.isEmpty())
            return;
        const QString text = ui->ContentMemo->text();
        // Thrown inside the guarded call, so the failure reaches Guarded together with the log and
        // the method's name.
        if (!TTextFile::Save(fileName, text, TTextFile::DeclaredCharset(text)))
            throw std::runtime_error(QStringLiteral("%1 kann nicht geschrieben werden").arg(fileName).toStdString());
    });
}

void TCacheForm::changeEvent(QEvent* event)
{
    // retranslateUi renews the texts of the form, ApplyTexts those set in code; both are needed
    // when the language changes while the window is open.
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        ApplyTexts();
    }
    QMainWindow::changeEvent(event);
}
