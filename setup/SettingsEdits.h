#pragma once
// What the advanced settings dialog holds while it is open: one changed-flag per group of
// settings (each applied by its own step) and the values being edited that no single control
// keeps (the new ADC size, the hub TDC inputs, the MCS options).
#include <QtGlobal>
#include <array>
#include <bitset>

enum class SettingsGroup : int {
    BgRatePeriod, Alpha, AutoCalibMonos, AutoCalibMopols, AutoCalibTurret, GraphHighlight, DisableYZoom,
    ADCSize, TDCInputs, Discriminators, SAFEMode, TempPolling, TempType, TempPort, TempLimits, FactoryReload,
    Turret, Mcs,
    Count
};

// The MCS options of Settings\MCS as the DAQ-2 page edits them (the dialog's defaults for a
// key never written).
struct McsEditValues {
    qint16 Mode = 1;               // 0 handshake, 1 master, 2 slave
    qint16 SyncIn = 0;             // 0 TAC start, 1 port A
    double SyncOutWidth = 0.0;     // ms
    double SyncOutDelay = 0.0;     // ms
    bool SyncOutBetween = false;
    qint32 SyncOutBetweenFreq = 50;    // Hz
    double SyncOutBetweenDuty = 0.5;
    qint16 CountMode = 0;          // 0 TAC stop, 1 TAC start
    bool DisplayLive = true;
    qint32 DisplayUpdate = 1;      // sweeps
    qint32 W = 10;                 // ns
    bool fRateLimit = false;
    qint32 iRateLimit = 35;        // Hz
};

// One hub TDC input (0 StartA, 1 Stop, 2 StartB).
struct TdcInputEdit {
    double Threshold = 0.0;        // volts
    bool RisingEdge = false;
};

struct SettingsEdits {
    std::bitset<static_cast<size_t>(SettingsGroup::Count)> Changed;
    bool IsChanged(SettingsGroup g) const { return Changed.test(static_cast<size_t>(g)); }
    void Mark(SettingsGroup g, bool on = true) { Changed.set(static_cast<size_t>(g), on); }

    qint16 NewADCSize = 0;
    std::array<TdcInputEdit, 3> TdcInputs{};
    McsEditValues Mcs;
    bool McsLoaded = false;        // read from the settings once per opening
    // The controller's poll state when the dialog loaded; what the close restores (the
    // temperature step of Apply replaces it).
    bool SavedPollState = false;
};
