/*
 * Shows the TUrlZones model in a tree of zones, a memo with the sites of the selected zone and a
 * grid with its policies. The constructor creates the tree rows without text, and ApplyTexts fills
 * them in, then and after each language change. Selecting a row leads to ListView1SelectItem,
 * which rebuilds the memo and the grid. The settings are kept from construction, so later changes
 * elsewhere do not show in an open dialog.
 */
#include "browser/pagetools/ZoneInfoForm.h"

#include "ui_ZoneInfoForm.h"

#include "browser/settings/LanguagePack.h"

#include <QEvent>
#include <QStyle>

TZoneInfoForm::TZoneInfoForm(TUrlZones::TSettings settings, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TZoneInfoForm>())
    , m_settings(std::move(settings))
{
    ui->setupUi(this);
    // Indexed by the zone's enum value, so the icons must follow the order of TZone.
    const QStyle::StandardPixmap icons[] = {QStyle::SP_ComputerIcon, QStyle::SP_DriveNetIcon,
                                            QStyle::SP_DialogApplyButton, QStyle::SP_DirHomeIcon,
                                            QStyle::SP_MessageBoxCritical};
    for (const TUrlZones::TZoneInfo& zone : TUrlZones::Zones()) {
        auto* item = new QTreeWidgetItem(ui->ListView1);
        item->setIcon(0, style()->standardIcon(icons[zone.Zone]));
        // A disabled row stays visible but cannot be picked by the user.
        if (!zone.Supported)
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
    // The rows must exist before ListView1SelectItem runs, as setItem does not add them.
    ui->StringGrid1->setRowCount(int(TUrlZones::ZoneActions().size()));
    connect(ui->CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->ListView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The signal carries null when the tree loses its current item.
        if (item)
            ListView1SelectItem(ui->ListView1->indexOfTopLevelItem(item));
    });
    ApplyTexts();
    // Fires the connection made above and so fills the memo and the grid for the first time.
    ui->ListView1->setCurrentItem(ui->ListView1->topLevelItem(0));
}

TZoneInfoForm::~TZoneInfoForm() = default;

void TZoneInfoForm::ApplyTexts()
{
    const auto zones = TUrlZones::Zones();
    for (int i = 0; i < ui->ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ui->ListView1->topLevelItem(i);
        item->setText(0, LangText(zones[std::size_t(i)].TextNumber));
        item->setToolTip(0, zones[std::size_t(i)].Supported ? QString() : LangText(788));
    }
    for (QLabel* level : {ui->CurrentDisplay, ui->MinimumDisplay, ui->recommDisplay}) {
        // The engine knows no security levels.
        level->setText(LangText(788));
        level->setEnabled(false);
    }
    // The grid holds translated text as well, so the selected zone is filled again.
    if (QTreeWidgetItem* current = ui->ListView1->currentItem())
        ListView1SelectItem(ui->ListView1->indexOfTopLevelItem(current));
}

void TZoneInfoForm::ListView1SelectItem(int row)
{
    const auto zones = TUrlZones::Zones();
    if (row < 0 || row >= int(zones.size()))
        return;
    const TUrlZones::TZone zone = zones[std::size_t(row)].Zone;
    ui->Memo->setPlainText(TUrlZones::Mappings(zone, m_settings).join(QLatin1Char('\n')));
    const auto& actions = TUrlZones::ZoneActions();
    for (std::size_t r = 0; r < actions.size(); ++r) {
        const quint32 action = actions[r];
        // Both the action and the zone must be supported. In the Internet zone with scripts
        // allowed, 0x1400 gives policy 0 and shows "URLPOLICY_ALLOW"; in a zone without support
        // all rows show text 788.
        const bool supported = TUrlZones::IsActionSupported(action) && zones[std::size_t(row)].Supported;
        auto* name = new QTableWidgetItem(TUrlZones::GetUrlActionName(action));
        auto* policy = new QTableWidgetItem(
            supported ? TUrlZones::GetUrlPolicyName(action, TUrlZones::Policy(zone, action, m_settings))
                      : LangText(788));
        if (!supported) {
            name->setFlags(name->flags() & ~Qt::ItemIsEnabled);
            policy->setFlags(policy->flags() & ~Qt::ItemIsEnabled);
        }
        // The table owns its items and deletes the one it replaces, so repeated selection does not
        // pile them up.
        ui->StringGrid1->setItem(int(r), 0, name);
        ui->StringGrid1->setItem(int(r), 1, policy);
    }
    ui->StringGrid1->resizeColumnToContents(0);
}

void TZoneInfoForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Puts back the texts of the form file, so ApplyTexts has to come after it.
        ui->retranslateUi(this);
        ApplyTexts();
    }
    QDialog::changeEvent(event);
}
