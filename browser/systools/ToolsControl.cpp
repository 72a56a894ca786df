#include "browser/systools/ToolsControl.h"

#include "browser/systools/ToolForm.h"

#include "browser/settings/LanguagePack.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/ActionRegistry.h"
#include "browser/shell/DialogService.h"
#include "common/DesktopServices.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>

#include <utility>

namespace {

// Texts of this file.
constexpr int kToolsMenuText = 181;
constexpr int kInvalidReferenceText = 277;
constexpr int kTelnetCaptionText = 935;
constexpr int kTelnetHostText = 936;
constexpr int kStartFailedText = 937;
constexpr int kBadHostText = 938;

}  // namespace

// parts.Menu may be null, parts.Actions may not, and the registry must already hold an action for
// each name in the table.
TToolsControl::TToolsControl(const TParts& parts, TXIniClass& settings, IDialogService& dialogs,
                             std::function<IDesktopServices&()> desktop, Kivo::TLogSink log, QObject* parent)
    : QObject(parent),
      m_parts(parts),
      m_settings(settings),
      m_dialogs(dialogs),
      m_desktop(std::move(desktop)),
      m_log(std::move(log))
{
    // The fixed entries must be in the menu before this object is made, because
    // RefreshToolsActions clears what stands behind them: with 2 fixed entries, from position 2
    // on.
    if (m_parts.Menu)
        m_fixedMenuEntries = m_parts.Menu->actions().size();
    // Hidden until ApplyWindowsTools has looked for their programs.
    m_windowsTools = TWindowsTools::Table();
    for (const TWindowsTool& tool : std::as_const(m_windowsTools))
        m_parts.Actions->Action(tool.Name)->setVisible(false);
}

QStringList TToolsControl::WindowsToolNames() const
{
    QStringList names;
    for (const TWindowsTool& tool : m_windowsTools)
        names.append(tool.Name);
    return names;
}

void TToolsControl::ApplyTexts()
{
    if (m_parts.Menu)
        m_parts.Menu->setTitle(LangText(kToolsMenuText));
}

void TToolsControl::DeleteToolsActions()
{
    for (QAction* action : std::as_const(m_toolsActions)) {
        if (m_parts.Menu)
            m_parts.Menu->removeAction(action);
        // It may be the entry whose trigger runs this rebuild.
        action->deleteLater();
    }
    m_toolsActions.clear();
}

void TToolsControl::RefreshToolsActions()
{
    Kivo::Guarded(m_log, "TMainForm.RefreshToolsActions", [&] {
        DeleteToolsActions();
        if (m_parts.Menu) {
            const QList<QAction*> entries = m_parts.Menu->actions();
            // Also takes out entries that are not in m_toolsActions. The loop walks a copy of the
            // list, so removing does not shift the positions.
            for (qsizetype i = m_fixedMenuEntries; i < entries.size(); ++i)
                m_parts.Menu->removeAction(entries.at(i));
        }
        for (qsizetype i = 0; i < m_settings.ToolsNames.size(); ++i) {
            auto* action = new QAction(m_settings.ToolsNames.at(i), this);
            // The action knows its tool by position alone, so a changed order in the lists calls
            // for a rebuild.
            const int index = int(i);
            connect(action, &QAction::triggered, this, [this, index] { ToolsActionsExecute(index); });
            m_toolsActions.append(action);
            if (m_parts.Menu)
                m_parts.Menu->addAction(action);
        }
    });
}

void TToolsControl::ToolsActionsExecute(int index)
{
    Kivo::Guarded(m_log, "TMainForm.ToolsActionsExecute", [&] {
        if (index < 0 || index >= m_settings.ToolsFileNames.size()) {
            m_dialogs.ShowDialogBox(m_parts.Window, QString(), LangText(kInvalidReferenceText), TDialogType::Error,
                                    QMessageBox::Ok);
            return;
        }
        // value() gives empty parameters when that list is shorter; at() relies on the range check
        // above.
        LaunchTool(m_settings.ToolsFileNames.at(index), m_settings.ToolsParameters.value(index));
    });
}

void TToolsControl::ModifyToolsActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.ModifyToolsActionExecute", [&] {
        // Not waited for: the menu and the file follow when the dialog closes.
        auto* form = new TToolForm(m_settings, m_dialogs, [this](int index) { ToolsActionsExecute(index); }, m_log,
                                   m_parts.Window);
        form->setAttribute(Qt::WA_DeleteOnClose);
        // finished comes for a dismissed dialog too, which matters because saved changes are
        // already in the settings. The outer Guarded call may have returned long before, so saving
        // gets its own.
        connect(form, &QDialog::finished, this, [this] {
            RefreshToolsActions();
            if (SaveSettings)
                Kivo::Guarded(m_log, "TMainForm.ModifyToolsActionExecute", [&] { SaveSettings(); });
        });
        if (PrepareToolForm)
            PrepareToolForm(*form);
        else
            form->open();
    });
}

bool TToolsControl::LaunchTool(const QString& file, const QString& parameters)
{
    // A blank file name ends quietly, without the failure box.
    if (file.trimmed().isEmpty())
        return false;
    // A bare program name is looked up on PATH and runs in our folder.
    const QString folder = file.contains(QLatin1Char('/')) ? QFileInfo(file).absolutePath() : QString();
    // splitCommand turns -a "b c" into the two arguments -a and b c. For the file /opt/x/run the
    // folder is /opt/x.
    return Start(file, QProcess::splitCommand(parameters), folder);
}

bool TToolsControl::Start(const QString& program, const QStringList& arguments, const QString& folder)
{
    QString reason;
    if (m_desktop().StartDetached(program, arguments, folder, &reason))
        return true;
    if (m_log)
        m_log(QStringLiteral("Konnte %1 nicht starten: %2").arg(program, reason), true);
    ShowStartFailure(program, reason);
    return false;
}

void TToolsControl::ShowStartFailure(const QString& program, const QString& reason)
{
    m_dialogs.ShowDialogBox(m_parts.Window, QString(), LanguagePack().Format(kStartFailedText, {program, reason}),
                            TDialogType::Error, QMessageBox::Ok);
}

void TToolsControl::ApplyWindowsTools()
{
    Kivo::Guarded(m_log, "TMainForm.SetWindowsVersionSpecificItems", [&] {
        if (m_windowsTools.isEmpty())
            m_windowsTools = TWindowsTools::Table();
        // An empty result means that no program was found. The action is set either way, so a
        // later call can show or hide it again.
        for (const TWindowsTool& tool : std::as_const(m_windowsTools))
            m_parts.Actions->Action(tool.Name)->setVisible(!TWindowsTools::Resolve(tool, Finder).isEmpty());
    });
}

// An unknown name falls out of the loop and does nothing.
void TToolsControl::WindowsToolExecute(const QString& name)
{
    Kivo::Guarded(m_log, "TMainForm.WindowsExtraActionsExecute", [&] {
        if (m_windowsTools.isEmpty())
            m_windowsTools = TWindowsTools::Table();
        for (const TWindowsTool& tool : std::as_const(m_windowsTools)) {
            if (tool.Name != name)
                continue;
            // Resolved again at the click, because programs may have come or gone since
            // ApplyWindowsTools ran.
            QStringList command = TWindowsTools::Resolve(tool, Finder);
            if (command.isEmpty()) {
                // The box names the program of the first candidate, or the command itself when the
                // table lists none.
                ShowStartFailure(tool.Candidates.isEmpty() ? name : tool.Candidates.first().first(),
                                 QStringLiteral("not installed"));
                return;
            }
            if (tool.AskHost) {
                const std::optional<QString> host = m_dialogs.AskText(m_parts.Window, LangText(kTelnetCaptionText),
                                                                      LangText(kTelnetHostText), QString());
                if (!host || host->trimmed().isEmpty())
                    return;
                // The text is typed by the user and becomes part of a command, so it is checked
                // before FillHost puts it in.
                if (!TWindowsTools::IsSafeHost(*host)) {
                    m_dialogs.ShowDialogBox(m_parts.Window, QString(),
                                            LanguagePack().Format(kBadHostText, {host->trimmed()}),
                                            TDialogType::Error, QMessageBox::Ok);
                    return;
                }
                command = TWindowsTools::FillHost(command, host->trimmed());
            }
            // The first element is the program and the rest are its arguments, so this has to
            // follow FillHost, which takes the whole list.
            const QString program = command.takeFirst();
            Start(program, command, QString());
            return;
        }
    });
}
