#pragma once
// What the three MCS runs share (the counter board's sweeps, the fast multiscaler cards and the
// MCA-3 in MCS mode): their measurement tree of one root and one decay, the item's bookkeeping
// at the start (start date, optics positions, shutter) and at the end (its curve, the tick and
// the needs-saving mark), the acquiring icon's frames, the peak and cursor panels, the alpha
// figure (the counts per sweep at the peak within W ns, as a percentage: a figure of 2 % or
// more means the count rate is too high for single-photon counting) and the display ticks,
// paced by the program's clock.
#include "VbArray.h"
#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <memory>
#include <vector>

class CTreeItem;
class ModeWindow;

namespace McsRun {

// ---- Settings (the program's title as the application)
qint32 LongSetting(const QString& section, const QString& key, qint32 def);
double NumberSetting(const QString& section, const QString& key, double def);
QString TextSetting(const QString& section, const QString& key, const QString& def);
bool BoolSetting(const QString& section, const QString& key, bool def);
void SaveSetting(const QString& section, const QString& key, const QVariant& value);

// ---- The tree: a root and its decay (key Plot-1, plot index 1), selected and current.
struct McsTree {
    qint32 Root = 0;
    qint32 Decay = 0;
    std::shared_ptr<CTreeItem> RootItem;
    std::shared_ptr<CTreeItem> Item;
};
McsTree AddRootAndDecay(ModeWindow& c, const QString& rootText, bool rootCanComment);
// The current item (null when there is none).
std::shared_ptr<CTreeItem> CurrentItem(ModeWindow& c);

// ---- Items
// Start of a run: the start date of an empty item, the optics positions, the shutter opened.
void RecordStart(ModeWindow& c, CTreeItem& item);
// The spectrometer shutter (2 open, 3 closed) when the optics exist.
void SetShutter(ModeWindow& c, qint32 state);
// End of a run: the curve becomes the item's data, drawn on its plot, the node ticked and
// marked as needing saving.
void StoreCurve(ModeWindow& c, qint32 hItem, CTreeItem& item, const VbArray<float>& curve);
void SetNodeIcon(ModeWindow& c, qint32 hItem, const QString& icon);
// The quick estimate of the item's curve (a decay's lifetime from the channels after the pulse's
// own, a prompt's width) with the time of one channel, stored in the item; and the LIFETIME
// panel showing the item's stored one.
void StoreEstimate(ModeWindow& c, CTreeItem& item, float nsPerChannel);
void ShowEstimate(ModeWindow& c, const CTreeItem& item);

// ---- The graph
// The Active cursor's X and Y; False (and 0, 0) without a graph.
bool ActiveCursor(ModeWindow& c, double& x, double& y);
// The curve on the Active plot (X from 1 in steps of 1), the Y axis scaled once, its minimum 1
// when logarithmic, else 0.
void PlotActive(ModeWindow& c, const std::vector<double>& y);
void SetXRange(ModeWindow& c, double channels);

// ---- Panels
void ShowPeakAndCursor(ModeWindow& c, qint32 peakChannel, double peak);
// The ALPHA panel at rest: "000.0%", no light.
void ResetAlpha(ModeWindow& c);
// The figure at the peak (and at the cursor when given): below 2 % a green light.
void ShowAlpha(ModeWindow& c, double atPeak, const double* atCursor);

// The alpha figure of a run: counts per sweep since the base, in a window of W ns, in percent.
struct Alpha {
    double BaseSweeps = 0.0, BasePeak = 0.0, BaseCursor = 0.0;
    // True when enough has happened since the base to tell: more than 10 sweeps and more
    // than 10 counts at the peak.
    bool Ready(double sweeps, double peak) const;
    double AtPeak(double sweeps, double peak, double wOverDwell) const;
    double AtCursor(double sweeps, double cursor, double wOverDwell) const;
    void Rebase(double sweeps, double peak, double cursor) {
        BaseSweeps = sweeps;
        BasePeak = peak;
        BaseCursor = cursor;
    }
};

// A repeating tick on the program's clock: Due() once per period (the first a period after
// the start).
class Tick {
public:
    explicit Tick(qint64 periodMs);
    bool Due();

private:
    qint64 m_periodNs;
    qint64 m_nextNs;
};

// How often a run's live views (the curve, the sweep, peak and cursor panels) follow the counts,
// and how often the acquiring icon turns, on the program's clock: a run that drew on every
// pass of its poll would keep a core busy drawing what nobody can see change.
inline constexpr qint64 RedrawMs = 200;
inline constexpr qint64 FrameMs = 250;

// The acquiring icon's next frame (1..4, then 1 again), shown on the node.
qint32 NextFrame(ModeWindow& c, qint32 hItem, qint32 frame);

} // namespace McsRun
