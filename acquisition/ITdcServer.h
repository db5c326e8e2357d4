#pragma once
// The hub TDC card's server: the object through which the program configures the card, reads
// its histogram blocks, rate meters and times, and reaches the hub's controller and motors
// over USB. Every call the program makes is here by name; what the card does inside is the
// server's business. A call that fails throws AppError (its description is what the caller
// logs). Booleans are plain bools; "by reference" outputs are return values.
//
// The fixed set-up calls of the connect sequence (InitStep...) carry values the program does
// not interpret; an implementation may treat them as no-ops.
//
// Servers are made by TdcServerFactory so that a test (or another build) gives its own.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class ITdcServer {
public:
    virtual ~ITdcServer() = default;

    // ---- Connection and the connect sequence
    virtual bool IsConnected() = 0;
    // 2: ordinary software-started acquisitions; 4: the triggered mapping run.
    virtual void SetAcquisitionMode(qint32 mode) = 0;
    virtual void InitStep50() = 0;
    virtual void InitStep47(bool value) = 0;
    virtual void InitStep41() = 0;
    virtual void InitStep24(qint32 value) = 0;
    virtual void InitStep25(qint32 value) = 0;
    virtual void InitStep27(qint32 value) = 0;
    virtual void InitStep28(qint32 value) = 0;
    virtual void InitStep29(bool value) = 0;
    virtual void InitStep30(bool value) = 0;
    virtual void InitStep31(qint32 value) = 0;
    virtual void InitStep32(bool value) = 0;
    virtual void InitStep26(bool a, qint32 b, bool c) = 0;
    virtual void InitStep21(qint32 value) = 0;
    virtual void InitStep20(qint32 value) = 0;
    virtual void InitStep17() = 0;
    virtual void SetActive(bool active) = 0;
    virtual QString GetUSBVersion() = 0;
    virtual qint32 GetFPGAVersion() = 0;
    virtual qint32 ReadBoardOptions() = 0;
    // The board's identifier, one character code per byte.
    virtual QByteArray ReadPCBID(qint32 which) = 0;
    virtual void SetTypeBi(qint32 value) = 0;

    // ---- Inputs (threshold inputs: 1 start A, 2 start B, 3 stop 1)
    virtual void SetInputThreshold(qint16 input, float volts) = 0;
    virtual void SetStartAEdge(bool rising) = 0;
    virtual void SetStopEdge(qint32 stopInput, bool rising) = 0;
    // Bit 0 start A, bit 1 start B, bit 2 stop 1: set for a falling-edge input.
    virtual void SetFallingEdgeMask(qint32 mask) = 0;
    virtual void SetStopDisablesStop(bool enabled) = 0;
    // 2 when start A triggers on the rising edge, else 1.
    virtual void SelectStartEdge(qint32 edge) = 0;
    virtual void SetIntegrationTime(qint32 value) = 0;

    // ---- Calibration data in the card's EEPROM
    virtual QByteArray ReadAdjustBytes() = 0;     // 9 bytes
    virtual void LoadAdjustBytes(const QByteArray& bytes) = 0;
    virtual qint32 ReadCTWord() = 0;
    virtual void LoadCTWord(qint32 word) = 0;
    // Curve 1 or 2: 4096 values, indices 0 to 4095.
    virtual std::vector<float> ReadCorrectionCurve(qint32 curve) = 0;
    virtual bool IsCalibrationLocked() = 0;
    // Analogue channel 7: the board temperature sensor.
    virtual float ReadAnalogue(qint32 channel) = 0;

    // ---- Histogram, times and presets
    virtual void SelectTimeRange(qint16 index) = 0;
    // Clears the histogram and the times; the next blocks start from zero.
    virtual void ClearHistogram() = 0;
    // The counts accumulated since the previous read, indices 0 to its last (at most 4096).
    virtual std::vector<qint32> ReadHistogramBlock() = 0;
    // Meter 0 the sync rate, 1 to 6 the rate meters (TdcRateMeters.h: which holds what), in
    // counts per second.
    virtual qint32 ReadRate(qint16 meter) = 0;
    virtual qint32 ReadRealTime() = 0;          // ms since the last clear
    virtual qint32 ReadLiveTime() = 0;
    virtual void SetRealTimePreset(qint32 ms) = 0;
    virtual void EnableRealTimePreset(bool enabled) = 0;
    virtual bool RealTimePresetReached() = 0;
    virtual void SetSweepsPreset(qint32 sweeps) = 0;
    // 1 at a start, 2 after a histogram stall.
    virtual void ResetCard(qint32 code) = 0;
    virtual void HoldForReset(bool hold) = 0;

    // ---- Long (MCS) ranges and the phosphorimeter
    // enable 0/1, window start and end in ns, light source is master, triggered from start B
    // (0/1), the range's code.
    virtual void SetTriggerWindow(qint32 enable, qint32 startNs, qint32 endNs, bool master, qint32 startB, qint16 rangeCode) = 0;
    virtual void SetMaxTriggerRate(qint32 hz) = 0;
    // 0 with the lamp in, 1 with it out.
    virtual qint32 ReadMirrorSensor() = 0;
    virtual void SetOutputLine(qint32 level) = 0;

    // ---- The hub's controller and motors over USB
    // count: the data's last index when that is above 0, else 0.
    virtual void SendPICCommand(quint8 command, qint32 count, const QByteArray& data) = 0;
    virtual QByteArray ReadPICReply(qint32 length) = 0;
    // direction: the MOVEMONO codes 0-3.
    virtual void MoveMotor(quint8 channel, qint32 steps, quint8 direction) = 0;

    // ---- Triggered mapping acquisitions
    virtual void PrepareTriggered() = 0;
    virtual void SetTriggeredScan(qint32 points, const QString& scanFile) = 0;
    virtual void AbortTriggered() = 0;
    virtual std::vector<float> ReadTriggeredResultA() = 0;
    virtual std::vector<float> ReadTriggeredResultB() = 0;
    virtual std::vector<float> ReadTriggeredResultC() = 0;
    virtual std::vector<double> ReadTriggeredResultD() = 0;
    virtual void EndTriggered() = 0;
    virtual void StartTriggered() = 0;
    virtual void ConfigureTriggered(qint32 value, qint32 clockDivider, float nsPerChannel) = 0;
    virtual void ConvertScanFile(const QString& scanFile, float nsPerChannel, qint32 value, qint32 clockDivider, qint32 a, qint32 b) = 0;
    virtual qint32 ReadConversionProgress() = 0;   // percent
    virtual qint32 ReadNumberAcquired() = 0;
};

namespace TdcServerFactory {
using Factory = std::function<std::unique_ptr<ITdcServer>()>;
// Replaces the maker of servers (an empty factory restores the default, the simulated server).
void Install(Factory factory);
// A new server; nullptr when it could not be made.
std::unique_ptr<ITdcServer> Create();
}
