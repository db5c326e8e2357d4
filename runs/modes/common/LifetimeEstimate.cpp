/*
 * Store picks the estimator by item type and may cut a decay to the channels after its peak. It
 * then scales the channel figure by the channel time. PanelText formats the figure Store left in
 * the item.
 */
#include "LifetimeEstimate.h"
#include "CTreeItem.h"
#include "MFit22.h"
#include "MGlobalsTables.h"
#include <cmath>

namespace LifetimeEstimate {

namespace {
// An estimator that comes out as no number gives no estimate.
float ChannelsOf(float channels) { return std::isfinite(channels) ? channels : 0.0f; }

// The channels after the curve's highest (the first of equal maxima).
VbArray<float> AfterPeak(const VbArray<float>& data) {
    // Strict > keeps the first of equal maxima. A peak in the last channel leaves no tail and so
    // an empty array. Example: channels 1..5 with the peak at 2 give tail(1..3) = data(3..5).
    qint32 at = data.LBound();
    for (qint32 i = data.LBound(); i <= data.UBound(); ++i)
        if (data(i) > data(at)) at = i;
    if (at >= data.UBound()) return VbArray<float>();
    VbArray<float> tail(1, data.UBound() - at);
    for (qint32 i = at + 1; i <= data.UBound(); ++i) tail(i - at) = data(i);
    return tail;
}
} // namespace

float Store(CTreeItem& item, float nsPerChannel, const Width& width, DecayFrom from) {
    const bool decay = item.ItemType() == TreeItemType::Decay;
    if (!decay && item.ItemType() != TreeItemType::Prompt) return 0.0f;
    VbArray<float> data = item.Data();
    // The cut is made only for a decay that asks for it, and only on a non-empty curve; a prompt
    // always uses all its channels.
    if (decay && from == DecayFrom::AfterPeak && data.IsDimensioned() && data.Count() > 0) data = AfterPeak(data);
    float channels = 0.0f;
    // A decay goes through MFit22 and a prompt through the width callback, or 0 when none was
    // given; a non-finite result becomes 0, so the stored lifetime is 0 too.
    if (data.IsDimensioned() && data.Count() > 0)
        channels = ChannelsOf(decay ? MFit22::EstimateLifetime(data) : width ? width(data) : 0.0f);
    item.SetLifetime(channels * nsPerChannel);
    return item.Lifetime();
}

QString PanelText(const CTreeItem& item) {
    if (item.ItemType() == TreeItemType::Decay)
        return QStringLiteral("Lifetime estimate: ") + MGlobals::FormatTime(item.Lifetime(), 2);
    if (item.ItemType() == TreeItemType::Prompt) return QStringLiteral("FWHM: ") + MGlobals::FormatTime(item.Lifetime(), 2);
    return QString();
}

} // namespace LifetimeEstimate
