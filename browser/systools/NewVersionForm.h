#pragma once

// "nach neuer Version suchen ...": two seconds after it is shown, the dialog
// fetches the version file from "UpdateCheckURL" into memory and compares its
// version with the program's own. A newer one enables "&Download"; a file that
// cannot be fetched or read says so in an error box and offers nothing.

#include "browser/shell/DialogService.h"

#include <QDialog>
#include <QTimer>
#include <QUrl>
#include <QVersionNumber>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace Ui {
class TNewVersionForm;
}

class TNewVersionForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 15000;
    static constexpr int StartDelayMs = 2000;

    TNewVersionForm(const QUrl& updateFile, const QString& ownVersion, IDialogService& dialogs,
                    QWidget* parent = nullptr);
    ~TNewVersionForm() override;

    void SetTimeout(int ms) { m_timeoutMs = ms; }
    void SetStartDelay(int ms) { Timer.setInterval(ms); }
    QString StatusText() const;
    bool IsDownloadEnabled() const;
    // The check ended (also with an error).
    bool IsDone() const { return m_done; }

    // The version text of the file, when it reads as a version.
    static std::optional<QVersionNumber> ReadVersion(const QByteArray& updateIni, QString* text = nullptr);
    // The product's download page on the server of the version file.
    static QUrl DownloadPage(const QUrl& updateFile);

    // Shows the dialog modal to its window; `download` runs when the user
    // chose "&Download". The dialog deletes itself when it closes.
    static TNewVersionForm* Ask(QWidget* parent, const QUrl& updateFile, const QString& ownVersion,
                                IDialogService& dialogs, std::function<void()> download);

    QTimer Timer;

Q_SIGNALS:
    void Finished();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void TimerTimer();
    void GetInfo();
    void ShowResult(const QString& text, bool offer);
    void ShowFailure(const QString& text);

    std::unique_ptr<Ui::TNewVersionForm> ui;
    QUrl m_updateFile;
    QString m_ownVersion;
    IDialogService& m_dialogs;
    QNetworkAccessManager* m_network = nullptr;
    int m_timeoutMs = DefaultTimeoutMs;
    bool m_started = false;
    bool m_done = false;
    // The status in the current language: the text number and its argument.
    int m_statusText = 636;
    QString m_statusArgument;
};
