#pragma once

// The about box of KivoFTP: version, links, how long the program has run.
// The whole body drags the box; the icon or the name open the picture.

#include "common/DesktopServices.h"
#include "ftpclient/FTPDialogService.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>

namespace Ui {
class TAboutForm;
}

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    TAboutForm(QElapsedTimer createTick, std::shared_ptr<IFTPDialogService> dialogs,
               std::shared_ptr<IDesktopServices> desktop, QWidget* parent = nullptr);
    ~TAboutForm() override;

    Ui::TAboutForm* Form() const { return m_ui.get(); }
    // "Kivo-FTP läuft seit [<d> Tage -- ][<h> Std -- ][<m> Min -- ]<s> Sek"
    static QString RuntimeText(qint64 elapsedMs);
    static QString Version();
    void RuntimeTimerTimer();
    void OpenPicture();

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TAboutForm> m_ui;
    QElapsedTimer m_createTick;
    std::shared_ptr<IFTPDialogService> m_dialogs;
    std::shared_ptr<IDesktopServices> m_desktop;
    QTimer m_runtimeTimer;
};
