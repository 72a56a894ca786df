/*
 * Lists a page's pictures with check boxes and saves the marked ones into a folder. SetPictures
 * fills the rows, and PlanDownloads turns the marked rows into jobs with file names.
 * DownloadButtonClick hands those jobs to the downloader, which reports back through JobDone and
 * DownloadsFinished. The row number travels with each job and is the link back to the list, so the
 * rows must not change during a run. Failures from planning and downloading collect in m_failures
 * and are shown together at the end.
 */
#include "browser/pagetools/GetPicsForm.h"

#include "ui_GetPicsForm.h"

#include "browser/settings/LanguagePack.h"
#include "browser/shell/DialogService.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>

TGetPicsForm::TGetPicsForm(TParts parts, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TGetPicsForm>())
    , m_parts(std::move(parts))
    , m_downloader(new TPictureDownloader(this))
{
    ui->setupUi(this);
    auto* markAll = new QAction(this);
    markAll->setObjectName(QStringLiteral("MarkAllItem"));
    auto* unmarkAll = new QAction(this);
    unmarkAll->setObjectName(QStringLiteral("UnmarkAllItem"));
    // ApplyTexts finds these two actions by position, mark first and unmark second, so the order
    // of the addAction calls matters.
    ui->ListView->addAction(markAll);
    ui->ListView->addAction(unmarkAll);
    connect(markAll, &QAction::triggered, this, [this] { MarkAll(true); });
    connect(unmarkAll, &QAction::triggered, this, [this] { MarkAll(false); });
    ui->ListView->header()->resizeSection(NameColumn, 200);
    ui->ListView->header()->resizeSection(AltColumn, 160);

    connect(ui->GetPathToImagesBtn, &QToolButton::clicked, this, &TGetPicsForm::GetPathToImagesBtnClick);
    // Typing a path switches the download button on or off with each change, as the folder must
    // exist.
    connect(ui->PathToImagesEdit, &QLineEdit::textChanged, this,
            [this] { ui->DownloadButton->setEnabled(CanDownload()); });
    connect(ui->RzCheckBox, &QCheckBox::toggled, this, [this](bool on) {
        for (QWidget* widget : {static_cast<QWidget*>(ui->Label1), static_cast<QWidget*>(ui->RzSpinEdit),
                                static_cast<QWidget*>(ui->AddCheckBox)})
            widget->setEnabled(on);
    });
    connect(ui->DownloadButton, &QPushButton::clicked, this, &TGetPicsForm::DownloadButtonClick);
    connect(ui->CancelButton, &QPushButton::clicked, this, &TGetPicsForm::reject);
    connect(m_downloader, &TPictureDownloader::JobDone, this, &TGetPicsForm::JobDone);
    connect(m_downloader, &TPictureDownloader::Finished, this, &TGetPicsForm::DownloadsFinished);
    ApplyTexts();
}

TGetPicsForm::~TGetPicsForm()
{
    // The downloader is a child and is deleted only by the base class destructor, after this
    // form's own members are gone. Cutting its signals here keeps a late one from reaching a half
    // destroyed form.
    m_downloader->disconnect(this);
}

void TGetPicsForm::ApplyTexts()
{
    const QList<QAction*> items = ui->ListView->actions();
    items.at(0)->setText(LangText(316));
    items.at(1)->setText(LangText(520));
    // The name is null until SetPictures has run; until then the caption from the form design
    // stays.
    if (!m_pageName.isNull())
        setWindowTitle(LanguagePack().Format(674, {m_pageName}));
    ShowCount();
}

void TGetPicsForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        ApplyTexts();
    }
    QDialog::changeEvent(event);
}

// The cancel button, Escape and closing the window all arrive here, as QDialog turns each into a
// reject.
void TGetPicsForm::reject()
{
    // Closing stops the downloads; what was not saved leaves no file.
    m_downloader->Stop();
    QDialog::reject();
}

int TGetPicsForm::RowCount() const
{
    return ui->ListView->topLevelItemCount();
}

QTreeWidgetItem* TGetPicsForm::Row(int row) const
{
    return ui->ListView->topLevelItem(row);
}

QString TGetPicsForm::StatusText() const
{
    return ui->StatusBar->text();
}

bool TGetPicsForm::CanDownload() const
{
    const QString folder = ui->PathToImagesEdit->text();
    return !folder.isEmpty() && QFileInfo(folder).isDir() && !m_downloader->IsRunning();
}

void TGetPicsForm::ShowCount()
{
    // During a run the status line shows the address just finished, which a language change must
    // not overwrite.
    if (m_downloader->IsRunning())
        return;
    // Exactly one picture has its own text; every other number, 0 included, goes through the
    // format.
    const int count = RowCount();
    ui->StatusBar->setText(count == 1 ? LangText(683) : LanguagePack().Format(684, {QString::number(count)}));
}

void TGetPicsForm::SetPictures(const TPagePictures& pictures, const QString& pageName, const QUrl& page)
{
    m_pageName = pageName;
    m_page = page;
    ui->ListView->clear();
    const QLocale locale;
    for (const TPagePicture& picture : pictures.Pictures) {
        auto* item = new QTreeWidgetItem(ui->ListView);
        item->setText(NameColumn, picture.Name);
        item->setText(SizeColumn, QStringLiteral("%1x%2").arg(picture.Width).arg(picture.Height));
        // A negative byte count leaves the cell empty, whereas 0 is shown as a number.
        item->setText(BytesColumn, picture.Bytes >= 0 ? QString::number(picture.Bytes) : QString());
        item->setText(AltColumn, picture.Alt);
        // Long data: addresses are shown cut; the whole address stays with the row.
        item->setText(URLColumn, picture.Address.left(2048));
        // PlanDownloads reads the address from here, not from the cell text, which may be cut and
        // would then fetch the wrong thing.
        item->setData(URLColumn, Qt::UserRole, picture.Address);
        item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        item->setCheckState(NameColumn, Qt::Checked);
    }
    ApplyTexts();
}

void TGetPicsForm::SetFolder(const QString& folder)
{
    ui->PathToImagesEdit->setText(folder);
}

QString TGetPicsForm::Folder() const
{
    return ui->PathToImagesEdit->text();
}

void TGetPicsForm::SetNumbering(bool on, int start, bool atEnd)
{
    ui->RzCheckBox->setChecked(on);
    ui->RzSpinEdit->setValue(start);
    ui->AddCheckBox->setChecked(atEnd);
}

void TGetPicsForm::MarkAll(bool marked)
{
    for (int row = 0; row < RowCount(); ++row)
        Row(row)->setCheckState(NameColumn, marked ? Qt::Checked : Qt::Unchecked);
}

void TGetPicsForm::GetPathToImagesBtnClick()
{
    Kivo::Guarded(m_parts.Log, "THTMLForm.GetPathToImagesBtnClick", [&] {
        if (!m_parts.Dialogs)
            return;
        const QString folder = m_parts.Dialogs->AskFolder(this, LangText(686), Folder());
        // A cancelled question or a path that is no folder leaves the old folder in place.
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            SetFolder(folder);
    });
}

// Builds the job list from the marked rows without loading anything. Marked counts every checked
// row, including those that get no job, so that the caller can work out how many were skipped. It
// may ask the user about existing files and adds to m_failures, so the caller must clear that list
// first.
TGetPicsForm::TPlan TGetPicsForm::PlanDownloads()
{
    TPlan plan;
    // Removes trailing slashes and dot segments, so that the folder comparison below sees both
    // sides in the same form.
    const QString folder = QDir::cleanPath(Folder());
    const QDir target(folder);
    const bool numbered = ui->RzCheckBox->isChecked();
    const bool atEnd = ui->AddCheckBox->isChecked();
    int n = ui->RzSpinEdit->value();
    TPictureNames names;
    bool remember = false;
    QMessageBox::StandardButton remembered = QMessageBox::Yes;
    for (int row = 0; row < RowCount(); ++row) {
        QTreeWidgetItem* item = Row(row);
        if (item->checkState(NameColumn) != Qt::Checked)
            continue;
        ++plan.Marked;
        const QString address = item->data(URLColumn, Qt::UserRole).toString();
        QString name = TPictureNames::SafeName(item->text(NameColumn), address, row + 1);
        // The number advances for marked rows only: with start 5 and rows 1, 3 and 4 marked, the
        // names get 5, 6 and 7. A file the user then declines to replace still uses up its number.
        if (numbered)
            name = TPictureNames::Numbered(name, n++, atEnd);
        // Comes after the numbering because the final name is the one that must not occur twice in
        // this run.
        name = names.Unique(name);
        const QString path = target.filePath(name);
        // One component inside the folder, whatever the name held.
        if (QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath()) {
            m_failures.append(name + QStringLiteral(": ") + LangText(654));
            continue;
        }
        const QFileInfo existing(path);
        // exists() follows links and is false for a link whose target is missing, so links are
        // tested separately.
        if (existing.exists() || existing.isSymLink()) {
            // Starts from the last answer, or Yes before there is one. Once remember is set no
            // more questions come; with no dialog service the answer stays Yes.
            QMessageBox::StandardButton answer = remembered;
            if (!remember && m_parts.Dialogs)
                answer = m_parts.Dialogs->AskWithRemember(this, LangText(687), LanguagePack().Format(688, {name}),
                                                          TDialogType::Question, QMessageBox::Yes | QMessageBox::No,
                                                          QMessageBox::Yes, remember);
            // The answer given with "for every file" holds for the later files, No as well as Yes.
            remembered = answer;
            if (answer != QMessageBox::Yes)
                continue;
        }
        plan.Jobs.append({row, address, path});
    }
    return plan;
}

void TGetPicsForm::DownloadButtonClick()
{
    Kivo::Guarded(m_parts.Log, "THTMLForm.DownloadPictures", [&] {
        // Tested again because the method is public and can be called while the button is
        // disabled.
        if (!CanDownload())
            return;
        m_failures.clear();
        m_done = 0;
        const TPlan plan = PlanDownloads();
        // Qt shows a range of 0 to 0 as an endless busy bar, hence at least 1.
        ui->ProgressBar->setRange(0, qMax(1, plan.Marked));
        // Skipped rows count as done from the start. With 10 marked and 3 skipped the bar begins
        // at 3, and seven JobDone calls bring it to 10.
        ui->ProgressBar->setValue(plan.Marked - int(plan.Jobs.size()));
        m_done = plan.Marked - int(plan.Jobs.size());
        ui->DownloadButton->setEnabled(false);
        // Keeps marks and rows fixed while jobs refer to them by row number.
        ui->ListView->setEnabled(false);
        // The downloader is set up before Start, so the first request already has these values and
        // the referer.
        if (m_parts.Prepare)
            m_parts.Prepare(*m_downloader);
        m_downloader->SetReferer(m_page);
        m_downloader->Start(plan.Jobs);
    });
}

// Called for a job whether it succeeded or not; an empty error means success. The counter moves on
// in both cases, so failures do not hold the bar back.
void TGetPicsForm::JobDone(int row, const QString& error)
{
    Kivo::Guarded(m_parts.Log, "THTMLForm.DownloadPictures", [&] {
        ui->ProgressBar->setValue(++m_done);
        QTreeWidgetItem* item = Row(row);
        if (!item)
            return;
        const QString address = item->text(URLColumn);
        ui->StatusBar->setText(ui->StatusBar->fontMetrics().elidedText(address, Qt::ElideMiddle,
                                                                       qMax(80, ui->StatusBar->width())));
        if (!error.isEmpty())
            m_failures.append(item->text(NameColumn) + QStringLiteral(": ") + error);
    });
}

void TGetPicsForm::DownloadsFinished(bool stopped)
{
    Kivo::Guarded(m_parts.Log, "THTMLForm.DownloadPictures", [&] {
        // A stopped run ends without a message or accept, as reject closes the dialog itself.
        if (stopped)
            return;
        if (m_parts.Dialogs) {
            if (m_failures.isEmpty())
                m_parts.Dialogs->ShowDialogBox(this, LangText(673), LangText(689), TDialogType::Information,
                                               QMessageBox::Ok);
            else
                m_parts.Dialogs->ShowDialogBox(this, LangText(673),
                                               LanguagePack().Format(690, {u'\n' + m_failures.join(u'\n') + u'\n'}),
                                               TDialogType::Error, QMessageBox::Ok);
        }
        // The dialog closes with accept even when some pictures failed; the failures stay readable
        // through Failures().
        accept();
    });
}
