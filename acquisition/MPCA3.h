#pragma once
// The PCA3 multichannel-analyser card (card type 0), driven through its library (IPca3Lib).
//
// In the ordinary mode the card is a pulse-height analyser over one memory group whose size is
// the ADC conversion gain. The host keeps the item's earlier counts in a preload buffer and
// adds them to the card's, and keeps the run and live times of every graph plot in two tables,
// because the card's own clocks are cleared with every erase. In SAFE mode the memory is split
// into four segments of 1024 channels: segment 2 counts the prompt and segment 3 the decay of a
// SAFE pair, each with its own clocks and run-time preset.
//
// Its settings live in DAQCard\PCA3 (ADC, SAFE, RTPreset, PeakPreset). Every log line begins
// "MPCA3". Everything runs on the user-interface thread.
#include "ICardDriver.h"
#include "PreloadCardDriver.h"
#include <QString>
#include <map>
#include <memory>

class ICardHost;
class IPca3Lib;

class MPCA3 : public PreloadCardDriver<IPCA3Driver> {
public:
    static constexpr qint32 SegmentSize = 1024;

    explicit MPCA3(ICardHost& host);
    ~MPCA3() override;

    // ---- The card's own operations
    // Selects, resets and sets up the card; False (after the "PCA3 Card Failure" box) when the
    // card is missing or refuses a step. Segment-mode and memory-group errors end the program.
    bool Init();
    // Splits the memory into four segments of 1024 (erasing first when asked).
    void SAFE_Init(bool eraseFirst) override;
    // Starts the card; first and last (-1: the whole ADC) size the run's card buffer.
    bool StartAcquire(qint32 first, qint32 last);
    // Stops the card and adds the run's clocks to the current plot's time tables; False when
    // no run was going.
    bool StopCard();
    void PollCard();
    // A segment's elapsed real time (whole seconds) and run-time preset.
    qint32 DMRRealTime(qint32 segment) override;
    qint32 SAFE_RTPreset(qint32 segment);
    void SetSAFE_RTPreset(qint32 segment, qint32 seconds);
    qint32 RTPreset();
    void SetRTPreset(qint32 seconds);
    // The conversion gain (256 .. 8192); a failed read answers 1024.
    qint16 ADCCGain();
    void SetADCCGain(qint16 gain);
    void Term();
    // Reads kept for tools that read the card outside a run: all channels as 1 .. card size
    // (channel i in element i + 1, up to the ADC size), channels first .. last into the card
    // buffer, and whether the card's preset logic is on.
    VbArray<qint32> GetData();
    bool GetSelectData(qint32 first, qint32 last);
    qint32 GetPresetMode();

    // ---- ICardDriver
    bool Initialise() override { return Init(); }
    void Release() override { Term(); }
    void SetRunTimePreset(qint32 seconds) override { SetRTPreset(seconds); }
    qint32 RunTimePreset() override { return RTPreset(); }
    void SetPeakPreset(qint32 counts) override;
    qint16 DataSize() override { return ADCCGain(); }
    qint16 ADCSize() override { return ADCCGain(); }
    void SetADCSize(qint16 size) override { SetADCCGain(size); }
    qint16 MaxChans() override { return static_cast<qint16>(m_cardSize); }
    void SetRunTime(float seconds) override;
    float RunTime() override;
    void SetLiveTime(float seconds) override;
    float LiveTime() override;
    QString RunTimeStr() override;
    bool EraseCard() override;
    bool StartAcquire() override { return StartAcquire(-1, -1); }
    bool StopAcquire() override {
        StopCard();
        return true;
    }
    void Poll() override { PollCard(); }
    bool IsRunning() override;

    // ---- IPCA3Driver (SAFE pair mode)
    void SAFE_SetData(qint32 promptHandle, qint32 decayHandle) override;
    void SAFE_RealTime(qint32 segment, qint32 seconds) override;
    VbArray<qint32> SAFE_GetData() override;
    void SetPeakViolated(bool violated) override;
    void SetSAFEBalancerRunning(bool running) override { m_balancerRunning = running; }

    // ---- Reads for the window and tests
    IPca3Lib* Library() const { return m_lib.get(); }
    qint32 CardSize() const { return m_cardSize; }
    float RunTimes(qint32 plot) const;
    float LiveTimes(qint32 plot) const;
    double DeadTime() const { return m_deadTime.Percent; }

private:
    // Init steps 1 and 3: the log line, the failure box; the card layer ends the program.
    bool InitFailed(const QString& text, qint32 code);
    // The segment-mode and group errors: the box, then the program ends.
    [[noreturn]] void FatalInit(const QString& logText);
    // After a preset write: the card's preset logic on when either preset is set.
    void ApplyPresetLogic();
    // The card clock (real or live) in seconds; False (logged) when it cannot be read.
    bool CardClock(bool live, float& seconds);
    bool SAFEMode() const;
    // A segment's clock or preset through the library; a failure logs "MPCA3.<what> failed for
    // channel <segment>" (and a read answers 0).
    using SegmentWrite = qint32 (IPca3Lib::*)(qint32 segment, qint32 seconds);
    using SegmentRead = qint32 (IPca3Lib::*)(qint32 segment, qint32& seconds);
    void SetSegmentValue(const QString& what, SegmentWrite write, qint32 segment, qint32 seconds);
    qint32 SegmentValue(const QString& what, SegmentRead read, qint32 segment);

    ICardHost& m_host;
    std::unique_ptr<IPca3Lib> m_lib;
    qint32 m_cardSize = 0;
    qint32 m_rtPreset = 0;
    bool m_balancerRunning = false;
    // A run started and not yet stopped by the host: its clocks still go into the tables even
    // when the card stopped itself at its preset.
    bool m_runOpen = false;
    std::map<qint32, float> m_runTimes, m_liveTimes;
};

// The PCA3 card's driver (the card registry's built-in factory for card type 0).
std::unique_ptr<ICardDriver> MakePCA3Driver(ICardHost& host);
// Registers it again (after a test replaced or removed it).
void RegisterPCA3Driver();
