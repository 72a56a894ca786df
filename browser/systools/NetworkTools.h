#pragma once

// The network commands of the main window: trace route (one window for the
// life of the main window), IP -> Host, and messages to other computers (at
// most one window, which frees itself when closed).

#include "browser/shell/ExceptionReport.h"

#include <QObject>
#include <QPointer>

class IDialogService;
class QWidget;
class TActionRegistry;
class TNetSendForm;
class TTraceForm;

class TNetworkTools : public QObject {
    Q_OBJECT
public:
    TNetworkTools(QWidget* window, TActionRegistry& actions, IDialogService& dialogs, Kivo::TLogSink log,
                  QObject* parent = nullptr);
    ~TNetworkTools() override;

    void BindActions();

    TTraceForm* TraceRouteActionExecute();
    // Asks for addresses until a valid one or none is given; the name is shown
    // when the lookup answers.
    void IPToHostActionExecute();
    TNetSendForm* NetSendActionExecute();

    TTraceForm* TraceForm() const;
    TNetSendForm* NetSendForm() const;

private:
    QWidget* m_window;
    TActionRegistry& m_actions;
    IDialogService& m_dialogs;
    Kivo::TLogSink m_log;
    QPointer<TTraceForm> m_traceForm;
    QPointer<TNetSendForm> m_netSendForm;
};
