#pragma once

// The collector "Kivo-Collector": a small notepad beside the browser whose
// text, place and options live in the settings between two runs.

#include "browser/shell/ExceptionReport.h"

#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

class IDialogService;
class QMenu;
class TBrowserList;
class TCodeEditor;
class TXIniClass;

namespace Ui {
class TCollectorForm;
}

class TCollectorForm : public QWidget {
    Q_OBJECT
public:
    struct TParts {
        TBrowserList* Pages = nullptr;
        TXIniClass* Settings = nullptr;
        IDialogService* Dialogs = nullptr;
        Kivo::TLogSink Log;
        std::function<bool()> MainClosing;
        // The main window, whose place the collector's first place follows.
        QWidget* MainWindow = nullptr;
    };
    explicit TCollectorForm(TParts parts, QWidget* parent = nullptr);
    ~TCollectorForm() override;

    // The place of the window from the stored one (-1: beside the lower right
    // corner of the main window), kept mostly on the screen.
    static QRect Placement(const QRect& mainWindow, const QRect& screen, int left, int top, int width, int height);

    // Parser by tag 0 to 5 (button or menu item).
    void ChooseParser(int tag);
    int Parser() const { return m_parser; }
    void SaveToolButtonClick();
    void ClearItemClick();
    TCodeEditor* Memo() const;
    QMenu* PopupMenu() const { return m_menu; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormClose();
    void SetStayOnTop(bool on);
    void FontItemClick();
    void FollowAddress(const QString& address);

    std::unique_ptr<Ui::TCollectorForm> ui;
    TParts m_parts;
    QMenu* m_menu = nullptr;
    int m_parser = 0;
};
