/*
 * Lists the favorites as flat rows, has a TLinkChecker test their addresses and moves the files of
 * marked rows to the trash. CheckButtonClick hands over all addresses; RowChecked then takes each
 * answer by row index, and EndRun closes the run. m_results runs parallel to the rows, so both
 * must be filled, cleared and shortened together. While m_checking is set, closing, deleting and a
 * second start are refused. The activity line is kept as a text number with arguments, so that it
 * can be rebuilt after a change of language.
 */
#include "browser/pagetools/LinkCheckForm.h"

#include "ui_LinkCheckForm.h"

#include "browser/pages/DownloadOptions.h"
#include "browser/settings/LanguagePack.h"
#include "browser/shell/DialogService.h"
#include "browser/shell/FavoritesStore.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

namespace {

// The options menu: the flags a page would take, by bit and caption.
struct TOptionItem {
    // Tested against CheckFlags to decide the tick.
    quint32 Bit;
    // Number of the caption in the language pack.
    int Text;
};
// The order here is the order of the menu; ApplyTexts walks the actions in step with it.
constexpr TOptionItem kOptionItems[] = {
    {DownloadOption::DLIMAGES, 753},         {DownloadOption::VIDEOS, 760},
    {DownloadOption::BGSOUNDS, 752},         {DownloadOption::NO_SCRIPTS, 759},
    {DownloadOption::NO_JAVA, 757},          {DownloadOption::NO_RUNACTIVEXCTLS, 758},
    {DownloadOption::NO_DLACTIVEXCTLS, 755}, {DownloadOption::NO_FRAMEDOWNLOAD, 756},
    {DownloadOption::NO_BEHAVIORS, 659},     {DownloadOption::NO_METACHARSET, 660},
};

// A file of the favorites that may go: it and whatever a link of it leads to
// lie inside the favorites folder.
bool LiesInside(const QFileInfo& file, const QString& canonicalRoot)
{
    // canonicalFilePath is empty for a folder that does not exist. The prefix would then be a bare
    // slash, which fits any absolute Unix path.
    if (canonicalRoot.isEmpty())
        return false;
    // The slash keeps out neighbours with the same beginning: with root /a/Fav, the path
    // /a/Favorites/x does not match.
    const QString prefix = canonicalRoot + u'/';
    // Resolves links in the path leading to the file, but not the file itself, which may be a
    // link.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    // Follows the file's own link to its end. For a dangling link this is empty, so the test below
    // fails.
    const QString target = file.canonicalFilePath();
    // The folder may be the root itself, whereas the target must lie below it.
    return (folder == canonicalRoot || folder.startsWith(prefix)) && target.startsWith(prefix);
}

}  // namespace

TLinkCheckForm::TLinkCheckForm(TParts parts, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , ui(std::make_unique<Ui::TLinkCheckForm>())
    , m_parts(std::move(parts))
    , m_checker(new TLinkChecker(this))
{
    ui->setupUi(this);
    m_rowCountPanel = new QLabel(this);
    m_rowCountPanel->setObjectName(QStringLiteral("RowCountPanel"));
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar"));
    m_progressBar->setTextVisible(false);
    m_progressBar->setMaximumWidth(200);
    m_activityPanel = new QLabel(this);
    m_activityPanel->setObjectName(QStringLiteral("ActivityPanel"));
    // Addresses and paths are shown as they are, never as rich text.
    m_activityPanel->setTextFormat(Qt::PlainText);
    ui->StatusBar->addWidget(m_rowCountPanel);
    ui->StatusBar->addWidget(m_progressBar);
    ui->StatusBar->addWidget(m_activityPanel, 1);

    // The check fetches only each favorite's document, so the flags of what a
    // page loads besides it have nothing to act on: shown, but disabled.
    m_optionsMenu = new QMenu(this);
    m_optionsMenu->setObjectName(QStringLiteral("PopupMenu"));
    m_optionsMenu->setToolTipsVisible(true);
    const quint32 flags = m_parts.CheckFlags;
    for (const TOptionItem& item : kOptionItems) {
        QAction* action = m_optionsMenu->addAction(QString());
        action->setCheckable(true);
        action->setChecked((flags & item.Bit) != 0);
        action->setEnabled(false);
    }
    m_optionsMenu->addSeparator();
    // Two more disabled entries behind the separator; ApplyTexts finds them by position.
    for (int i = 0; i < 2; ++i)
        m_optionsMenu->addAction(QString())->setEnabled(false);
    ui->OptionenBtn->setMenu(m_optionsMenu);

    // The result stands beside the address; the file path comes last.
    ui->ListView->header()->moveSection(ResultColumn, FileColumn);
    ui->ListView->header()->resizeSection(NameColumn, 170);
    ui->ListView->header()->resizeSection(URLColumn, 240);
    ui->ListView->header()->resizeSection(ResultColumn, 170);
    ui->Animate->setVisible(false);
    connect(ui->CheckButton, &QPushButton::clicked, this, &TLinkCheckForm::CheckButtonClick);
    connect(ui->StopButton, &QPushButton::clicked, this, &TLinkCheckForm::StopButtonClick);
    connect(ui->MarkAllBtn, &QPushButton::clicked, this, &TLinkCheckForm::MarkAllBtnClick);
    connect(ui->DemarkButton, &QPushButton::clicked, this, &TLinkCheckForm::DemarkButtonClick);
    connect(ui->DelButton, &QPushButton::clicked, this, &TLinkCheckForm::DelButtonClick);
    connect(ui->CloseButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->ListView, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        Kivo::Guarded(m_parts.Log, "TLinkCheckForm.ListViewDblClick", [&] {
            const QString address = item->text(URLColumn);
            if (!address.isEmpty() && m_parts.Open)
                m_parts.Open(address);
        });
    });
    connect(ui->ListView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // During a run the activity line belongs to the progress display, so selecting a row must
        // not overwrite it.
        if (!item || m_checking)
            return;
        // Zero marks the line as a plain path, which ApplyTexts leaves alone when the language
        // changes.
        m_activityText = 0;
        m_activityArgs = {item->text(FileColumn)};
        m_activityPanel->setText(item->text(FileColumn));
    });
    connect(m_checker, &TLinkChecker::Checked, this, &TLinkCheckForm::RowChecked);
    connect(m_checker, &TLinkChecker::Finished, this, &TLinkCheckForm::EndRun);
    // Comes last, because it needs the menu entries and panels made above.
    ApplyTexts();
}

TLinkCheckForm::~TLinkCheckForm()
{
    // The checker is a child object and is destroyed by the base class, after ui and the other
    // members are gone. Without the disconnect, a late signal could still reach RowChecked or
    // EndRun.
    m_checker->disconnect(this);
}

// Sets all texts that do not come from the ui file. It runs at the start and after each change of
// language, also in the middle of a check, and so rebuilds them from stored state.
void TLinkCheckForm::ApplyTexts()
{
    const QList<QAction*> actions = m_optionsMenu->actions();
    int i = 0;
    for (const TOptionItem& item : kOptionItems)
        actions.at(i++)->setText(LangText(item.Text));
    // After the loop i is 10, the index of the separator. The two entries behind it are therefore
    // 11 and 12.
    actions.at(i + 1)->setText(LangText(661));
    actions.at(i + 2)->setText(LangText(662));
    for (QAction* action : actions)
        action->setToolTip(action->isSeparator() ? QString() : LangText(663));
    ui->OptionenBtn->setToolTip(LangText(663));
    ShowRowCount();
    if (m_activityText)
        m_activityPanel->setText(LanguagePack().Format(m_activityText, m_activityArgs));
    // m_results is empty until the first run, hence the double bound. A row without an answer yet
    // holds nullopt and shows an empty text.
    for (int row = 0; row < m_results.size() && row < RowCount(); ++row)
        Row(row)->setText(ResultColumn, m_results.at(row) ? m_results.at(row)->ReasonText() : QString());
    // The counts stand in the title only during a run; otherwise the title of the ui file holds.
    if (m_checking)
        setWindowTitle(QStringLiteral("(%1/%2) - ").arg(m_checker->DecidedCount()).arg(m_total) + LangText(102));
}

void TLinkCheckForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        ApplyTexts();
    }
    QWidget::changeEvent(event);
}

void TLinkCheckForm::closeEvent(QCloseEvent* event)
{
    // A run in progress keeps the window.
    if (m_checking)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

// Null for an index outside the list, which IsMarked, ResultText and RowChecked rely on.
QTreeWidgetItem* TLinkCheckForm::Row(int row) const
{
    return ui->ListView->topLevelItem(row);
}

int TLinkCheckForm::RowCount() const
{
    return ui->ListView->topLevelItemCount();
}

bool TLinkCheckForm::IsMarked(int row) const
{
    return Row(row) && Row(row)->checkState(NameColumn) == Qt::Checked;
}

QString TLinkCheckForm::ResultText(int row) const
{
    return Row(row) ? Row(row)->text(ResultColumn) : QString();
}

QString TLinkCheckForm::RowCountText() const
{
    return m_rowCountPanel->text();
}

QString TLinkCheckForm::ActivityText() const
{
    return m_activityPanel->text();
}

void TLinkCheckForm::ShowRowCount()
{
    m_rowCountPanel->setText(LanguagePack().Format(652, {QString::number(RowCount())}));
}

// Walks the tree depth first. Folders get no row of their own, so the tree becomes a flat list in
// which each row carries its file path for DelButtonClick.
void TLinkCheckForm::AddRows(const TFavorite& folder)
{
    for (const TFavorite& node : folder.Children) {
        if (node.IsFolder) {
            AddRows(node);
            continue;
        }
        auto* item = new QTreeWidgetItem(ui->ListView, {node.Name, node.URL, node.Path, QString()});
        // The user may tick a row but not change its texts, since address and path are read back
        // from them.
        item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        item->setCheckState(NameColumn, Qt::Unchecked);
        item->setIcon(NameColumn, style()->standardIcon(QStyle::SP_FileLinkIcon));
    }
}

// Replaces all rows, so it belongs between runs: the answers of a running check come by row index
// and would land on the wrong rows.
void TLinkCheckForm::FillList()
{
    Kivo::Guarded(m_parts.Log, "TLinkCheckForm.FillList", [&] {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        ui->ListView->clear();
        // Old answers must not appear beside the new rows.
        m_results.clear();
        if (m_parts.Favorites)
            AddRows(m_parts.Favorites->Tree());
        QGuiApplication::restoreOverrideCursor();
        ShowRowCount();
    });
}

void TLinkCheckForm::SetRunning(bool running)
{
    m_checking = running;
    ui->StopButton->setEnabled(running);
    for (QPushButton* button : {ui->CheckButton, ui->MarkAllBtn, ui->CloseButton, ui->DemarkButton, ui->DelButton})
        button->setEnabled(!running);
    // A busy range makes the bar run.
    ui->Animate->setRange(0, running ? 0 : 1);
    ui->Animate->setVisible(running);
}

// Resets rows, results, counters and title before the checker starts, so that its first answer
// already finds everything in place.
void TLinkCheckForm::CheckButtonClick()
{
    Kivo::Guarded(m_parts.Log, "TLinkCheckForm.CheckButtonClick", [&] {
        if (m_checking)
            return;
        SetRunning(true);
        m_total = RowCount();
        m_invalid = 0;
        QStringList addresses;
        m_results.clear();
        for (int row = 0; row < m_total; ++row) {
            // Marks from before are dropped, so that the broken links stand out by theirs after
            // the run.
            Row(row)->setCheckState(NameColumn, Qt::Unchecked);
            Row(row)->setText(ResultColumn, QString());
            addresses.append(Row(row)->text(URLColumn));
            // One empty entry for each row, so that RowChecked can store by index.
            m_results.append(std::nullopt);
        }
        // A range from 0 to 0 would turn the bar into a busy indicator, so an empty list gets a
        // maximum of 1.
        m_progressBar->setRange(0, qMax(1, m_total));
        m_progressBar->setValue(0);
        // An empty list has no first address to show.
        if (m_total > 0) {
            m_activityText = 653;
            m_activityArgs = {QStringLiteral("1"), QString::number(m_total), addresses.first()};
            m_activityPanel->setText(LanguagePack().Format(m_activityText, m_activityArgs));
        }
        setWindowTitle(QStringLiteral("(0/%1) - ").arg(m_total) + LangText(102));
        // Done before each run, so that every check starts with the current user agent and
        // cookies.
        if (m_parts.Prepare)
            m_parts.Prepare(*m_checker);
        m_checker->Start(addresses);
    });
}

void TLinkCheckForm::RowChecked(int index, const TLinkResult& result)
{
    Kivo::Guarded(m_parts.Log, "TLinkCheckForm.CheckButtonClick", [&] {
        QTreeWidgetItem* item = Row(index);
        // An index without a row or a result slot is dropped.
        if (!item || index >= m_results.size())
            return;
        m_results[index] = result;
        item->setText(ResultColumn, result.ReasonText());
        // Progress follows the number of decided addresses, not the row index: if row 7 is the
        // third to be decided, the title counts 3.
        const int done = m_checker->DecidedCount();
        m_progressBar->setValue(done);
        setWindowTitle(QStringLiteral("(%1/%2) - ").arg(done).arg(m_total) + LangText(102));
        m_activityText = 653;
        m_activityArgs = {QString::number(done), QString::number(m_total), item->text(URLColumn)};
        m_activityPanel->setText(LanguagePack().Format(m_activityText, m_activityArgs));
        if (result.IsBroken()) {
            // Marks the row for DelButtonClick, so the broken links can be deleted right after the
            // run. The user may untick it first.
            item->setCheckState(NameColumn, Qt::Checked);
            ++m_invalid;
            if (ui->AutoScrollCheckBox->isChecked())
                ui->ListView->scrollToItem(item, QAbstractItemView::PositionAtTop);
        }
    });
}

void TLinkCheckForm::StopButtonClick()
{
    Kivo::Guarded(m_parts.Log, "TLinkCheckForm.StopButtonClick", [&] { m_checker->Stop(); });
}

// Ends the display of a run. A stop takes precedence over the count: with 3 broken links a full
// run shows text 656 with "3", a stopped one text 655. Rows that were not reached keep their empty
// result.
void TLinkCheckForm::EndRun(bool stopped)
{
    Kivo::Guarded(m_parts.Log, "TLinkCheckForm.CheckButtonClick", [&] {
        m_progressBar->setValue(0);
        // Texts 655 and 657 take no arguments; those of the last progress line must not linger for
        // ApplyTexts.
        m_activityArgs.clear();
        if (stopped)
            m_activityText = 655;
        else if (m_invalid > 0) {
            m_activityText = 656;
            m_activityArgs = {QString::number(m_invalid)};
        } else
            m_activityText = 657;
        m_activityPanel->setText(LanguagePack().Format(m_activityText, m_activityArgs));
        setWindowTitle(LangText(102));
        // From here on the window can be closed and rows can be deleted again.
        SetRunning(false);
    });
}

// Marks every row whatever its result. Deletion goes by the marks alone, so this includes links
// that work or were not checked.
void TLinkCheckForm::MarkAllBtnClick()
{
    for (int row = 0; row < RowCount(); ++row)
        Row(row)->setCheckState(NameColumn, Qt::Checked);
}

void TLinkCheckForm::DemarkButtonClick()
{
    for (int row = 0; row < RowCount(); ++row)
        Row(row)->setCheckState(NameColumn, Qt::Unchecked);
}

void TLinkCheckForm::DelButtonClick()
{
    Kivo::Guarded(m_parts.Log, "TLinkCheckForm.DelButtonClick", [&] {
        // Without a dialog service the question cannot be asked, so nothing is deleted.
        if (m_checking || !m_parts.Dialogs)
            return;
        if (m_parts.Dialogs->ShowDialogBox(this, LangText(102), LangText(658), TDialogType::Question,
                                           QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Without favorites the root stays empty. LiesInside then refuses every file, and only
        // rows whose file is already gone can leave the list.
        const QString root = m_parts.Favorites ? QFileInfo(m_parts.Favorites->Root()).canonicalFilePath() : QString();
        QStringList failures;
        // Runs from the bottom up, because taking out a row shifts those below it: after row 5 is
        // removed, rows 0 to 4 still have their old index.
        for (int row = RowCount() - 1; row >= 0; --row) {
            if (!IsMarked(row))
                continue;
            const QFileInfo file(Row(row)->text(FileColumn));
            // exists follows links and is false for a dangling one, so isSymLink is asked too.
            // Such a link counts as present, is refused by LiesInside and stays listed.
            const bool present = file.exists() || file.isSymLink();
            // The folder test comes first, so a file outside the favorites never reaches
            // moveToTrash. A file that no longer exists skips both, and its row is simply removed.
            if (present && (!LiesInside(file, root) || !QFile::moveToTrash(file.absoluteFilePath()))) {
                // It stays listed.
                failures.prepend(LanguagePack().Format(626, {file.absoluteFilePath()}));
                continue;
            }
            // takeTopLevelItem gives up ownership, so the item has to be deleted here.
            delete ui->ListView->takeTopLevelItem(row);
            // Keeps results and rows parallel; before the first run there are no results to
            // remove.
            if (row < m_results.size())
                m_results.removeAt(row);
        }
        QGuiApplication::restoreOverrideCursor();
        ShowRowCount();
        if (!failures.isEmpty())
            m_parts.Dialogs->ShowDialogBox(this, LangText(102), failures.join(u'\n'), TDialogType::Error,
                                           QMessageBox::Ok);
        // Lets the owner read the favorites anew. The rows of this window were already adjusted
        // above and are not refilled.
        if (m_parts.RefreshFavorites)
            m_parts.RefreshFavorites();
    });
}
