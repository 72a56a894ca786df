/*
 * Opens dialogs and lets a coroutine wait for them, with TDialogWaiter joining the finished signal
 * and the destruction into one signal.
 */
#include "ftpclient/FTPDialogService.h"

#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <memory>

TDialogWaiter::TDialogWaiter(QDialog* dialog)
{
    connect(dialog, &QDialog::finished, this, &TDialogWaiter::Done);
    connect(dialog, &QObject::destroyed, this, [this] { Q_EMIT Done(QDialog::Rejected); });
}

QCoro::Task<int> TOpenDialogService::Run(QDialog* dialog)
{
    if (!dialog)
        co_return QDialog::Rejected;
    auto waiter = std::make_unique<TDialogWaiter>(dialog);
    dialog->open();
    // A timeout of -1 ms means waiting without a limit.
    const std::optional<int> result = co_await qCoro(waiter.get(), &TDialogWaiter::Done, std::chrono::milliseconds(-1));
    co_return result.value_or(QDialog::Rejected);
}

void TOpenDialogService::Show(QDialog* dialog)
{
    if (!dialog)
        return;
    // Nobody holds this dialog, so closing it has to delete it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}
