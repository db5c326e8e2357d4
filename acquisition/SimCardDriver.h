#pragma once
// The simulated card (card type 99), for work without hardware: a histogram of the item's size
// that gains random counts every millisecond, paced by the injectable clock, and stops gaining
// them at the moment a preset is reached, however late the poll that finds it. It keeps its
// own presets and tests both in its poll; its times go on from the item's earlier ones.
#include "CardDisplay.h"
#include "ICardDriver.h"
#include "SimRandom.h"
#include "VbArray.h"

class ICardHost;

class SimCardDriver : public ICardDriver {
public:
    explicit SimCardDriver(ICardHost& host);

    // The random source (tests seed it) and the histogram, in card order.
    Sim::SimRandom& Random() { return m_random; }
    const VbArray<float>& Histogram() const { return m_data; }

    bool Initialise() override { return true; }
    void Release() override {}
    void SetRunTimePreset(qint32 seconds) override { m_rtPreset = seconds; }
    qint32 RunTimePreset() override { return m_rtPreset; }
    void SetPeakPreset(qint32 counts) override { m_peakPreset = counts; }
    qint32 PeakPreset() override { return m_peakPreset; }
    void SetSweepsPreset(qint32 sweeps) override { m_sweepsPreset = sweeps; }
    qint32 SweepsPreset() override { return m_sweepsPreset; }
    // DEBUG\DummyDataSize (default 8192).
    qint16 DataSize() override;
    qint16 ADCSize() override { return 8192; }
    void SetADCSize(qint16) override {}
    qint16 MaxChans() override { return 0; }
    // The written times are where the next run goes on from (the item's earlier times). The
    // real time counts on from the start; there is no live clock, so the live time stays.
    void SetRunTime(float seconds) override { m_realBase = seconds; }
    float RunTime() override { return static_cast<float>(m_realBase + Elapsed()); }
    void SetLiveTime(float seconds) override { m_liveBase = seconds; }
    float LiveTime() override { return m_liveBase; }
    QString RunTimeStr() override;
    // The card's counts are read only at the stop.
    VbArray<float> Data() override { return {}; }
    void ResetMaxFlag() override { m_live.ResetRequested = true; }
    // Nothing to clear: the counts are replaced at the next start.
    bool EraseCard() override { return true; }
    void LoadItemData(const VbArray<float>& curve) override;
    bool StartAcquire() override;
    bool StopAcquire() override {
        m_running = false;
        return true;
    }
    bool StoppedData(VbArray<float>& curve) override;
    void Poll() override;
    bool IsRunning() override { return m_running; }
    bool PeakReached() override { return m_presetReason == 1; }
    bool RunEndsInPoll() override { return true; }

private:
    // Seconds since the start (this run only; the run-time preset counts this).
    double Elapsed() const;
    // Adds the counts of the milliseconds since the last step, up to a preset's moment.
    void Count();

    ICardHost& m_host;
    VbArray<float> m_data;
    bool m_running = false;
    bool m_counting = false;    // false once the peak preset's millisecond is counted
    qint32 m_rtPreset = 0;
    qint32 m_peakPreset = 0;
    qint32 m_sweepsPreset = 0;
    qint64 m_startNs = -1;      // -1 until the first start
    qint64 m_lastStepNs = 0;
    double m_realBase = 0.0;
    float m_liveBase = 0.0f;
    qint32 m_presetReason = 0;  // which preset the poll tripped: 1 peak, 0 run time
    CardDisplay::LiveMaximum m_live;
    Sim::SimRandom m_random;
};

// The simulated card's counting over `steps` milliseconds: every millisecond each channel i
// gains Int(2 r1) + i x CInt(r2 + 0.4) with r1, r2 fresh uniform numbers in [0, 1), taken from
// one draw of the generator per channel (SimulatedUniformPair). Longer gaps draw the same sums
// from their binomial distributions.
void AddSimulatedCounts(VbArray<float>& data, qint64 steps, Sim::SimRandom& random);
// The two uniform numbers of one channel's step.
void SimulatedUniformPair(Sim::SimRandom& random, double& r1, double& r2);

// The simulated card's driver (the card registry's built-in factory for card type 99).
std::unique_ptr<ICardDriver> MakeSimCardDriver(ICardHost& host);
// Registers it again (after a test replaced or removed it).
void RegisterSimCardDriver();
