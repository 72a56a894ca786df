#pragma once

// SIGTERM, SIGINT and SIGHUP end the program as its window would be closed by the user. The
// signal handler only writes a byte into a pipe; the GUI thread reads it
// through a QSocketNotifier and emits Requested.

#include <QObject>

class QSocketNotifier;

class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    // What a second signal does while the first is being answered.
    enum class TRepeat {
        Queue,       // it is delivered as Requested too
        EndAtOnce,   // the process ends at once (_exit 128 + signal number),
                     // also when its shutdown hangs outside the event loop
    };

    // One per process; installs the handlers.
    explicit TTerminationSignals(QObject* parent = nullptr);
    explicit TTerminationSignals(TRepeat repeat, QObject* parent = nullptr);
    ~TTerminationSignals() override;

Q_SIGNALS:
    void Requested(int signalNumber);

private:
    QSocketNotifier* m_notifier = nullptr;
};

namespace Kivo {

// The end of the program, whatever is open: every event loop ends (the nested
// loops of modal dialogs too, and one opened later returns at once, so nothing
// asked from here on can wait for an answer), every dialog is rejected as after
// "Cancel", and every other window is closed. What follows the main event loop
// (the shutdown save) then runs.
void CloseAllWindowsAndQuit();

}  // namespace Kivo
