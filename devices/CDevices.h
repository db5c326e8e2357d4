#pragma once
// CDevices: the one door through which the program moves and reads every motorised optical
// device (monochromators, polarisers, the sample turret), whatever carries it. For each device
// function it keeps whether a device is registered, its connector and its channel, and routes
// every request by the connector to the owner of that hardware: the hub, the motor box, the
// spectrometer optics or the Raman link. Owners register their devices while they start; the
// registry itself stores nothing between runs.
//
// An owner that is not there (null) answers as its Absent* form does, so a request routed to
// a released owner never crashes. Device functions outside 1-9 are never registered: they
// read as unregistered, and registering them is refused with a warning.
//
// Remove keeps a function's connector and channel. The members that read the connector field
// without asking whether the device is registered (Calibrating, CanCalibrate, CanSetEnable,
// Is8100KSeries, IsMopolIn, MoveMopolIn/Out) therefore still reach the old carrier; when the
// main window has released that carrier meanwhile, they get its absent answers.
#include "IDevices.h"
#include <array>

class CDevices : public IDevices {
public:
    CDevices();
    ~CDevices() override;

    // ---- Owners
    void SetHub(IHubDevices* hub) override { m_hub = hub; }
    void SetMCBox(IMCBox* box) override { m_mcBox = box; }
    void SetQV(IQV* qv) override { m_qv = qv; }
    void SetCelvista(ICelvista* celvista) override { m_celvista = celvista; }

    // ---- Registration
    void Add(qint32 df) override;
    void Remove(qint32 df) override;
    bool Valid(qint32 df) const override;
    qint32 Connector(qint32 df) override { return ConnectorOf(df); }
    void SetConnector(qint32 df, qint32 connector) override;
    qint32 Channel(qint32 df) override;
    void SetChannel(qint32 df, qint32 channel) override;
    bool AnyDevices() const override { return m_anyDevices; }
    qint32 NumMonos() const override { return m_numMonos; }
    qint32 NumMopols() const override { return m_numMopols; }
    bool CanSetEnable(qint32 df) const override;
    bool CanCalibrate(qint32 df) const override;
    bool Is8100KSeries(qint32 df) const override;
    bool TurretIsExternal() const override;

    // ---- Positions, enables, shutters, calibration, limits
    DevicePos PosValue(qint32 df) override;
    void SetPosValue(qint32 df, const DevicePos& pos) override;
    double Pos(qint32 df) override { return PosValue(df).ToDouble(); }
    void SetPos(qint32 df, double pos) override { SetPosValue(df, DevicePos::FromDouble(pos)); }
    bool Enabled(qint32 df) const override;
    void SetEnabled(qint32 df, bool enabled) override;
    DevicePos OptoPos(qint32 df) override;
    void SetOptoPos(qint32 df, const DevicePos& pos) override;
    qint32 Shutter(qint32 df) override;
    void SetShutter(qint32 df, qint32 state) override;
    bool Calibrating(qint32 df) override;
    void SetCalibrating(qint32 df, bool on) override;
    float MinPos(qint32 df, bool fCalibMin) const override;
    float MaxPos(qint32 df) const override;
    double MaxOfAllMonos() const override;
    QString Name(qint32 df) override;
    qint32 FindOpto(qint32 df) override;
    bool IsMopolIn(qint32 df) const override;
    bool MoveMopolIn(qint32 df) override;
    bool MoveMopolOut(qint32 df) override;

    // ---- Optics options (CDevices_Options.cpp)
    qint32 Grating(qint32 df) override;
    void SetGrating(qint32 df, qint32 grooves) override;
    QString GratingString(qint32 df) override;
    qint32 GratingTurretItem(qint32 df, qint32 index) override;
    qint32 NumberOfGratings(qint32 df) override;
    float Dispersion(qint32 df) override;
    QString DispersionString(qint32 df) override;
    float CurrentGratingMinPos(qint32 df) override;
    DevicePos CurrentGratingMaxPos(qint32 df) override;
    bool HasSlits(qint32 df) override;
    double SlitMin(qint32 df) override;
    double SlitMax(qint32 df) override;
    double SlitSize(qint32 df) override;
    void SetSlitSize(qint32 df, double size) override;
    qint32 NumberOfDiscreteSlits(qint32 df) override;
    double DiscreteSlitValue(qint32 df, qint32 index) override;
    bool HasHole(qint32 df) override;
    double HoleMin(qint32 df) override;
    double HoleMax(qint32 df) override;
    double HoleSize(qint32 df) override;
    void SetHoleSize(qint32 df, double size) override;
    qint32 NumberOfDiscreteHoles(qint32 df) override;
    double DiscreteHoleValue(qint32 df, qint32 index) override;
    bool HasFilters(qint32 df) override;
    qint32 NumberOfFilters(qint32 df) override;
    double FilterWheelItem(qint32 df, qint32 index) override;
    QString FilterWheelItemName(qint32 df, qint32 index) override;
    double FilterValue(qint32 df) override;
    void SetFilterValue(qint32 df, double value) override;
    qint32 NumberOfEdgeFilters(qint32 df) override;
    qint32 ActiveEdgeFilterIndex(qint32 df) override;
    void SetActiveEdgeFilterIndex(qint32 df, qint32 index) override;
    double EdgeFilterValue(qint32 df, qint32 index) override;
    qint32 NumberOfEmissionFilters(qint32 df) override;
    double EmissionFilterValue(qint32 df) override;
    void SetEmissionFilterValue(qint32 df, double value) override;
    double EmissionFilterItem(qint32 df, qint32 index) override;
    QString EmissionFilterItemName(qint32 df, qint32 index) override;
    bool HasMirror(qint32 df, qint32 location) override;
    qint32 MirrorPosition(qint32 df, qint32 location) override;
    void SetMirrorPosition(qint32 df, qint32 location, qint32 position) override;

private:
    struct DeviceEntry {
        bool Valid = false;
        qint32 Connector = 0;
        qint32 Channel = 0;
    };
    static bool InRange(qint32 df) { return df >= 1 && df <= 9; }
    // The connector when registered; otherwise 0 and the registry's warning.
    qint32 ConnectorOf(qint32 df) const;
    // The connector field as stored, registered or not (0 outside 1-9).
    qint32 ConnectorField(qint32 df) const;
    qint32 ChannelField(qint32 df) const;
    // The owners, or their absent forms while they are not there.
    IHubDevices& Hub() const;
    IMCBox& MCBox() const;
    IQV& QV() const;
    ICelvista& Celvista() const;
    // The box that asks the user to set a device by hand.
    void AskForHandMove(qint32 df, const DevicePos& pos, bool registered) const;
    qint32 HubFindOpto(qint32 df);
    // The warning of an option query that a carrier cannot answer: the member's text, DF and
    // the connector.
    static void OptionWarning(const char* text, qint32 df, qint32 connector);

    std::array<DeviceEntry, 10> m_devList{};   // index 1-9
    bool m_anyDevices = false;
    qint32 m_numMonos = 0;
    qint32 m_numMopols = 0;
    IHubDevices* m_hub = nullptr;
    IMCBox* m_mcBox = nullptr;
    IQV* m_qv = nullptr;
    ICelvista* m_celvista = nullptr;
};
