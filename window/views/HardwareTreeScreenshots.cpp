// The hardware tree as the screenshot tool shows it: a General TCSPC measurement (mode 1) on
// a demonstration instrument (hub with delay and TAC boards, LED source, two focus mounts,
// three monochromators, a polariser, the turret and the stirrers); and the same with the
// pulsed diode laser connected on its simulated controller.
#include "AFMain.h"
#include "AFMain_ModeHost.h"
#include "HardwareTreeModel.h"
#include "HardwareTreeSupport.h"
#include "ICelvista.h"
#include "IDevices.h"
#include "IInstrumentObjects.h"
#include "IKVHub.h"
#include "ILightSource.h"
#include "ITavorin.h"
#include "CTavorin.h"
#include "SimTavorinDriver.h"
#include "TACTimeRange.h"
#include <memory>
#include "MGlobalsTables.h"
#include "ScreenshotRegistry.h"
#include <QObject>
#include <QTreeWidget>

namespace {

class DemoHub : public AbsentKVHub {
public:
    bool HubPresent() const override { return true; }
    bool TACPresent() const override { return true; }
    double GetTACRange() override { return 100.0; }
    bool BrevitaPresent() const override { return true; }
    bool BVPowerOn() const override { return true; }
    qint32 BVDelay() const override { return 40; }
    qint32 NsDelay() const override { return 16; }
    bool MRV_IsPresent() override { return true; }
    QString GetTACRangeStr() override { return QStringLiteral("100ns"); }
    qint32 tacrange() const override { return 2; }   // 100 ns: range code 2, multiplier code 1
    qint16 TACMul() const override { return 1; }
    bool HubValid() const override { return true; }
    bool DelaysPresent() const override { return true; }
    QString GetBVRateStr() override { return QStringLiteral("1MHz"); }
    bool AnyFocusPresent() const override { return true; }
    bool FocusPresent(qint32 mount) const override { return mount == 1 || mount == 2; }
    float FocusPos(qint32 mount) const override { return mount == 1 ? 45.0f : 60.0f; }
    bool Stir_IsPresent(qint32) override { return true; }
};

class DemoDevices : public AbsentDevices {
public:
    bool Valid(qint32 df) const override { return df == 1 || df == 2 || df == 5 || df == 7; }
    bool Enabled(qint32) const override { return true; }
    double Pos(qint32 df) override {
        switch (df) {
        case 1: return 375.0;
        case 2: return 450.0;
        case 5: return 54.7;
        case 7: return 1.0;
        default: return -1.0;
        }
    }
};

class DemoInstruments : public QObject, public AbsentInstrumentObjects {
public:
    // With a laser: the simulated controller, connected, its output on at 20 MHz.
    DemoInstruments(QObject* parent, bool laser) : QObject(parent) {
        if (!laser) {
            m_laser = std::make_unique<AbsentTavorin>();
            return;
        }
        auto real = std::make_unique<CTavorin>(std::make_unique<SimTavorinDriver>());
        real->Connect();
        real->SetRepetitionRate(14);
        real->SetPower(true);
        m_laser = std::move(real);
    }
    IKVHub* KVHub() const override { return &m_hub; }
    IDevices* Devices() const override { return &m_devices; }
    ITavorin* Tavorin() const override { return m_laser.get(); }
    ITimeRangeTarget* TimeRange() const override { return &m_range; }

private:
    mutable DemoHub m_hub;
    mutable TACTimeRange m_range{m_hub};
    mutable DemoDevices m_devices;
    std::unique_ptr<ITavorin> m_laser;
};

QWidget* TcspcTree(bool laser, qint16 mode = 1) {
    auto* w = new AFMain;
    w->Instruments = new DemoInstruments(w, laser);
    MakeActiveMode(*w, mode);
    w->InitHardwareTree();
    // The laser takes the LED source's place, as the refresh and the connect command show it.
    if (laser) {
        w->AddTavorinNodes();
        w->RemoveNodeGroup(QStringLiteral("BREVITA"));
    }
    // The tree alone; the window stays with it (hidden) as the owner of the model.
    QTreeWidget* tree = w->tvHardware;
    tree->setParent(nullptr);
    w->setParent(tree);
    w->hide();
    tree->resize(300, 460);
    return tree;
}

// The whole window at its starting size with the longest captions the spectrometer optics
// give (a polariser out of the beam, a detector's high voltage): they must show whole.
QWidget* MainWithOpticsCaptions() {
    auto* w = new AFMain;
    w->Instruments = new DemoInstruments(w, true);
    MakeActiveMode(*w, 1);
    w->InitHardwareTree();
    HardwareTreeModel& t = w->HardwareTree();
    const QString optics = t.Children(QStringLiteral("ROOT")).value(0);
    t.Add(optics, QStringLiteral("QVEMMOPOL1"), QStringLiteral("Em Mopol 1: out of beam path"), QStringLiteral("MOPOL"));
    t.Add(optics, QStringLiteral("QVSCD"), QStringLiteral("S Channel Detector HV: 1200 volts"), QStringLiteral("R928"));
    t.Add(optics, QStringLiteral("QVEXSLIT"), QStringLiteral("Ex Mono 1 Bandpass: 12.5nm"), QStringLiteral("MONO"));
    // The range the laser's rate was set for, as the node shows it after the time-range window.
    if (t.Exists(QStringLiteral("TACRANGE"))) {
        Tavorin(*w).SetEffectiveRange(800);
        t.SetText(QStringLiteral("TACRANGE"), HwTree::MeasurementRangeCaption(*w));
    }
    return w;
}

const bool registered = ScreenshotRegistry::Register(QStringLiteral("hardware-tree-tcspc"), [] { return TcspcTree(false); });
const bool registeredMain = ScreenshotRegistry::Register(QStringLiteral("main.hardware-tree"), [] { return MainWithOpticsCaptions(); });
const bool registeredLaser = ScreenshotRegistry::Register(QStringLiteral("hardware-tree-laser"), [] { return TcspcTree(true); });
// TCSPC mapping: the microscope group with the anchor, objective, calibration, stage and camera.
const bool registeredMicroscope =
    ScreenshotRegistry::Register(QStringLiteral("hardware-tree-microscope"), [] { return TcspcTree(false, 14); });

} // namespace
