/*
 * Prints the active page, shows its print preview and saves it to a file. Print and preview share
 * one job state: StartJob sets the busy flag and disables the commands, the engine works
 * asynchronously, and its callback calls EndJob, which undoes this and emits PrintFinished. Saving
 * stays outside that state and may run during a print job. Because dialogs and callbacks let time
 * pass, the page and this object are held by QPointer and tested again before use.
 */
#include "browser/shell/PrintCommands.h"

#include "browser/pages/BrowserList.h"
#include "browser/settings/LanguagePack.h"
#include "browser/shell/ActionRegistry.h"
#include "browser/shell/DialogService.h"
#include "browser/shell/FavoritesStore.h"

#include <QAction>
#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

namespace {

const char* const kPrintCommands[] = {"BrowserPrintAction", "BrowserPreviewAction", "BrowserPrintWithOptionsAction"};

// Pages are drawn at no more than this resolution: a printer of 1200 dpi would
// otherwise need pictures of a few hundred megabytes.
constexpr int kMaxDrawingDpi = 300;

}  // namespace

TPrintCommands::TPrintCommands(TParts parts, IDialogService& dialogs, Kivo::TLogSink log, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
    , m_dialogs(dialogs)
    , m_log(std::move(log))
{
}

TPrintCommands::~TPrintCommands() = default;

void TPrintCommands::BindActions()
{
    // Connects the command names to their handlers; UpdateActions dereferences the print commands'
    // actions without a test, so those names must be known to the registry.
    const TActionBinding<TPrintCommands> bindings[] = {
        {"BrowserPrintAction", &TPrintCommands::BrowserPrintActionExecute},
        {"BrowserPrintWithOptionsAction", &TPrintCommands::BrowserPrintWithOptionsActionExecute},
        {"BrowserPreviewAction", &TPrintCommands::BrowserPreviewActionExecute},
        {"SaveBrowserContentAsAction", &TPrintCommands::SaveBrowserContentAsActionExecute},
    };
    m_parts.Actions->Bind(this, bindings);
}

IWebView* TPrintCommands::Active() const
{
    return m_parts.Pages->GetActive();
}

void TPrintCommands::UpdateActions()
{
    const bool enabled = !m_busy && Active();
    for (const char* name : kPrintCommands)
        m_parts.Actions->Action(QString::fromLatin1(name))->setEnabled(enabled);
}

void TPrintCommands::StartJob()
{
    // Set before UpdateActions, which reads the flag to disable the commands.
    m_busy = true;
    UpdateActions();
}

void TPrintCommands::EndJob(bool ok, bool report)
{
    // Cleared before UpdateActions, so the commands come back if a page is active. The empty timer
    // callback below owns the last reference taken from m_printer and so keeps the printer alive
    // until control returns to the event loop. A preview job has no printer in m_printer and skips
    // that.
    m_busy = false;
    // The engine may still hold the printer while it reports the end.
    if (std::shared_ptr<QPrinter> printer = std::exchange(m_printer, {}))
        QTimer::singleShot(0, this, [printer] {});
    UpdateActions();
    if (!ok && report)
        m_dialogs.ShowDialogBox(m_parts.Window, QString(), LangText(617), TDialogType::Error, QMessageBox::Ok);
    // Emitted last, after the error box call and with the busy flag already cleared, so a receiver
    // can start the next job.
    Q_EMIT PrintFinished(ok);
}

void TPrintCommands::BrowserPrintActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.BrowserPrintActionExecute", [&] { Print(false); });
}

void TPrintCommands::BrowserPrintWithOptionsActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.BrowserPrintWithOptionsActionExecute", [&] { Print(true); });
}

void TPrintCommands::Print(bool withPageSetup)
{
    IWebView* view = Active();
    if (!view || m_busy)
        return;
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(view->Title());
    // The page may close while one of the dialogs is open, hence the second test of this pointer
    // before printing.
    QPointer<IWebView> page(view);
    if (withPageSetup && !m_dialogs.AskPageSetup(m_parts.Window, *printer))
        return;
    if (!m_dialogs.AskPrinter(m_parts.Window, *printer) || !page)
        return;
    // Keeps the printer alive after this method returns; the engine only gets a raw pointer to it.
    m_printer = printer;
    StartJob();
    QPointer<TPrintCommands> self(this);
    // The answer may come after this object is gone; the guarded pointer then turns the callback
    // into a no-op.
    page->Print(printer.get(), [self](bool ok) {
        if (self)
            Kivo::Guarded(self->m_log, "TMainForm.BrowserPrintActionExecute", [&] { self->EndJob(ok, true); });
    });
}

void TPrintCommands::BrowserPreviewActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.BrowserPreviewActionExecute", [&] {
        IWebView* view = Active();
        if (!view || m_busy)
            return;
        StartJob();
        QPointer<TPrintCommands> self(this);
        const QString title = view->Title();
        // The preview opens once the PDF is there: nothing waits on the engine.
        view->PrintToPdf([self, title](const QByteArray& pdf) {
            if (!self)
                return;
            Kivo::Guarded(self->m_log, "TMainForm.BrowserPreviewActionExecute", [&] {
                // An empty PDF counts as a failed job and is reported. The job ends before the
                // preview opens, so the print commands are enabled again while the preview shows.
                self->EndJob(!pdf.isEmpty(), true);
                if (pdf.isEmpty())
                    return;
                QPrinter printer;
                printer.setDocName(title);
                // The lambda keeps its own reference to the PDF data, so drawing does not depend
                // on this callback's argument.
                self->m_dialogs.ShowPrintPreview(self->m_parts.Window, printer,
                                                 [pdf](QPrinter* target) { PaintPdf(pdf, target); });
            });
        });
    });
}

bool TPrintCommands::PaintPdf(const QByteArray& pdf, QPrinter* printer)
{
    // QBuffer takes a pointer to a byte array that is not const, hence the copy. It is declared
    // before the buffer and the document, so it outlives both.
    QByteArray data = pdf;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() <= 0)
        return false;
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    // A 1200 dpi printer is drawn at 300, a 200 dpi one at 200.
    const int dpi = std::min(printer->resolution(), kMaxDrawingDpi);
    for (int page = 0; page < document.pageCount(); ++page) {
        // begin already opened the first sheet, so only later pages ask for a new one.
        if (page > 0)
            printer->newPage();
        const QRectF target = painter.viewport();
        const QSizeF points = document.pagePointSize(page);
        // A page without a size would divide by zero below; it leaves its sheet blank.
        if (points.isEmpty())
            continue;
        // The page keeps its proportions and fills the sheet's width or height.
        const double scale = std::min(target.width() / points.width(), target.height() / points.height());
        // Example: a page of 600 x 800 points on a target of 4000 x 6000 has the scale min(6.67,
        // 7.5), so it covers about 4000 x 5333 from the top left. At 300 dpi its picture is 2500 x
        // 3333 pixels and is stretched to that area.
        const QSizeF drawn = points * scale;
        const QSize pixels = (points * dpi / 72.0).toSize();
        const QImage image = document.render(page, pixels);
        painter.drawImage(QRectF(target.topLeft(), drawn), image);
    }
    painter.end();
    return true;
}

QStringList TPrintCommands::SaveFilters()
{
    // Text 918: the names of the three formats, separated by "|".
    const QStringList names = LangText(918).split(QLatin1Char('|'));
    const char* const patterns[] = {" (*.html *.htm)", " (*.html *.htm)", " (*.mht *.mhtml)"};
    QStringList filters;
    // value(i) gives an empty name when the text has fewer than three parts, so there are three
    // filters in any case. Their order must match the filter numbers tested in
    // SaveBrowserContentAsActionExecute.
    for (int i = 0; i < 3; ++i)
        filters.append(names.value(i).trimmed() + QLatin1String(patterns[i]));
    return filters;
}

// Only a suffix that fits the format is kept, in any letter case; otherwise one is appended, not
// replaced. "a.MHT" stays for Mhtml, "a.html" becomes "a.html.mht", and "v1.2" becomes "v1.2.html"
// for the HTML formats.
QString TPrintCommands::SaveFileName(const QString& chosen, TSaveFormat format)
{
    const QString suffix = QFileInfo(chosen).suffix().toLower();
    if (format == TSaveFormat::Mhtml)
        return suffix == QLatin1String("mht") || suffix == QLatin1String("mhtml") ? chosen : chosen + QStringLiteral(".mht");
    return suffix == QLatin1String("html") || suffix == QLatin1String("htm") ? chosen : chosen + QStringLiteral(".html");
}

QString TPrintCommands::SuggestedName(const QString& title)
{
    // A title that is empty or only spaces becomes "Seite".
    return TFavoritesStore::SafeName(title.trimmed().isEmpty() ? QStringLiteral("Seite") : title) + QStringLiteral(".html");
}

void TPrintCommands::SaveBrowserContentAsActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.SaveBrowserContentAsActionExecute", [&] {
        QPointer<IWebView> view = Active();
        if (!view)
            return;
        int filter = 0;
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        const QString chosen = m_dialogs.AskSaveFileNameAndFilter(m_parts.Window, LangText(80), SaveFilters(),
                                                                  folder + QLatin1Char('/') + SuggestedName(view->Title()),
                                                                  filter);
        // A cancelled dialog, or a page closed meanwhile, ends here without SaveFinished.
        if (chosen.isEmpty() || !view)
            return;
        // Filter 1 is the single HTML file, 2 is MHTML; any other number, also the initial 0,
        // means the complete page.
        const TSaveFormat format = filter == 1 ? TSaveFormat::SingleHtml
                                   : filter == 2 ? TSaveFormat::Mhtml
                                                 : TSaveFormat::Complete;
        const QString fileName = SaveFileName(chosen, format);
        QPointer<TPrintCommands> self(this);
        view->Save(fileName, format, [self, fileName](bool ok) {
            if (!self)
                return;
            // A failed save is only logged here, without a message box; SaveFinished goes out for
            // success and failure alike.
            if (!ok && self->m_log)
                self->m_log(QStringLiteral("Exception - TMainForm.SaveBrowserContentAsActionExecute: the page could "
                                           "not be saved as %1")
                                .arg(fileName),
                            true);
            Q_EMIT self->SaveFinished(fileName, ok);
        });
    });
}
