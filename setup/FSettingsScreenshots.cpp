// Pictures of the advanced settings dialog for the screenshot tool, one per page, over a
// simulated instrument: the hub's TDC card (or a Trump PCI card), a hub with its delay board,
// two monochromators, two polarisers and a turret, and a water bath on COM3 polled every 5 s.
#include "FSettings.h"
#include "ICOMPortManager.h"
#include "IDevices.h"
#include "IKVHub.h"
#include "ISettingsCard.h"
#include "ITempControl.h"
#include "MGlobalsTables.h"
#include "ScreenshotRegistry.h"
#include "SettingsStore.h"

namespace {

// Gives fixed answers for the card interface, and its setters do nothing, so every picture shows
// the same values whatever the dialog writes. The type passed in is the only thing that differs
// between instances; IsTrumpPCI answers true for either type.
class SettingsPictureCard final : public ISettingsCard {
public:
    explicit SettingsPictureCard(qint32 type) : m_type(type) {}
    qint32 CardType() const override { return m_type; }
    // With LLD 33 and ULD 4095 against a data size of 4096, ApplyDiscriminators would derive
    // ratios of 33/4096 ≈ 0.008 and 4095/4096 ≈ 0.9998.
    qint16 DataSize() override { return 4096; }
    qint16 MaxChans() override { return 8192; }
    void SetADCSize(qint16) override {}
    bool IsTrumpPCI() const override { return true; }
    qint32 LLD() override { return 33; }
    qint32 ULD() override { return 4095; }
    void SetLLD(qint32) override {}
    void SetULD(qint32) override {}
    // Input 1 answers -0.4 and a falling edge; every other input answers 1.0 and a rising edge, so
    // the DAQ-1 page shows both edge kinds.
    double TriggerVoltage(qint16 input) override { return input == 1 ? -0.4 : 1.0; }
    bool TriggerRisingEdge(qint16 input) override { return input != 1; }
    void SetTriggerVoltage(qint16, double) override {}
    void SetTriggerRisingEdge(qint16, bool) override {}
    bool StopDisStop() override { return true; }
    void SetStopDisStop(bool) override {}
    void TDC_Initialise() override {}
    float BoardTemperature() override { return 38.46f; }
    bool E2loadflag() override { return false; }
    void SetE2loadflag(bool) override {}
    void PCA3Init() override {}
    void PCA3SAFEInit(bool) override {}

private:
    qint32 m_type;
};

// Both HubPresent and DelaysPresent are true, which is the case where ApplyMcs would hand the hub
// a new delay.
class SettingsPictureHub final : public AbsentKVHub {
public:
    bool HubPresent() const override { return true; }
    bool DelaysPresent() const override { return true; }
    qint32 NsDelay() const override { return 12; }
};

class SettingsPictureDevices final : public AbsentDevices {
public:
    // Five device numbers answer valid. Seven is the number whose keys ApplyTurret writes.
    bool Valid(qint32 df) const override { return df == 1 || df == 2 || df == 4 || df == 5 || df == 7; }
};

// A controller that reports itself initialised, of type 3 on port 3, limited to 5..80 and polled
// every 5 s. Only the poll flag changes, so whatever the dialog switches off stays in m_poll; it
// starts true.
class SettingsPictureTemp final : public AbsentTempControl {
public:
    bool InitOK() const override { return true; }
    QString CurrentTempStr() const override { return QStringLiteral("21.4 °C "); }
    float TargetTemp() const override { return 25.0f; }
    bool RaiseTargetEvent() const override { return true; }
    qint32 ControllerType() const override { return 3; }
    qint32 ControllerPort() const override { return 3; }
    qint32 MinTemp() const override { return 5; }
    qint32 MaxTemp() const override { return 80; }
    qint32 PollInterval() const override { return 5; }
    bool PollEnabled() const override { return m_poll; }
    void SetPollEnabled(bool on) override { m_poll = on; }

private:
    bool m_poll = true;
};

class SettingsPicturePorts final : public AbsentCOMPortManager {
public:
    // Four ports, of which 1 and 3 are assigned, leaving two unassigned.
    int NumberOfPorts() const override { return 4; }
    int NumberOfUnassignedPorts() const override { return 2; }
    bool IsPortAssigned(int port) const override { return port == 1 || port == 3; }
    // GetFirstPort resets the walk to 1, and GetNextPort then gives 2, 3 and 4, then -1 from that
    // point on.
    int GetFirstPort() override { return m_next = 1; }
    int GetNextPort() override { return ++m_next <= 4 ? m_next : -1; }

private:
    int m_next = 0;
};

// The dialog at a page; the picture objects live as long as the program.
QWidget* SettingsPicture(int page, qint32 cardType) {
    // Function-local statics: one object of each kind for the program's life, shared by every
    // picture. The dialogs keep pointers to them, so the objects outlive every dialog made here.
    static SettingsPictureCard tdc(4), trump(1);
    static SettingsPictureHub hub;
    static SettingsPictureDevices devices;
    static SettingsPictureTemp temp;
    static SettingsPicturePorts ports;
    // The SAFE flag the dialog reads, and may flip, through its pointer; it starts off.
    static bool safe = false;
    FSettings::Surroundings around;
    // Card type 4 picks the tdc object; any other value picks the type-1 card.
    around.Card = cardType == 4 ? static_cast<ISettingsCard*>(&tdc) : &trump;
    around.Hub = &hub;
    around.Devices = &devices;
    around.TempControl = &temp;
    around.Ports = &ports;
    around.SAFEMode = &safe;
    around.RateMeterKind = QStringLiteral("TDC");
    // One second is the period the rates page starts from; every other procedure is left empty and
    // is skipped.
    around.RatemeterPeriod = [] { return 1; };
    // The DAQ-2 page as an MCS measurement shows it.
    if (page == FSettings::PageDaq2) around.Mode.McsPage = true;
    // The counter card and the controller as a configured instrument has them, so the tree
    // holds the DAQ-2 node and the controller list names the one in use.
    SettingsStore::SaveBool(QStringLiteral("Settings"), QStringLiteral("6602Present"), true);
    SettingsStore::Save(QStringLiteral("Settings\\TempControl"), QStringLiteral("Type"), temp.ControllerType());
    // Made without a parent and not shown modally: the caller gets the widget to picture and owns
    // it.
    auto* dialog = new FSettings(around);
    dialog->Load();
    // Indexed by the Page value, in the enum's order, e.g. PageDaq2 = 3 gives "DAQ-2".
    static const char* keys[FSettings::PageCount] = {"ROOT", "PREFS", "DAQ-1", "DAQ-2", "RATE", "MOTOR", "TEMP"};
    dialog->OpenNode(QString::fromLatin1(keys[page]));
    return dialog;
}

// Runs once during static initialisation and registers eight pictures. Only "settings.daq1.trump"
// uses card type 1; the bool is never read.
[[maybe_unused]] const bool kSettingsShots = [] {
    ScreenshotRegistry::Register(QStringLiteral("settings"), [] { return SettingsPicture(FSettings::PageRoot, 4); });
    ScreenshotRegistry::Register(QStringLiteral("settings.prefs"), [] { return SettingsPicture(FSettings::PagePrefs, 4); });
    ScreenshotRegistry::Register(QStringLiteral("settings.daq1"), [] { return SettingsPicture(FSettings::PageDaq1, 4); });
    ScreenshotRegistry::Register(QStringLiteral("settings.daq1.trump"), [] { return SettingsPicture(FSettings::PageDaq1, 1); });
    ScreenshotRegistry::Register(QStringLiteral("settings.daq2"), [] { return SettingsPicture(FSettings::PageDaq2, 4); });
    ScreenshotRegistry::Register(QStringLiteral("settings.rates"), [] { return SettingsPicture(FSettings::PageRates, 4); });
    ScreenshotRegistry::Register(QStringLiteral("settings.motor"), [] { return SettingsPicture(FSettings::PageMotor, 4); });
    ScreenshotRegistry::Register(QStringLiteral("settings.temp"), [] { return SettingsPicture(FSettings::PageTemp, 4); });
    return true;
}();

} // namespace
