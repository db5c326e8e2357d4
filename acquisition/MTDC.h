#pragma once
// The hub's own TDC card (card type 4). The card is reached through its server (ITdcServer);
// this driver configures it, keeps a host copy of the histogram, takes the blocks the card
// counted every 100 ms (its own transfer timer runs while it acquires) and once more at the
// stop, applies the card's correction curves, the binning to the ADC size and the pulsed
// laser's prescale fold, redraws the live curve in its poll and stops the run on the peak
// preset or when the server reported its run-time preset.
//
// The same server carries the hub's byte commands when the hub is reached over USB: the
// driver is the hub link's ITDCPicChannel. It keeps the card's calibration file
// (adjustcal.txt in the program folder), written from the card's EEPROM when a new board is
// seen and read back at every connect.
//
// Every log line begins "usbDAQ." or "usbDAQ:". Everything runs on the user-interface thread.
#include "CardDisplay.h"
#include "ICardDriver.h"
#include "ITDCPicChannel.h"
#include <QString>
#include <array>
#include <memory>
#include <vector>

class ICardHost;
class ITDCCardHost;
class ITdcServer;
class QTimer;

class MTDC : public ITDCDriver, public ITDCPicChannel {
public:
    static constexpr qint32 MaxChannels = 4096;
    // Raw block channels 0 .. 4096.
    static constexpr qint32 RawChannels = 4097;
    // Time ranges up to this many ns are the TCSPC ranges; longer ones the MCS ranges.
    static constexpr double LongestTCSPCRangeNs = 110000.0;
    // A range past the longest TCSPC range: one of the long (MCS) ranges, whose sweeps the card
    // times from a trigger window.
    static constexpr bool IsMCSRange(double rangeNs) { return rangeNs > LongestTCSPCRangeNs; }

    // tdcHost: the window's laser, light source, optics, splash label and X range (nullptr:
    // none; the card then sees no laser, no light source and no optics, and shows nothing).
    MTDC(ICardHost& host, ITDCCardHost* tdcHost);
    ~MTDC() override;

    // ---- Connection
    // Makes and configures the server; False when any step failed (each is logged).
    bool Connect();
    // Clears the hub's display over USB and releases the server.
    void Disconnect();
    bool Connected() const { return m_server != nullptr; }
    // The server, shared with the pulsed laser (sync rate), the Raman microscope and the
    // mapping run (output line, triggered acquisitions); nullptr when not connected.
    ITdcServer* Server() override { return m_server.get(); }

    // ---- Calibration file
    static QString CalibrationFilePath();
    // Writes adjustcal.txt from the card's EEPROM.
    void LoadData();
    // Reads adjustcal.txt into the card and the driver (correction curves, TDCBaseTCal).
    void Calibrate() override;
    // The correction divisor of a raw channel (0..4095) in curve 1 or 2 (0: none).
    float CorrectionValue(qint32 channel, qint32 curve) const;

    // ---- ICardDriver
    bool Initialise() override { return Connect(); }
    void Release() override { Disconnect(); }
    void SetRunTimePreset(qint32 seconds) override;
    qint32 RunTimePreset() override;
    void SetPeakPreset(qint32 counts) override;
    qint32 PeakPreset() override { return m_peakPreset; }
    void SetSweepsPreset(qint32 sweeps) override;
    qint32 SweepsPreset() override { return m_sweepsPreset; }
    qint16 DataSize() override { return static_cast<qint16>(m_adcSize); }
    qint16 ADCSize() override { return static_cast<qint16>(m_adcSize); }
    void SetADCSize(qint16 size) override;
    qint16 MaxChans() override { return MaxChannels; }
    void SetRunTime(float seconds) override;
    float RunTime() override;
    void SetLiveTime(float value) override;
    float LiveTime() override;
    QString RunTimeStr() override { return QString(); }
    // The host histogram (preload and this run's counts), as GetData.
    VbArray<float> Data() override { return GetData(); }
    void ResetMaxFlag() override { m_live.ResetRequested = true; }
    bool EraseCard() override;
    // The Data write: the item's curve becomes the preload and the host histogram. A size
    // other than the ADC size, or a lower bound other than 1 outside the mapping mode, is
    // fatal (the card layer checks the item first).
    void LoadItemData(const VbArray<float>& curve) override;
    bool StartAcquire() override;
    bool StopAcquire() override;
    bool StoppedData(VbArray<float>& curve) override;
    void Poll() override;
    bool IsRunning() override { return m_running; }
    bool PeakReached() override { return m_peakReached; }
    bool RunEndsInPoll() override { return false; }

    // The host histogram as a curve 1 .. ADC size (reversed with the window's X order).
    VbArray<float> GetData();

    // ---- The 100 ms transfer: the card's own timer runs from a start to the stop; each of
    // its ticks is one Transfer (the next block, then the server's run-time question).
    // A stop takes the last block first, so the run keeps every count up to it.
    static constexpr qint32 TransferMs = 100;
    void Transfer();
    // The transfer timer's interval, 0 while it is stopped; the timer itself (tests fire it).
    qint32 TransferInterval() const;
    QTimer* TransferTimer() { return m_transferTimer.get(); }

    // ---- ITDCDriver
    bool ServerPresent() override { return m_server != nullptr; }
    qint32 GetRatemeter(qint16 ratemeterNumber) override;
    void DMAstoreHistogram() override;
    void CheckRunTimePreset() override;
    void SetIntegrationTime(qint32 time) override;
    double GetTrigger_voltage(qint16 input) override;
    void SetTrigger_voltage(qint16 input, double voltage) override;
    bool GetTrigger_risingedge(qint16 input) override;
    void SetTrigger_risingedge(qint16 input, bool risingEdge) override;
    bool GetStopDisStop() override { return m_stopDisStop; }
    void SetStopDisStop(bool enabled) override;
    void SetAcquisitionMode(qint32 mode) override;
    void SetTimeRange(qint16 rangeIndex) override;
    double TimeRangeNs() override;
    double NsPerChannel() override;
    void SendPICstring(quint8 command, const QVariant& data) override;
    QVariant ReadPICreply(qint32 replyLength) override;
    void SetCorrectionCurve(bool enabled) override { m_correctionOn = enabled; }
    bool GetCorrectionCurve() override { return m_correctionOn; }
    void ConfigureMCSmode(double timeRangeNs) override;
    void Reset(qint32 resetValue) override;
    void TDC_Initialise() override;
    ITDCPicChannel* PicChannel() override { return this; }
    void SetOutputLine(qint32 level) override;
    bool BoardOptionFlag() override { return m_boardOption; }
    float BoardTemperature() override;
    bool E2loadflag() override;
    void SetE2loadflag(bool load) override;

    // ---- ITDCPicChannel (the hub link over USB)
    void TDCSendPICstring(quint8 command, const QByteArray& data) override;
    QByteArray TDCReadPICreply(qint32 count) override;
    void MoveMotor(quint8 channel, qint32 steps, quint8 direction) override;

    // ---- Other reads
    // Whether the phosphorimeter mirror matches the trigger mode (a start needs it).
    bool isPhosMirrorInPosition();
    // ns per channel of a time range at the present ADC size.
    float ChannelWidth(qint16 rangeIndex) const;
    qint16 TimeRangeIndex() const override { return m_rangeIndex; }
    qint32 TriggerMode() override { return m_triggerMode; }
    bool PhosLampIn() const { return m_phosLampIn; }
    bool RunTimeReached() const { return m_runTimeReached; }
    double DeadTime() const { return m_deadTime; }
    // The host histogram and the preload, 0 .. ADC size - 1.
    const std::vector<qint64>& Histogram() const { return m_histogram; }
    const std::vector<qint64>& Preload() const { return m_preload; }

    // One transfer's arithmetic on a block (indices 0 .. block.size() - 1), added to the
    // histogram; public for the benchmark. False: an index outside an array (nothing added).
    struct FoldParameters {
        qint32 ClockDiv = 1;       // D
        qint32 Periods = 1;        // R
        double StartChannel = 0;   // a, displayed channels
        double PeriodChannels = 0; // P, displayed channels
    };
    bool AddBlock(const std::vector<qint32>& block, const FoldParameters& fold);

private:
    // Runs one step of the connect sequence under its rule: an error is logged and marks the
    // connect failed, and the sequence goes on.
    template <class F>
    void Step(F&& f);
    // TDC_Initialise's calls; an error throws.
    void ApplyInputs();
    void LampOut();
    void StallTest();
    // Reads the card's next block into the histogram; False when nothing was added (an error,
    // logged).
    bool StoreBlock();
    FoldParameters CurrentFold();
    // The correction divisor of raw channel i under the present range and flag (0: none).
    const float* ActiveCurve() const;

    ICardHost& m_host;
    ITDCCardHost* m_tdcHost;
    std::unique_ptr<ITdcServer> m_server;
    std::unique_ptr<QTimer> m_transferTimer;
    bool m_connectOk = true;

    qint32 m_adcSize = MaxChannels;
    std::vector<qint64> m_histogram;
    std::vector<qint64> m_preload;
    std::vector<qint32> m_raw;              // 0 .. 4096
    std::vector<qint64> m_fold;             // scratch of the prescale fold
    std::array<std::vector<float>, 2> m_curves;

    qint32 m_rtPresetMs = 0;
    qint32 m_peakPreset = 0;
    qint32 m_sweepsPreset = 0;
    qint64 m_realTimeOffsetMs = 0;
    qint64 m_liveTimeOffset = 0;
    bool m_running = false;
    bool m_peakReached = false;
    bool m_runTimeReached = false;
    qint32 m_stallCount = 0;
    bool m_countsSeen = false;
    qint16 m_rangeIndex = 0;
    double m_timeRangeNs = 0.0;
    qint32 m_triggerMode = 0;
    bool m_stopDisStop = false;
    bool m_correctionOn = true;
    bool m_phosLampIn = false;
    bool m_mirrorThroughSpectrometer = false;
    bool m_boardOption = false;
    CardDisplay::LiveMaximum m_live;
    double m_deadTime = 0.0;
    // What the last poll put on show, from which counts.
    struct Shown {
        bool Valid = false;
        bool Reversed = false;
        double DeadTime = 0.0;
        std::vector<qint64> Histogram;
        VbArray<float> Live;
        CardDisplay::Peak Peak;
    } m_shown;
};

// The hub TDC card's driver (the card registry's built-in factory for card type 4), given what
// the host offers the hub TDC card.
std::unique_ptr<ICardDriver> MakeTDCDriver(ICardHost& host);
// Registers it again (after a test replaced or removed it).
void RegisterTDCDriver();
