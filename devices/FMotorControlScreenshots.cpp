// Pictures of the System Optics Control dialog for the screenshot tool: a hub instrument with
// two monochromators (one with a filter wheel and a grating turret, one with slits, a pinhole
// and mirrors), two polarisers and two
// focus mounts.
#include "FMotorControl.h"
#include "IDevices.h"
#include "IKVHub.h"
#include "IQV.h"
#include "ScreenshotRegistry.h"
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QWidget>

namespace {

// Answers fixed values so the dialog shows two monochromators (device numbers 1 and 2) and two
// polarisers (4 and 5); every other device number reports invalid.
class PictureDevices : public AbsentDevices {
public:
    bool Valid(qint32 df) const override { return df == 1 || df == 2 || df == 4 || df == 5; }
    // Only polariser 5 reports the QV connector; the other devices report the hub.
    qint32 Connector(qint32 df) override { return df == 5 ? EConnector::ConnectorQV : EConnector::ConnectorHub; }
    qint32 NumMonos() const override { return 2; }
    qint32 NumMopols() const override { return 2; }
    bool Enabled(qint32) const override { return true; }
    bool IsMopolIn(qint32) const override { return false; }
    // Device numbers up to 3 are monochromators with whole-nanometre positions (450 for 1, 520 for
    // 2); the polarisers stand at 54.7, the same angle MagicAngle sets.
    DevicePos PosValue(qint32 df) override { return df <= 3 ? DevicePos::Integer(df == 1 ? 450 : 520) : DevicePos::Single(54.7f); }
    double Pos(qint32 df) override { return PosValue(df).ToDouble(); }
    QString Name(qint32 df) override { return df <= 3 ? QStringLiteral("KV 300 single grating") : QStringLiteral("Glan-Thompson"); }
    // The calibration minimum, 180, is lower than the 200 that ManualClicked checks a typed
    // position against.
    float MinPos(qint32, bool fCalibMin) const override { return fCalibMin ? 180.0f : 200.0f; }
    float MaxPos(qint32) const override { return 800.0f; }
    qint32 Shutter(qint32) override { return 2; }
    QString GratingString(qint32) override { return QStringLiteral("1200g/mm"); }
    QString DispersionString(qint32) override { return QStringLiteral("2.5nm/mm"); }
    bool HasFilters(qint32 df) override { return df == 1; }
    qint32 NumberOfFilters(qint32) override { return 3; }
    // With three filters the wheel lists 0, 400 and 500 (300 + 100 × i for i = 1, 2), so the
    // reported filter value of 400 matches the second entry.
    double FilterWheelItem(qint32, qint32 i) override { return i == 0 ? 0.0 : 300.0 + 100.0 * i; }
    double FilterValue(qint32) override { return 400.0; }
    qint32 NumberOfGratings(qint32 df) override { return df == 1 ? 2 : 1; }
    // Only monochromator 1 has two gratings: index 0 is 1200 and index 1 is 600.
    qint32 GratingTurretItem(qint32, qint32 i) override { return i == 0 ? 1200 : 600; }
    qint32 Grating(qint32) override { return 1200; }
    // The emission monochromator has every option: slits, a pinhole and both mirrors.
    bool HasSlits(qint32 df) override { return df == 2; }
    double SlitMin(qint32) override { return 0.5; }
    double SlitMax(qint32) override { return 20.0; }
    double SlitSize(qint32) override { return 2.5; }
    bool HasHole(qint32 df) override { return df == 2; }
    double HoleMin(qint32) override { return 10.0; }
    double HoleMax(qint32) override { return 500.0; }
    double HoleSize(qint32) override { return 100.0; }
    bool HasMirror(qint32 df, qint32) override { return df == 2; }
    qint32 MirrorPosition(qint32, qint32) override { return 2; }
};

class PictureHub : public AbsentKVHub {
public:
    bool HubPresent() const override { return true; }
    bool AnyFocusPresent() const override { return true; }
    // Mounts 1 and 2 are present, so only two focus panels have a mount behind them.
    bool FocusPresent(qint32 mount) const override { return mount <= 2; }
    float FocusPos(qint32 mount) const override { return mount == 1 ? 35.0f : 60.0f; }
};

// The devices are static so the pointers handed to the dialog stay valid after this returns and
// while each picture is shown. The panel number follows the dialog's numbering: 0–2 are
// monochromators, 3–5 polarisers and 6–9 focus mounts.
QWidget* Picture(qint32 panel) {
    static PictureDevices devices;
    static PictureHub hub;
    static AbsentQV optics;
    MotorControlSurroundings around;
    around.Devices = &devices;
    around.Hub = &hub;
    around.QV = &optics;
    return new FMotorControl(around, panel);
}

// Register returns a bool, so keeping it in a namespace-scope constant runs the registration
// during static initialisation, before any picture is asked for.
[[maybe_unused]] const bool kFMotorControlScreenshotsScreenshot = ScreenshotRegistry::Register(QStringLiteral("FMotorControl"), [] { return Picture(0); });
[[maybe_unused]] const bool kFMotorControlScreenshotsScreenshotEmission =
    ScreenshotRegistry::Register(QStringLiteral("FMotorControl.Emission"), [] { return Picture(1); });
[[maybe_unused]] const bool kFMotorControlScreenshotsScreenshotPolariser =
    ScreenshotRegistry::Register(QStringLiteral("FMotorControl.Polariser"), [] { return Picture(4); });
// A polariser angle of 400 typed and left: refused, it stays in its box (in red) for correction.
[[maybe_unused]] const bool kFMotorControlScreenshotsScreenshotRefused = ScreenshotRegistry::Register(QStringLiteral("FMotorControl.RefusedAngle"), [] {
    // The cast holds because Picture always builds an FMotorControl; panel 3 is the first
    // polariser, whose controls are Mopol(0).
    auto* dialog = static_cast<FMotorControl*>(Picture(3));
    QDoubleSpinBox* angle = dialog->Mopol(0).Angle;
    QLineEdit* text = angle->findChild<QLineEdit*>();
    text->setText(QStringLiteral("400 deg"));
    text->setModified(true);   // as typed
    // Sending the focus-out synchronously makes the dialog check the typed angle before the widget
    // is returned to be captured.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(angle, &out);
    return static_cast<QWidget*>(dialog);
});
// Panel 6 is focus mount 1, the same mapping FindHome uses (panel − 5).
[[maybe_unused]] const bool kFMotorControlScreenshotsScreenshotFocus = ScreenshotRegistry::Register(QStringLiteral("FMotorControl.Focus"), [] { return Picture(6); });

} // namespace
