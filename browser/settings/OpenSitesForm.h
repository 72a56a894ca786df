#pragma once

// The page selection dialog of the start: the pages that were open at the last
// exit, each checked, of which the user picks those to open again.

#include "browser/settings/XIniHost.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TOpenSitesForm;
}

class TOpenSitesForm : public QDialog {
    Q_OBJECT

public:
    explicit TOpenSitesForm(QWidget* parent = nullptr);
    ~TOpenSitesForm() override;

    // One list line per entry ("title<TAB>address"), all checked; the suffix
    // goes after the design caption.
    void SetLines(const QStringList& lines, const QString& captionSuffix);
    // The checked lines in list order.
    QStringList CheckedLines() const;

    // Shows the dialog modal to its window without waiting for it; `done` gets
    // the checked lines after "&OK" and nothing after cancelling. The dialog
    // deletes itself when it closes.
    static TOpenSitesForm* Ask(QWidget* parent, const QStringList& lines, const QString& captionSuffix,
                               IXIniHost::TChoiceDone done);

protected:
    void changeEvent(QEvent* event) override;

private:
    void MarkAllButtonClick();
    void MarkNoneButtonClick();
    void SetAllChecked(bool checked);

    std::unique_ptr<Ui::TOpenSitesForm> ui;
    QString m_designCaption;
    QString m_captionSuffix;
};
