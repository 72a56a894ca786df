/*
 * Opens the trace and message windows and runs the address lookup for the main window's actions.
 * BindActions ties the actions to the three Execute methods, which can also be called directly.
 * Both windows are created on first use without a parent and held in guarded pointers, so an
 * existing one is brought forward and one that has been deleted is replaced.
 */
#include "browser/systools/NetworkTools.h"

#include "browser/settings/LanguagePack.h"
#include "browser/shell/ActionRegistry.h"
#include "browser/shell/DialogService.h"
#include "browser/systools/NetSendForm.h"
#include "browser/systools/NetworkFunctions.h"
#include "browser/systools/TraceForm.h"

#include <QScreen>

#include <utility>

namespace {

// Numbers of language pack texts, looked up at the time a box is shown.
constexpr int kIPToHostCaptionText = 177;
constexpr int kAskIPText = 273;
constexpr int kBadIPText = 274;
constexpr int kHostFoundText = 275;
constexpr int kNoHostText = 276;

// Works with frame rectangles, so title bars and borders count in the centring. Without a window
// to centre on, the position is left alone.
void CenterOn(QWidget* window, QWidget* over)
{
    if (!over)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(over->frameGeometry().center());
    window->move(frame.topLeft());
}

}  // namespace

TNetworkTools::TNetworkTools(QWidget* window, TActionRegistry& actions, IDialogService& dialogs, Kivo::TLogSink log,
                             QObject* parent)
    : QObject(parent), m_window(window), m_actions(actions), m_dialogs(dialogs), m_log(std::move(log))
{
}

// The windows have no parent that would delete them. A window that is already gone left a null
// pointer, which delete accepts.
TNetworkTools::~TNetworkTools()
{
    delete m_traceForm.data();
    delete m_netSendForm.data();
}

TTraceForm* TNetworkTools::TraceForm() const
{
    return m_traceForm;
}

TNetSendForm* TNetworkTools::NetSendForm() const
{
    return m_netSendForm;
}

// To be called once: a second call would connect again and run each command twice per trigger.
void TNetworkTools::BindActions()
{
    connect(m_actions.Action(QStringLiteral("TraceRouteAction")), &QAction::triggered, this,
            [this] { TraceRouteActionExecute(); });
    connect(m_actions.Action(QStringLiteral("IPToHostAction")), &QAction::triggered, this,
            &TNetworkTools::IPToHostActionExecute);
    connect(m_actions.Action(QStringLiteral("NetSendAction")), &QAction::triggered, this,
            [this] { NetSendActionExecute(); });
}

TTraceForm* TNetworkTools::TraceRouteActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.TraceRouteActionExecute", [&] {
        if (!m_traceForm) {
            // A window of its own with its own task bar entry.
            m_traceForm = new TTraceForm(m_dialogs);
            CenterOn(m_traceForm, m_window);
        }
        m_traceForm->show();
        // Showing a window that is already visible does not bring it to the front, hence the two
        // further calls.
        m_traceForm->raise();
        m_traceForm->activateWindow();
    });
    return m_traceForm;
}

void TNetworkTools::IPToHostActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.IPToHostActionExecute", [&] {
        for (;;) {
            const std::optional<QString> answer = m_dialogs.AskText(
                m_window, LangText(kIPToHostCaptionText), LangText(kAskIPText) + QLatin1Char(':'), QString());
            // Cancel and a blank answer both end the command without a message.
            if (!answer || answer->trimmed().isEmpty())
                return;
            const QString address = answer->trimmed();
            if (!NetworkFunctions::IsIPAddress(address)) {
                m_dialogs.ShowDialogBox(m_window, QString(), LangText(kBadIPText), TDialogType::Error,
                                        QMessageBox::Ok);
                continue;
            }
            // The lookup answers later, when the main window may be gone; the box then gets a null
            // parent instead of a dangling one.
            QPointer<QWidget> window(m_window);
            NetworkFunctions::IPToHost(address, this, [this, window, address](const QString& name) {
                // Guarded anew, because the callback runs after the outer guarded call has
                // returned.
                Kivo::Guarded(m_log, "TMainForm.IPToHostActionExecute", [&] {
                    if (name.isEmpty())
                        m_dialogs.ShowDialogBox(window, QString(), LanguagePack().Format(kNoHostText, {address}),
                                                TDialogType::Error, QMessageBox::Ok);
                    else
                        m_dialogs.ShowDialogBox(window, QString(),
                                                LanguagePack().Format(kHostFoundText, {address, name}),
                                                TDialogType::Information, QMessageBox::Ok);
                });
            });
            // Leaves the loop while the lookup still runs, so the user is not asked a second time.
            return;
        }
    });
}

TNetSendForm* TNetworkTools::NetSendActionExecute()
{
    Kivo::Guarded(m_log, "TMainForm.NetSendActionExecute", [&] {
        // The form deletes itself on closing, which empties the pointer, so the next call builds a
        // new one and centres it. An open form keeps its place and its text.
        if (!m_netSendForm) {
            m_netSendForm = new TNetSendForm();
            CenterOn(m_netSendForm, m_window);
        }
        m_netSendForm->show();
        m_netSendForm->raise();
        m_netSendForm->activateWindow();
    });
    return m_netSendForm;
}
