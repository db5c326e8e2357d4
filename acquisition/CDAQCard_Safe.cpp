// CDAQCard: the PCA3 card's SAFE pair mode. The card is split into two halves of 1024 channels,
// the prompt in segment 2 and the decay in segment 3; a half that reaches the peak preset keeps
// its counts while the other counts on, and the run stops when both have reached it.
#include "CDAQCard.h"
#include "CTreeItem.h"
#include "CTreeItemStorageIUnknown.h"
#include "ICardDriver.h"
#include "ICardHost.h"
#include "IGraph.h"
#include "MDebug.h"
#include "MGlobals.h"
#include "Prompt.h"
#include "Vb.h"
#include <algorithm>
#include <limits>

namespace {
// Each SAFE half has this many channels, and the half buffers are indexed 1..kHalf.
constexpr qint32 kHalf = 1024;

// Handles stay 0 and pointers empty when the pair is not found; Valid asks only for both items.
struct SafePair {
    qint32 PromptHandle = 0, DecayHandle = 0;
    std::shared_ptr<CTreeItem> Prompt, Decay;
    bool Valid() const { return Prompt && Decay; }
};

// The current item and its partner; the one of kind 2 is the prompt.
SafePair FindPair(ICardHost& host) {
    // A zero current or paired handle skips the lookup, so the empty pair comes back.
    SafePair pair;
    qint32 current = host.CurrentItemHandle();
    const qint32 paired = MGlobals::GetPairedItem(current);
    const std::shared_ptr<CTreeItem> a = current ? host.TreeItemStore().ItemData(current) : nullptr;
    const std::shared_ptr<CTreeItem> b = paired ? host.TreeItemStore().ItemData(paired) : nullptr;
    if (!a || !b) return pair;
    // Only the current item's kind is tested: when it is not the prompt, it is taken as the decay
    // and its partner as the prompt.
    const bool currentIsPrompt = a->ItemType() == TreeItemType::Prompt;
    pair.PromptHandle = currentIsPrompt ? current : paired;
    pair.DecayHandle = currentIsPrompt ? paired : current;
    pair.Prompt = currentIsPrompt ? a : b;
    pair.Decay = currentIsPrompt ? b : a;
    return pair;
}

// The channels 1..1024 of a curve into a half's buffer.
void CopyHalf(const VbArray<float>& curve, VbArray<float>& half) {
    // Only channels in both the curve's bounds and 1..kHalf are copied, so the half must already
    // span 1..kHalf; the rest keep their values.
    if (curve.Count() == 0) return;
    const qint32 lo = std::max(curve.LBound(), 1), hi = std::min(curve.UBound(), kHalf);
    for (qint32 i = lo; i <= hi; ++i) half(i) = curve(i);
}

// The maximum starts at the lowest float so that any value can win, and the index starts at the
// first index, or 0 on an empty array.
void MaxOf(const VbArray<float>& a, float& maximum, qint32& index) {
    maximum = std::numeric_limits<float>::lowest();
    index = a.Count() ? a.LBound() : 0;
    MGlobals::FindMaxSingle(a, maximum, index);
}
} // namespace

// Keeps the flag, the PCA3 driver and the host's balancer state in step.
void CDAQCard::SetSAFEBalancerRunning(bool running) {
    m_safeBalancerRunning = running;
    if (m_pca3) m_pca3->SetSAFEBalancerRunning(running);
    m_host.SetSAFEBalancerOpen(running);
}

// Answers 0 when the card is not a PCA3 or its driver is absent.
double CDAQCard::SAFESegmentRealTime(qint16 segment) {
    return m_cardType == DAQCardType::PCA3 && m_pca3 ? m_pca3->DMRRealTime(segment) : 0.0;
}

// Returns the StartResult values of the run code: 0 not started, -1 refused, 1 started.
int CDAQCard::SafeStart(CTreeItem* item) {
    Q_UNUSED(item);
    if (!m_pca3) return 0;
    if (!m_safeBalancerRunning) {
        const SafePair pair = FindPair(m_host);
        if (!pair.Valid()) {
            MDebug::LogMessage(QStringLiteral("CDAQCard.StartAcquire: the SAFE pair of the current item was not found"), MDebug::Warning);
            return 0;
        }
        // The preset test only ever sets the flags here; they are cleared by ResetSAFEPeakFlags.
        // With a preset of 500, a prompt peak of 512 and a decay peak of 300, only the prompt half
        // is frozen and the start goes ahead.
        const qint32 preset = PeakPreset();
        if (preset > 0) {
            // The buffers hold the items' curves only long enough to find their maxima; they are
            // replaced by fresh buffers below.
            m_safePromptData = pair.Prompt->Data();
            m_safeDecayData = pair.Decay->Data();
            float maximum = 0;
            qint32 index = 0;
            MaxOf(m_safePromptData, maximum, index);
            if (maximum >= static_cast<float>(preset)) m_safePromptReached = true;
            MaxOf(m_safeDecayData, maximum, index);
            if (maximum >= static_cast<float>(preset)) m_safeDecayReached = true;
            // Both halves frozen leaves nothing to count, so the start is refused and StartAcquire
            // closes the shutter again.
            if (m_safePromptReached && m_safeDecayReached) {
                Ui::Prompt::Current().MsgBox(
                    QStringLiteral("The peak preset for this SAFE pair has already been reached, acquisition cannot start."),
                    Ui::Information, QStringLiteral("Start Acquire"));
                return -1;
            }
        }
        // Segment 2 takes the prompt's real time and segment 3 the decay's.
        m_pca3->SAFE_SetData(pair.PromptHandle, pair.DecayHandle);
        m_pca3->SAFE_RealTime(2, Vb::CLng(pair.Prompt->RealTime()));
        m_pca3->SAFE_RealTime(3, Vb::CLng(pair.Decay->RealTime()));
        m_safePromptData = VbArray<float>(1, kHalf);
        m_safeDecayData = VbArray<float>(1, kHalf);
        // A half already at its preset is never read from the card again, so its buffer keeps
        // the item's curve; otherwise the stop would hand the item back zeros.
        if (m_safePromptReached) CopyHalf(pair.Prompt->Data(), m_safePromptData);
        if (m_safeDecayReached) CopyHalf(pair.Decay->Data(), m_safeDecayData);
        return 1;
    }
    // With the balancer running, the pair is not looked up and the halves start from zeros.
    m_safePromptData = VbArray<float>(1, kHalf);
    m_safeDecayData = VbArray<float>(1, kHalf);
    return 1;
}

void CDAQCard::SafeStop(CTreeItem* item) {
    // The halves already hold the items' earlier counts plus this run's.
    if (m_safeBalancerRunning || !item) return;
    // The kind of the item decides which half it receives.
    const bool isPrompt = item->ItemType() == TreeItemType::Prompt;
    item->SetData(isPrompt ? m_safePromptData : m_safeDecayData);
    qint32 current = m_host.CurrentItemHandle();
    const qint32 paired = MGlobals::GetPairedItem(current);
    // A partner that cannot be found is left untouched.
    if (const std::shared_ptr<CTreeItem> other = ItemOf(paired))
        other->SetData(other->ItemType() == TreeItemType::Prompt ? m_safePromptData : m_safeDecayData);
}

// The card array holds the prompt in channels 1024..2047 and the decay in 2048..3071. Frozen
// halves are not read again.
void CDAQCard::SafePoll() {
    if (!m_pca3) return;
    const VbArray<qint32> card = m_pca3->SAFE_GetData();
    const bool promptRefreshed = !m_safePromptReached;
    const bool decayRefreshed = !m_safeDecayReached;
    for (qint32 i = 1; i <= kHalf; ++i) {
        if (promptRefreshed) m_safePromptData(i) = static_cast<float>(card(i + 1023));
        if (decayRefreshed) m_safeDecayData(i) = static_cast<float>(card(i + 2047));
    }
    // Only refreshed halves are reversed, so a frozen half keeps the order it had when it was last
    // read.
    if (m_host.ReverseX()) {
        if (promptRefreshed) m_safePromptData = MGlobals::ReverseArray(m_safePromptData);
        if (decayRefreshed) m_safeDecayData = MGlobals::ReverseArray(m_safeDecayData);
    }
    // While the balancer runs, there is no preset test and nothing is drawn.
    if (m_safeBalancerRunning) return;

    float promptMax = 0, decayMax = 0;
    qint32 promptChan = 0, decayChan = 0;
    MaxOf(m_safePromptData, promptMax, promptChan);
    MaxOf(m_safeDecayData, decayMax, decayChan);
    const qint32 preset = PeakPreset();
    // With no positive preset, the flags stay as they were. A frozen half does not change, so its
    // flag stays set.
    if (preset > 0) {
        m_safePromptReached = promptMax >= static_cast<float>(preset);
        m_safeDecayReached = decayMax >= static_cast<float>(preset);
    }
    // The driver is stopped here; PresetTest later in the same tick checks m_driver->IsRunning()
    // to end the run.
    if (m_safePromptReached && m_safeDecayReached) {
        MDebug::LogMessage(QStringLiteral("CDAQCard.DAQTimer_ThatTime: ignore the following warning"), MDebug::Information);
        m_pca3->SetPeakViolated(true);
        m_driver->StopAcquire();
    }

    // Peak match: the half whose peak comes first is drawn moved up so that both peaks coincide.
    VbArray<float> promptShown = m_safePromptData;
    VbArray<float> decayShown = m_safeDecayData;
    if (m_host.SAFEPeakMatch()) {
        MGlobals::PeakMatchedPair matched = MGlobals::MatchPeaks(m_safePromptData, m_safeDecayData);
        promptShown = std::move(matched.A);
        decayShown = std::move(matched.B);
    }

    qint32 current = m_host.CurrentItemHandle();
    const qint32 paired = MGlobals::GetPairedItem(current);
    const std::shared_ptr<CTreeItem> item = ItemOf(current);
    const std::shared_ptr<CTreeItem> other = ItemOf(paired);
    // With no current item, the current half is taken as the decay.
    const bool currentIsPrompt = item && item->ItemType() == TreeItemType::Prompt;
    const VbArray<float>& currentHalf = currentIsPrompt ? promptShown : decayShown;
    const VbArray<float>& otherHalf = currentIsPrompt ? decayShown : promptShown;
    IGraph& graph = m_host.Graph();
    // Plot indices run from 1; an index outside the graph's plots is skipped.
    auto validPlot = [&graph](qint32 index) { return index >= 1 && index <= graph.PlotCount(); };
    if (item && validPlot(item->PlotIndex())) graph.Plot(item->PlotIndex()).PlotY(currentHalf);
    if (other && validPlot(other->PlotIndex())) {
        graph.Plot(other->PlotIndex()).PlotY(otherHalf);
        // The partner's plot is made visible because its curve is drawn here as well.
        graph.Plot(other->PlotIndex()).SetVisible(true);
    }
    if (graph.HasPlot(QStringLiteral("Active"))) graph.Plot(QStringLiteral("Active")).PlotY(currentHalf);

    graph.YAxis().AutoScaleNow();
    m_host.FixYLog();
    // The peak comes from the unmatched buffer, so the channel is the card's own channel and not
    // the shifted one.
    m_host.SetInfoPanelText(QStringLiteral("PEAK"), CardDisplay::PeakText(currentIsPrompt ? promptChan : decayChan,
                                                                          currentIsPrompt ? promptMax : decayMax));
}
