#pragma once

// SIGTERM, SIGINT and SIGHUP end the program as its window would be closed by the user. The
// signal handler only writes a byte into a pipe; the GUI thread reads it
// through a QSocketNotifier and emits Requested.

#include <QObject>

class QSocketNotifier;

class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    // One per process; installs the handlers.
    explicit TTerminationSignals(QObject* parent = nullptr);
    ~TTerminationSignals() override;

Q_SIGNALS:
    void Requested(int signalNumber);

private:
    QSocketNotifier* m_notifier = nullptr;
};
