#pragma once
// What the pulse-height cards driven from the host (PCA3, Trump) share: the host keeps the
// item's earlier counts in a preload buffer and adds them to the run's card buffer, holds the
// peak preset and the live Y maximum, and counts no sweeps.
#include "CardDisplay.h"
#include "VbArray.h"
#include <QtGlobal>

class ICardHost;

namespace PreloadCard {
// The card buffer as floats, with the same bounds (empty when the buffer is).
VbArray<float> Floats(const VbArray<qint32>& cardBuffer);
// Preload plus card buffer into curve; False when the buffer is empty or the preload has
// another shape.
bool Sum(const VbArray<float>& preload, const VbArray<qint32>& cardBuffer, VbArray<float>& curve);
// The live curve (preload plus card buffer when they match, else the card buffer alone) on
// plot "Active", the PEAK panel and the live Y axis; the curve's peak.
CardDisplay::Peak ShowLive(ICardHost& host, const VbArray<float>& preload, const VbArray<qint32>& cardBuffer,
                           CardDisplay::LiveMaximum& live);
} // namespace PreloadCard

template <typename Driver>
class PreloadCardDriver : public Driver {
public:
    VbArray<float> Data() override { return PreloadCard::Floats(m_cardBuffer); }
    bool StoppedData(VbArray<float>& curve) override { return PreloadCard::Sum(m_preload, m_cardBuffer, curve); }
    void LoadItemData(const VbArray<float>& curve) override { m_preload = curve; }
    void ResetMaxFlag() override { m_live.ResetRequested = true; }
    qint32 PeakPreset() override { return m_peakPreset; }
    bool PeakReached() override { return m_peakReached; }
    bool RunEndsInPoll() override { return false; }
    void SetSweepsPreset(qint32) override {}
    qint32 SweepsPreset() override { return 0; }

    const VbArray<qint32>& CardBuffer() const { return m_cardBuffer; }
    const VbArray<float>& PreloadBuffer() const { return m_preload; }

protected:
    VbArray<qint32> m_cardBuffer;
    VbArray<float> m_preload;
    qint32 m_peakPreset = 0;
    bool m_peakReached = false;
    CardDisplay::LiveMaximum m_live;
    CardDisplay::DeadTimeMeter m_deadTime;
};
