#pragma once

// The About box: program, version, run time and counters, and what is known
// about this computer (operating system, web engine, processor, memory, user,
// start mode, proxy, firmware, network interfaces). Nothing here blocks: the
// facts come from small files and the interface list.

#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>

class QTimer;
class QTreeWidgetItem;
namespace Ui {
class TAboutForm;
}

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    struct TFacts {
        QString Root = QStringLiteral("/");  // of /proc, /sys and /etc; tests use fixture trees
        qint64 StartTickMs = 0;               // SystemFacts::MonotonicMs() when the browser started
        int NumberOfStarts = 0;
        int SessionPages = 0;
        QString Version;
        QString EngineVersion;
        QString ProxyText;  // the browser's proxy, else http_proxy; empty: none
        bool ProxyEnabled = false;
        QUrl MakerSite = QUrl(QStringLiteral("https://www.larkwood.de/"));
        // Opens the maker's site (the link label); nothing when unset.
        std::function<void(const QUrl&)> OpenSite;
    };

    explicit TAboutForm(const TFacts& facts, QWidget* parent = nullptr);
    ~TAboutForm() override;

    // The value of the row named by text number nameText; empty when there is none.
    QString RowValue(int nameText) const;
    // Run time and memory rows again (every second).
    void RuntimeTimerTimer();

protected:
    void changeEvent(QEvent* event) override;

private:
    void FormShow();
    void FillNetListView();
    void AddRow(int nameText, const QString& value);
    void UpdateMemoryRows();
    void ApplyLink();

    Ui::TAboutForm* ui;
    TFacts m_facts;
    QTimer* m_runtimeTimer;
};
