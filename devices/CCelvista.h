#pragma once
// The Raman microscope link: the program's one link to the maker's Raman spectrograph (and,
// for Raman type 1, the microscope system built around it). It reads the system description
// from Settings\Raman, registers the spectrograph as one, two or three monochromators with
// the device registry (connector 6), answers what the registry routes to connector 6, and
// offers the microscope's own members (mirrors, lamps, camera, temperatures, microscope mode)
// to the main window, the hardware tree and the two Raman windows. Every motor is driven
// through the instrument's control (RamanControl), which the video window carries.
//
// In emulation (Settings\Raman Debug) the spectrograph is not driven: its values live in
// Settings\Raman\Debug.
//
// Every wait on the control has a time-out: a motor that never stops, or a move that is
// refused, raises AppError, which the members that catch errors log (and answer 0) and the
// others pass to their caller.
#include "ICelvista.h"
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>
#include <functional>
#include <memory>

class FOstrine_video;
class IDevices;
class QWidget;
class RamanControl;

class CCelvista : public ICelvista {
public:
    struct Surroundings {
        std::shared_ptr<RamanControl> Control;
        IDevices* Devices = nullptr;
        // The splash window's status text during start-up.
        std::function<void(const QString&)> Splash;
        std::function<void()> UpdateHardwareTree;
        // The hub TDC card's output line (microscope mode); empty when the line is not used.
        std::function<void(qint32)> SetOutputLine;
        // The microscope library's white lamp: 1 on, 0 off.
        std::function<void(qint32)> SetMicroscopeWhiteLamp;
        std::function<qint32()> MicroscopeWhiteLamp;
        // True once the program's final close has begun.
        std::function<bool()> FinalClose;
        // Owner of the Raman windows; with LoadWindow the video window is loaded (hidden) on
        // the first use of the control, as it carries the control.
        QWidget* WindowParent = nullptr;
        bool LoadWindow = false;
    };
    // How long each wait on the control may last before it counts as an error (ms).
    struct Limits {
        qint64 MoveMs = 120000;          // a motor's move, or all motors
        qint64 FrameMs = 5000;           // the camera's next picture
        qint64 SpectrumExtraMs = 30000;  // a spectrum, beyond its accumulation time
    };
    // Error numbers raised by this class (the control's own errors and the waits' time-outs).
    static constexpr qint32 ErrControl = static_cast<qint32>(0x80040000u) + 4101;
    static constexpr qint32 ErrTimedOut = static_cast<qint32>(0x80040000u) + 4102;
    static constexpr qint32 ErrListTooLong = 9;   // subscript out of range
    // Capacity of an extended filter list.
    static constexpr qint32 MaxExtendedFilters = 32;

    // Creation: reads Present, SystemName, Debug, the slit and pinhole presence, and (outside
    // emulation, unless DoNotInit) calibrates the instrument.
    explicit CCelvista(Surroundings around);
    CCelvista(Surroundings around, Limits limits);
    // Shutdown's log lines; the video window goes with the link.
    ~CCelvista() override;

    const Limits& WaitLimits() const { return m_limits; }
    RamanControl& Control() const;
    IDevices* Devices() const { return m_around.Devices; }
    bool FinalClose() const { return m_around.FinalClose && m_around.FinalClose(); }
    void UpdateHardwareTree() const {
        if (m_around.UpdateHardwareTree) m_around.UpdateHardwareTree();
    }
    // The video window when loaded (null otherwise); VideoForm loads it.
    FOstrine_video* LoadedVideoForm() const { return m_video.get(); }
    FOstrine_video& VideoForm() const;
    QString RegistryBase() const { return QStringLiteral("Settings\\Raman"); }

    // ---- Start-up and state
    bool Present() const override;
    QString SystemName() const override { return m_systemName; }
    void Initialise() override;
    bool InitOK() const override { return m_initOK; }
    qint32 RamanType() const override;
    qint32 DeviceType() const override;
    bool InDebugMode() const { return m_inDebugMode; }
    bool HasSlits() override { return m_hasSlits; }
    bool HasHole() override { return m_hasHole; }
    bool Calibrating() override { return m_calibrating; }
    void SetCalibrating(bool on) override { m_calibrating = on; }
    qint32 MicroscopeMode() const override { return m_microscopeMode; }
    void SetMicroscopeMode(qint32 mode) override;
    QString Name(qint32 df) override;
    void WaitForMotor(const QString& motor) const;
    void WaitForAllMotors() const;
    void Calibration() override;
    void LoadConfiguration() override;

    // ---- Spectrograph
    float Pos() override;
    void SetPos(float pos) override;
    float MinPos() override;
    float MaxPos() override;
    float CurrentGratingMinPos() override;
    float CurrentGratingMaxPos() override;
    qint32 Grating() const override;
    void SetGrating(qint32 grooves) override;
    qint32 GratingTurretItem(qint32 index) override;
    qint32 NumberOfGratings() const override;

    // ---- Slit, pinhole, ND filter wheel
    double SlitSize() const override;
    void SetSlitSize(double size) override;
    double SlitMin() override;
    double SlitMax() override;
    qint32 NumberOfDiscreteSlits() const override;
    double DiscreteSlitSizeValue(qint32 index) override;
    double HoleSize() const override;
    void SetHoleSize(float size) override;
    double HoleMin() override;
    double HoleMax() override;
    qint32 NumberOfDiscreteHoles() const override;
    double DiscreteHoleSizeValue(qint32 index) override;
    qint32 NumberOfFilters() override;
    qint32 FilterIndex() override;
    void SetFilterIndex(qint32 index) override;
    double FilterValue() const override;
    void SetFilterValue(double value);
    double FilterWheelItem(qint32 index) override;
    QString FilterWheelItemName(qint32 index) override;

    // ---- Edge and emission filters (the program's own lists when extended)
    bool ExtendedEdgeFilters() const { return m_edge.Extended; }
    bool ExtendedEmissionFilters() const { return m_emission.Extended; }
    qint32 NumberOfEdgeFilters() const override;
    qint32 ActiveEdgeFilterIndex() override;
    void SetActiveEdgeFilterIndex(qint32 index) override;
    QString EdgeFilterName(qint32 index) const override;
    double EdgeFilterValue(qint32 index) override;
    QString ActiveEdgeFilterName() const override;
    qint32 NumberOfEmissionFilters() const override;
    qint32 ActiveEmissionFilterIndex() const override;
    void SetActiveEmissionFilterIndex(qint32 index);
    double EmissionFilterItem(qint32 index) override;
    QString EmissionFilterItemName(qint32 index) override;
    QString ActiveEmissionFilterName() const override;
    double EmissionFilterValue() override;
    void SetEmissionFilterValue(double value) override;

    // ---- Shutters, mirrors, lamps, camera, temperatures
    qint32 Shutter() const override;
    void SetShutter(qint32 state) override;
    qint32 LaserShutter();
    void SetLaserShutter(qint32 state);
    qint32 TrinoPos();
    void SetTrinoPos(qint32 pos);
    qint32 VideoBS();
    void SetVideoBS(qint32 pos);
    qint32 FibreEntrance();
    void SetFibreEntrance(qint32 pos);
    double WhiteLampPos();
    void SetWhiteLampPos(double value);
    bool HasWhiteLamp();
    void SetActiveCamera(qint32 camera);
    double SystemTemperature(qint32 sensor);
    // The microscope library's white lamp (1 on, 0 off); 0 when there is no library.
    qint32 MicroscopeWhiteLamp() const;
    void SetMicroscopeWhiteLamp(qint32 on);

    // ---- Windows
    void ShowVideo(bool videoOnly) override;
    void UnloadVideoForm() override;
    void ShowSetup() override;

private:
    // One kind of extended filter list (edge or emission).
    struct FilterList {
        bool Extended = false;
        qint32 Count = 0;
        QStringList Names;
        QVector<qint32> Steps;
        QVector<qint32> Values;
        qint32 Active = 0;
    };
    void ReadFilterList(FilterList& list, const QString& kindKey, const QString& section, const QString& indexKey);

    // The control's operations, its errors raised as AppError.
    QVariant Read(const QString& motor, qint32 item) const;
    double ReadNumber(const QString& motor, qint32 item) const;
    qint32 Move(const QString& motor, double value, const QString& unit, qint32 mode);
    void MoveAndWait(const QString& motor, double value, const QString& unit, qint32 mode);
    qint32 IsBusy(const QString& motor, qint32 command) const;

    // Settings of Settings\Raman and its Debug section.
    QString Setting(const QString& key, const QVariant& fallback) const;
    double SettingNumber(const QString& key, double fallback) const;
    bool SettingBool(const QString& key, bool fallback) const;
    QString DebugSetting(const QString& key, const QVariant& fallback) const;
    double DebugNumber(const QString& key, double fallback) const;
    void SaveDebug(const QString& key, const QVariant& value) const;
    qint32 GratingIndexNow();
    float GratingLimit(const char* which, qint32 grating) const;
    void Splash(const QString& text) const;
    void CalibrateMotor(const QString& text, const QString& motor);
    void CloseShutter();
    void OpenShutter();

    Surroundings m_around;
    Limits m_limits;
    bool m_inDebugMode = false;
    bool m_initOK = false;
    bool m_calibrating = false;
    QString m_systemName;
    QString m_deviceType;
    bool m_hasSlits = false;
    bool m_hasHole = false;
    mutable qint32 m_lastCommand = 0;
    bool m_detectorShutterOpen = false;
    qint32 m_microscopeMode = 0;
    FilterList m_edge;
    FilterList m_emission;
    mutable std::unique_ptr<FOstrine_video> m_video;
};
