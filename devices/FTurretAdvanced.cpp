/*
 * Edits the sample turret's calibration offset in degrees, while the settings hold it in motor
 * steps. The constructor converts the stored steps to degrees using StepsPerRev and starts with
 * Cancel disabled; any change to the spin box enables Cancel and marks the dialog changed. OK
 * commits the typed value. When the offset changed and a device set is present, it saves the
 * offset as steps, homes the turret and returns it to its earlier position, with the dialog greyed
 * and m_busy set. While m_busy is set, OK, Escape and the close box do nothing.
 */
#include "FTurretAdvanced.h"
#include "MGlobalsTables.h"
#include "CheckedSpinBox.h"
#include "GreyedWhileWaiting.h"
#include "NumberEntry.h"
#include "IDevices.h"
#include "MGlobalsSettings.h"
#include "ScreenshotRegistry.h"
#include "Vb.h"
#include "VersionInfo.h"
#include "WaitCursor.h"
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace {

const QString kMotor = QStringLiteral("KVHub\\Motor");
QString MotorSetting(const QString& key, const QVariant& def) { return MGlobals::GetSetting(VersionInfo::Title(), kMotor, key, def); }

} // namespace

qint32 FTurretAdvanced::StepsPerRev() {
    // When the key is absent, 2400 is used; Vb::Val then CLng turn the text into a whole number.
    return Vb::CLng(Vb::Val(MotorSetting(QStringLiteral("SampleTurretStepsPerRev"), 2400)));
}

FTurretAdvanced::FTurretAdvanced(TurretSurroundings around, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_around(std::move(around)) {
    setObjectName(QStringLiteral("FTurretAdvanced"));
    setWindowTitle(QStringLiteral("Advanced"));

    m_panel = new QLabel(QStringLiteral("Enter an offset to be applied to the calibration position.  A positive offset will move the "
                                        "calibration point to between positions 1 and 4, a negative offset will move the calibration "
                                        "point to between positions 1 and 2."),
                         this);
    m_panel->setWordWrap(true);
    m_panel->setAutoFillBackground(true);
    m_panel->setStyleSheet(QStringLiteral("background: white; padding: 6px;"));
    // The fixed width makes the explanation wrap inside 300 pixels.
    m_panel->setFixedWidth(300);

    m_offset = new DecimalSpinBox(this);
    m_offset->setObjectName(QStringLiteral("cwneOffset"));
    // Allows up to half a turn either way.
    m_offset->setRange(-180, 180);
    m_offset->setDecimals(2);
    m_offset->setSuffix(QStringLiteral(" deg"));
    // With keyboard tracking off, valueChanged fires only when an edit is committed or the arrows
    // step the value, not on each keystroke.
    m_offset->setKeyboardTracking(false);

    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    m_ok->setDefault(true);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Calibration Offset:"), this));
    row->addWidget(m_offset);
    row->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_panel);
    layout->addLayout(row);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Opening: the stored offset (whole steps) in degrees.
    const qint32 steps = Vb::CLng(Vb::Val(MotorSetting(QStringLiteral("ExternalTurretCalibrationOffset"), 0)));
    const qint32 spr = StepsPerRev();
    // Guards the division: with 0 steps a turn the field shows 0. With 2400 steps a turn, 600
    // stored steps show as 90 degrees.
    m_offset->setValue(spr != 0 ? OffsetDegrees(steps, spr) : 0.0);
    // This reject does not check the button, so Escape still cancels while Cancel is greyed.
    m_cancelButton->setEnabled(false);
    // The valueChanged connection is made below, so loading the value above has not set this flag.
    m_changed = false;
    m_cancel = false;

    connect(m_offset, &QDoubleSpinBox::valueChanged, this, [this] {
        m_cancelButton->setEnabled(true);
        m_changed = true;
    });
    connect(m_ok, &QPushButton::clicked, this, [this] { OK(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { reject(); });
}

void FTurretAdvanced::OK() {
    // Ignores any OK that arrives while the turret is homing.
    if (m_busy) return;
    // A value still being typed counts; one the number check refuses keeps the dialog open.
    if (!NumberEntry::CommitFields(this)) return;
    // Without a device set, OK closes as Accepted without saving, even when the offset changed.
    if (m_changed && m_around.Devices) {
        IDevices& dev = *m_around.Devices;
        // Greyed while the turret homes; a device error gives the window back, usable and
        // closable, with its own text again.
        const QScopedValueRollback busy(m_busy, true);
        // The destructor puts the kept panel text back when the block ends, however it ends.
        struct PanelText {
            QLabel* Panel;
            QString Kept;
            ~PanelText() { Panel->setText(Kept); }
        } const panelText{m_panel, m_panel->text()};
        m_panel->setText(QStringLiteral("Please wait ... recalibrating turret"));
        const GreyedWhileWaiting waiting({m_ok, m_cancelButton, m_offset});
        const WaitCursor cursor;
        // OffsetSteps turns 90 degrees with 2400 steps a turn into 600 steps; a fraction of a step
        // is passed on as it is. The offset is saved before homing begins.
        MGlobals::SaveSetting(VersionInfo::Title(), kMotor, QStringLiteral("ExternalTurretCalibrationOffset"),
                              OffsetSteps(m_offset->value(), StepsPerRev()));
        // Homing applies the new offset; the turret then goes back where it was.
        const double before = dev.Pos(MGlobals::EDeviceFunctionValues::SampleTurret);
        dev.FindOpto(MGlobals::EDeviceFunctionValues::SampleTurret);
        // Position 1 is set with calibrating switched on, and the flag is cleared before the move
        // back.
        dev.SetCalibrating(MGlobals::EDeviceFunctionValues::SampleTurret, true);
        dev.SetPos(MGlobals::EDeviceFunctionValues::SampleTurret, 1);
        dev.SetCalibrating(MGlobals::EDeviceFunctionValues::SampleTurret, false);
        dev.SetPos(MGlobals::EDeviceFunctionValues::SampleTurret, before);
    }
    // Both paths close as Accepted; Changed() tells the caller whether the offset was edited.
    done(QDialog::Accepted);
}

void FTurretAdvanced::reject() {
    // While busy, Escape and Cancel are ignored and the dialog stays open.
    if (m_busy) return;
    m_cancel = true;
    QDialog::reject();
}

void FTurretAdvanced::closeEvent(QCloseEvent* event) {
    if (m_busy) {
        // Ignoring the event keeps the window open while the turret homes.
        event->ignore();
        return;
    }
    m_cancel = true;
    QDialog::closeEvent(event);
}

namespace {

[[maybe_unused]] const bool kFTurretAdvancedScreenshot =
    ScreenshotRegistry::Register(QStringLiteral("FTurretAdvanced"), []() -> QWidget* { return new FTurretAdvanced(TurretSurroundings{}); });

} // namespace
