#pragma once

// "Bilder downloaden": the pictures of a page with check boxes; the marked
// ones are saved into a folder, optionally numbered. Existing files are asked
// about; failures are listed at the end.

#include "browser/pagetools/PictureDownloader.h"
#include "browser/pagetools/PictureNames.h"
#include "browser/shell/ExceptionReport.h"

#include <QDialog>
#include <QUrl>

#include <functional>
#include <memory>

namespace Ui {
class TGetPicsForm;
}

class IDialogService;
class QTreeWidgetItem;

class TGetPicsForm : public QDialog {
    Q_OBJECT
public:
    enum Column { NameColumn, SizeColumn, BytesColumn, AltColumn, URLColumn };

    struct TParts {
        IDialogService* Dialogs = nullptr;
        Kivo::TLogSink Log;
        // Gives the downloader what pages send (user agent, cookies).
        std::function<void(TPictureDownloader&)> Prepare;
    };

    explicit TGetPicsForm(TParts parts, QWidget* parent = nullptr);
    ~TGetPicsForm() override;

    // The rows, all marked; page names the page for the caption and the Referer.
    void SetPictures(const TPagePictures& pictures, const QString& pageName, const QUrl& page);
    void SetFolder(const QString& folder);
    QString Folder() const;

    // Numbering of the names: off, or from start, in front or at the end.
    void SetNumbering(bool on, int start, bool atEnd);

    void GetPathToImagesBtnClick();
    void DownloadButtonClick();
    void MarkAll(bool marked);

    TPictureDownloader& Downloader() { return *m_downloader; }
    bool IsDownloading() const { return m_downloader->IsRunning(); }
    int RowCount() const;
    QTreeWidgetItem* Row(int row) const;
    QString StatusText() const;
    bool CanDownload() const;
    // The failures of the last run: name and reason.
    const QStringList& Failures() const { return m_failures; }

    // The target name of a row's picture as numbering and cleaning make it.
    struct TPlan {
        QList<TPictureDownloader::TJob> Jobs;
        int Marked = 0;
    };
    TPlan PlanDownloads();

protected:
    void changeEvent(QEvent* event) override;
    void reject() override;

private:
    void ApplyTexts();
    void ShowCount();
    void JobDone(int row, const QString& error);
    void DownloadsFinished(bool stopped);

    std::unique_ptr<Ui::TGetPicsForm> ui;
    TParts m_parts;
    TPictureDownloader* m_downloader = nullptr;
    QString m_pageName;
    QUrl m_page;
    QStringList m_failures;
    int m_done = 0;
};
