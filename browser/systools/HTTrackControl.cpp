/*
 * Connects the two HTTrack commands with the settings, the dialog and the program start.
 * EnableHTTrackActions looks for the program and the base folder and keeps the program's path;
 * UpdateActions combines that path with whether a page is on display. Executing the copy command
 * opens a form and returns at once, and StartCopy runs later from the form's finished signal.
 * StartCopy goes from the settings over the arguments and the folder to the start and the overview
 * page, and stops at the first step that fails, with a box.
 */
#include "browser/systools/HTTrackControl.h"

#include "browser/pages/engine/WebView.h"
#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/ActionRegistry.h"
#include "browser/shell/DialogService.h"
#include "common/DesktopServices.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <utility>

namespace {

// Texts of this file.
constexpr int kIndexTitleText = 250;
constexpr int kNoIndexText = 251;
// Takes the program and the reason; shown both when httrack is not found and when the start itself
// fails.
constexpr int kStartFailedText = 937;
constexpr int kIndexFailedText = 1017;
constexpr int kFolderFailedText = 1018;
constexpr int kBadAddressText = 1019;

// Keys into the action registry. Both actions must be registered before the constructor runs,
// since it uses them right away.
const QString kThisPage = QStringLiteral("HTTrackThisPageAction");
const QString kLocalPages = QStringLiteral("LocalHTTrackPagesAction");

}  // namespace

THTTrackControl::THTTrackControl(const TParts& parts, TXIniClass& settings, IDialogService& dialogs,
                                 std::function<IDesktopServices&()> desktop, Kivo::TLogSink log, QObject* parent)
    : QObject(parent),
      m_parts(parts),
      m_settings(settings),
      m_dialogs(dialogs),
      m_desktop(std::move(desktop)),
      m_log(std::move(log))
{
    // Off until EnableHTTrackActions has looked.
    m_parts.Actions->Action(kThisPage)->setEnabled(false);
    m_parts.Actions->Action(kLocalPages)->setEnabled(false);
}

// A configured folder without an executable httrack file is no error; the search simply goes on
// with the finder. Without a finder the result is empty.
QString THTTrackControl::FindProgram(const QString& httrackDir, const TWindowsTools::TFinder& find)
{
    if (!httrackDir.trimmed().isEmpty()) {
        const QFileInfo program(QDir(httrackDir.trimmed()).filePath(QStringLiteral("httrack")));
        if (program.isFile() && program.isExecutable())
            return program.absoluteFilePath();
    }
    return find ? find(QStringLiteral("httrack")) : QString();
}

QStringList THTTrackControl::Command(const QString& program, const QStringList& arguments,
                                     const TWindowsTools::TFinder& find)
{
    // Its progress and its questions ("Web-Seiten-Kopie mit Rückfragen") need a terminal.
    for (const char* terminal : {"x-terminal-emulator", "xterm"}) {
        // The first terminal found wins. With xterm the list becomes xterm's path, "-e", httrack's
        // path and then httrack's arguments; with no terminal httrack is started directly.
        const QString found = find ? find(QString::fromLatin1(terminal)) : QString();
        if (!found.isEmpty())
            return QStringList{found, QStringLiteral("-e"), program} + arguments;
    }
    return QStringList{program} + arguments;
}

void THTTrackControl::EnableHTTrackActions()
{
    Kivo::Guarded(m_log, "TMainForm.EnableHTTrackActions", [&] {
        m_program = FindProgram(m_settings.HTTrackDir, Finder);
        const QString base = m_settings.HTBaseDir.trimmed();
        m_parts.Actions->Action(kLocalPages)->setEnabled(!base.isEmpty() && QFileInfo(base).isDir());
        // Passes the remembered page state back in, so that a changed program path takes effect
        // without waiting for the next page change.
        UpdateActions(m_pageActive);
    });
}

void THTTrackControl::UpdateActions(bool pageActive)
{
    m_pageActive = pageActive;
    m_parts.Actions->Action(kThisPage)->setEnabled(pageActive && HTTrackFound());
}

void THTTrackControl::HTTrackThisPageActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.HTTrackThisPageActionExecute", [&] {
        IWebView* page = m_parts.ActivePage ? m_parts.ActivePage() : nullptr;
        if (!page)
            return;
        const QString base = m_settings.HTBaseDir.trimmed();
        auto* form = new THTTrackForm(m_dialogs, m_parts.Window);
        form->setAttribute(Qt::WA_DeleteOnClose);
        // The empty base folder is caught here because an empty QDir path means the current
        // directory, whose sub-folders would otherwise be offered as projects.
        form->SetPage(base, base.isEmpty() ? QStringList() : THTTrack::Projects(base), page->Title(),
                      page->Url().toString());
        // The form outlives this call, so the outer guard is gone by the time the signal arrives
        // and the handler needs a guard of its own. Using this object as context drops the
        // connection if the control is destroyed first.
        connect(form, &QDialog::finished, this, [this, form](int result) {
            if (result != QDialog::Accepted || !form->CanAccept())
                return;
            const THTTrackForm::TChoice choice = form->Choice();
            Kivo::Guarded(m_log, "TMainForm.HTTrackThisPageActionExecute", [&] { StartCopy(choice); });
        });
        if (PrepareForm)
            PrepareForm(*form);
        else
            form->open();
    });
}

bool THTTrackControl::StartCopy(const THTTrackForm::TChoice& choice)
{
    // Stored before anything can fail, so the chosen base folder is kept even when the copy does
    // not start.
    m_settings.HTBaseDir = choice.BaseDir;
    if (SaveSettings)
        SaveSettings();
    // Checked before the folder is made, so a refused address leaves no empty project folder
    // behind.
    const std::optional<QStringList> arguments = THTTrack::Arguments(choice.Options);
    if (!arguments) {
        ShowError(LanguagePack().Format(kBadAddressText, {choice.Options.Address}));
        return false;
    }
    const QString folder = THTTrack::ProjectFolder(choice.BaseDir, choice.Project);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        ShowError(LanguagePack().Format(kFolderFailedText, {folder.isEmpty() ? choice.Project : folder}));
        return false;
    }
    // Searches once more when no path is known, which finds an httrack installed since the last
    // look.
    if (m_program.isEmpty())
        m_program = FindProgram(m_settings.HTTrackDir, Finder);
    if (m_program.isEmpty()) {
        ShowError(LanguagePack().Format(kStartFailedText, {QStringLiteral("httrack"), QStringLiteral("not installed")}));
        return false;
    }
    QStringList command = Command(m_program, *arguments, Finder);
    // The first entry is the terminal if there is one, else httrack; the box and the log below
    // name that program.
    const QString program = command.takeFirst();
    QString reason;
    if (!m_desktop().StartDetached(program, command, folder, &reason)) {
        if (m_log)
            m_log(QStringLiteral("Konnte %1 nicht starten: %2").arg(program, reason), true);
        ShowError(LanguagePack().Format(kStartFailedText, {program, reason}));
        return false;
    }
    QString error;
    // Comes after the start, so a failure here returns false although the copy is already running.
    if (!THTTrack::WriteIndex(choice.BaseDir, choice.Project, LangText(kIndexTitleText), &error)) {
        ShowError(LanguagePack().Format(kIndexFailedText, {QDir(choice.BaseDir).filePath(QStringLiteral("index.html")), error}));
        return false;
    }
    // The base folder may be new, or may have just been created by mkpath, so the command for the
    // local pages may now become available.
    EnableHTTrackActions();
    return true;
}

void THTTrackControl::LocalHTTrackPagesActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.LocalHTTrackPagesActionExecute", [&] {
        const QString base = m_settings.HTBaseDir.trimmed();
        const QFileInfo index(QDir(base).filePath(QStringLiteral("index.html")));
        // The test for an empty base is needed as well, since the path would then be relative and
        // could match an index.html in the current directory.
        if (base.isEmpty() || !index.isFile()) {
            ShowError(LanguagePack().Format(kNoIndexText, {base}));
            return;
        }
        if (m_parts.OpenInNewPage)
            m_parts.OpenInNewPage(QUrl::fromLocalFile(index.absoluteFilePath()).toString());
    });
}

void THTTrackControl::ShowError(const QString& text)
{
    m_dialogs.ShowDialogBox(m_parts.Window, QString(), text, TDialogType::Error, QMessageBox::Ok);
}
