/*
 * Builds the Motor Control page's four check boxes and fills them from the stored settings and
 * from the devices the dialog reports. Each box reports its own settings group to the dialog when
 * toggled. The turret box goes through TurretClick, which also gates the turret-calibration box.
 * Fill decides from device validity which boxes are usable, and reads stored choices only for the
 * usable ones.
 */
#include "SettingsMotorPage.h"
#include "FSettings.h"
#include "IDevices.h"
#include "SettingsStore.h"
#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

SettingsMotorPage::SettingsMotorPage(FSettings& dialog, QWidget* parent) : QFrame(parent), m_dialog(dialog) {
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QGroupBox(QStringLiteral("When Kestrova starts:"), this);
    auto* boxes = new QVBoxLayout(frame);
    chkAutoCalibrate = new QCheckBox(QStringLiteral("Auto-calibrate my monochromators"), frame);
    chkAutoCalibMopols = new QCheckBox(QStringLiteral("Auto-calibrate my polarisers"), frame);
    chkTurret = new QCheckBox(QStringLiteral("Enable my motorised sample turret"), frame);
    chkCalibTurret = new QCheckBox(QStringLiteral("Auto-calibrate my turret"), frame);
    chkAutoCalibrate->setObjectName(QStringLiteral("chkAutoCalibrate"));
    chkAutoCalibMopols->setObjectName(QStringLiteral("chkAutoCalibMopols"));
    chkTurret->setObjectName(QStringLiteral("chkTurret"));
    chkCalibTurret->setObjectName(QStringLiteral("chkCalibTurret"));
    for (QCheckBox* box : {chkAutoCalibrate, chkAutoCalibMopols, chkTurret, chkCalibTurret}) boxes->addWidget(box);
    layout->addWidget(frame);
    layout->addStretch(1);
    // setChecked emits toggled only when the state actually changes, so Fill can reach MarkChanged
    // through these connections.
    connect(chkAutoCalibrate, &QCheckBox::toggled, this, [this] { m_dialog.MarkChanged(SettingsGroup::AutoCalibMonos); });
    connect(chkAutoCalibMopols, &QCheckBox::toggled, this, [this] { m_dialog.MarkChanged(SettingsGroup::AutoCalibMopols); });
    connect(chkCalibTurret, &QCheckBox::toggled, this, [this] { m_dialog.MarkChanged(SettingsGroup::AutoCalibTurret); });
    connect(chkTurret, &QCheckBox::toggled, this, [this] { TurretClick(); });
}

void SettingsMotorPage::Fill() {
    const IDevices* devices = m_dialog.Around().Devices;
    // A missing device list counts as no device being valid: both calibration boxes are disabled
    // and the turret box is unchecked.
    const auto valid = [devices](qint32 df) { return devices && devices->Valid(df); };
    const QString settings = QStringLiteral("Settings");
    if (valid(1) || valid(2) || valid(3)) {
        chkAutoCalibrate->setEnabled(true);
        // Only a usable box is read from the store, defaulting to unchecked; a disabled box keeps
        // whatever check state it already had.
        chkAutoCalibrate->setChecked(SettingsStore::ReadBool(settings, QStringLiteral("AutoCalibrate"), false));
    } else {
        chkAutoCalibrate->setEnabled(false);
    }
    if (valid(4) || valid(5) || valid(6)) {
        chkAutoCalibMopols->setEnabled(true);
        chkAutoCalibMopols->setChecked(SettingsStore::ReadBool(settings, QStringLiteral("AutoCalibMopols"), false));
    } else {
        chkAutoCalibMopols->setEnabled(false);
    }
    // The turret box is checked according to whether device 7 is valid, not from a stored value,
    // and it stays enabled either way.
    if (valid(7)) {
        chkTurret->setChecked(true);
        chkCalibTurret->setEnabled(true);
        chkCalibTurret->setChecked(SettingsStore::ReadBool(settings, QStringLiteral("AutoCalibTurret"), false));
    } else {
        chkCalibTurret->setEnabled(false);
        chkTurret->setChecked(false);
    }
}

void SettingsMotorPage::TurretClick() {
    // The calibration box is greyed along with the turret box but keeps its own check, so
    // re-enabling the turret brings back the earlier choice.
    chkCalibTurret->setEnabled(chkTurret->isChecked());
    m_dialog.MarkChanged(SettingsGroup::Turret);
}
