#include "browser/pagetools/PageTools.h"

#include "browser/pagetools/HTMLForm.h"
#include "browser/settings/XIniClass.h"
#include "browser/shell/ActionRegistry.h"

TPageTools::TPageTools(const TParts& parts, IDialogService& dialogs, Kivo::TLogSink log, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
    , m_dialogs(dialogs)
    , m_log(std::move(log))
{
}

TPageTools::~TPageTools()
{
    CloseAll();
}

void TPageTools::BindActions()
{
    const TActionBinding<TPageTools> handlers[] = {
        {"ShowHTMLAction", &TPageTools::ShowHTMLActionExecute},
    };
    m_parts.Actions->Bind(this, handlers);
}

THTMLForm* TPageTools::HTMLForm() const
{
    return m_htmlForm;
}

void TPageTools::ShowHTMLActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.ShowHTMLActionExecute", [&] {
        if (!m_htmlForm) {
            // A window of its own beside the main window, with its own taskbar entry.
            m_htmlForm = new THTMLForm({m_parts.Pages, m_parts.Settings, &m_dialogs, m_log, m_parts.Closing});
        }
        if (m_htmlForm->isMinimized())
            m_htmlForm->showNormal();
        m_htmlForm->show();
        m_htmlForm->raise();
        m_htmlForm->activateWindow();
    });
}

void TPageTools::RefreshHTMLCode()
{
    Kivo::Guarded(m_log, "TMainForm.RefreshHTMLCode", [&] {
        if (m_htmlForm && m_htmlForm->RefreshOnPageChange() && !(m_parts.Closing && m_parts.Closing()))
            m_htmlForm->RefreshToolButtonClick();
    });
}

void TPageTools::ReopenTools()
{
    if (m_parts.Settings->HTMLCodeWasVisible)
        ShowHTMLActionExecute();
}

void TPageTools::CloseAll()
{
    if (m_htmlForm) {
        m_htmlForm->close();
        delete m_htmlForm.data();
    }
}
