#pragma once

// "Zone-Information": the zones of addresses as the engine treats them, with
// the sites of the selected zone and its policy for 25 URL actions. Read-only.

#include "browser/pagetools/UrlZones.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TZoneInfoForm;
}

class TZoneInfoForm : public QDialog {
    Q_OBJECT
public:
    explicit TZoneInfoForm(TUrlZones::TSettings settings, QWidget* parent = nullptr);
    ~TZoneInfoForm() override;

    void ListView1SelectItem(int row);

protected:
    void changeEvent(QEvent* event) override;

private:
    void ApplyTexts();

    std::unique_ptr<Ui::TZoneInfoForm> ui;
    TUrlZones::TSettings m_settings;
};
