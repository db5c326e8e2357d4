#pragma once
// The Trump multichannel-analyser card (card type 1), PCI or ISA, driven through the MCB
// connection library (IMcbcio) with the card's text commands. Every command goes through
// TrumpComm, which opens the detector, sends it, keeps the response and status texts and
// closes the detector again; during a run the detector stays open for the data reads.
//
// The card's clocks count ticks of 20 ms, so every time in seconds is multiplied or divided by
// 50 on its way to or from the card. The host keeps the item's earlier counts in a preload
// buffer that is added to the card's counts. Settings live in DAQCard\TrumpPCI (ADC,
// StartupDelay, LLDRatio, ULDRatio, RTPreset, LTPreset, PeakPreset). Every log line begins
// "MTrump" or "TrumpStart"/"TrumpStop".
#include "ICardDriver.h"
#include "PreloadCardDriver.h"
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class ICardHost;
class IMcbcio;

class MTrump : public PreloadCardDriver<ITrumpDriver> {
public:
    explicit MTrump(ICardHost& host);
    ~MTrump() override;

    // The start-up wait (ms); tests replace it.
    static std::function<void(qint32 ms)>& Wait();

    // ---- The card's own operations
    bool TrumpInit();
    bool TrumpStart(qint32 first, qint32 last);
    bool TrumpStop();
    bool TrumpErase();
    void PollCard();
    // Reads channels first .. last into the card buffer (masked, clipped to the discriminators),
    // opening the detector for the call when asked.
    void TrumpGetData(qint32 first, qint32 last, bool open);
    qint32 TrumpRTPreset();
    void SetTrumpRTPreset(qint32 seconds);
    qint32 TrumpLTPreset();
    void SetTrumpLTPreset(qint32 seconds);
    // n must be 0 or a power of two from 256 to 8192.
    bool TrumpSetADC(qint32 n);
    qint32 LLD() override;
    void SetLLD(qint32 channel) override;
    qint32 ULD() override;
    void SetULD(qint32 channel) override;
    bool IsTrumpPCI() const override { return m_pci; }
    // The counts of channels first .. last (-1: the ADC size) as the card sums them.
    qint32 TrumpGetIntegral(qint32 first, qint32 last);
    // Opens the detector (a failure box when asked); the handle, 0 on failure.
    qint32 OpenDetector(bool showBox);
    void CloseDetector(qint32 handle, bool useModuleHandle);
    // One command; False after the box of the failing error class.
    bool TrumpComm(const QString& command);
    void DEBUGTriggerPeakPreset() override;
    // Commands kept for tools that use the card directly: the counts cleared (as TrumpErase),
    // the clocks cleared, the presets in ticks of 20 ms, the gain and the fine offset read
    // back (the offset in the card's units: reading / 14.625 - 140).
    bool ClearData();
    bool ClearCounter();
    void SetRTPresetTicks(qint64 ticks);
    qint64 RTPresetTicks();
    void SetLTPresetTicks(qint64 ticks);
    qint64 LTPresetTicks();
    qint32 GainConversion();
    qint32 OffsetFine();
    // The peak preset's and the true-time preset's answers, in that order (ticks).
    std::pair<qint64, qint64> ShowPresets();
    void Term();

    // ---- ICardDriver
    bool Initialise() override { return TrumpInit(); }
    void Release() override { Term(); }
    void SetRunTimePreset(qint32 seconds) override { SetTrumpRTPreset(seconds); }
    qint32 RunTimePreset() override { return TrumpRTPreset(); }
    void SetPeakPreset(qint32 counts) override;
    qint16 DataSize() override { return static_cast<qint16>(m_dataSize); }
    qint16 ADCSize() override { return static_cast<qint16>(m_dataSize); }
    // The size is the stored setting, which the card layer saves before it re-opens the card.
    void SetADCSize(qint16) override {}
    qint16 MaxChans() override { return static_cast<qint16>(m_maxChan); }
    void SetRunTime(float seconds) override;
    float RunTime() override;
    void SetLiveTime(float seconds) override;
    float LiveTime() override;
    QString RunTimeStr() override;
    bool EraseCard() override { return TrumpErase(); }
    bool StartAcquire() override { return TrumpStart(-1, -1); }
    bool StopAcquire() override {
        TrumpStop();
        return true;
    }
    void Poll() override { PollCard(); }
    bool IsRunning() override;

    // ---- Reads for tests
    IMcbcio* Library() const { return m_lib.get(); }
    const QString& Response() const { return m_response; }
    const QString& Return() const { return m_return; }
    qint32 DetectorHandle() const { return m_hDet; }

private:
    // The warning after a failed command: results may be unreliable.
    void CommunicationWarning();
    // The number in the response: long values from its 3rd to 12th character, short ones
    // from its 3rd to 7th.
    qint64 LongNumber() const;
    qint32 ShortNumber() const;
    // The discriminator commands ("LLD", "ULD"): refused with a log line on the Trump-ISA,
    // the communication warning when the command fails; the channel read or written is kept.
    bool DiscriminatorComm(const QString& name, const QString& command);
    qint32 ShowDiscriminator(const QString& name, qint32& kept);
    void SetDiscriminator(const QString& name, qint32 channel, qint32& kept);

    ICardHost& m_host;
    std::unique_ptr<IMcbcio> m_lib;
    QString m_response, m_return;
    qint32 m_maxChan = 0;
    qint32 m_dataSize = 0;
    bool m_pci = false;
    qint32 m_hDet = 0;
    VbArray<qint32> m_raw;
    qint32 m_lld = 0, m_uld = 0;
    // The presets last written in the log: a map sets the same ones at every point, and the
    // log says so once, and again when they change.
    std::optional<qint32> m_loggedRTPreset, m_loggedPeakPreset;
};

// The Trump card's driver (the card registry's built-in factory for card type 1).
std::unique_ptr<ICardDriver> MakeTrumpDriver(ICardHost& host);
// Registers it again (after a test replaced or removed it).
void RegisterTrumpDriver();
