#pragma once
// The hub TDC card's server without hardware. The card counts all the time, paced by the
// monotonic clock (platform/clock/Clock.h): whenever the program reads a block, a rate or a time, the
// elapsed time since the last look is counted into the card's histogram by the counts source.
// A block read returns what was counted since the previous read and starts again from zero.
// The run-time preset stops the counting at the preset; a clear restarts the times.
//
// The counts source is replaceable (the instrument physics sets its own); the default draws a
// single-exponential decay convolved with a Gaussian response, with Poisson noise, at a fixed
// count rate.
//
// The hub's controller is reached through the card's PIC channel: commands go to a simulated
// hub (SimHubModel), either the server's own or one the owner shares with the serial peer, so
// one simulated instrument answers both.
//
// In acquisition mode 4 the triggered calls run SimTriggeredAcquisition: after StartTriggered
// each pulse of the microscope stage (the trigger feed) closes one decay, and ConvertScanFile
// writes the decays into the scan file on the clock.
//
// Every call is recorded by name with its arguments ("SetAcquisitionMode(2)"); a call can be
// made to fail once (it throws AppError) to test the caller's error handling.
#include "ITdcServer.h"
#include "SimHubModel.h"
#include "SimRandom.h"
#include "SimTDCPicChannel.h"
#include "SimTriggeredAcquisition.h"
#include <array>
#include <functional>
#include <memory>
#include <QStringList>
#include <set>

class SimTdcServer : public ITdcServer {
public:
    static constexpr qint32 Channels = 4096;
    static constexpr qint32 RateMeters = 7;   // numbered as TdcRateMeters.h says
    // Time-range indices above this are the long (MCS) ranges.
    static constexpr qint16 LastTCSPCRangeIndex = 10;

    // What the counts source is asked to count.
    struct Span {
        double Seconds = 0.0;        // elapsed time to count
        qint16 TimeRangeIndex = 0;   // the selected time range
        // False past the run-time preset: the histogram no longer counts (the block is thrown
        // away), only the rate meters do.
        bool Stored = true;
    };
    // Adds the counts of the span to the block (Channels elements) and sets the rate meters'
    // values in counts per second (RateMeters elements).
    using CountsSource = std::function<void(const Span& span, std::vector<qint32>& block, std::array<double, RateMeters>& rates)>;

    // With its own simulated hub.
    explicit SimTdcServer(quint64 seed = Sim::SimRandom::DefaultSeed);
    // With a hub shared with another channel (the serial peer); it must outlive the server.
    SimTdcServer(SimHubModel& hub, quint64 seed = Sim::SimRandom::DefaultSeed);
    ~SimTdcServer() override;

    // ---- Configuration
    void SetCountsSource(CountsSource source);
    // The default source's count rate (counts per second stored) and sync rate.
    void SetDefaultRates(double countsPerSecond, double syncPerSecond);
    void SetConnected(bool connected) { m_connected = connected; }
    void SetPCBID(const QByteArray& id) { m_pcbId = id; }
    void SetFPGAVersion(qint32 version) { m_fpga = version; }
    void SetBoardOptions(qint32 options) { m_boardOptions = options; }
    void SetCalibrationLocked(bool locked) { m_locked = locked; }
    void SetMirrorSensor(qint32 value) { m_mirror = value; }
    // EEPROM contents read by the calibration file's writer.
    void SetAdjustBytes(const QByteArray& bytes) { m_adjustBytes = bytes; }
    void SetCTWord(qint32 word) { m_ctWord = word; }
    void SetCorrectionCurve(qint32 curve, std::vector<float> values);
    // A stalled card's inputs (sync, detector) go on counting, but it stores nothing and its hit
    // meter reads 0 until it is reset (code 2).
    void SetStalled(bool stalled) { m_stalled = stalled; }
    // Where the stage's trigger pulses come from and what the sample gives where they go out
    // (the triggered acquisition); unset: no pulses, the slide's default sample.
    void SetTriggerFeed(SimTriggeredAcquisition::TriggerFeed feed) { m_triggered.SetFeed(std::move(feed)); }
    void SetTriggeredSample(SimTriggeredAcquisition::SampleSource source) { m_triggered.SetSampleSource(std::move(source)); }
    // The next call of that name throws AppError.
    void FailNext(const QString& call) { m_failNext.insert(call); }

    // ---- What the card holds (tests)
    SimHubModel& Hub() { return *m_hub; }
    SimTDCPicChannel& PicChannel() { return *m_pic; }
    const QStringList& Calls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }
    qint16 TimeRangeIndex() const { return m_rangeIndex; }
    qint32 OutputLine() const { return m_outputLine; }
    qint32 RealTimePresetMs() const { return m_presetMs; }
    bool RealTimePresetEnabled() const { return m_presetOn; }
    qint32 SweepsPresetValue() const { return m_sweeps; }
    QByteArray LoadedAdjustBytes() const { return m_loadedAdjust; }
    qint32 LoadedCTWord() const { return m_loadedCT; }
    bool StopDisablesStop() const { return m_stopDisStop; }
    qint32 AcquisitionMode() const { return m_acquisitionMode; }
    SimTriggeredAcquisition& Triggered() { return m_triggered; }

    // ---- ITdcServer
    bool IsConnected() override;
    void SetAcquisitionMode(qint32 mode) override;
    void InitStep50() override;
    void InitStep47(bool value) override;
    void InitStep41() override;
    void InitStep24(qint32 value) override;
    void InitStep25(qint32 value) override;
    void InitStep27(qint32 value) override;
    void InitStep28(qint32 value) override;
    void InitStep29(bool value) override;
    void InitStep30(bool value) override;
    void InitStep31(qint32 value) override;
    void InitStep32(bool value) override;
    void InitStep26(bool a, qint32 b, bool c) override;
    void InitStep21(qint32 value) override;
    void InitStep20(qint32 value) override;
    void InitStep17() override;
    void SetActive(bool active) override;
    QString GetUSBVersion() override;
    qint32 GetFPGAVersion() override;
    qint32 ReadBoardOptions() override;
    QByteArray ReadPCBID(qint32 which) override;
    void SetTypeBi(qint32 value) override;

    void SetInputThreshold(qint16 input, float volts) override;
    void SetStartAEdge(bool rising) override;
    void SetStopEdge(qint32 stopInput, bool rising) override;
    void SetFallingEdgeMask(qint32 mask) override;
    void SetStopDisablesStop(bool enabled) override;
    void SelectStartEdge(qint32 edge) override;
    void SetIntegrationTime(qint32 value) override;

    QByteArray ReadAdjustBytes() override;
    void LoadAdjustBytes(const QByteArray& bytes) override;
    qint32 ReadCTWord() override;
    void LoadCTWord(qint32 word) override;
    std::vector<float> ReadCorrectionCurve(qint32 curve) override;
    bool IsCalibrationLocked() override;
    float ReadAnalogue(qint32 channel) override;

    void SelectTimeRange(qint16 index) override;
    void ClearHistogram() override;
    std::vector<qint32> ReadHistogramBlock() override;
    qint32 ReadRate(qint16 meter) override;
    qint32 ReadRealTime() override;
    qint32 ReadLiveTime() override;
    void SetRealTimePreset(qint32 ms) override;
    void EnableRealTimePreset(bool enabled) override;
    bool RealTimePresetReached() override;
    void SetSweepsPreset(qint32 sweeps) override;
    void ResetCard(qint32 code) override;
    void HoldForReset(bool hold) override;

    void SetTriggerWindow(qint32 enable, qint32 startNs, qint32 endNs, bool master, qint32 startB, qint16 rangeCode) override;
    void SetMaxTriggerRate(qint32 hz) override;
    qint32 ReadMirrorSensor() override;
    void SetOutputLine(qint32 level) override;

    void SendPICCommand(quint8 command, qint32 count, const QByteArray& data) override;
    QByteArray ReadPICReply(qint32 length) override;
    void MoveMotor(quint8 channel, qint32 steps, quint8 direction) override;

    void PrepareTriggered() override;
    void SetTriggeredScan(qint32 points, const QString& scanFile) override;
    void AbortTriggered() override;
    std::vector<float> ReadTriggeredResultA() override;
    std::vector<float> ReadTriggeredResultB() override;
    std::vector<float> ReadTriggeredResultC() override;
    std::vector<double> ReadTriggeredResultD() override;
    void EndTriggered() override;
    void StartTriggered() override;
    void ConfigureTriggered(qint32 value, qint32 clockDivider, float nsPerChannel) override;
    void ConvertScanFile(const QString& scanFile, float nsPerChannel, qint32 value, qint32 clockDivider, qint32 a, qint32 b) override;
    qint32 ReadConversionProgress() override;
    qint32 ReadNumberAcquired() override;

private:
    void Init();
    // Records the call and throws when it was set to fail.
    void Call(const QString& name, const QString& args = QString());
    // Counts the time since the last look (up to the run-time preset).
    void Advance();
    qint64 ElapsedMs() const;
    void DefaultCounts(const Span& span, std::vector<qint32>& block, std::array<double, RateMeters>& rates);
    // One span counted by the source (or the default sample) into `block`.
    void CountSpan(const Span& span, std::vector<qint32>& block, std::array<double, RateMeters>& rates);
    // A span's rates into the meters' running sums.
    void AddRates(const std::array<double, RateMeters>& rates, double seconds);

    std::unique_ptr<SimHubModel> m_ownHub;
    SimHubModel* m_hub;
    std::unique_ptr<SimTDCPicChannel> m_pic;
    Sim::SimRandom m_random;
    CountsSource m_source;
    double m_countRate = 20000.0;
    double m_syncRate = 1.0e6;
    std::vector<double> m_shape;   // the default source's normalised decay

    QStringList m_calls;
    std::set<QString> m_failNext;

    bool m_connected = true;
    QByteArray m_pcbId = QByteArrayLiteral("KV01");
    qint32 m_fpga = 52;
    qint32 m_boardOptions = 1;
    bool m_locked = true;
    qint32 m_mirror = 1;
    QByteArray m_adjustBytes;
    // The EEPROM's timing word of a card whose ranges are what their names say: a base of
    // 0.11574 x 2^6 / 101 / 3 = 0.02445 ns per channel, 100.1 ns over 4096 channels.
    qint32 m_ctWord = 0x0665;
    std::array<std::vector<float>, 2> m_curves;
    QByteArray m_loadedAdjust;
    qint32 m_loadedCT = 0;
    bool m_stalled = false;
    bool m_stopDisStop = false;

    qint16 m_rangeIndex = 0;
    qint32 m_acquisitionMode = 2;
    SimTriggeredAcquisition m_triggered;
    qint32 m_outputLine = 0;
    qint32 m_presetMs = 0;
    bool m_presetOn = false;
    qint32 m_sweeps = 0;
    qint64 m_clearNs = 0;        // the last clear
    qint64 m_countedToNs = 0;    // counted up to here
    std::vector<qint32> m_block; // counts since the last block read
    std::array<double, RateMeters> m_rates{};      // what the meters show, counts per second
    std::array<double, RateMeters> m_rateSums{};   // counts since they last changed
    double m_rateSeconds = 0.0;                    // the time those counts took
};
