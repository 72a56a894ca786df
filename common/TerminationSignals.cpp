/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal and, separately, ends the program by
 * dismissing its windows. The handler and the object share the pipe and two atomics at file scope.
 * The constructor must therefore create the pipe before it installs the handlers, and the
 * destructor takes them down in the reverse order.
 */
#include "common/TerminationSignals.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<bool> g_endAtOnce{false};
std::atomic<int> g_received{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void OnTerminationSignal(int signalNumber)
{
    // fetch_add returns the count before this signal, so the first gives 0 and goes on to the
    // pipe. With EndAtOnce a second SIGTERM (15) exits with 143.
    if (g_received.fetch_add(1) > 0 && g_endAtOnce.load())
        ::_exit(128 + signalNumber);
    // write may change errno, which the interrupted code might be about to read.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

TTerminationSignals::TTerminationSignals(QObject* parent)
    : TTerminationSignals(TRepeat::Queue, parent)
{
}

TTerminationSignals::TTerminationSignals(TRepeat repeat, QObject* parent)
    : QObject(parent)
{
    g_received = 0;
    g_endAtOnce = repeat == TRepeat::EndAtOnce;
    // Non-blocking at both ends: a full pipe cannot stall the handler, and the read loop below
    // stops once the pipe is empty.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("Kivo: no pipe for the termination signals");
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(g_pipe[0], &byte, 1) == 1)
            Q_EMIT Requested(byte);
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
}

TTerminationSignals::~TTerminationSignals()
{
    // Default handling returns before the pipe closes, so no handler writes to a closed
    // descriptor.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

namespace {

void Dismiss(QWidget* window)
{
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else
        window->close();
}

}  // namespace

void Kivo::CloseAllWindowsAndQuit()
{
    // First, so that nothing below can start a wait: a question asked while a
    // window closes returns at once, unanswered.
    QCoreApplication::exit(0);
    // Guarded pointers, since dismissing one window may delete others.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        windows.append(window);
    // Modal windows from the innermost out, then whatever else is shown.
    for (int left = int(windows.size()); left > 0; --left) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        Dismiss(modal);
        // A window that refuses to close would be picked again each round; hiding it lets the loop
        // reach the next one.
        if (QApplication::activeModalWidget() == modal)
            modal->hide();
    }
    for (const QPointer<QWidget>& window : std::as_const(windows)) {
        if (window && window->isVisible())
            Dismiss(window);
    }
}
