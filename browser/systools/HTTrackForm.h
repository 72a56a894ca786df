#pragma once

// "Aktuelle Seite mittels HTTrack downloaden": project, address, action and
// base folder of a site copy, and httrack's options.

#include "browser/systools/HTTrack.h"

#include <QDialog>

#include <functional>
#include <memory>

class IDialogService;

namespace Ui {
class THTTrackForm;
}

class THTTrackForm : public QDialog {
    Q_OBJECT
public:
    // What "&OK" confirmed.
    struct TChoice {
        QString Project;  // one safe folder name
        QString BaseDir;
        THTTrackOptions Options;
    };

    explicit THTTrackForm(IDialogService& dialogs, QWidget* parent = nullptr);
    ~THTTrackForm() override;

    // The projects of the base folder; the one named like the page's title
    // (letter case aside) is selected, else the title becomes a new project.
    void SetPage(const QString& baseDir, const QStringList& projects, const QString& title, const QString& address);
    TChoice Choice() const;
    bool CanAccept() const;

    // Shows the dialog modal to its window without waiting for it; `done` gets
    // the choice after "&OK". The dialog deletes itself when it closes.
    static THTTrackForm* Ask(QWidget* parent, IDialogService& dialogs, const QString& baseDir,
                             const QStringList& projects, const QString& title, const QString& address,
                             std::function<void(const TChoice&)> done);

protected:
    void changeEvent(QEvent* event) override;

private:
    void UpdateOKButton();
    void BaseDirButtonClick();

    IDialogService& m_dialogs;
    std::unique_ptr<Ui::THTTrackForm> ui;
};
