/*
 * Turns a host-driven card's integer buffer into float curves joined with the item's preload.
 * Floats copies values and bounds. Sum yields the stopped curve only for a non-empty buffer of
 * matching shape. ShowLive plots the live curve on "Active", posts its peak text and updates the
 * live Y axis from that peak.
 */
#include "PreloadCardDriver.h"
#include "ICardHost.h"
#include "IGraph.h"
#include "MGlobals.h"

namespace PreloadCard {

VbArray<float> Floats(const VbArray<qint32>& cardBuffer) {
    VbArray<float> out;
    if (cardBuffer.Count() == 0) return out;
    out = VbArray<float>(cardBuffer.LBound(), cardBuffer.UBound());
    for (qint32 i = cardBuffer.LBound(); i <= cardBuffer.UBound(); ++i) out(i) = static_cast<float>(cardBuffer(i));
    return out;
}

namespace {
// Equal count and equal lower bound also make the upper bounds equal, so both arrays cover the
// same indices.
bool SameShape(const VbArray<float>& preload, const VbArray<qint32>& cardBuffer) {
    return preload.Count() == cardBuffer.Count() && preload.LBound() == cardBuffer.LBound();
}
}

bool Sum(const VbArray<float>& preload, const VbArray<qint32>& cardBuffer, VbArray<float>& curve) {
    if (MGlobals::IsArrayEmpty(cardBuffer)) return false;
    if (!SameShape(preload, cardBuffer)) return false;
    curve = MGlobals::AddArrays(preload, cardBuffer);
    return true;
}

CardDisplay::Peak ShowLive(ICardHost& host, const VbArray<float>& preload, const VbArray<qint32>& cardBuffer,
                           CardDisplay::LiveMaximum& live) {
    VbArray<float> curve = Floats(cardBuffer);
    // A preload of another shape is ignored here rather than failing, so the live view still shows
    // the run's own counts.
    if (SameShape(preload, cardBuffer)) curve = MGlobals::AddArrays(preload, cardBuffer);
    IGraph& graph = host.Graph();
    if (graph.HasPlot(QStringLiteral("Active"))) graph.Plot(QStringLiteral("Active")).PlotY(curve);
    const CardDisplay::Peak peak = CardDisplay::FindPeak(curve);
    host.SetInfoPanelText(QStringLiteral("PEAK"), CardDisplay::PeakText(peak.Channel, peak.Maximum));
    CardDisplay::UpdateLiveYAxis(host, peak.Maximum, live);
    return peak;
}

} // namespace PreloadCard
