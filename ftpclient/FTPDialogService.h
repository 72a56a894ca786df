#pragma once

// Every window that KivoFTP puts up in front of its main window (questions,
// input boxes, its own dialogs) goes through this seam. The dialogs come up
// inside running actions, so they are opened with open() and awaited, never
// run in a nested event loop. Tests answer them without showing a window.

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

class IFTPDialogService {
public:
    virtual ~IFTPDialogService() = default;
    // Shows the dialog modally and waits until it is finished; its result code
    // (QDialog::Rejected when the dialog went away unanswered). The caller owns
    // the dialog.
    virtual QCoro::Task<int> Run(QDialog* dialog) = 0;
    // Shows a dialog that nobody waits for (an error box); it deletes itself.
    virtual void Show(QDialog* dialog) = 0;
};

// Owns a dialog for one question. The dialog may go earlier with its parent
// window; after the wait, a false test means it is gone.
template <typename T>
class TDialogPtr {
public:
    explicit TDialogPtr(T* dialog) : m_dialog(dialog) {}
    ~TDialogPtr() { delete m_dialog.data(); }
    TDialogPtr(const TDialogPtr&) = delete;
    TDialogPtr& operator=(const TDialogPtr&) = delete;

    T* get() const { return m_dialog.data(); }
    T* operator->() const { return m_dialog.data(); }
    explicit operator bool() const { return !m_dialog.isNull(); }

private:
    QPointer<T> m_dialog;
};

// Ends the wait for one dialog: at its finished signal or when it is destroyed.
class TDialogWaiter : public QObject {
    Q_OBJECT
public:
    explicit TDialogWaiter(QDialog* dialog);

Q_SIGNALS:
    void Done(int result);
};

// The real windows: open() and wait.
class TOpenDialogService : public IFTPDialogService {
public:
    QCoro::Task<int> Run(QDialog* dialog) override;
    void Show(QDialog* dialog) override;
};
