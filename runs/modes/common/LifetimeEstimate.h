#pragma once
// The quick estimate a finished curve carries: a decay's lifetime (MFit22's fall from 80 % to
// 40 % of the maximum) or a prompt's width at half maximum, each in ns from its channels and
// the time of one channel, and the LIFETIME panel's text of it. The card-driven runs, the
// counter runs and their item views show the one figure in the one form.
#include "VbArray.h"
#include <QString>
#include <functional>

class CTreeItem;

namespace LifetimeEstimate {

// A prompt's width in channels (the window's FwHm); 0 when it has none.
using Width = std::function<float(const VbArray<float>&)>;

// Which channels of a decay the estimate reads: all of them (a TCSPC decay rises to its peak
// and falls), or those after its highest (a sweep's first channel holds the pulse's own light,
// the fluorescence and scatter of nanoseconds, above the long decay that follows it).
enum class DecayFrom { Start, AfterPeak };

// Measures the item's curve, stores the estimate in ns as its Lifetime and returns it. A decay
// or prompt without a fall to measure, a channel time of 0 and any other kind of item give 0.
float Store(CTreeItem& item, float nsPerChannel, const Width& width, DecayFrom from = DecayFrom::Start);

// "Lifetime estimate: " for a decay, "FWHM: " for a prompt, followed by the stored time ("n/a"
// for 0); empty for any other kind of item.
QString PanelText(const CTreeItem& item);

} // namespace LifetimeEstimate
