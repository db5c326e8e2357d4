#pragma once
// CQV: the spectrometer optics driven through the maker's component library: up to three
// monochromators (device functions 1-3), three motorised polarisers (4-6), three filter wheels
// (serving 1-3), the R, S and T channels of the detector controller and a CCD.
//
// Start-up (CQV_Startup.cpp) shows the configuration chooser, makes one component for each
// device of the chosen configuration, opens it (offering emulation when the hardware does not
// answer) and initialises it, and registers the monochromators and polarisers in the device
// registry on connector 5; the registry then routes their requests here. Positions, slits,
// gratings, mirrors, shutters, polarisers and filter wheels are in CQV_Optics.cpp; the
// detector channels and the lamp switching in CQV_Detectors.cpp. Releasing the object closes
// and uninitialises every component in a fixed order.
//
// Every wait on the library (a component's Initialize event, a move's busy and ready, an
// acquisition) is bounded by Limits: a component that never answers ends in the same error
// path as one that raises an error, so nothing here can hang the program or its shutdown.
// Component errors become AppError (source "CQV") where they reach a caller.
#include "IQV.h"
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <memory>

class CRQConfig;
class ICOMPortManager;
class IDevices;
class QWidget;

namespace Quorvane {
class Ccd;
class Device;
class DetectorChannel;
class FilterWheel;
class Monochromator;
class Polariser;
class QuorvaneLibrary;
}

class CQV : public QObject, public IQV {
    Q_OBJECT
public:
    struct Surroundings {
        std::shared_ptr<Quorvane::QuorvaneLibrary> Library;
        IDevices* Devices = nullptr;
        ICOMPortManager* COMPorts = nullptr;
        // The main window shows the detector node (its fAddQVSCDNode) / refreshes the hardware tree.
        std::function<void()> AddSCDNode;
        std::function<void()> UpdateHardwareTree;
        // Parent of the chooser; none in tests.
        QWidget* DialogParent = nullptr;
    };
    // How long each wait on the library may last before it counts as an error (ms).
    struct Limits {
        qint64 InitialiseMs = 30000;       // a component's Initialize event
        qint64 MoveMs = 60000;             // busy turning False, then ready turning True
        qint64 AcquisitionExtraMs = 10000; // beyond the integration time
    };
    // Error numbers raised by this class (the library's own errors and the waits' time-outs).
    static constexpr qint32 ErrComponent = static_cast<qint32>(0x80040000u) + 4001;
    static constexpr qint32 ErrTimedOut = static_cast<qint32>(0x80040000u) + 4002;

    // Reads Present, SystemName, Debug and DebugDevices (the creation's log lines).
    explicit CQV(Surroundings links);
    CQV(Surroundings links, Limits limits);
    // Closes every component in the shutdown order (nothing but log lines in debug mode).
    ~CQV() override;

    // ---- Start-up and stored values
    bool Present() const override;
    bool Initialise() override;
    bool InitOK() const { return m_initOK; }
    bool InDebugMode() const { return m_inDebugMode; }
    QString SystemName() const { return m_systemName; }
    static QString RegistryBase() { return QStringLiteral("Settings\\Quorvane"); }
    // The section of the current configuration's values.
    QString ConfigSection() const;
    bool ConfigExists(const QString& name) const;
    void ConfigCreate(const QString& name);
    void ConfigWriteString(const QString& key, const QString& value);
    bool fBrisquelUSB() const override { return m_fBrisquelUSB; }

    // ---- Positions and optics
    float Pos(qint32 df) override;
    void SetPos(qint32 df, float pos) override;
    float Calibration(qint32 df) override;
    void SetCalibration(qint32 df, float value) override;
    bool Calibrating() override { return m_calibrating; }
    void SetCalibrating(bool on) override { m_calibrating = on; }
    QString Name(qint32 df) override;
    float MinPos(qint32 df) override;
    float MaxPos(qint32 df) override;
    qint32 Grating(qint32 df) override;
    void SetGrating(qint32 df, qint32 density) override;
    qint32 GratingTurretItem(qint32 df, qint32 index) override;
    qint32 NumberOfGratings(qint32 df) override;
    qint32 GratingTurretIndex(qint32 df) override;
    void SetGratingTurretIndex(qint32 df, qint32 index) override;
    float Dispersion(qint32 df) override;
    bool QVHasSlits(qint32 df) override;
    bool QVHasFW(qint32 df) override;
    double SlitMin(qint32 df) override;
    double SlitMax(qint32 df) override;
    double SlitSize(qint32 df) override;
    void SetSlitSize(qint32 df, double size) override;
    bool HasMirror(qint32 df, qint32 location) override;
    qint32 MirrorPosition(qint32 df, qint32 location) override;
    void SetMirrorPosition(qint32 df, qint32 location, qint32 position) override;
    qint32 Shutter() const override;
    void SetShutter(qint32 state) override;
    bool ExMopolValid() const;
    bool Em1MopolValid() const;
    bool Em2MopolValid() const override;
    qint32 NumMopols() const;
    bool IsMopolIn(qint32 df) override;
    bool MoveMopolIn(qint32 df) override;
    bool MoveMopolOut(qint32 df) override;
    qint32 NbOfFilters(qint32 df) override;
    qint32 FilterPosition(qint32 df) override;
    void SetFilterPosition(qint32 df, qint32 position) override;
    double FilterDescription(qint32 df, qint32 index) override;

    // ---- Detector channels and lamps
    bool SCDPresent() const override;
    bool SCD_RPresent() const override;
    QString scdName() const override;
    qint32 SCDBias() const override;
    void SetSCDBias(qint32 volts) override;
    qint32 SCDLimit() const override;
    void SetSCD_R_Units() override;
    void SetSCD_R_IntegrationTime(double seconds) override;
    void SetSCD_R_Gain(double gain);
    double SCD_R_Acquire() override;
    void StartSCD_R_Acquire() override;
    double FinishSCD_R_Acquire() override;
    bool XePower() const override;
    void SetXePower(bool on) override;
    bool PhosLampIn() const override;
    void SetPhosLampIn(bool in) override;
    void GoSteadyState() override;
    void OpenCCDshutter() override;
    void CloseCCDshutter() override;

    // The component in a slot (tests, the simulated detector's signal).
    Quorvane::Monochromator* Mono(qint32 df) const;
    Quorvane::Polariser* Mopol(qint32 df) const;
    Quorvane::FilterWheel* FW(qint32 df) const;
    Quorvane::DetectorChannel* SCD_R() const { return m_scdR.get(); }
    Quorvane::DetectorChannel* SCD_S() const { return m_scdS.get(); }
    Quorvane::DetectorChannel* SCD_T() const { return m_scdT.get(); }

private:
    // Per monochromator (device functions 1-3).
    struct MonoState {
        double WavelengthMin = 0, WavelengthMax = 0;
        std::array<qint32, 3> SlitLocation{0, 0, 0};   // entrance, exit, intermediate (-1 none)
        double SlitMin = 0, SlitMax = 0;
        float Dispersion = 0;
        bool HasSlits = false, HasFW = false, HasShutter = false;
    };
    enum class Status { NotOpened = 0, Opened = 1, Emulated = 2 };

    // ---- Start-up (CQV_Startup.cpp)
    void ClassInitialize();
    void Terminate();
    void RunInitialise();
    Status OpenOrEmulate(Quorvane::Device& device, const QString& kind, bool isCcd);
    // Creates, loads and starts one slot; waits for its Initialize event unless told not to.
    void StartSlot(Quorvane::Device& device, const QString& what, const QString& kind, bool* initialisedFlag,
                   bool initialise = true);
    void RegisterDevice(qint32 df);
    void ReserveDetectorPort(qint32 port);
    void ConnectEvents(Quorvane::Device& device, const QString& name, bool logAll, std::function<void()> onInitialize);
    bool Setting(const QString& section, const QString& key, bool def) const;
    QString SettingText(const QString& section, const QString& key, const QString& def) const;
    void SaveConfigValue(const QString& key, const QVariant& value);

    // ---- Event handlers (CQV_Optics.cpp, CQV_Detectors.cpp)
    void MonoInitialize(qint32 df);
    void MopolInitialize(qint32 df);
    void FWInitialize(qint32 df);
    void SCDInitialize(char channel);
    void CCDInitialize();

    // ---- Waits (CQV_Optics.cpp): each throws AppError ErrTimedOut past its limit.
    void WaitForMonoReady(Quorvane::Monochromator& mono);
    void WaitForMopolReady(Quorvane::Polariser& mopol);
    void WaitForFilterWheel(Quorvane::FilterWheel& wheel);
    void Wait(const std::function<bool()>& done, qint64 limitMs, const QString& what);

    // ---- Helpers
    Quorvane::Monochromator& NeedMono(qint32 df, const char* member) const;
    Quorvane::FilterWheel& NeedFW(qint32 df, const char* member) const;
    void ReadWavelengthRange(qint32 df);
    void SetAllSlits(qint32 df, double width);
    // The S channel, else the T channel; null when neither exists.
    Quorvane::DetectorChannel* SignalChannel() const;
    QString SignalChannelLetter() const;
    [[noreturn]] void Fatal(const QString& logLine) const;
    static QString ErrorText(qint32 number, const QString& description);
    void ShowError(const QString& text) const;

    Surroundings m_links;
    Limits m_limits;
    CRQConfig* m_config = nullptr;

    QString m_systemName;
    bool m_inDebugMode = false;
    QString m_debugDevices;
    bool m_initOK = false;
    bool m_calibrating = false;
    bool m_fBrisquelUSB = false;
    bool m_shuttersOpen = false;
    qint32 m_scdBias = 0;
    bool m_scdRStarted = false;   // an R acquisition started and not yet read
    QString m_scdName;
    bool m_ccdInitialised = false;
    QString m_currentConfig;
    qint32 m_detectorUsed = 0;

    std::array<std::unique_ptr<Quorvane::Monochromator>, 3> m_mono;
    std::array<std::unique_ptr<Quorvane::Polariser>, 3> m_mopol;
    std::array<std::unique_ptr<Quorvane::FilterWheel>, 3> m_fw;
    std::unique_ptr<Quorvane::DetectorChannel> m_scdR, m_scdS, m_scdT;
    std::unique_ptr<Quorvane::Ccd> m_ccd;
    std::array<bool, 3> m_monoInit{}, m_mopolInit{}, m_fwInit{};
    bool m_scdRInit = false, m_scdSInit = false, m_scdTInit = false;
    bool m_initFailed = false;   // an Initialize handler failed while start-up waited for it
    std::array<MonoState, 3> m_monoState{};
    std::array<bool, 3> m_mopolIn{};
};
