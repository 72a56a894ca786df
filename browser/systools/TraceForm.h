#pragma once

// "Minimal-TraceRoute": a tool window with its own task bar entry. The address,
// the time-out per probe and the maximum depth on the left, the answering hops
// on the right as they arrive, and below how the probes travel (or why they
// cannot).

#include <QWidget>

#include <memory>

class IDialogService;
class TTraceRoute;
namespace Ui {
class TTraceForm;
}

class TTraceForm : public QWidget {
    Q_OBJECT
public:
    TTraceForm(IDialogService& dialogs, QWidget* parent = nullptr);
    ~TTraceForm() override;

    TTraceRoute& Engine() { return *m_engine; }
    void StartBtnClick();
    void CancelBtnClick();
    // The list's cells, one string list per line.
    QList<QStringList> Rows() const;
    QString StatusText() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void AddRow(int index);
    void UpdateRow(int index);
    void ShowMechanism();
    void Finished();
    void ApplyStatus();

    std::unique_ptr<Ui::TTraceForm> ui;
    IDialogService& m_dialogs;
    TTraceRoute* m_engine;
    // The status line in the current language: text number and argument.
    int m_statusText = 0;
    QString m_statusArgument;
};
