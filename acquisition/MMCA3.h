#pragma once
// The MCA-3 multichannel-analyser card (card type 3), driven through its library (IMca3Lib).
// The card holds the current item's earlier counts in its own histogram: the card layer writes
// the item's curve into the card before every start and the card counts on from it. The
// library keeps the bound buffer (a host array of 32-bit counts) current with the card's
// histogram at every status call; the driver reads the histogram only from that array. The
// card tests its run-time and sweeps presets itself; the driver tests the peak preset in its
// poll.
//
// The card's set-up travels in six fixed records (MMCA3Lib.h); after Connect every operation
// that changes a record first reads it back from the card. Library failures at connection end
// the program with "Could not initialise MCA3 DAQ card"; failures of start, halt, erase, data
// write, range and buffer binding are logged with the library's code and end it with no
// message. Every log line begins "MMCA3.". Everything runs on the user-interface thread.
#include "CardDisplay.h"
#include "ICardDriver.h"
#include "MMCA3Lib.h"
#include <memory>
#include <vector>

class ICardHost;

class MMCA3 : public IMCA3Driver {
public:
    static constexpr qint32 MaxChannels = 8192;

    explicit MMCA3(ICardHost& host);
    ~MMCA3() override;

    // ---- Connection
    // Configures the card in histogram mode with the stored range, both presets off, NIM
    // inputs and the stored discriminator ratios, binds the buffers and erases the card.
    // True (every failure ends the program).
    bool Connect();
    void Disconnect();

    // ---- ICardDriver
    bool Initialise() override { return Connect(); }
    void Release() override { Disconnect(); }
    void SetRunTimePreset(qint32 seconds) override;
    qint32 RunTimePreset() override;
    void SetPeakPreset(qint32 counts) override;
    qint32 PeakPreset() override { return m_peakPreset; }
    // The total number of sweeps: the card compares its own count (which a continued run
    // sets to the sweeps already done) with it.
    void SetSweepsPreset(qint32 sweeps) override;
    qint32 SweepsPreset() override;
    qint16 DataSize() override { return ADCSize(); }
    qint16 ADCSize() override;
    void SetADCSize(qint16 size) override;
    qint16 MaxChans() override { return MaxChannels; }
    void SetRunTime(float seconds) override;
    float RunTime() override;
    void SetLiveTime(float seconds) override;
    float LiveTime() override;
    QString RunTimeStr() override { return QString(); }
    // The bound buffer after a status call, channel 1 in element 0.
    VbArray<float> Data() override;
    void ResetMaxFlag() override { m_live.ResetRequested = true; }
    bool EraseCard() override;
    // The Data write: the item's curve into the card (reversed back to the card's order when
    // the window shows X reversed).
    void LoadItemData(const VbArray<float>& curve) override;
    bool StartAcquire() override;
    // False when the card refused its halt.
    bool StopAcquire() override;
    bool StoppedData(VbArray<float>& curve) override {
        curve = GetData();
        return true;
    }
    void Poll() override;
    bool IsRunning() override;
    bool PeakReached() override { return m_peakReached; }
    bool RunEndsInPoll() override { return false; }

    // ---- IMCA3Driver
    void SetCardMode(qint32 mode) override;
    qint32 CardMode() override;
    qint32 TypeCode() override { return m_typeCode; }
    void SetDwellTimeIndex(qint32 index) override;
    qint32 DwellTimeIndex() override;
    void SetSweeps(qint32 sweeps) override;
    qint32 Sweeps() override;
    void SetLLD(qint16 channel) override;
    qint16 LLD() override;
    void SetULD(qint16 channel) override;
    qint16 ULD() override;
    void SetMCASignalType(qint32 startType, qint32 stopType) override;

    // ---- Other operations
    // The histogram as the item stores it: 1 .. range, channels 1 .. LLD and ULD .. range
    // cleared, reversed with the window's X order. No status call first.
    VbArray<float> GetData();
    // The dwell in ns (25 ns steps).
    void SetDwellTimeNs(double ns);
    double DwellTimeNs();
    double DeadTime();
    void RefreshStatus() { Status(); }
    // The card has no live-time preset: each of these ends the program.
    qint32 LivetimePreset();
    void SetLivetimePreset(qint32 seconds);
    bool LivetimePresetEnabled();
    void SetLivetimePresetEnabled(bool enabled);

    // ---- The module's copies (tests)
    const Mca3::CardRecord& CardRecord() const { return m_card; }
    const Mca3::SettingsRecord& SettingsRecord() const { return m_settings; }
    const Mca3::PresetsRecord& PresetsRecord() const { return m_presets; }
    const Mca3::DacRecord& DacRecord() const { return m_dac; }
    const Mca3::AdcRecord& AdcRecord() const { return m_adc; }
    const Mca3::StatusRecord& StatusRecord() const { return m_status; }
    const std::vector<qint32>& BoundBuffer() const { return m_bound; }
    const std::vector<qint32>& SecondBuffer() const { return m_second; }
    IMca3Lib* Library() { return m_lib.get(); }

private:
    // StatusMca3 while the settings record's active field is not 0.
    void Status();
    // Logs the text with the library's code at level 0 and ends the program.
    [[noreturn]] void Fail(const QString& text, qint32 code, const QString& message = QString());
    // The range the discriminator writes scale by, by the present mode.
    qint32 DiscriminatorRange() const;
    // SetLLD (lower) and SetULD: the card's code, the stored setting and the log lines.
    void SetDiscriminator(bool lower, qint16 channel);
    // Writes the enable bit of a preset field after the preset itself.
    void SetPresetBit(qint32 bit, bool on);

    ICardHost& m_host;
    std::unique_ptr<IMca3Lib> m_lib;
    Mca3::CardRecord m_card;
    Mca3::SettingsRecord m_settings;
    Mca3::PresetsRecord m_presets;
    Mca3::DacRecord m_dac;
    Mca3::AdcRecord m_adc;
    Mca3::StatusRecord m_status;
    std::vector<qint32> m_bound;
    std::vector<qint32> m_second;
    qint32 m_peakPreset = 0;
    bool m_peakReached = false;
    CardDisplay::LiveMaximum m_live;
    qint32 m_typeCode = 0;
    qint16 m_lld = 0;
    qint16 m_uld = 0;
};

// The MCA-3 card's driver (the card registry's built-in factory for card type 3).
std::unique_ptr<ICardDriver> MakeMCA3Driver(ICardHost& host);
// Registers it again (after a test replaced or removed it).
void RegisterMCA3Driver();
