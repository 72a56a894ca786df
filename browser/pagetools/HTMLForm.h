#pragma once

// The source window "Quellcode": the HTML of the active page in a colouring
// editor. The user may edit it, save it, and show the edited text in the page
// without a new navigation. The main window keeps at most one.

#include "browser/shell/ExceptionReport.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class IDialogService;
class IWebView;
class QLabel;
class TBrowserList;
class TCodeEditor;
class TXIniClass;

namespace Ui {
class THTMLForm;
}

class THTMLForm : public QMainWindow {
    Q_OBJECT
public:
    struct TParts {
        TBrowserList* Pages = nullptr;
        TXIniClass* Settings = nullptr;
        IDialogService* Dialogs = nullptr;
        Kivo::TLogSink Log;
        // The main window is closing: the window then stays remembered as open.
        std::function<bool()> MainClosing;
    };
    // FormCreate: place, font and switches from the settings.
    explicit THTMLForm(TParts parts, QWidget* parent = nullptr);
    ~THTMLForm() override;

    // Reads the active page's source anew (asynchronous; Refreshed follows).
    void RefreshToolButtonClick();
    void SaveToolButtonClick();
    void HTMLInBrowserToolButtonClick();
    void SchriftartToolButtonClick();
    bool RefreshOnPageChange() const;

    TCodeEditor* Editor() const;
    QString CaretPanelText() const;
    QString SizePanelText() const;

Q_SIGNALS:
    // A refresh has ended (also when it delivered nothing).
    void Refreshed();
    // The edited text was handed to the page (ok: the page took it).
    void ShownInBrowser(bool ok);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormClose();
    void ApplyCaption();
    void StayOnTopToolButtonClick(bool on);
    void FollowAddress(const QString& address);

    std::unique_ptr<Ui::THTMLForm> ui;
    TParts m_parts;
    QLabel* m_caretPanel = nullptr;
    QLabel* m_sizePanel = nullptr;
    QString m_locationName;
    // Counts the refreshes: an answer is taken only for the latest one.
    quint64 m_refreshSerial = 0;
};
